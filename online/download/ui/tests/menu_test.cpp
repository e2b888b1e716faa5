// Online > Download Project and Online > Update Project from the workspace's menu, offscreen,
// against the simulated controller on the link of the preferences, with the program's own file
// transfer engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "make/make.h"
#include "download/windows.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "online_sim.h"
#include "onlineaccess/interface_ci.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, DownloadAndUpdateFromTheMenuReachTheController) {
  // The make and the download write into the project folder, so the test works on a copy and the
  // sample stays as it is.
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  sim::Options o;
  o.tftpFromNewPort = true;
  o.identity.project = "";
  o.extensions["download.ports"] = "01";  // the sample's kernel serves CI on port 0
  onlinetest::Sim s(80, o);
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::Write(s.Drive("A/ZVKPCR22.EXE"), "kernel");
  // The program folder holds the access library the windows load.
  for (const char* f : {"Kobalink.so", "ErrorDld.txt"})
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + f, prog_ + "/" + f);
  // And the runtime folder of the sample's drivers and IO modules.
  std::filesystem::copy(std::string(ZVK_PROGRAM_DIR) + "/RUNTIME.QXW2", prog_ + "/RUNTIME.QXW2",
                        std::filesystem::copy_options::recursive);
  // The link settings go into the ini file before Start. The address comes from the running
  // simulator's own options, so the program's link ends at this simulator and no other.
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  // Both commands must be offered as soon as a project is open, even before the make below has
  // run.
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kDownload).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kUpdate).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  // Execute only starts the make. Without this wait the download and the comparisons below could
  // meet a missing or half-written Project.RUN.
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  const std::string folder = projects_ + "/Demo";

  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  // A marker for the check after the download: it must be gone from the log by then.
  ws::MessageWindowPrintf("old text\r\n");
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDownload));
  // The download must have ended by the time Execute returns; the wait that follows is for its
  // closing text to reach the message window.
  EXPECT_FALSE(download::IsDownloadRunning());
  ASSERT_TRUE(PumpUntil([&] { return bar->Log().Text().find("Download complete") != std::string::npos; }, 10000))
      << bar->Log().Text();
  EXPECT_EQ(bar->Log().Text().find("old text"), std::string::npos) << "the download starts on a clear window";
  // The simulated drive holds the names in capitals, the project folder in mixed case. The first
  // letter picks the partner: "PROJECT.RUN" is compared with Project.RUN, "STARTUP.BAT" with
  // Startup.BAT.
  for (const char* f : {"PROJECT.RUN", "STARTUP.BAT"})
    EXPECT_EQ(ReadFile((s.drives / "B" / f).string()), ReadFile(folder + "/" + (f[0] == 'P' ? "Project.RUN" : "Startup.BAT")))
        << f;
  EXPECT_EQ(ReadFile(folder + "/Download.RUN"), ReadFile(folder + "/Project.RUN"));

  // Emptied so that the Update.RUN entry sought below can only come from the update, not from the
  // download before it.
  s.controller->ClearCommandLogForTesting();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUpdate));
  ASSERT_TRUE(PumpUntil([&] { return bar->Log().Text().find("Update complete") != std::string::npos; }, 10000))
      << bar->Log().Text();
  const auto log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "LUB:\\Update.RUN"), log.end());
  EXPECT_EQ(ReadFile((s.drives / "B/PROJECT.RUN").string()), ReadFile(folder + "/Project.RUN"));
}

// Online > Login: a link of its own for the time of the library's login window, which shows what
// the controller answered and stays until the user closes it.
TEST_F(WorkspaceTest, LoginFromTheMenuShowsTheLoginWindowOnALinkOfItsOwn) {
  onlinetest::Sim s(90);
  ASSERT_TRUE(s.started) << s.error;
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", prog_ + "/Kobalink.so");
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kLogin).enabled) << "without a project too";
  QString state, target, version;
  // Starts at -1, a count the watcher can't deliver, so a login window that never got to "Success"
  // fails the check for 1.
  int linkUsers = -1;
  QTimer watcher;
  // Execute blocks while the modal login window is open, so the window is read and closed from a
  // timer that its event loop serves.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    if (!dlg) return;
    auto edits = dlg->findChildren<QLineEdit*>();
    // The size is tested first because edits[3] needs four fields. Until the answer is "Success"
    // the tick does nothing and the next one looks again.
    if (edits.size() != 4 || edits[3]->text() != "Success") return;
    watcher.stop();
    target = edits[0]->text();
    version = edits[1]->text();
    state = edits[3]->text();
    // Must be counted before the click on Close, as the link is gone once Execute returns.
    linkUsers = CInterfaceCI::UserCountForTesting();
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "&Close") b->click();
  });
  watcher.start(20);
  QTimer guard;  // never hang the suite
  guard.setSingleShot(true);
  // If "Success" never comes, this closes the window after 20 seconds, about 1000 watcher ticks;
  // state is then still empty and the checks fail.
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
  });
  guard.start(20000);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kLogin));
  EXPECT_EQ(state, "Success");
  EXPECT_EQ(target, "QXW2");
  EXPECT_EQ(version, "V2.25");
  EXPECT_EQ(linkUsers, 1) << "the login window's link was there while it showed";
  EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 0) << "and is released after it";
  const auto log = s.controller->CommandLogForTesting();
  EXPECT_FALSE(log.empty()) << "the login reached the controller";
}

}  // namespace
}  // namespace wstest
