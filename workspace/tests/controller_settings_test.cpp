// The Controller Settings sheet's model over an open project: the pages' rules, the page-leave
// check, and what OK writes to Project.ZQ4 (read back by configparser) with the change mark.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "controller_settings_model.h"
#include "core/credentials.h"
#include "fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "controller_settings_dlg.h"
#include "core/util.h"
#include "wsframe/ids.h"
#include "platui/widgets.h"

namespace {

using namespace wstest;

// Checks the controller settings at two levels. The model tests put a ControllerSettings into a
// ControllerSettingsSheet, edit its page fields, let SetActive and Ok validate them, and pass
// Result together with the earlier values to WriteControllerSettings, which writes differences and
// a time stamp to the project file. The menu tests start the application and operate the real
// dialog by control number, from a timer queued before the command, because the command does not
// return until the sheet is closed. Credentials are kept apart by pointing XDG_CONFIG_HOME below
// the test's root for the length of each test.
class ControllerSettingsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The password goes to the user's credential store: this test's own.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  // The application is stopped and the project closed while the test's own configuration directory
  // is still in force; the variable is restored after that, and the base class cleans up last.
  void TearDown() override {
    Stop();
    core::GetProject().Close();
    if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    WorkspaceTest::TearDown();
  }
  // Holds a copy, because the pointer from getenv need not survive the setenv that follows. Empty
  // means the variable was not set, in which case TearDown unsets it instead of leaving an empty
  // string.
  std::optional<std::string> oldConfig_;
  // Opens the project without starting the application, which is enough for the model. A failing
  // ASSERT leaves only this helper, so the calling test would carry on after it.
  void OpenProject(const std::string& type) {
    MakeProject("CS", "c", type);
    ASSERT_TRUE(core::GetProject().Open("CS"));
  }
  std::string File() const { return ProjectFile("CS"); }
};

TEST_F(ControllerSettingsTest, PagesFollowTheTypeAndTheLink) {
  struct Case {
    const char* type;
    bool drives;
    bool port;
    std::vector<std::string> ports;
  };
  // The type is matched without regard to case, as "qxw" shows. TQ0Y has a port choice but no
  // drives, TQ1Y and TQ2Y lose port "0", and the unknown type "OTHER" gets everything enabled.
  const std::vector<Case> cases = {
      {"QXW2", false, false, {"0", "1", "2"}}, {"qxw", false, false, {"0", "1", "2"}},
      {"QXWX", false, false, {"0", "1", "2"}}, {"TQ0Y", false, true, {"0", "1", "2"}},
      {"TQ1Y", true, true, {"1", "2"}},        {"TQ2Y", true, true, {"1", "2"}},
      {"OTHER", true, true, {"0", "1", "2"}},
  };
  ws::ControllerSettings v;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The last argument is the link: 0 is serial here, and 1 is used for TCP/IP below.
    ws::ControllerSettingsSheet sheet(v, c.type, 0);
    EXPECT_EQ(sheet.drives.enabled, c.drives);
    EXPECT_EQ(sheet.options.portEnabled, c.port);
    EXPECT_EQ(sheet.options.ports, c.ports);
  }

  // TCP/IP: "Delete project before download" is cleared and disabled although the project had it.
  v.deleteProject = true;
  ws::ControllerSettingsSheet tcp(v, "QXW2", 1);
  EXPECT_FALSE(tcp.download.deleteEnabled);
  EXPECT_FALSE(tcp.download.deleteProject);
  // The setter ignores the request while the box is disabled, so the value cannot come back by
  // this way.
  tcp.download.SetDeleteProject(true);
  EXPECT_FALSE(tcp.download.deleteProject);
  ASSERT_TRUE(tcp.Ok());
  EXPECT_FALSE(tcp.Result().deleteProject);

  // The two stop choices exclude each other.
  ws::ControllerSettingsSheet serial(v, "QXW2", 0);
  // Built from the same v as the TCP/IP sheet and still true: a sheet's changes show up in its
  // Result and leave the settings it was given alone.
  EXPECT_TRUE(serial.download.deleteProject);
  // The exclusion works through the setters, each of which clears the other choice when it is
  // switched on; hence no direct assignment to the fields here.
  serial.download.SetStopPrograms(true);
  EXPECT_FALSE(serial.download.deleteProject);
  serial.download.SetDeleteProject(true);
  EXPECT_FALSE(serial.download.stopPrograms);
  EXPECT_TRUE(serial.download.deleteProject);
}

TEST_F(ControllerSettingsTest, StartStopInputRulesOutAutostart) {
  ws::ControllerSettings v;
  v.runMode = 12 | ws::kRunAutostart;
  ws::ControllerSettingsSheet sheet(v, "QXW2", 0);
  EXPECT_TRUE(sheet.download.autostart);
  // Assigned straight to the run mode page; the effect on the download page is looked at after the
  // page change below.
  sheet.runMode.startStop = true;
  sheet.runMode.runStopInputText = "3.4";
  ASSERT_TRUE(sheet.SetActive(ws::ControllerSettingsSheet::kDownload));
  EXPECT_FALSE(sheet.download.autostart);
  EXPECT_FALSE(sheet.download.autostartEnabled);
  ASSERT_TRUE(sheet.Ok());
  // The autostart bit is gone and the start/stop bit is in its place: 13 becomes 12 + 2 = 14.
  EXPECT_EQ(sheet.Result().runMode, 12 | ws::kRunStartStop);
  EXPECT_EQ(sheet.Result().runStopInput, "3.4");

  // Without the input the box stays and sets bit 0 after OK.
  ws::ControllerSettingsSheet other(v, "QXW2", 0);
  ASSERT_TRUE(other.SetActive(ws::ControllerSettingsSheet::kDownload));
  EXPECT_TRUE(other.download.autostartEnabled);
  ASSERT_TRUE(other.Ok());
  // 12 + 1: both reset bits are kept next to autostart.
  EXPECT_EQ(other.Result().runMode, 13);
}

TEST_F(ControllerSettingsTest, RunModePageHoldsABadValue) {
  // An empty box text marks a value that is accepted; otherwise box is the expected message and
  // focus the number of the control to return to.
  struct Case {
    const char* errorProgram;
    bool startStop;
    const char* input;
    const char* box;
    int focus;
  };
  // "x" fails as a number, while "-1" is one and fails the range. For the operand, 256 is too
  // large before the dot and 16 after it, and "E1.0" fails because of its leading letter.
  const std::vector<Case> cases = {
      {"x", false, "0.0", "Please enter an integer.", 1065},
      {"64", false, "0.0", "Please enter an integer between 0 and 63.", 1065},
      {"-1", false, "0.0", "Please enter an integer between 0 and 63.", 1065},
      {"5", true, "256.0", "Invalid absolute operand!", 1031},
      {"5", true, "1.16", "Invalid absolute operand!", 1031},
      {"5", true, "E1.0", "Invalid absolute operand!", 1031},
      {"5", true, "1.2 rest", "", 0},  // only the beginning is examined
      {"5", false, "bad", "", 0},      // an unchecked input is not examined
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.errorProgram) + " " + c.input);
    // Emptied for each case, since the check below expects exactly one box from the page change
    // alone.
    boxes_.texts.clear();
    ws::ControllerSettings v;
    ws::ControllerSettingsSheet sheet(v, "QXW2", 0);
    sheet.runMode.errorProgramText = c.errorProgram;
    sheet.runMode.startStop = c.startStop;
    sheet.runMode.runStopInputText = c.input;
    const bool ok = !*c.box;
    // A new sheet stands on the run mode page, so this call leaves that page and triggers its
    // check. On failure the active page stays as it was.
    EXPECT_EQ(sheet.SetActive(ws::ControllerSettingsSheet::kDrives), ok);
    EXPECT_EQ(sheet.Active(), ok ? ws::ControllerSettingsSheet::kDrives : ws::ControllerSettingsSheet::kRunMode);
    if (!ok) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_EQ(boxes_.texts[0], c.box);
      EXPECT_EQ(sheet.runMode.Focus(), c.focus);
      // OK applies the same check as leaving the page, so a bad value cannot get round it by
      // closing the sheet. It comes after the box count because it may bring up another box.
      EXPECT_FALSE(sheet.Ok());
    } else {
      EXPECT_TRUE(boxes_.texts.empty());
    }
  }
}

TEST_F(ControllerSettingsTest, QxwxHasNoResetOutputs) {
  ws::ControllerSettings v;  // 12: reset programs and reset outputs
  ws::ControllerSettingsSheet sheet(v, "QXWX", 0);
  EXPECT_FALSE(sheet.runMode.resetOutputs);
  EXPECT_FALSE(sheet.runMode.ResetOutputsEnabled());
  // Even a value forced into the field is dropped from the result: of 12, the 8 for the outputs
  // goes and the 4 for the programs stays.
  sheet.runMode.resetOutputs = true;
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(sheet.Result().runMode, ws::kRunResetPrograms);
}

TEST_F(ControllerSettingsTest, OkWritesWhatChangedWithTheChangeMark) {
  OpenProject("TQ1Y");
  core::CProject& p = core::GetProject();
  // This snapshot is what WriteControllerSettings compares the result with, so it has to be read
  // before any change is written.
  const ws::ControllerSettings before = ws::ReadControllerSettings(p);
  EXPECT_EQ(before.kernelDrive, "A");
  EXPECT_EQ(before.runMode, 12);

  // Nothing changed, or a drive letter in other case, or the same password: nothing written.
  {
    ws::ControllerSettingsSheet sheet(before, p.GetTarget(), 0);
    sheet.drives.kernel = "a";
    ASSERT_TRUE(sheet.Ok());
    const std::string file = ReadFile(File());
    // False means that nothing was written. The time 1000 must not reach the file either, which
    // the byte comparison below confirms.
    EXPECT_FALSE(ws::WriteControllerSettings(p, before, sheet.Result(), 1000));
    EXPECT_EQ(ReadFile(File()), file);
  }

  ws::ControllerSettingsSheet sheet(before, p.GetTarget(), 0);
  sheet.drives.project = "B";
  sheet.options.port = "2";
  sheet.options.params = "-v56";
  sheet.runMode.errorOutput = true;
  sheet.runMode.errorOutputText = "7.3";
  sheet.runMode.stopProgramText = "9";
  sheet.download.SetStopPrograms(true);
  sheet.download.sources = true;
  // Leaving the run mode page has its texts checked, here the error output and the stop program,
  // before OK is tried.
  ASSERT_TRUE(sheet.SetActive(ws::ControllerSettingsSheet::kDownload));
  ASSERT_TRUE(sheet.Ok());
  EXPECT_TRUE(ws::WriteControllerSettings(p, before, sheet.Result(), 4242));
  const std::string f = File();
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "DRIVE_PROJECT", "B"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "KERNEL_COM_PORT", "2"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "KERNEL_PARAMS", "-v56"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "EXTERNAL_OUTPUT", "7.3"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "STOP_PRGM", "9"));
  // 12 for the two resets plus 16 for the error output. The stop program has a key of its own and
  // sets no bit.
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "RUN_MODE", "28"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "DOWNLOAD_STOP_PROGRAMS", "2"));
  // The mark is the time passed in, written as a decimal number with a trailing "l".
  EXPECT_TRUE(ConfigParserReads(f, "PROJECT", "TIMESTAMP", "4242l"));

  // Only the password: a new change mark; the password itself stays out of the project file.
  const ws::ControllerSettings now = ws::ReadControllerSettings(p);
  ws::ControllerSettingsSheet pw(now, p.GetTarget(), 0);
  pw.password = "Secret1";
  ASSERT_TRUE(pw.Ok());
  EXPECT_TRUE(ws::WriteControllerSettings(p, now, pw.Result(), 5000));
  EXPECT_TRUE(ConfigParserReads(f, "PROJECT", "TIMESTAMP", "5000l"));
  EXPECT_EQ(ReadFile(f).find("Secret1"), std::string::npos);
  EXPECT_EQ(p.GetPassword(), "Secret1");
  const ws::ControllerSettings again = ws::ReadControllerSettings(p);
  ws::ControllerSettingsSheet same(again, p.GetTarget(), 0);
  same.password = "Secret1";
  ASSERT_TRUE(same.Ok());
  // The snapshot was taken after the password was stored, so the same password is no change, and
  // the mark stays at 5000 instead of moving to 6000.
  EXPECT_FALSE(ws::WriteControllerSettings(p, again, same.Result(), 6000));
  EXPECT_TRUE(ConfigParserReads(f, "PROJECT", "TIMESTAMP", "5000l"));
}

// Finds the open sheet by its object name. The visibility test passes over a sheet that is closed
// but not yet destroyed; with none showing, the result is null, which callers have to check.
QWidget* Sheet() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "150" && w->isVisible()) return w;
  return nullptr;
}

TEST_F(ControllerSettingsTest, MenuCommandRunsTheSheet) {
  MakeProject("CS", "c", "TQ1Y");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("CS"));
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewControllerSettings).enabled);
  const std::string f = File();

  // Cancel writes nothing.
  const std::string untouched = ReadFile(f);
  // A failing ASSERT inside the lambda only leaves the lambda, so this flag tells the test whether
  // the dialog was really reached.
  bool seen = false;
  // Queued before the command: the timer fires in the event loop that runs while the sheet is
  // open, and the lambda must close the sheet or Execute would not return.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Sheet();
    ASSERT_NE(dlg, nullptr);
    seen = true;
    // Each page is a child widget named by its number, and controls are looked up within their
    // page.
    auto* drives = dlg->findChild<QWidget*>("331");
    platui::Control<QComboBox>(drives, 1044)->setCurrentText("D");
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewControllerSettings));
  EXPECT_TRUE(seen);
  EXPECT_EQ(ReadFile(f), untouched);

  seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Sheet();
    ASSERT_NE(dlg, nullptr);
    seen = true;
    auto* tabs = platui::Control<QTabWidget>(dlg, ws::kSheetTabControl);
    auto* runMode = dlg->findChild<QWidget*>("334");
    auto* input = platui::Control<QLineEdit>(runMode, 1031);
    // The operand field follows its check box 1030, so the click has to come before any typing.
    EXPECT_FALSE(input->isEnabled());
    platui::Control<QCheckBox>(runMode, 1030)->click();
    EXPECT_TRUE(input->isEnabled());
    input->clear();
    QTest::keyClicks(input, "300.1");
    // The bad operand holds the sheet on its page.
    tabs->setCurrentIndex(ws::ControllerSettingsSheet::kDrives);
    // The tab index is back on the run mode page: 300 is beyond the largest number allowed before
    // the dot, so the switch was refused.
    EXPECT_EQ(tabs->currentIndex(), ws::ControllerSettingsSheet::kRunMode);
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_EQ(boxes_.texts.back(), "Invalid absolute operand!");
    input->clear();
    QTest::keyClicks(input, "12.3");
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/controller-settings-runmode.png"));

    // The same switch as before now goes through, because 12.3 is a valid operand.
    tabs->setCurrentIndex(ws::ControllerSettingsSheet::kDrives);
    auto* drives = dlg->findChild<QWidget*>("331");
    EXPECT_TRUE(platui::Control<QComboBox>(drives, 1044)->isEnabled());
    platui::Control<QComboBox>(drives, 1078)->setCurrentText("B");
    tabs->setCurrentIndex(ws::ControllerSettingsSheet::kOptions);
    auto* options = dlg->findChild<QWidget*>("332");
    auto* port = platui::Control<QComboBox>(options, 1048);
    // This project is of type TQ1Y, which offers only ports 1 and 2.
    EXPECT_EQ(port->count(), 2);
    port->setCurrentText("2");
    QTest::keyClicks(platui::Control<QLineEdit>(options, 1130), "-v56");
    tabs->setCurrentIndex(ws::ControllerSettingsSheet::kPassword);
    auto* pw = platui::Control<QLineEdit>(dlg->findChild<QWidget*>("333"), 1079);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pw, "Geheim9");
    tabs->setCurrentIndex(ws::ControllerSettingsSheet::kDownload);
    auto* download = dlg->findChild<QWidget*>("330");
    auto* autostart = platui::Control<QCheckBox>(download, 1072);
    EXPECT_FALSE(autostart->isEnabled());  // the Start/Stop Input is set
    auto* del = platui::Control<QCheckBox>(download, 1136);
    auto* stop = platui::Control<QCheckBox>(download, 1008);
    // The order matters: the delete box is clicked first, so that finding it unchecked afterwards
    // shows what the stop box does to it.
    del->click();
    stop->click();
    EXPECT_FALSE(del->isChecked());
    platui::Control<QCheckBox>(download, 1047)->click();
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/controller-settings.png"));
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewControllerSettings));
  EXPECT_TRUE(seen);
  // The default 12 plus 2 for the start/stop input.
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "RUN_MODE", "14"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "EXTERNAL_INPUT", "12.3"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "DRIVE_STARTUP", "B"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "KERNEL_COM_PORT", "2"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "KERNEL_PARAMS", "-v56"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "DOWNLOAD_STOP_PROGRAMS", "2"));
  EXPECT_TRUE(ConfigParserReads(f, "TQ1Y_SETTINGS", "DOWNLOAD_SRC", "1"));
  // The change mark is the time of the OK.
  const std::string mark = plat::GetProfileString(f, "PROJECT", "TIMESTAMP", "");
  // Guards the conversion below, since std::stod throws on empty text. It reads the leading number
  // and ignores the trailing "l".
  ASSERT_FALSE(mark.empty());
  EXPECT_NEAR(std::stod(mark), static_cast<double>(core::GetLocalTimeNow()), 60.0);
  EXPECT_EQ(ReadFile(f).find("Geheim9"), std::string::npos);
  // The credential is filed under the project's folder; a missing one compares as an empty string
  // and fails.
  EXPECT_EQ(core::LoadCredential(core::GetProject().GetFolder()).value_or(""), "Geheim9");
}

// Lines of the settings section that the sheet cannot show as they stand are said when it opens
// (the file, the line, why); an OK that would write over one asks first. No leaves the line as it
// is and writes the other changes; Yes keeps the project file beside it and writes.
TEST_F(ControllerSettingsTest, LinesNotReadWholeAreSaidAtOpenAndReplacedOnlyWithTheUsersWord) {
  MakeProject("CS", "c", "TQ1Y");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("CS"));
  const std::string f = File();
  using Act = std::function<void(QWidget*)>;
  const Act resetPrograms = [](QWidget* dlg) {
    platui::Control<QCheckBox>(dlg->findChild<QWidget*>("334"), 1073)->click();
  };
  const Act startupDrive = [](QWidget* dlg) {
    platui::Control<QComboBox>(dlg->findChild<QWidget*>("331"), 1078)->setCurrentText("B");
  };
  // The field shows the 5 that was read from "5x"; it is cleared first so that the typed 7
  // replaces it.
  const Act errorProgram = [](QWidget* dlg) {
    auto* e = platui::Control<QLineEdit>(dlg->findChild<QWidget*>("334"), 1065);
    EXPECT_EQ(e->text(), "5");
    e->clear();
    QTest::keyClicks(e, "7");
  };
  // Types one character after the shortened text, which makes the line changed and so due to be
  // written.
  const Act params = [](QWidget* dlg) {
    platui::Control<QTabWidget>(dlg, ws::kSheetTabControl)->setCurrentIndex(ws::ControllerSettingsSheet::kOptions);
    QTest::keyClicks(platui::Control<QLineEdit>(dlg->findChild<QWidget*>("332"), 1130), "q");
  };
  const std::string longParams(300, 'p');
  struct Case {
    const char* key;
    std::string value;
    const char* why;
    Act act;
    std::string written;  // the key's value after Yes
  };
  // Traced: "abc" reads as 0, and switching on the program reset gives 4. 44 is 32 + 8 + 4, and
  // without the unknown 32 it is written as 12. The 300 characters are cut to 259, and the typed
  // "q" makes 260.
  const Case cases[] = {
      {"RUN_MODE", "abc", "it is no decimal number; it reads as 0", resetPrograms, "4"},
      // The other bits cannot be shown: any OK writes the run mode the pages show.
      {"RUN_MODE", "44", "it sets bits the run mode does not have", startupDrive, "12"},
      {"ERROR_PRGM", "5x", "it is no decimal number; it reads as 5", errorProgram, "7"},
      {"KERNEL_PARAMS", longParams, "it is longer than 259 characters", params, std::string(259, 'p') + "q"},
  };
  for (const Case& c : cases) {
    for (const int answer : {plat::IDNO, plat::IDYES}) {
      SCOPED_TRACE(std::string(c.key) + (answer == plat::IDYES ? " Yes" : " No"));
      // Removed before each pass, so that a copy found later can only come from this pass.
      std::filesystem::remove(f + ".kept");
      // Written again for each answer, because a Yes replaces the line. The startup drive goes
      // back to "C" so that a later "B" proves a write.
      ASSERT_TRUE(plat::WriteProfileString(f, "TQ1Y_SETTINGS", c.key, c.value));
      ASSERT_TRUE(plat::WriteProfileString(f, "TQ1Y_SETTINGS", "DRIVE_STARTUP", "C"));
      boxes_.texts.clear();
      bool seen = false;
      QTimer::singleShot(0, [&] {
        QWidget* dlg = Sheet();
        ASSERT_NE(dlg, nullptr);
        seen = true;
        // Said before the sheet shows, with the file, the line and why.
        ASSERT_EQ(boxes_.texts.size(), 1u);
        const std::string& said = boxes_.texts[0];
        EXPECT_NE(said.find(f), std::string::npos) << said;
        // Only the first 60 characters of the value are looked for, which leaves the message free
        // to shorten a long line.
        EXPECT_NE(said.find(std::string(c.key) + "=" + c.value.substr(0, 60)), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_NE(said.find("[TQ1Y_SETTINGS]"), std::string::npos) << said;
        c.act(dlg);
        if (c.key == std::string("RUN_MODE") && answer == plat::IDYES && c.value == "abc") {
          std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
          EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/controller-settings-unread.png"));
        }
        // Queued right before OK, so that the question about overwriting is the box that receives
        // this answer.
        boxes_.answers = {answer};
        platui::Control<QPushButton>(dlg, 1)->click();
      });
      ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewControllerSettings));
      ASSERT_TRUE(seen);
      // One box at open and one question at OK, no more.
      ASSERT_EQ(boxes_.texts.size(), 2u);
      const std::string& asked = boxes_.texts[1];
      EXPECT_NE(asked.find(f + ".kept"), std::string::npos) << asked;
      EXPECT_NE(asked.find(std::string(c.key) + "=" + c.written), std::string::npos) << asked;
      if (answer == plat::IDNO) {
        EXPECT_EQ(plat::GetProfileString(f, "TQ1Y_SETTINGS", c.key), c.value);
        EXPECT_FALSE(std::filesystem::exists(f + ".kept"));
      } else {
        EXPECT_EQ(plat::GetProfileString(f, "TQ1Y_SETTINGS", c.key), c.written);
        // The copy holds the line as it was before the write, so the replaced text can still be
        // recovered.
        EXPECT_EQ(plat::GetProfileString(f + ".kept", "TQ1Y_SETTINGS", c.key), c.value);
      }
      // A change of a line read whole is written either way.
      if (c.value == "44") {
        EXPECT_EQ(plat::GetProfileString(f, "TQ1Y_SETTINGS", "DRIVE_STARTUP"), "B");
      }
    }
    // Takes the key out, so that the next case starts with a single faulty line, and the closing
    // part with none.
    ASSERT_TRUE(plat::WriteProfileString(f, "TQ1Y_SETTINGS", c.key, std::nullopt));
  }

  // A section read whole: no word at open, and OK asks nothing.
  std::filesystem::remove(f + ".kept");
  boxes_.texts.clear();
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Sheet();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(boxes_.texts.empty());
    // Makes a real change, so OK has something to write and still must not ask.
    resetPrograms(dlg);
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewControllerSettings));
  // The streamed front() is evaluated only when the check fails, that is when there is at least
  // one text to show.
  EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
  EXPECT_FALSE(std::filesystem::exists(f + ".kept"));
}

}  // namespace
