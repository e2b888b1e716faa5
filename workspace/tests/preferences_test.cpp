// The preference pages: their models, and the sheet driven from the menu by control id.
#include "fixture.h"
#include "file_damage.h"
#include "plat/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>

#include "controller_settings_dlg.h"
#include "core/util.h"
#include "core/version.h"
#include "editors/stl_notation.h"
#include "wsframe/ids.h"
#include "mdi_client.h"
#include "platui/choosers.h"
#include "platui/printer.h"
#include "platui/widgets.h"
#include "preferences_dlg.h"
#include "preferences_model.h"

namespace {

using namespace wstest;

TEST(ControllerAddress, OnlyOneHostsAddressIsTaken) {
  struct Case {
    const char* text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"127.0.0.5", true},    {"10.1.1.5", true},        {"192.168.7.255", true},  // a host of a wider net
      {"0.0.0.0", false},     {"255.255.255.255", false}, {"224.0.0.1", false},
      {"240.1.2.3", false},   {"1.2.3", false},          {"1.2.3.256", false},
      {"1.2.3.4x", false},    {"", false},               {"a.b.c.d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::IsUnicastAddress(c.text), c.ok) << c.text;
}

// Adds nothing to the fixture and just gives the suite its own name. The ini file, the folders,
// the recorded message boxes and the application used below come from WorkspaceTest.
class PreferencesTest : public WorkspaceTest {};

TEST_F(PreferencesTest, ControllerAddressMessages) {
  // An empty field gets a message of its own, so the reader of the box can tell an unfinished
  // address from a complete one that no single host can have.
  EXPECT_FALSE(ws::CheckControllerAddress("10.1..5"));
  EXPECT_EQ(boxes_.texts.back(), "Please enter a number for each field of the IP address");
  EXPECT_FALSE(ws::CheckControllerAddress("0.0.0.0"));
  EXPECT_EQ(boxes_.texts.back(), "'0.0.0.0'\n\nThe controller IP address must be the address of one host.");
  EXPECT_TRUE(ws::CheckControllerAddress("10.1.1.5"));
  // Two boxes for three calls: the good address passed without a word.
  EXPECT_EQ(boxes_.texts.size(), 2u);
}

TEST_F(PreferencesTest, GeneralPageFolderListAndValidation) {
  core::ProgramSettings settings(ini_);
  // One remembered folder is seeded under number 0, so that opening the page has to give the
  // current folder the next number, 1.
  plat::WriteProfileString(ini_, "PREFERENCES", "MRU_PROJECT_DIR_0", root_ + "/older");
  ws::GeneralPage page;
  page.Open(settings, projects_ + "/");
  // The trailing slash stays in the edit text but is dropped in the list and in the ini, as the
  // checks below expect. Comparing the two as plain strings would therefore not match.
  EXPECT_EQ(page.folderText, projects_ + "/");
  ASSERT_EQ(page.Folders().size(), 2u);
  EXPECT_EQ(page.Folders()[0], projects_);  // the highest number first
  EXPECT_EQ(page.Folders()[1], root_ + "/older");
  EXPECT_EQ(page.SelectedFolder(), 0);
  // The key is there after Open alone; no Ok has been given yet.
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_1", projects_));

  page.folderText = "";
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Please enter a project path.");

  // A missing folder: No keeps the page and makes nothing; Yes makes it with its parents.
  const std::string missing = root_ + "/new/deep";
  page.folderText = missing;
  // The answers are the replies the next message boxes get, so they must be set before the call
  // that asks. Validate both asks and acts on the reply: No makes it return false, Yes makes the
  // folder and returns true.
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "The directory '" + missing + "' does not exist. \nCreate?");
  EXPECT_FALSE(std::filesystem::exists(missing));
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(page.Validate());
  // Two levels were missing, "new" and "new/deep", so this holds only if the parents are made too.
  EXPECT_TRUE(std::filesystem::is_directory(missing));

  // A folder that cannot be made.
  const std::string blocked = root_ + "/file/sub";
  { std::ofstream(root_ + "/file") << "x"; }
  // The parent here is a regular file, so making the folder fails although the question was
  // answered with Yes. The page then reports the failure and stays invalid.
  page.folderText = blocked;
  boxes_.answers = {plat::IDYES};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Cannot create project directory.");

  // Goes back to the folder made above before Ok stores it. Numbers 0 and 1 are taken, so it
  // becomes MRU_PROJECT_DIR_2, the new highest and thus the first to be listed.
  page.folderText = missing;
  page.Ok(settings);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_2", missing));
}

// Cancel drops the edits of the pages but still stores the index of the active page. The inner
// block ends the first sheet before its keys are read and a second sheet is built on the same
// settings.
TEST_F(PreferencesTest, SheetCancelKeepsOnlyTheLastPage) {
  core::ProgramSettings settings(ini_);
  {
    ws::PreferencesSheet sheet(settings, {}, {"COM1"});
    EXPECT_EQ(sheet.Active(), ws::PreferencesSheet::kGeneral);
    // A valid address, so that nothing but Cancel can be the reason why it is missing from the ini
    // afterwards.
    sheet.communication.link.address = "10.0.0.9";
    ASSERT_TRUE(sheet.SetActive(ws::PreferencesSheet::kCommunication));
    sheet.Cancel();
  }
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PREFSTAB", "1"));
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "IP_CI_ADDRESS", "10.0.0.9"));
  // The second sheet starts on the page stored as PREFSTAB 1, not on General as the first one did.
  ws::PreferencesSheet again(settings, {}, {});
  EXPECT_EQ(again.Active(), ws::PreferencesSheet::kCommunication);
}

// The model alone, without a window: a page with a bad value may neither be left nor confirmed,
// and a refused Ok must not write part of the settings. After that, the same settings are moved
// into a project file and back.
TEST_F(PreferencesTest, SheetHoldsABadAddressAndWritesTheLink) {
  MakeProject("LINK");
  core::ProgramSettings settings(ini_);
  const std::string projectFile = ProjectFile("LINK");
  ws::PreferencesSheet sheet(settings, {}, {"COM1", "COM3"});
  ASSERT_TRUE(sheet.SetActive(ws::PreferencesSheet::kCommunication));
  sheet.communication.link.method = 1;
  sheet.communication.link.address = "255.255.255.255";
  // The check runs on the page being left. When it fails, SetActive returns false and the active
  // page stays as it was.
  EXPECT_FALSE(sheet.SetActive(ws::PreferencesSheet::kGeneral));
  EXPECT_EQ(sheet.Active(), ws::PreferencesSheet::kCommunication);
  EXPECT_FALSE(sheet.Ok());
  // CI_METHOD was a valid change, yet it must not reach the ini either: the bad address stops the
  // writing of the page as a whole.
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "CI_METHOD", "1"));
  sheet.communication.link.address = "127.0.0.40";
  sheet.communication.link.port = "COM3";
  sheet.communication.link.baud = 57600;
  sheet.general.autoHwComment = true;
  ASSERT_TRUE(sheet.Ok());
  // These flags tell the caller what to do after Ok. The link differs from the stored one; the
  // project folder was not touched, and nothing was changed that needs a new start.
  EXPECT_TRUE(sheet.linkChanged);
  EXPECT_FALSE(sheet.projectDirChanged);
  EXPECT_FALSE(sheet.restartAsked);
  // AUTO_ALLOC_LIST and PROJECT_DIR are in the list although the test changes neither: after Ok
  // they must still read as the settings in force, next to the changed keys.
  for (auto [k, v] : {std::pair<const char*, const char*>{"CI_METHOD", "1"}, {"COM_CI_PORT", "COM3"},
                      {"COM_CI_BAUDRATE", "57600"}, {"IP_CI_ADDRESS", "127.0.0.40"}, {"AUTO_HW_COMMENT", "1"},
                      {"AUTO_ALLOC_LIST", "1"}, {"PROJECT_DIR", projects_.c_str()}})
    EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", k, v)) << k;

  // Into the project: the project file holds them; back out of it: the keys leave it.
  ws::LinkSettings l;
  l.method = 0;
  l.port = "COM2";
  // With true the link goes into the project file and the ini keeps COM3 from the Ok above. With
  // false the project's key is removed and the ini takes COM2, so no stale project value is left
  // beside the program's own.
  ws::SetCommunicationSettings(settings, l, true, projectFile);
  EXPECT_TRUE(ConfigParserReads(projectFile, "PREFERENCES", "COM_CI_PORT", "COM2"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "COM_CI_PORT", "COM3"));
  ws::SetCommunicationSettings(settings, l, false, projectFile);
  EXPECT_FALSE(ConfigParserReads(projectFile, "PREFERENCES", "COM_CI_PORT", "COM2"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "COM_CI_PORT", "COM2"));
}

TEST_F(PreferencesTest, SheetAsksOnceForTheDockedTreeAndSeesTheNewFolder) {
  core::ProgramSettings settings(ini_);
  ws::PreferencesSheet sheet(settings, {}, {});
  sheet.general.dockProjectTree = true;
  const std::string other = root_ + "/other";
  // The folder is made beforehand so that the page has no reason to ask about creating it. The one
  // box counted below is then the question about the new start.
  std::filesystem::create_directories(other);
  sheet.general.folderText = other;
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(boxes_.texts.size(), 1u);
  // Asked and answered are two separate facts: restartAsked says the question was put, exitNow
  // that it was answered with Yes. With No the settings are stored all the same.
  EXPECT_TRUE(sheet.restartAsked);
  EXPECT_FALSE(sheet.exitNow);
  EXPECT_TRUE(sheet.projectDirChanged);
  EXPECT_EQ(sheet.newProjectDirFull, other);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "DOCK_PROJECT_TREE", "1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PROJECT_DIR", other));
}

// Finds an open dialog by its object name, the resource id as text. Hidden windows are passed
// over, and null means no such dialog is on the screen, which callers check before they use it.
QWidget* Shown(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// A projects folder typed under a home folder with an umlaut is the file system's folder of that
// name: the field keeps the path's own bytes, and the question quotes it with its letters.
TEST_F(PreferencesTest, ATypedProjectsFolderKeepsTheFileSystemsBytes) {
  // A projects folder that does not exist makes Start() bring up the question that leads to the
  // preferences.
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", root_ + "/nowhere");
  // The folder's name is in UTF-8, with the umlaut as the two bytes c3 bc. The escape ends before
  // "rgen" because r is not a hexadecimal digit.
  const std::string chosen = root_ + "/j\xc3\xbcrgen/Projekte";
  boxes_.answers = {plat::IDOK, plat::IDYES};  // open the preferences; create the folder
  bool seen = false;
  // Queued before Start(), because Start() does not return while the dialog is open. The timer
  // fires in the dialog's own event loop, works on its controls and closes it with button 1, OK.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Shown("8500");
    ASSERT_NE(dlg, nullptr);
    // A failed ASSERT leaves just the lambda and not the test. The flag lets the test check
    // afterwards that the dialog was really reached.
    seen = true;
    auto* folder = platui::Control<QComboBox>(dlg->findChild<QWidget*>("320"), 1019);
    folder->setEditText(QString::fromUtf8(chosen));  // as typed: the keyboard's letters
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/preferences-umlaut-folder.png"));
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(Start());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  // The running program and the ini must both hold the same bytes as the folder on disk; a path
  // converted to another character set would name a different folder.
  EXPECT_EQ(core::GetProjectsDir(), chosen);
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_DIR", ""), chosen);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  // The box text is in the single-byte ANSI set: the umlaut is the one byte fc here, while the
  // path itself has c3 bc. The first box is the one that offers to open the preferences.
  EXPECT_EQ(boxes_.texts[1], "The directory '" + root_ + "/j\xfcrgen/Projekte' does not exist. \nCreate?");
}

// The same first start, now over two pages of the window: one OK must store what was set on
// General as well as on Communication.
TEST_F(PreferencesTest, FirstStartAsksForTheProjectsFolderInThePreferences) {
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", root_ + "/nowhere");
  const std::string chosen = root_ + "/chosen";
  boxes_.answers = {plat::IDOK, plat::IDYES};  // open the preferences; create the folder
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Shown("8500");
    ASSERT_NE(dlg, nullptr);
    seen = true;
    auto* general = dlg->findChild<QWidget*>("320");
    auto* folder = platui::Control<QComboBox>(general, 1019);
    folder->setEditText(QString::fromStdString(chosen));
    // The check box behind AUTO_HW_COMMENT. It is set on a page that is no longer in front when OK
    // is pressed, and its key is still expected.
    platui::Control<QCheckBox>(general, 1083)->click();
    auto* tabs = platui::Control<QTabWidget>(dlg, ws::kSheetTabControl);
    tabs->setCurrentIndex(1);
    auto* comm = dlg->findChild<QWidget*>("321");
    platui::Control<QRadioButton>(comm, 1007)->click();
    auto* address = platui::Control<QLineEdit>(comm, 1071);
    address->clear();
    // The address is typed key by key, so it passes through the field's own key handling as it
    // would for a user.
    QTest::keyClicks(address, "0.0.0.0");
    // Not one host's address: the page holds it.
    tabs->setCurrentIndex(0);
    // The tab control had already been told to go to page 0; the sheet has to bring it back to the
    // page that failed its check.
    EXPECT_EQ(tabs->currentIndex(), 1);
    address->selectAll();
    address->clear();
    QTest::keyClicks(address, "127.0.0.41");
    EXPECT_FALSE(platui::Control<QCheckBox>(comm, 1021)->isEnabled());  // no project open
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/preferences.png"));
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(Start());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PROJECT_DIR", chosen));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "AUTO_HW_COMMENT", "1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "CI_METHOD", "1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "IP_CI_ADDRESS", "127.0.0.41"));
  // OK was given on the second tab, and its index, counted from 0, is stored for the next opening.
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PREFSTAB", "1"));
  EXPECT_EQ(core::GetProjectsDir(), chosen);
}

}  // namespace

namespace {

using namespace wstest;

// The identifier is a Windows language id in hexadecimal text. A known one gives the system's
// name, an unknown one its own text, even when the pack brings a name: "0x7777" with "X" stays
// "0x7777". The pack's name counts when there is no identifier, and the file name when there is
// neither.
TEST(LanguageName, FromTheLocaleOrTheNameOrTheFile) {
  struct Case {
    const char* id;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"0x0407", "Deutsch", "German (Germany)"},  // the system's name comes first
      {"0x0809", "", "English (United Kingdom)"},
      {"0x7777", "X", "0x7777"},                   // no system name: the identifier's text
      {"", "Deutsch", "Deutsch"},
      {"0x0", "Deutsch", "Deutsch"},               // a zero identifier is none
      {"", "", "ZVKDEU.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(ws::LanguageNameOf(c.id, c.name, "ZVKDEU.so"), c.expected) << c.id;
}

// Copies the German pack under another name, its version mark rewritten to version.
void CopyPack(const std::string& to, const std::string& version) {
  std::string data = ReadFile(ZVK_GERMAN_PACK);
  // The mark is searched for with the version of this build, so the copy can only be made from a
  // pack that carries the same version as the program.
  const std::string mark = std::string("\001ZVK-Product") + "Version:" + core::ProductVersion();
  const std::size_t at = data.find(mark);
  ASSERT_NE(at, std::string::npos);
  // The new version must be as long as the old one. Data after the mark then keeps its place in
  // the library; a shift by one byte would damage the file.
  ASSERT_EQ(version.size(), std::string(core::ProductVersion()).size());
  // Overwrites the tail of the mark. For a version of five characters the mark has 25 bytes, so
  // the writing starts at its byte 20, just behind the colon.
  data.replace(at + mark.size() - version.size(), version.size(), version);
  std::ofstream(to, std::ios::binary) << data;
}

class LanguageTest : public WorkspaceTest {};

// A pack is offered when its name is the prefix, a suffix of three characters and ".so", when it
// is a file, and when its version mark fits the program. Each of the three packs added after the
// first breaks one of these.
TEST_F(LanguageTest, OnlyPacksOfTheProgramsVersionAreOffered) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  std::string old(core::ProductVersion());
  // Changes the last character alone and so keeps the length CopyPack demands: a version ending in
  // 3 ends in 9 in the copy, and one ending in 9 ends in 8.
  old.back() = old.back() == '9' ? '8' : '9';
  CopyPack(prog_ + "/ZVKFRA.so", old);                       // another version
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDE.so");  // not three characters
  std::filesystem::create_directories(prog_ + "/ZVKABC.so");        // a folder
  const auto list = ws::ListLanguages(prog_, "ZVK", core::ProductVersion());
  // The built-in English is always the first entry and has an empty suffix, since it needs no
  // library. One pack out of four joins it.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "English (United Kingdom)");
  EXPECT_EQ(list[0].suffix, "");
  EXPECT_EQ(list[1].name, "German (Germany)");
  EXPECT_EQ(list[1].suffix, "DEU");
  EXPECT_EQ(ws::CurrentLanguageIndex(list, "ZVK"), 0);
}

TEST_F(LanguageTest, TheGermanPackChangesTheProgramsTexts) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  // The setting holds the suffix alone; "DEU" stands for ZVKDEU.so in the program folder.
  plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->Notation(), 2);  // the German statement-list notation
  EXPECT_EQ(plat::CurrentLanguage(), plat::Language::German);
  // The start itself writes this word to match the pack it loaded; the test has not set it.
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "LANGUAGE", "D"));
  core::ProgramSettings settings(ini_);
  ws::PreferencesSheet sheet(settings, {}, {});
  ASSERT_EQ(sheet.general.languages.size(), 2u);
  EXPECT_EQ(sheet.general.language, 1);
  // Back to the built-in language: the program asks to be started again.
  sheet.general.language = 0;
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(sheet.Ok());
  EXPECT_TRUE(sheet.restartAsked);
  // The setting is given up at Ok, while the loaded pack stays in use until the program ends.
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU"));
  EXPECT_EQ(settings.GetResourceDll(), "");
  // The language belongs to the whole process. Stop() has to put it back to English, or the tests
  // that follow would compare against German texts.
  Stop();
  EXPECT_EQ(plat::CurrentLanguage(), plat::Language::English);
}

// At start the language setting goes only with a library that is not there or of another
// version; one that is there but cannot be read is said, and its setting and language word stay
// for the start at which it can be read again.
TEST_F(LanguageTest, ALibraryNotThereOrOfAnotherVersionLosesTheLanguageSetting) {
  const std::string library = prog_ + "/ZVKDEU.so";
  // The cast gives both entries the type const char*; a bare nullptr beside a string literal would
  // leave the list without a common type. "9.9.9" must have the length of the program's version,
  // which CopyPack checks.
  for (const char* version : {static_cast<const char*>(nullptr), "9.9.9"}) {
    SCOPED_TRACE(version ? "another version" : "no library");
    std::filesystem::remove(library);
    if (version) CopyPack(library, version);
    plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU");
    plat::WriteProfileString(ini_, "PREFERENCES", "LANGUAGE", "D");
    boxes_.texts.clear();
    ASSERT_TRUE(Start());
    // The setting goes without a box that names the library; boxes about other matters are not
    // counted here.
    EXPECT_TRUE(zvktest::BoxesNaming(boxes_.texts, library).empty()) << ::testing::PrintToString(boxes_.texts);
    EXPECT_EQ(plat::CurrentLanguage(), plat::Language::English);
    // The fallback "gone" comes back only when the key is missing, so this tells a removed key
    // from one that still names a pack.
    EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "gone"), "gone");
    EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "LANGUAGE"), "GB");
    Stop();
  }
}

// A test of its own: a library once loaded may stay mapped under its name for the rest of the
// process (a build that marks it not to be unloaded), and this one must load afresh.
TEST_F(LanguageTest, ALibraryThatCannotBeReadIsSaidAndKeepsTheLanguageSetting) {
  const std::string library = prog_ + "/ZVKDEU.so";
  std::filesystem::copy_file(ZVK_GERMAN_PACK, library);
  plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU");
  plat::WriteProfileString(ini_, "PREFERENCES", "LANGUAGE", "D");
  {
    // The library cannot be read as long as this object lives; the end of the block makes it
    // readable again for the second start. Where the damage cannot be brought about, Why() gives
    // the reason and the test is skipped.
    zvktest::FileDamage damage(zvktest::Damage::kMode000, library);
    if (!damage.Why().empty()) GTEST_SKIP() << damage.Why();
    ASSERT_TRUE(Start());
    const auto naming = zvktest::BoxesNaming(boxes_.texts, library);
    // One box, not one for each attempt to open the library, and it gives the system's own reason
    // for the refusal.
    ASSERT_EQ(naming.size(), 1u) << ::testing::PrintToString(boxes_.texts);
    EXPECT_NE(naming[0].find(plat::SystemErrorText(EACCES)), std::string::npos) << naming[0];
    EXPECT_EQ(plat::CurrentLanguage(), plat::Language::English);
    EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "gone"), "DEU");
    EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "LANGUAGE"), "D");
    Stop();
  }
  // Readable again: the next start speaks German.
  ASSERT_TRUE(Start());
  EXPECT_EQ(plat::CurrentLanguage(), plat::Language::German);
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "LANGUAGE"), "D");
  Stop();
}

// Checks the defaults first, then one change of each kind, then the stored form, and at last a
// second sheet that reads the same values back. The window is not involved.
TEST_F(PreferencesTest, EditorAndPrintPagesWriteTheirKeys) {
  core::ProgramSettings settings(ini_);
  {
    ws::PreferencesSheet sheet(settings, {}, {});
    EXPECT_EQ(sheet.PageCount(), 5);  // no background page unless the settings ask for it
    EXPECT_FALSE(sheet.stl.elseOtherwise);
    EXPECT_TRUE(sheet.stl.hideShortcuts);
    EXPECT_EQ(sheet.stl.font.Text(), "(default)");
    EXPECT_EQ(sheet.ldr.maxCommentLines, 4);
    EXPECT_EQ(sheet.ldr.variableCommentLines, 3);
    EXPECT_TRUE(sheet.ldr.commentsPerContact);
    EXPECT_EQ(sheet.ldr.flowColor, 0xFF0000u);
    EXPECT_EQ(sheet.print.left, 20);
    EXPECT_EQ(sheet.print.bottom, 8);
    sheet.stl.elseOtherwise = true;
    sheet.stl.hideShortcuts = false;
    // The font takes a height and not points, so the size is converted at 96 dots per inch, where
    // 10 points are about 13 pixels. The text below must still come out as 10pt.
    sheet.stl.font.Choose({"DejaVu Sans Mono", core::PointsToHeight(10, 96), 700, false});
    EXPECT_EQ(sheet.stl.font.Text(), "10pt DejaVu Sans Mono");
    sheet.ldr.maxCommentLines = 6;
    sheet.ldr.commentsPerContact = false;
    sheet.ldr.flowColor = 0x00FF00;
    sheet.ldr.rungBreaks = false;
    sheet.print.lineNumbers = false;
    // One above the upper limit of 120. The 0 set further down is the lower limit and is accepted.
    sheet.print.top = 121;
    ASSERT_TRUE(sheet.SetActive(ws::PreferencesSheet::kPrint));
    EXPECT_FALSE(sheet.Ok());  // the margin holds the sheet on its page
    EXPECT_EQ(boxes_.texts.back(), "Please enter an integer between 0 and 120.");
    EXPECT_FALSE(sheet.SetActive(ws::PreferencesSheet::kStl));
    sheet.print.top = 0;
    ASSERT_TRUE(sheet.Ok());
    EXPECT_TRUE(sheet.fontChanged);
    EXPECT_TRUE(sheet.elseChanged);
    // The bar setting has three outcomes: 0 or 1 for a new state and -1 for no change. Shortcuts
    // were switched from hidden to shown for the statement list, and the ladder page was left as
    // it was.
    EXPECT_EQ(sheet.stlShortcutsHide, 0);
    EXPECT_EQ(sheet.ldrShortcutsHide, -1);
  }
  // A font is stored as face, points, weight and an italic flag. In the margins the left one comes
  // first and the top one third, hence 20 and 0 in their places.
  const std::pair<const char*, const char*> prefs[] = {
      {"STL_ELSE_OTHRW", "1"},        {"STL_HIDE_SHORTCUTBAR", "0"}, {"STL_FONT", "DejaVu Sans Mono,10,700,0"},
      {"PRINT_LINE_NUMBERS", "0"},    {"PRINT_MARGINS", "20,8,0,8"}};
  for (auto [k, v] : prefs) EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", k, v)) << k;
  // This section keeps its switches as Yes and No and the colour as a decimal number: 0x00FF00 is
  // 255 times 256, or 65280. MinCommentSize and LDVarSize were not set by the test and are
  // expected with their standing values.
  const std::pair<const char*, const char*> kop[] = {
      {"MaxCommentSize", "6"}, {"ContactsWithComments", "No"}, {"LDCommentSize", "3"}, {"NetworkBreaks", "No"},
      {"ColorMonitor", "65280"}, {"MinCommentSize", "0"}, {"LDVarSize", "1"}};
  for (auto [k, v] : kop) EXPECT_TRUE(ConfigParserReads(ini_, "KOP", k, v)) << k;
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "LDR_FONT", ""));  // no font: no key

  // Read again as written; Default takes the font away.
  ws::PreferencesSheet again(settings, {}, {});
  EXPECT_EQ(again.stl.font.Text(), "10pt DejaVu Sans Mono");
  EXPECT_FALSE(again.ldr.commentsPerContact);
  EXPECT_EQ(again.ldr.flowColor, 0x00FF00u);
  EXPECT_EQ(again.print.top, 0);
  again.stl.font.Default();
  ASSERT_TRUE(again.Ok());
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "STL_FONT", "DejaVu Sans Mono,10,700,0"));
}

TEST_F(PreferencesTest, LanguageAndDockedTreeAskOnce) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  // The application is not started here, so the program folder is set by hand; the General page
  // looks there for the language packs.
  core::SetProgramFolder(prog_);
  core::ProgramSettings settings(ini_);
  ws::PreferencesSheet sheet(settings, {}, {});
  ASSERT_EQ(sheet.general.languages.size(), 2u);
  sheet.general.language = 1;
  sheet.general.dockProjectTree = true;
  // Either change alone would call for a new start. One answer is enough for both, and the count
  // below makes sure that no second question comes.
  boxes_.answers = {plat::IDYES};
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(boxes_.texts.size(), 1u);
  EXPECT_TRUE(sheet.exitNow);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "DOCK_PROJECT_TREE", "1"));
}

// The argument is the statement-list notation, where 2 is the German one. An empty caption is the
// sign to hide the box, as there is no choice to offer.
TEST(StlPageCaption, NamesBothWordsOrHidesTheBox) {
  EXPECT_EQ(ws::StlPage::ElseCaption(1), "Use ELSE instead of OTHRW");
  EXPECT_EQ(ws::StlPage::ElseCaption(2), "");  // German has SONST for both
}

// Runs Extras > Preferences and lets body work on the sheet's window before it closes.
void RunPreferences(ws::CZVKApp& app, const std::function<void(QWidget* dlg)>& body) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Shown("8500");
    ASSERT_NE(dlg, nullptr);
    seen = true;
    body(dlg);
  });
  EXPECT_TRUE(app.Router().Execute(ws::cmd::kPreferences));
  EXPECT_TRUE(seen);
}

// The page constants are also the tab indexes. The sheet may refuse the change when the page being
// left holds a bad value, so a caller that depends on the new page has to check it.
void ShowPage(QWidget* dlg, int index) { platui::Control<QTabWidget>(dlg, ws::kSheetTabControl)->setCurrentIndex(index); }

void SaveShot(QWidget* dlg, const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

// The language chosen on the General page, through the window: the pack's suffix for ZVK's next
// start and at once the language word that the tools and the access library read, so that a
// configurator started before that next start speaks the chosen language too; back to English.
TEST_F(PreferencesTest, TheChosenLanguageIsWrittenForTheOtherProgramsToo) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "LANGUAGE", "GB"));
  // The order counts: the first case leaves German stored, so that choosing English in the second
  // is a real change and brings the question again.
  const struct {
    const char* name;
    const char* dll;   // empty: no key
    const char* word;
  } kCases[] = {{"German (Germany)", "DEU", "D"}, {"English (United Kingdom)", "", "GB"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    boxes_.answers = {plat::IDNO};  // not now: the program runs on in its language
    RunPreferences(*app_, [&](QWidget* dlg) {
      // The sheet opens on the page that was last active, so the General page is brought to the
      // front explicitly.
      ShowPage(dlg, ws::PreferencesSheet::kGeneral);
      auto* general = dlg->findChild<QWidget*>("320");
      ASSERT_NE(general, nullptr);
      auto* language = platui::Control<QComboBox>(general, 1087);
      ASSERT_NE(language, nullptr);
      // Looked up by its name as shown, because the place of an entry depends on the packs found
      // in the program folder.
      const int at = language->findText(c.name);
      ASSERT_GE(at, 0);
      language->setCurrentIndex(at);
      platui::Control<QPushButton>(dlg, 1)->click();
    });
    // A missing key reads as the fallback "", which is what the English case expects.
    EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", ""), c.dll);
    EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "LANGUAGE", c.word));
  }
}

// The question after a change of language is asked in the language in use, the one Qt's Yes and
// No of its box speak: English while English is in use, German from the pack while it is.
TEST_F(PreferencesTest, TheQuestionAfterTheLanguageChoiceSpeaksTheLanguageInUse) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  const struct {
    const char* inUse;  // RESOURCE_DLL at the start
    const char* choose;
    // In the German text the literal is split after \xe4 because the next letter, c, is itself a
    // hexadecimal digit and would be taken into the escape.
    const char* question;  // ANSI
  } kCases[] = {
      {"", "German (Germany)",
       "The settings you have changed will become active when the application will be started the next "
       "time.\n\nDo you want to exit the application now?"},
      {"DEU", "English (United Kingdom)",
       "Die ge\xe4nderten Einstellungen werden beim n\xe4" "chsten Start der Anwendung wirksam.\n\n"
       "Wollen Sie die Anwendung jetzt beenden?"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.choose);
    plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", c.inUse);
    ASSERT_TRUE(Start());
    // Drops what Start() may have shown, so that the count after the dialog covers the question
    // alone.
    boxes_.texts.clear();
    boxes_.answers = {plat::IDNO};
    RunPreferences(*app_, [&](QWidget* dlg) {
      ShowPage(dlg, ws::PreferencesSheet::kGeneral);
      auto* language = platui::Control<QComboBox>(dlg->findChild<QWidget*>("320"), 1087);
      ASSERT_NE(language, nullptr);
      const int at = language->findText(c.choose);
      ASSERT_GE(at, 0);
      language->setCurrentIndex(at);
      platui::Control<QPushButton>(dlg, 1)->click();
    });
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], c.question);
    // The pack is chosen at start. The application must be ended before the next case can put
    // another suffix into the ini and have it take effect.
    Stop();
  }
}

// The Communication page offers the modem: its button, the list of the telephony lines this PC
// has, and CI_METHOD 2 after OK, shown again at the next opening; a login over it says why no
// link can be made.
TEST_F(PreferencesTest, TheModemIsOfferedAndALoginOverItSaysWhyItCannotBe) {
  // The login at the end goes through this access library, whose message is the one expected
  // there.
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", prog_ + "/Kobalink.so");
  ASSERT_TRUE(Start());
  std::vector<std::string> lines;
  // The list depends on the machine, so the page is compared with what the same query returns here
  // and not with a fixed number; an empty list is a valid result.
  core::ListModems(lines);
  RunPreferences(*app_, [&](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kCommunication);
    auto* comm = dlg->findChild<QWidget*>("321");
    ASSERT_NE(comm, nullptr);
    auto* modem = platui::Control<QRadioButton>(comm, 1069);
    ASSERT_NE(modem, nullptr);
    EXPECT_EQ(modem->text(), "use Modem");
    EXPECT_FALSE(modem->isChecked());
    auto* list = platui::Control<QComboBox>(comm, 1657);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), static_cast<int>(lines.size()));
    modem->click();
    // The three kinds of link exclude each other: a click on the modem releases RS232, the button
    // 1044 of this page.
    EXPECT_FALSE(platui::Control<QRadioButton>(comm, 1044)->isChecked());
    SaveShot(dlg, "preferences-modem.png");
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "CI_METHOD", "2"));
  RunPreferences(*app_, [&](QWidget* dlg) {
    auto* comm = dlg->findChild<QWidget*>("321");
    ASSERT_NE(comm, nullptr);
    // The page need not be in front for this, as its controls are found among the dialog's
    // children either way. The dialog is then closed without OK.
    EXPECT_TRUE(platui::Control<QRadioButton>(comm, 1069)->isChecked());
    dlg->close();
  });
  // Emptied so that the one box counted below is the answer to the login. The refusal is tied to
  // the stored method 2 and names the two methods that do work.
  boxes_.texts.clear();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kLogin));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0],
            "Invalid parameter passed to Kobalink library.\n\nThe link of the preferences is neither RS232 nor "
            "TCP/IP. A modem cannot be used: there is no telephony service on this PC.\nChoose \"use RS232\" or "
            "\"use TCP/IP\" under Extras > Preferences > Communication.");
}

// The modem list shows the lines the sheet is given, the first chosen; the choice is not stored.
TEST_F(PreferencesTest, TheModemListShowsTheTelephonyLines) {
  core::ProgramSettings settings(ini_);
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "2");
  // The telephony lines are handed to the sheet as its last argument, so the test does not depend
  // on the lines of the machine it runs on.
  ws::PreferencesSheet sheet(settings, {}, {"COM1"}, nullptr, {"Line A", "Line B"});
  // The dialog is built but not run, so the controls can be worked directly and no timer is
  // needed.
  ws::CPreferencesDlg dlg(sheet, nullptr);
  auto* comm = dlg.findChild<QWidget*>("321");
  ASSERT_NE(comm, nullptr);
  EXPECT_TRUE(platui::Control<QRadioButton>(comm, 1069)->isChecked());
  auto* list = platui::Control<QComboBox>(comm, 1657);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), "Line A");
  EXPECT_EQ(list->itemText(1), "Line B");
  EXPECT_EQ(list->currentIndex(), 0);
  list->setCurrentIndex(1);
  // The controls write into the sheet's model at once, before any OK: the list sets the chosen
  // line, and the buttons 1007 and 1069 set the methods 1 and 2.
  EXPECT_EQ(sheet.communication.modem, 1);
  platui::Control<QRadioButton>(comm, 1007)->click();
  EXPECT_EQ(sheet.communication.link.method, 1);
  platui::Control<QRadioButton>(comm, 1069)->click();
  EXPECT_EQ(sheet.communication.link.method, 2);
}

TEST_F(PreferencesTest, ALadderFontReopensTheProjectFromTheMenu) {
  MakeProject("FONT");
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_CUR", "FONT");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("FONT"));
  ASSERT_NE(NewStl(core::kKindProgram, 1, 0, "first"), nullptr);
  Pump();
  std::vector<QPointer<QMdiSubWindow>> before;
  // Guarded pointers turn null when a window is destroyed. A plain address could be used again by
  // a new window and make an old one seem to be still there.
  for (QMdiSubWindow* w : app_->Frame()->Mdi()->subWindowList()) before.emplace_back(w);
  ASSERT_FALSE(before.empty());
  // Takes the place of the font dialog, which would otherwise wait for a user. It fills in face,
  // points, weight and italic; returning true stands for OK.
  platui::SetFontDialogHandlerForTesting([](const platui::FontDialogRequest& r, platui::FontChoice& c) {
    EXPECT_FALSE(r.fixedPitchOnly);  // the ladder editor takes any font
    c = {"DejaVu Sans", 11, 400, true};
    return true;
  });
  RunPreferences(*app_, [](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kLdr);
    // Control ids are unique only within a page: 1089 is the font button and 1063 the font's label
    // on several of them. The search therefore starts at the page and not at the dialog.
    auto* page = dlg->findChild<QWidget*>("516");
    ASSERT_NE(page, nullptr);
    auto* varLines = platui::Control<QSpinBox>(page, 1002);
    EXPECT_TRUE(varLines->isEnabled());
    // The number of lines for a variable's comment has a meaning only while each contact shows its
    // comment, so its field is disabled along with the switch.
    platui::Control<QCheckBox>(page, 1003)->click();  // comments per contact off
    EXPECT_FALSE(varLines->isEnabled());
    platui::Control<QPushButton>(page, 1089)->click();
    EXPECT_EQ(platui::Control<QLabel>(page, 1063)->text(), "11pt DejaVu Sans");
    SaveShot(dlg, "preferences-ldr.png");
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  // The handler is shared by the whole process and must be taken away again, or a later test would
  // get this font.
  platui::SetFontDialogHandlerForTesting({});
  Pump();
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "LDR_FONT", "DejaVu Sans,11,400,1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "KOP", "ContactsWithComments", "No"));
  // Closed and opened again: the windows of before went with the close, the project is open
  // with windows of its own again.
  EXPECT_TRUE(PumpUntil([&] {
    const auto now = app_->Frame()->Mdi()->subWindowList();
    // An old window counts as gone when its pointer is null or the frame no longer lists it; one
    // that is still listed keeps the wait going.
    for (auto& w : before)
      if (w && now.contains(w.data())) return false;
    return true;
  }));
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "FONT");
  EXPECT_FALSE(app_->Frame()->Mdi()->subWindowList().isEmpty());
}

TEST_F(PreferencesTest, StlAndPrintPagesFromTheMenu) {
  ASSERT_TRUE(Start());
  bool printerAsked = false;
  // Returning no device stands for a print dialog that gave no printer. The flag proves that the
  // page did ask for one before it gave up.
  platui::SetPrintDialogHandlerForTesting([&](QWidget*) -> std::unique_ptr<plat::PrintDevice> {
    printerAsked = true;
    return nullptr;  // no printer
  });
  platui::SetFontDialogHandlerForTesting([](const platui::FontDialogRequest& r, platui::FontChoice& c) {
    EXPECT_TRUE(r.fixedPitchOnly);
    c = {"DejaVu Sans Mono", 12, 400, false};
    return true;
  });
  RunPreferences(*app_, [&](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kStl);
    auto* stl = dlg->findChild<QWidget*>("322");
    ASSERT_NE(stl, nullptr);
    auto* other = platui::Control<QCheckBox>(stl, 1082);
    EXPECT_EQ(other->text(), "Use ELSE instead of OTHRW");
    other->click();
    platui::Control<QPushButton>(stl, 1089)->click();
    EXPECT_EQ(platui::Control<QLabel>(stl, 1063)->text(), "12pt DejaVu Sans Mono");
    SaveShot(dlg, "preferences-stl.png");
    ShowPage(dlg, ws::PreferencesSheet::kPrint);
    auto* print = dlg->findChild<QWidget*>("323");
    ASSERT_NE(print, nullptr);
    platui::Control<QPushButton>(print, 1089)->click();  // no printer: no font dialog
    EXPECT_EQ(boxes_.texts.back(), "Error getting Printer DC.");
    EXPECT_EQ(platui::Control<QLabel>(print, 1063)->text(), "(default)");
    auto* left = platui::Control<QSpinBox>(print, 1119);
    // The field itself accepts 130. It is the check on leaving the page that refuses a margin
    // above 120 and keeps the Print tab in front.
    left->setValue(130);
    ShowPage(dlg, ws::PreferencesSheet::kStl);  // held on the page
    EXPECT_EQ(platui::Control<QTabWidget>(dlg, ws::kSheetTabControl)->currentIndex(), ws::PreferencesSheet::kPrint);
    left->setValue(15);
    platui::Control<QCheckBox>(print, 2012)->click();
    SaveShot(dlg, "preferences-print.png");
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  platui::SetPrintDialogHandlerForTesting({});
  platui::SetFontDialogHandlerForTesting({});
  EXPECT_TRUE(printerAsked);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "STL_ELSE_OTHRW", "1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "STL_FONT", "DejaVu Sans Mono,12,400,0"));
  // The left margin comes first and has the corrected 15; the refused 130 has left no trace, and
  // the other three keep their 8.
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PRINT_MARGINS", "15,8,8,8"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PRINT_LINE_NUMBERS", "0"));
  EXPECT_TRUE(editors::StlElseOthrw());  // the frame took the other word at once
}

// The statement-list editors in the font the preference names: face, size, weight and slant.
ws::CSTLEditor* StlEditorOf(ws::CZVKApp& app) {
  for (QMdiSubWindow* w : app.Frame()->Mdi()->subWindowList())
    for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>())
      if (auto* ed = dynamic_cast<ws::CSTLEditor*>(e)) return ed;
  return nullptr;
}

struct FontSeen {
  std::string face;  // empty: the system fixed font
  int points = 0;
  int weight = 0;
  bool italic = false;
};

// With an empty face all four properties are compared with the system's fixed font, and the other
// fields of want are ignored. An empty FontSeen is thus enough to say "no font chosen".
void ExpectFont(const QFont& f, const FontSeen& want, const std::string& what) {
  const QFont fixed = platui::GetFixedFont();
  EXPECT_EQ(f.family().toStdString(), want.face.empty() ? fixed.family().toStdString() : want.face) << what;
  EXPECT_EQ(f.pointSize(), want.face.empty() ? fixed.pointSize() : want.points) << what;
  EXPECT_EQ(f.weight(), want.face.empty() ? fixed.weight() : want.weight) << what;
  EXPECT_EQ(f.italic(), want.face.empty() ? fixed.italic() : want.italic) << what;
}

TEST_F(PreferencesTest, TheStlFontRecordIsTheEditorsFontAtOpen) {
  struct Case {
    const char* record;
    FontSeen font;
  };
  // A record is used as a whole or not at all: a wrong face or a missing value leads to the fixed
  // font and not to a mixture such as the given size in another face.
  const Case cases[] = {
      {"DejaVu Sans Mono,16,700,1", {"DejaVu Sans Mono", 16, 700, true}},
      {"Courier New,10,700,1", {"Courier New", 10, 700, true}},
      {"Liberation Mono,9,400,0", {"Liberation Mono", 9, 400, false}},
      {"Lucida Console 2,10,400,0", {}},  // a digit in the face: the record does not read
      {"DejaVu Sans Mono,12", {}},        // too few values
      {"", {}},
  };
  MakeProject("FONT");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("FONT"));
  core::ModuleEntry* m = NewStl(core::kKindProgram, 1, 0, "first");
  ASSERT_NE(m, nullptr);
  for (const Case& c : cases) {
    // The font is read when an editor is opened. The documents of the previous case are closed
    // first, so that opening the module builds a new editor from the new record.
    for (ws::CDocument* d : app_->Documents(static_cast<int>(ws::kTplStl))) app_->CloseDocument(d);
    plat::WriteProfileString(ini_, "PREFERENCES", "STL_FONT", std::string_view(c.record));
    ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
    ASSERT_NE(doc, nullptr) << c.record;
    auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
    ASSERT_NE(ed, nullptr) << c.record;
    ExpectFont(ed->font(), c.font, c.record);
  }
}

TEST_F(PreferencesTest, OkOnThePreferencesGivesOpenEditorsTheStlFont) {
  MakeProject("FONT");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("FONT"));
  core::ModuleEntry* m = NewStl(core::kKindProgram, 1, 0, "first");
  ASSERT_NE(m, nullptr);
  std::ofstream(core::GetProject().GetModuleSourcePath(*m), std::ios::binary | std::ios::trunc)
      << "wE1.2\r\ndsA1.2\r\nfrA1.2\r\n";
  ASSERT_NE(app_->OpenDocumentFile(m->fileName), nullptr);
  Pump();
  ASSERT_NE(StlEditorOf(*app_), nullptr);
  ExpectFont(StlEditorOf(*app_)->font(), {}, "no font yet");
  // A font chosen on the page: the project opens again and its editor comes in that font.
  platui::SetFontDialogHandlerForTesting([](const platui::FontDialogRequest&, platui::FontChoice& c) {
    c = {"DejaVu Sans Mono", 16, 700, true};
    return true;
  });
  RunPreferences(*app_, [](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kStl);
    platui::Control<QPushButton>(dlg->findChild<QWidget*>("322"), 1089)->click();
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  platui::SetFontDialogHandlerForTesting({});
  Pump();
  ASSERT_TRUE(core::IsProjectOpen());
  // Fetched anew, because reopening the project replaced the window that held the earlier editor.
  ws::CSTLEditor* ed = StlEditorOf(*app_);
  ASSERT_NE(ed, nullptr);
  ExpectFont(ed->font(), {"DejaVu Sans Mono", 16, 700, true}, "chosen on the page");
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  // Climbs from the editor to the MDI window around it, so that the picture includes the frame. If
  // there is none, the editor alone is taken.
  QWidget* window = ed;
  while (window && !qobject_cast<QMdiSubWindow*>(window)) window = window->parentWidget();
  EXPECT_TRUE((window ? window : ed)->grab().save(QString(ZVK_ARTIFACT_DIR) + "/stl-editor-font.png"));
  // The key changed behind the program's back, and OK without a change on the page: the open
  // editor takes the font with the refresh that follows.
  QPointer<ws::CSTLEditor> same(ed);
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_FONT", std::string_view("Liberation Mono,11,400,0"));
  RunPreferences(*app_, [](QWidget* dlg) { platui::Control<QPushButton>(dlg, 1)->click(); });
  Pump();
  // The editor must be the very same object as before. Had the project been reopened, this pointer
  // would be null and the font below would prove nothing about the refresh.
  ASSERT_FALSE(same.isNull());
  ExpectFont(same->font(), {"Liberation Mono", 11, 400, false}, "refreshed");
}

// The picture's name is a file system path: one typed under a folder with an umlaut is shown as
// typed and, on OK, loads.
TEST_F(PreferencesTest, ABackgroundPictureUnderAnUmlautFolderLoads) {
  const std::string folder = root_ + "/j\xc3\xbcrgen";
  std::filesystem::create_directories(folder);
  const std::string picture = folder + "/Bild.bmp";
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(QString::fromUtf8(picture)));
  // The Background page is shown only when this key asks for it, so it is written before the sheet
  // is opened.
  plat::WriteProfileString(ini_, "PREFERENCES", "ShowMDIPropDlg", "1");
  ASSERT_TRUE(Start());
  ws::CMDIClientWnd& bg = ws::GetMDIClientWnd();
  RunPreferences(*app_, [&](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kBackground);
    auto* page = dlg->findChild<QWidget*>("668");
    ASSERT_NE(page, nullptr);
    auto* file = platui::Control<QLineEdit>(page, 2036);
    // Selecting first makes the insertion replace whatever name the field already shows.
    file->selectAll();
    file->insert(QString::fromUtf8(picture));  // as typed: the keyboard's letters
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  EXPECT_TRUE(bg.HasPicture());
  // The name comes back in the UTF-8 bytes of the path on disk, the same as were used to create
  // the folder.
  EXPECT_EQ(bg.FileName(), picture);
  RunPreferences(*app_, [&](QWidget* dlg) {
    ShowPage(dlg, ws::PreferencesSheet::kBackground);
    auto* page = dlg->findChild<QWidget*>("668");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(platui::Control<QLineEdit>(page, 2036)->text(), QString::fromUtf8(picture));
    // Button 2 is Cancel: the second opening only reads what the first one stored.
    platui::Control<QPushButton>(dlg, 2)->click();
  });
}

TEST_F(PreferencesTest, BackgroundPageActsAtOnceAndCancelKeepsIt) {
  plat::WriteProfileString(ini_, "PREFERENCES", "ShowMDIPropDlg", "1");
  ASSERT_TRUE(Start());
  ws::CMDIClientWnd& bg = ws::GetMDIClientWnd();
  // Kept for the end, where Reset must bring this colour back.
  const std::uint32_t workspaceColor = bg.BkColor();
  platui::SetColorDialogHandlerForTesting([](std::uint32_t, std::uint32_t& c) {
    c = 0x00336699;
    return true;
  });
  RunPreferences(*app_, [&](QWidget* dlg) {
    // Five pages are the usual number; the sixth is Background.
    ASSERT_EQ(platui::Control<QTabWidget>(dlg, ws::kSheetTabControl)->count(), 6);
    ShowPage(dlg, ws::PreferencesSheet::kBackground);
    auto* page = dlg->findChild<QWidget*>("668");
    ASSERT_NE(page, nullptr);
    auto* x = platui::Control<QSpinBox>(page, 1010);
    EXPECT_FALSE(x->isEnabled());
    platui::Control<QRadioButton>(page, 1009)->click();  // Custom
    EXPECT_TRUE(x->isEnabled());
    // Read while the dialog is still open: the page works on the window behind it directly,
    // without waiting for OK.
    EXPECT_EQ(bg.DisplayMode(), ws::kBgOffset);
    x->setValue(40);
    EXPECT_EQ(bg.OriginX(), 40);
    // On this page 1044 is the button for the colour; on the Communication page the same id
    // belongs to RS232.
    platui::Control<QPushButton>(page, 1044)->click();
    EXPECT_EQ(bg.BkColor(), 0x00336699u);
    SaveShot(dlg, "preferences-background.png");
    platui::Control<QPushButton>(dlg, 2)->click();  // Cancel
  });
  // Cancel does not undo what the page did.
  EXPECT_EQ(bg.DisplayMode(), ws::kBgOffset);
  EXPECT_EQ(bg.BkColor(), 0x00336699u);
  RunPreferences(*app_, [&](QWidget* dlg) {
    auto* page = dlg->findChild<QWidget*>("668");
    ASSERT_NE(page, nullptr);
    // The page takes its state from the background window, so it opens with Custom chosen although
    // the last dialog was cancelled.
    EXPECT_TRUE(platui::Control<QRadioButton>(page, 1009)->isChecked());
    platui::Control<QPushButton>(page, 1039)->click();  // Reset
    EXPECT_TRUE(platui::Control<QRadioButton>(page, 1004)->isChecked());
    EXPECT_FALSE(platui::Control<QSpinBox>(page, 1010)->isEnabled());
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  platui::SetColorDialogHandlerForTesting({});
  // Reset has put back all three: the tiled display, the origin from 40 to 0, and the colour
  // remembered at the start.
  EXPECT_EQ(bg.DisplayMode(), ws::kBgTile);
  EXPECT_EQ(bg.OriginX(), 0);
  EXPECT_EQ(bg.BkColor(), workspaceColor);
}

}  // namespace
