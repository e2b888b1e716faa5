// The ZVK Library sheet: its Drivers and IO Modules pages driven by control id over a runtime
// folder of the test, the Switch column's text, and the screenshots of both pages.
#include "fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <plat/text.h>

#include "file_damage.h"
#include "wsframe/ids.h"
#include "library_pages.h"
#include "platui/filedialog.h"

namespace {

using namespace wstest;

// Pages are built over a private copy of the sample runtime folder. File dialogs are answered from
// chosen_ and message boxes from the base fixture's answers, so a test queues both before the
// click that needs them, then checks the list, the files and the last box text.
class LibraryPages : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // copy() without options takes the files of the folder but not its subfolders. runtime_ is set
    // inside the call and is valid from here on.
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/runtime/RUNTIME.QXW2", runtime_ = prog_ + "/RUNTIME.QXW2");
    // The pages' tests work on one installed driver, the sample's TCP/IP driver.
    for (const char* other : {"STRINGS.DMK", "STRINGS.EXE"}) std::filesystem::remove(runtime_ + "/" + other);
    disk_ = root_ + "/disk";
    std::filesystem::create_directories(disk_);
    Write(disk_ + "/SERIAL.dmk", "[DRIVER]\r\nNAME_GB=Serial line\r\nDRIVERNO=3\r\nTARGET=QXW2,QXW\r\n");
    // With no DRIVERNO the list shows this script in brackets as "[ PLAIN ]". USESDRIVER fills
    // column 2, and the TOOL0 section is what makes the install ask first.
    Write(disk_ + "/plain.dmk", "[DRIVER]\r\nNAME_GB=No number\r\nUSESDRIVER=SERIAL\r\nTARGET=QXW2\r\n"
                                "[TOOL0]\r\nCAPTION=Line monitor\r\nCALL=linemon\r\n");
    Write(disk_ + "/notes.txt", "not a script");
    // After the four counts 8 0 0 0 come the switch entries by position. Positions 0, 1, 2, 5, 6
    // and 9 are nonzero and 3, 4, 7 and 8 are zero, so the Switch column reads "0-2, 5+6, 9".
    Write(disk_ + "/AI4.iod", ";$NE Analog input module, 4 channels\r\n;$EA 8 0 0 0 $100 $110 $120 $0 $0 $150 $160 $0 $0 $190\r\n;\r\n");
    // Remembered() hands out state that outlives a page, so a type or sort order left by one test
    // would carry into the next. Both kinds go back to QXW2, sorted ascending by column 0.
    for (auto* kind : {&ws::LibraryPageModel::Remembered(ws::LibraryPageModel::kDrivers),
                       &ws::LibraryPageModel::Remembered(ws::LibraryPageModel::kIoModules)})
      kind->type = "QXW2", kind->sortColumn = 0, kind->ascending = true;
    // Each dialog takes one path from the front of chosen_, and an empty queue acts as Cancel. The
    // request is recorded before that, so a cancelled dialog can be checked too.
    platui::SetFileDialogHandlerForTesting([this](const platui::FileDialogRequest& r, std::string& path) {
      requests_.push_back(r);
      if (chosen_.empty()) return false;
      path = chosen_.front();
      chosen_.pop_front();
      return true;
    });
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    // The handler holds this fixture's pointer, so it is removed before the fixture goes away.
    platui::SetFileDialogHandlerForTesting({});
    WorkspaceTest::TearDown();
  }
  // Binary mode keeps the \r\n of the scripts as written, which matters where extracted files are
  // compared byte for byte.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Texts of column c from top to bottom as the list shows them, so a comparison checks the sort
  // order as well as the content.
  static std::vector<std::string> Column(QTreeWidget* list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(c).toStdString());
    return out;
  }
  // Controls carry their numeric id as object name. The result is null when the page has no such
  // id or the widget is of another class than W, hence the ASSERT_TRUE checks after some lookups.
  template <class W>
  static W* Control(QWidget* page, int id) {
    return page->findChild<W*>(QString::number(id));
  }
  // Empty when no box has come up yet, so a missing box fails the comparison instead of reading
  // past an empty vector.
  std::string LastBox() const { return boxes_.texts.empty() ? std::string() : boxes_.texts.back(); }
  void Shot(QWidget* w, const char* name) {
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    w->show();
    Pump();
    EXPECT_TRUE(w->grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
  }

  // runtime_ is the installed side that the pages list, disk_ the folder the scripts are installed
  // from.
  std::string runtime_, disk_;
  // Paths for the coming file dialogs, first one first; a test that clicks twice queues two.
  std::deque<std::string> chosen_;
  std::vector<platui::FileDialogRequest> requests_;
};

// Three or more neighbours become a range with a dash, two are joined by a plus, and one stands
// alone: 0, 1, 2, 3, 5, 6, 9 gives "0-3, 5+6, 9". The limit drops whole items: "0, 2, 4, 6" is
// exactly 10 characters and ", 8" would make 13, while "0-3" does not fit into 2 at all and leaves
// nothing.
TEST(SwitchPositions, RunsPairsAndSinglesInCapitalHex) {
  struct Case {
    std::vector<int> on;
    std::size_t max;
    const char* text;
  } const cases[] = {
      {{0, 1, 2, 3, 5, 6, 9}, 255, "0-3, 5+6, 9"},
      {{254, 255}, 255, "FE+FF"},
      {{10, 11, 12, 253, 254, 255}, 255, "A-C, FD-FF"},
      {{}, 255, ""},
      {{0, 2, 4, 6, 8}, 10, "0, 2, 4, 6"},  // the next item would pass the cell
      {{0, 1, 2, 3}, 2, ""},
  };
  for (const Case& c : cases) {
    core::IOModuleDef d;
    // The added 0x100 keeps the entry nonzero at position 0 too; a zero entry counts as not used.
    for (int p : c.on) d.switchTable[static_cast<std::size_t>(p)] = 0x100 + static_cast<unsigned>(p);
    EXPECT_EQ(ws::SwitchPositionsText(d, c.max), c.text);
  }
}

// One continuous run: each step starts from the files, the sort order and the selection that the
// step before left, so steps cannot be moved or dropped on their own.
TEST_F(LibraryPages, DriversInstallDeinstallAndExtract) {
  ws::CLibrarySheet sheet(nullptr);
  QWidget* page = sheet.Page(ws::LibraryPageModel::kDrivers);
  ASSERT_EQ(page->objectName(), "380");
  auto* list = Control<QTreeWidget>(page, 1055);
  auto* install = Control<QPushButton>(page, 1120);
  auto* deinstall = Control<QPushButton>(page, 1122);
  auto* extract = Control<QPushButton>(page, 1125);
  ASSERT_TRUE(list && install && deinstall && extract);
  // The remembered type QXW2 appears in the combo box under its display name.
  EXPECT_EQ(Control<QComboBox>(page, 1052)->currentText().toStdString(), "QXW Standard");
  EXPECT_EQ(Column(list, 0), std::vector<std::string>{"TCPIP"});
  EXPECT_EQ(Column(list, 1), std::vector<std::string>{"26"});
  // Nothing is selected yet, and both buttons act on the selected driver.
  EXPECT_FALSE(deinstall->isEnabled());
  EXPECT_FALSE(extract->isEnabled());

  // A script that would add a tool says so first; No leaves everything as it was.
  chosen_ = {disk_ + "/plain.dmk"};
  boxes_.answers = {plat::IDNO};
  install->click();
  EXPECT_NE(LastBox().find("Line monitor: linemon"), std::string::npos) << LastBox();
  EXPECT_FALSE(std::filesystem::exists(runtime_ + "/plain.dmk"));
  EXPECT_EQ(requests_.back().filter, "ZVK Driver Scripts (*.dmk)|*.dmk||");
  EXPECT_EQ(requests_.back().defaultExt, "dmk");
  EXPECT_TRUE(requests_.back().flags & platui::kFdFileMustExist);
  chosen_ = {disk_ + "/plain.dmk"};
  boxes_.answers = {plat::IDYES};
  install->click();
  EXPECT_TRUE(std::filesystem::exists(runtime_ + "/plain.dmk"));
  // PLAIN sorts before TCPIP despite the bracket: comparing the shown texts byte by byte would put
  // '[' (0x5B) after 'T' (0x54).
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"[ PLAIN ]", "TCPIP"}));
  EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"SERIAL", "-"}));
  // Yes to the question also wrote the script's tool into the ini file.
  EXPECT_TRUE(ConfigParserReads(ini_, "TOOL0", "CAPTION", "Line monitor"));
  // The folder of the last choice is where the next dialog starts.
  EXPECT_EQ(ws::LibraryPageModel::Remembered(ws::LibraryPageModel::kDrivers).lastFolder, disk_);

  // Another case of an installed name asks to overwrite; a file of another kind is refused.
  Write(disk_ + "/TcpIp.DMK", "[DRIVER]\r\nNAME_GB=Other\r\nTARGET=QXW2\r\n");
  // Two files for two clicks. The first differs from the installed tcpip.dmk in case alone and
  // brings the overwrite question; the second is refused without a question, so one answer is
  // enough and exactly two boxes are added.
  chosen_ = {disk_ + "/TcpIp.DMK", disk_ + "/notes.txt"};
  const std::size_t before = boxes_.texts.size();
  boxes_.answers = {plat::IDNO};
  install->click();
  EXPECT_EQ(LastBox(), "'TCPIP'\n\nThis driver already exists.\nOverwrite?");
  install->click();
  EXPECT_EQ(LastBox(), "Skipping 'notes.txt'.\n\nNot an ZVK driver script (*.dmk)");
  EXPECT_EQ(boxes_.texts.size(), before + 2);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"[ PLAIN ]", "TCPIP"}));

  // Extract: the name is proposed, the extension must stay.
  list->setCurrentItem(list->topLevelItem(1));
  EXPECT_TRUE(extract->isEnabled() && deinstall->isEnabled());
  std::filesystem::create_directories(root_ + "/out");
  chosen_ = {root_ + "/out/TCPIP.txt", root_ + "/out/TCPIP.dmk"};
  extract->click();
  EXPECT_EQ(LastBox(), "Skipping 'TCPIP.txt'.\n\nYou must not change the extension.");
  // The proposal is the last used folder plus the driver's name, without an extension.
  EXPECT_EQ(requests_.back().initial, disk_ + "/TCPIP");
  EXPECT_TRUE(requests_.back().flags & platui::kFdOverwritePrompt);
  extract->click();
  EXPECT_EQ(ReadFile(root_ + "/out/TCPIP.dmk"), ReadFile(runtime_ + "/tcpip.dmk"));

  // Sorting by number puts the script without one first; again reverses.
  list->header()->sectionClicked(1);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"[ PLAIN ]", "TCPIP"}));
  list->header()->sectionClicked(1);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"TCPIP", "[ PLAIN ]"}));
  sheet.findChild<QTabWidget*>()->setCurrentWidget(page);
  Shot(&sheet, "library-drivers.png");

  // Deinstall asks; the Delete key does the same.
  list->setCurrentItem(list->topLevelItem(1));
  // The reversed sort left PLAIN in row 1, which is why that row is taken here.
  boxes_.answers = {plat::IDYES};
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(LastBox(), "'PLAIN'\n\nDo you really want to delete this driver?");
  EXPECT_FALSE(std::filesystem::exists(runtime_ + "/plain.dmk"));
  EXPECT_EQ(Column(list, 0), std::vector<std::string>{"TCPIP"});
  // The deleted driver took the selection with it, so there is nothing left to deinstall.
  EXPECT_FALSE(deinstall->isEnabled());

  // Another type: its own runtime folder, here none.
  Control<QComboBox>(page, 1052)->setCurrentText("TQ1Y");
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(ws::LibraryPageModel::Remembered(ws::LibraryPageModel::kDrivers).type, "TQ1Y");
}

// Extras > Library > Install of a script that names a file it needs that is not beside it: the
// box names the file and why, and nothing of the script is installed.
TEST_F(LibraryPages, InstallOfAScriptWhoseNeededFileIsGoneSaysWhy) {
  ws::CLibrarySheet sheet(nullptr);
  QWidget* page = sheet.Page(ws::LibraryPageModel::kDrivers);
  // NEEDFILE_0 gives a file name and its destination. The source is looked for beside the script,
  // which is why the box names NEEDY.EXE in disk_.
  Write(disk_ + "/NEEDY.dmk", "[DRIVER]\r\nNAME_GB=Needy\r\nDRIVERNO=40\r\nTARGET=QXW2\r\n[INSTALL]\r\n"
                             "NEEDFILE_0=NEEDY.EXE <<<RUNTIMEDIR>>>\r\n");
  chosen_ = {disk_ + "/NEEDY.dmk"};
  Control<QPushButton>(page, 1120)->click();
  EXPECT_EQ(LastBox(), "'" + disk_ + "/NEEDY.EXE'\n\nFailed to copy the file.\n\n" + disk_ +
                           "/NEEDY.EXE: No such file or directory.\n\nNothing of the library was changed.");
  EXPECT_FALSE(std::filesystem::exists(runtime_ + "/NEEDY.dmk"));
  EXPECT_EQ(Column(Control<QTreeWidget>(page, 1055), 0), std::vector<std::string>{"TCPIP"});
}

// Library > Deinstall of an installed script that cannot be read: the files it needs are named
// only in it, so nothing is deleted and the box says the file and why.
TEST_F(LibraryPages, DeinstallOfAScriptThatCannotBeReadDeletesNothing) {
  // Mode bits do not stop root from reading a file, and this test expects EACCES; asUser therefore
  // stays in place for the whole test.
  zvktest::NoFileOverride asUser;
  ws::CLibrarySheet sheet(nullptr);
  QWidget* page = sheet.Page(ws::LibraryPageModel::kDrivers);
  auto* list = Control<QTreeWidget>(page, 1055);
  ASSERT_EQ(Column(list, 0), std::vector<std::string>{"TCPIP"});
  // The mode is taken away after the sheet has listed the driver, so the failure meets the
  // deinstall and not the listing.
  std::filesystem::permissions(runtime_ + "/tcpip.dmk", std::filesystem::perms::none);
  list->setCurrentItem(list->topLevelItem(0));
  boxes_.answers = {plat::IDYES};
  Control<QPushButton>(page, 1122)->click();
  std::filesystem::permissions(runtime_ + "/tcpip.dmk", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The reason is built from EACCES through the same kind of system text, so the check does not
  // depend on its wording.
  EXPECT_EQ(LastBox(), "'" + runtime_ + "/tcpip.dmk'\n\nFailed to delete the file.\n\nIt could not be read (" +
                           plat::SystemErrorText(EACCES) +
                           ").\nThe files the script needs are named only in it: nothing was deleted.");
  EXPECT_TRUE(std::filesystem::exists(runtime_ + "/tcpip.dmk"));
  EXPECT_TRUE(std::filesystem::exists(runtime_ + "/TCPIP.EXE"));
  EXPECT_EQ(Column(list, 0), std::vector<std::string>{"TCPIP"});
}

TEST_F(LibraryPages, IoModulesInstallDeinstallExtractAndTheQjvNote) {
  ws::CLibrarySheet sheet(nullptr);
  QWidget* page = sheet.Page(ws::LibraryPageModel::kIoModules);
  ASSERT_EQ(page->objectName(), "381");
  auto* tabs = sheet.findChild<QTabWidget*>();
  ASSERT_TRUE(tabs);
  // Other tests rely on this order: a page that needs real mouse input must first be made the
  // current tab if it is the drivers page.
  EXPECT_EQ(tabs->widget(0), page) << "the IO page comes first";
  auto* list = Control<QTreeWidget>(page, 1055);
  auto* note = Control<QLabel>(page, 2033);
  ASSERT_TRUE(list && note);
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"DI32.IOD", "DIO1616.IOD", "DO32.IOD", "DO8R.IOD"}));
  EXPECT_EQ(Column(list, 2)[0], "32");
  EXPECT_EQ(Column(list, 4)[0], "4");
  EXPECT_EQ(Column(list, 6)[0], "0-3");
  // isHidden() reports the widget's own hidden state, which can be checked before the sheet is
  // shown; isVisible() would be false until then whatever the page had set.
  EXPECT_TRUE(note->isHidden());

  chosen_ = {disk_ + "/AI4.iod"};
  Control<QPushButton>(page, 1120)->click();
  // Either case of the extension is accepted on disk, while the list shows the name in capitals.
  EXPECT_TRUE(std::filesystem::exists(runtime_ + "/AI4.IOD") || std::filesystem::exists(runtime_ + "/AI4.iod"));
  auto files = Column(list, 1);
  auto row = std::find(files.begin(), files.end(), "AI4.IOD");
  ASSERT_NE(row, files.end());
  // The row is kept as an index for the extract below. It stays right because the second install
  // is answered with No and leaves the list alone.
  const int r = static_cast<int>(row - files.begin());
  EXPECT_EQ(Column(list, 0)[static_cast<std::size_t>(r)], "Analog input module, 4 channels");
  EXPECT_EQ(Column(list, 6)[static_cast<std::size_t>(r)], "0-2, 5+6, 9");
  EXPECT_EQ(Column(list, 5)[static_cast<std::size_t>(r)], "0");

  // Installing it again asks with its description.
  chosen_ = {disk_ + "/AI4.iod"};
  boxes_.answers = {plat::IDNO};
  Control<QPushButton>(page, 1120)->click();
  EXPECT_EQ(LastBox(), "'Analog input module, 4 channels'\n\nThe IO module already exists.\nOverwrite?");

  // Extract under its file name, then deinstall.
  list->setCurrentItem(list->topLevelItem(r));
  chosen_ = {root_ + "/AI4.IOD"};
  Control<QPushButton>(page, 1125)->click();
  EXPECT_EQ(requests_.back().filter, "IO Scripts (*.iod)|*.iod||");
  EXPECT_EQ(ReadFile(root_ + "/AI4.IOD"), ReadFile(disk_ + "/AI4.iod"));
  boxes_.answers = {plat::IDYES};
  Control<QPushButton>(page, 1122)->click();
  EXPECT_EQ(LastBox(), "'Analog input module, 4 channels'\n\nDo you really want to delete the IO module?");
  // Back to the four modules of the sample runtime folder.
  EXPECT_EQ(Column(list, 1).size(), 4u);

  // The Switch column cannot be sorted; In can, as a number.
  list->header()->sectionClicked(6);
  EXPECT_EQ(LastBox(), "Sorry, this column cannot be sorted...");
  list->header()->sectionClicked(2);
  EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"0", "0", "16", "32"}));
  Shot(&sheet, "library-io.png");

  // QXW-QJV: only the note; Insert gives it as a box.
  Control<QComboBox>(page, 1052)->setCurrentText("QXW-QJV");
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(list->isHidden());
  for (int id : {1120, 1122, 1125}) EXPECT_FALSE(Control<QPushButton>(page, id)->isEnabled()) << id;
  sheet.show();
  Pump();
  EXPECT_TRUE(note->isVisible());
  // Page() returns a plain QWidget, so the cast is needed to reach the model. InsertKey() is
  // called on it directly, without a key event.
  ws::LibraryPageModel& m = static_cast<ws::CLibraryPage*>(page)->Model();
  m.InsertKey();
  EXPECT_EQ(LastBox(), ws::LibraryPageModel::NoteText());
  Shot(&sheet, "library-io-qjv.png");
}

// The IO Module column fits the descriptions by the font's metrics, and the sheet opens wide
// enough to show every column whole.
TEST_F(LibraryPages, IoModuleColumnAndSheetFitTheWholeTexts) {
  const std::string longText = "Digital IO module, 16 inputs, 16 outputs, isolated, with diagnosis";
  // Replaces a sample module before the sheet is made, so the first listing already has the long
  // description to size its column by.
  Write(runtime_ + "/DIO1616.IOD", ";$NE " + longText + "\r\n;$EA 2 2 16 16 $300 $310 $320 $330\r\n;\r\n");
  ws::CLibrarySheet sheet(nullptr);
  QWidget* page = sheet.Page(ws::LibraryPageModel::kIoModules);
  auto* list = Control<QTreeWidget>(page, 1055);
  ASSERT_TRUE(list);
  const auto descriptions = Column(list, 0);
  ASSERT_NE(std::find(descriptions.begin(), descriptions.end(), longText), descriptions.end());
  const QFontMetrics fm(list->font());
  EXPECT_GE(list->columnWidth(0), fm.horizontalAdvance(QString::fromStdString(longText)));
  // The model's widths are lower limits: a column may be wider to fit its texts, but not narrower.
  const auto least = ws::LibraryPageModel(ws::LibraryPageModel::kIoModules).ColumnWidths();
  for (std::size_t c = 0; c < least.size(); ++c) EXPECT_GE(list->columnWidth(static_cast<int>(c)), least[c]) << c;
  sheet.show();
  Pump();
  int total = 0;
  // The last column is left out of the sum because a header can stretch it over the remaining
  // space; its size hint is added instead as the width it needs.
  for (int c = 0; c + 1 < list->columnCount(); ++c) total += list->columnWidth(c);
  total += list->header()->sectionSizeHint(list->columnCount() - 1);
  EXPECT_GE(list->viewport()->width(), total);
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  Shot(&sheet, "library-io-whole-texts.png");
}

TEST_F(LibraryPages, LibraryCommandClosesTheProjectAndStartsOnItsType) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  // TARGET is changed before the project is opened. It differs from the QXW2 that SetUp
  // remembered, so the type shown by the sheet must come from the project.
  plat::WriteProfileString(projects_ + "/Demo/Project.ZQ4", "PROJECT", "TARGET", "TQ2Y");
  ASSERT_TRUE(app_->OpenProject("Demo"));
  bool sawClosed = false;
  std::string shownType;
  // The command blocks in the sheet's modal loop, so the checks are queued beforehand and run
  // inside that loop. reject() at the end lets Execute() return.
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), "8216");
    sawClosed = !core::IsProjectOpen();
    if (auto* drivers = sheet->findChild<QWidget*>("380"))
      shownType = drivers->findChild<QComboBox*>("1052")->currentText().toStdString();
    sheet->reject();
  });
  app_->Router().Execute(ws::cmd::kLibrary);
  EXPECT_TRUE(sawClosed);
  EXPECT_EQ(shownType, "TQ2Y");
  // The project was closed while the sheet was up and is open again once the command has returned.
  EXPECT_TRUE(core::IsProjectOpen());
}

// Extras > Library > Install... opens its file dialog in the page's last folder, with no file
// name: not in the folder above it with the folder's name as the file's.
TEST_F(LibraryPages, InstallOpensTheFileDialogInTheLastFolder) {
  platui::SetFileDialogHandlerForTesting({});  // the dialog itself
  ws::LibraryPageModel::Remembered(ws::LibraryPageModel::kDrivers).lastFolder = disk_;
  bool asked = false;
  // The start value "unread" makes the test fail if the name field is not found, since an empty
  // name is the expected result.
  QString shownFolder, shownName = "unread";
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(sheet);
    QWidget* page = sheet->findChild<QWidget*>("380");
    ASSERT_TRUE(page);
    // The IO page is the current tab at first, and a simulated mouse click needs a visible button.
    if (auto* tabs = sheet->findChild<QTabWidget*>()) tabs->setCurrentWidget(page);
    // Queued before the click because the click blocks in the file dialog's own modal loop. The
    // inner dialog is rejected first, then the sheet beneath it.
    QTimer::singleShot(0, [&, sheet] {
      auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(files) << "the file dialog";
      asked = true;
      shownFolder = files->directory().absolutePath();
      if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) shownName = name->text();
      files->reject();
      sheet->reject();
    });
    QTest::mouseClick(Control<QPushButton>(page, 1120), Qt::LeftButton);
  });
  app_->Router().Execute(ws::cmd::kLibrary);
  // A failed ASSERT inside a lambda leaves just that lambda, so this flag proves that the file
  // dialog was really reached.
  ASSERT_TRUE(asked);
  EXPECT_EQ(shownFolder.toStdString(), disk_);
  EXPECT_EQ(shownName.toStdString(), "");
}

}  // namespace
