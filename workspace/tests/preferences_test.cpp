// The preference pages' models built so far: the General page's projects folder and the
// controller address of the Communication page.
#include "fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "controller_settings_dlg.h"
#include "ids.h"
#include "platui/widgets.h"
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

class PreferencesTest : public WorkspaceTest {};

TEST_F(PreferencesTest, ControllerAddressMessages) {
  EXPECT_FALSE(ws::CheckControllerAddress("10.1..5"));
  EXPECT_EQ(boxes_.texts.back(), "Please enter a number for each field of the IP address");
  EXPECT_FALSE(ws::CheckControllerAddress("0.0.0.0"));
  EXPECT_EQ(boxes_.texts.back(), "'0.0.0.0'\n\nThe controller IP address must be the address of one host.");
  EXPECT_TRUE(ws::CheckControllerAddress("10.1.1.5"));
  EXPECT_EQ(boxes_.texts.size(), 2u);
}

TEST_F(PreferencesTest, GeneralPageFolderListAndValidation) {
  core::ProgramSettings settings(ini_);
  plat::WriteProfileString(ini_, "PREFERENCES", "MRU_PROJECT_DIR_0", root_ + "/older");
  ws::GeneralPage page;
  page.Open(settings, projects_ + "/");
  EXPECT_EQ(page.folderText, projects_ + "/");
  ASSERT_EQ(page.Folders().size(), 2u);
  EXPECT_EQ(page.Folders()[0], projects_);  // the highest number first
  EXPECT_EQ(page.Folders()[1], root_ + "/older");
  EXPECT_EQ(page.SelectedFolder(), 0);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_1", projects_));

  page.folderText = "";
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Please enter a project path.");

  // A missing folder: No keeps the page and makes nothing; Yes makes it with its parents.
  const std::string missing = root_ + "/new/deep";
  page.folderText = missing;
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "The directory '" + missing + "' does not exist. \nCreate?");
  EXPECT_FALSE(std::filesystem::exists(missing));
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(page.Validate());
  EXPECT_TRUE(std::filesystem::is_directory(missing));

  // A folder that cannot be made.
  const std::string blocked = root_ + "/file/sub";
  { std::ofstream(root_ + "/file") << "x"; }
  page.folderText = blocked;
  boxes_.answers = {plat::IDYES};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Cannot create project directory.");

  page.folderText = missing;
  page.Ok(settings);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_2", missing));
}

TEST_F(PreferencesTest, SheetCancelKeepsOnlyTheLastPage) {
  core::ProgramSettings settings(ini_);
  {
    ws::PreferencesSheet sheet(settings, {}, {"COM1"});
    EXPECT_EQ(sheet.Active(), ws::PreferencesSheet::kGeneral);
    sheet.communication.link.address = "10.0.0.9";
    ASSERT_TRUE(sheet.SetActive(ws::PreferencesSheet::kCommunication));
    sheet.Cancel();
  }
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PREFSTAB", "1"));
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "IP_CI_ADDRESS", "10.0.0.9"));
  ws::PreferencesSheet again(settings, {}, {});
  EXPECT_EQ(again.Active(), ws::PreferencesSheet::kCommunication);
}

TEST_F(PreferencesTest, SheetHoldsABadAddressAndWritesTheLink) {
  MakeProject("LINK");
  core::ProgramSettings settings(ini_);
  const std::string projectFile = ProjectFile("LINK");
  ws::PreferencesSheet sheet(settings, {}, {"COM1", "COM3"});
  ASSERT_TRUE(sheet.SetActive(ws::PreferencesSheet::kCommunication));
  sheet.communication.link.method = 1;
  sheet.communication.link.address = "255.255.255.255";
  EXPECT_FALSE(sheet.SetActive(ws::PreferencesSheet::kGeneral));
  EXPECT_EQ(sheet.Active(), ws::PreferencesSheet::kCommunication);
  EXPECT_FALSE(sheet.Ok());
  EXPECT_FALSE(ConfigParserReads(ini_, "PREFERENCES", "CI_METHOD", "1"));
  sheet.communication.link.address = "127.0.0.40";
  sheet.communication.link.port = "COM3";
  sheet.communication.link.baud = 57600;
  sheet.general.autoHwComment = true;
  ASSERT_TRUE(sheet.Ok());
  EXPECT_TRUE(sheet.linkChanged);
  EXPECT_FALSE(sheet.projectDirChanged);
  EXPECT_FALSE(sheet.restartAsked);
  for (auto [k, v] : {std::pair<const char*, const char*>{"CI_METHOD", "1"}, {"COM_CI_PORT", "COM3"},
                      {"COM_CI_BAUDRATE", "57600"}, {"IP_CI_ADDRESS", "127.0.0.40"}, {"AUTO_HW_COMMENT", "1"},
                      {"AUTO_ALLOC_LIST", "1"}, {"PROJECT_DIR", projects_.c_str()}})
    EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", k, v)) << k;

  // Into the project: the project file holds them; back out of it: the keys leave it.
  ws::LinkSettings l;
  l.method = 0;
  l.port = "COM2";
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
  std::filesystem::create_directories(other);
  sheet.general.folderText = other;
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(boxes_.texts.size(), 1u);
  EXPECT_TRUE(sheet.restartAsked);
  EXPECT_FALSE(sheet.exitNow);
  EXPECT_TRUE(sheet.projectDirChanged);
  EXPECT_EQ(sheet.newProjectDirFull, other);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "DOCK_PROJECT_TREE", "1"));
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PROJECT_DIR", other));
}

QWidget* Shown(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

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
    platui::Control<QCheckBox>(general, 1083)->click();
    auto* tabs = platui::Control<QTabWidget>(dlg, ws::kSheetTabControl);
    tabs->setCurrentIndex(1);
    auto* comm = dlg->findChild<QWidget*>("321");
    platui::Control<QRadioButton>(comm, 1007)->click();
    auto* address = platui::Control<QLineEdit>(comm, 1071);
    address->clear();
    QTest::keyClicks(address, "0.0.0.0");
    // Not one host's address: the page holds it.
    tabs->setCurrentIndex(0);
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
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "PREFSTAB", "1"));
  EXPECT_EQ(core::GetProjectsDir(), chosen);
}

}  // namespace
