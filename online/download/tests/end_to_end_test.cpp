// End to end: a sample project is made, downloaded to the simulated controller over UDP or a serial
// line and, after a one-module change, updated; the windows' models drive it as the dialogs do,
// with the file transfer engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "make/make.h"
#include "core/project.h"
#include "core/util.h"
#include "download/project_services.h"
#include "download/window_model.h"
#include "onlineaccess/interface_ci.h"
#include "online_sim.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "sim/controller.h"

namespace {

using namespace onlinetest;

class EndToEnd : public MadeProject {
 protected:
  // The window's model with the application's neighbours, on a window of the test's thread; asked
  // boxes get their default answer (Yes to a make, OK to a warning).
  struct Run {
    Run(bool update, CInterfaceCI& ci, std::vector<std::string>& lines, std::vector<std::string>* asked = nullptr)
        : window(update ? "ZVK4UpdateMsgWhatName" : "ZVK4DownloadMsgWhatName"),
          services(
              update, ci, window.hwnd, [&lines](const std::string& t, bool) { lines.push_back(t); },
              [asked](const std::string& t, unsigned flags) {
                if (asked) asked->push_back(t);
                return plat::MessageBoxDefault(flags);
              }),
          model(update, "Demo", "QXW", services) {}
    // Lets the worker run to its end and gives the end report's result.
    int ToTheEnd() {
      EXPECT_TRUE(window.PumpUntilEnded(120s));
      return model.OnCancel();
    }
    Window window;
    download::ProjectServices services;
    download::WindowModel model;
  };

  // Opens the window model, lets it run as the dialog would and returns the end report's result.
  int RunWindow(bool update, CInterfaceCI& ci, std::vector<std::string>& lines) {
    Run run(update, ci, lines);
    EXPECT_TRUE(run.model.OnInit());
    const auto outcome = run.model.OnOK();
    EXPECT_EQ(outcome, download::WindowModel::Outcome::Running);
    if (outcome != download::WindowModel::Outcome::Running) return run.model.OnCancel();
    return run.ToTheEnd();
  }
  void DownloadThenUpdate(simtest::SimFixture& s, const std::string& connection, bool serial);
};

// Downloads the made project, changes a module and updates: binary blocks over a serial line,
// TFTP over UDP.
void EndToEnd::DownloadThenUpdate(simtest::SimFixture& s, const std::string& connection, bool serial) {
  ASSERT_TRUE(s.started) << s.error;
  Write(s.drives / "A/ZVKPCR22.EXE", "kernel");
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, connection);
    ASSERT_EQ(ci.ConnectResult(), 0);
    EXPECT_EQ(RunWindow(false, ci, lines), download::kComplete) << Joined(lines);
  }
  const fs::path prj(folder);
  EXPECT_EQ(Read(s.drives / "B/PROJECT.RUN"), Read(prj / "Project.RUN"));
  EXPECT_EQ(Read(s.drives / "B/PROJECT.ZIP"), Read(prj / "Project.ZIP"));
  EXPECT_EQ(Read(s.drives / "B/STARTUP.BAT"), Read(prj / "Startup.BAT"));
  ASSERT_TRUE(fs::exists(prj / "Download.RUN"));
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  s.controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.identity.project, "Demo"); });

  // One module changes; the make runs again and the update sends the difference.
  const std::string before = Read(prj / "Project.RUN");
  Write(sources[1], "wE1.0\r\nuE1.1\r\ndsA1.0\r\n");
  // The object looks a minute old, so the make compiles the changed source.
  core::SetFileLocalTime((prj / "CZ0P01V1.QXW.OBJ").string(), core::GetLocalTimeNow() - 60);
  Make();
  ASSERT_NE(Read(prj / "Project.RUN"), before);
  s.controller->ClearCommandLogForTesting();
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, connection);
    EXPECT_EQ(RunWindow(true, ci, lines), download::kComplete) << Joined(lines);
  }
  EXPECT_EQ(Read(s.drives / "B/PROJECT.RUN"), Read(prj / "Project.RUN")) << "the controller applied the update";
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  EXPECT_FALSE(fs::exists(prj / "Update.RUN"));
  auto log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "LUB:\\Update.RUN"), log.end());
  const bool blocks = std::any_of(log.begin(), log.end(), [](const std::string& c) {
    return c.rfind("%W", 0) == 0 || c.rfind("%L", 0) == 0;
  });
  EXPECT_EQ(blocks, serial) << "binary blocks over the serial line, TFTP over UDP";
}

TEST_F(EndToEnd, MadeProjectDownloadsThenAModuleChangeGoesAsAnUpdate) {
  Make();
  Sim s(31, Controller());
  DownloadThenUpdate(s, s.started ? s.Connection() : "", false);
}

// The downloaded project runs in the controller's scan: an input set over UDP gives the output
// the compiled statement list computes; after an update with a one-line change the new line
// computes it.
TEST_F(EndToEnd, DownloadedProjectRunsAndAnUpdateChangesWhatItComputes) {
  Make();
  Sim s(41, Controller());
  ASSERT_TRUE(s.started) << s.error;
  Write(s.drives / "A/ZVKPCR22.EXE", "kernel");
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, s.Connection());
    ASSERT_EQ(ci.ConnectResult(), 0);
    ASSERT_EQ(RunWindow(false, ci, lines), download::kComplete) << Joined(lines);
  }
  simtest::UdpClient udp(simtest::Loopback(41));
  // The reply of a datagram: after the echo and its NUL.
  auto ask = [&udp](const std::string& command) {
    const std::string d = udp.Ask(command);
    const std::size_t nul = d.find('\0');
    return nul == std::string::npos ? "<" + d + ">" : d.substr(nul + 1);
  };
  // Reads until the scan has computed the wanted value (a few cycles of 10 ms).
  auto await = [&ask](const std::string& command, const std::string& want) {
    std::string got;
    simtest::Eventually([&] { return (got = ask(command)) == want; });
    return got;
  };
  EXPECT_EQ(ask("R"), " ");
  EXPECT_EQ(ask("DP1"), "=1,0,3,0,0,0");
  EXPECT_EQ(ask("ME1.0=1"), " ");
  EXPECT_EQ(await("DA1.0", "=1"), "=1");
  EXPECT_EQ(ask("ME0.0=1"), " ");
  EXPECT_EQ(ask("ME0.1=1"), " ");
  EXPECT_EQ(await("DAW0", "=1"), "=1") << "P0: IF I0.0 AND I0.1 THEN SET O0.0";
  EXPECT_EQ(ask("DF"), "=0,0,0,");

  // Program 1 sets O1.1 instead of O1.0 now.
  Write(sources[1], "wE1.0\r\ndsA1.1\r\n");
  core::SetFileLocalTime((fs::path(folder) / "CZ0P01V1.QXW.OBJ").string(), core::GetLocalTimeNow() - 60);
  Make();
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, s.Connection());
    ASSERT_EQ(RunWindow(true, ci, lines), download::kComplete) << Joined(lines);
  }
  EXPECT_EQ(Read(s.drives / "B/PROJECT.RUN"), Read(fs::path(folder) / "Project.RUN"));
  if (ask("DP1") != "=1,0,3,0,0,0") {
    EXPECT_EQ(ask("R"), " ");
  }
  EXPECT_EQ(ask("MAW1=0"), " ");
  EXPECT_EQ(ask("ME1.0=1"), " ");
  EXPECT_EQ(await("DAW1", "=2"), "=2") << "the updated line sets O1.1, and nothing sets O1.0";
}

TEST_F(EndToEnd, OverASerialLineTheFilesGoInBinaryBlocks) {
  Make();
  sim::Options o = Controller();
  o.pty = true;
  o.pace = false;
  simtest::SimFixture s(o);
  if (s.started) plat::SetComDeviceForTesting("COM5", s.controller->PtySlavePath());
  DownloadThenUpdate(s, "COM5 9600", true);
  plat::SetComDeviceForTesting("COM5", "");
}

TEST_F(EndToEnd, FullDriveEndsWithTheTransferTextAndKeepsBothSides) {
  Write(prog / "ErrorDld.txt", Read(fs::path(ZVK_PROGRAM_DIR) / "ErrorDld.txt"));
  Make();
  // Room for the run file, but not for the 768 bytes the engine wants beside it.
  sim::Options o = Controller();
  o.extensions["download.capacity"] = std::to_string(fs::file_size(fs::path(folder) / "Project.RUN") + 500);
  Sim s(35, o);
  ASSERT_TRUE(s.started) << s.error;
  Write(s.Drive("A/ZVKPCR22.EXE"), "kernel");
  Write(s.Drive("B/PROJECT.RUN"), "the old run file");
  std::vector<std::string> lines;
  {
    CInterfaceCI ci(1, s.Connection());
    EXPECT_EQ(RunWindow(false, ci, lines), download::kTransferBase + 8) << Joined(lines);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "File transfer: not enough free space on the controller drive, or the flash check failed."),
            lines.end())
      << Joined(lines);
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), "the old run file");
  EXPECT_FALSE(fs::exists(fs::path(folder) / "Download.RUN"));
}

TEST_F(EndToEnd, OutOfDateRunFileStartsTheMakeAndTheDownloadResumesWhenItReportsBack) {
  Make();
  // A run file older than the project's settings: the check asks for a new make.
  core::SetFileLocalTime((fs::path(folder) / "Project.RUN").string(), core::GetLocalTimeNow() - 70000);
  sim::Options o = Controller();
  o.extensions.clear();
  Sim s(33, o);
  ASSERT_TRUE(s.started) << s.error;
  Write(s.Drive("A/ZVKPCR22.EXE"), "kernel");
  std::vector<std::string> lines, asked;
  {
    CInterfaceCI ci(1, s.Connection());
    Run run(false, ci, lines, &asked);
    ASSERT_TRUE(run.model.OnInit());
    ASSERT_EQ(run.model.OnOK(), download::WindowModel::Outcome::WaitingForMake);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Should a \"Make Project\" be performed?"), std::string::npos);
    auto until = std::chrono::steady_clock::now() + 120s;
    plat::Message m;
    while (run.window.oks == 0 && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 20ms)) plat::DispatchMessage(m);
    ASSERT_EQ(run.window.oks, 1) << "the make reports back to the window";
    // Its last post comes just before its thread lets go of the running flag.
    until = std::chrono::steady_clock::now() + 30s;
    while (make::IsMakeRunning() != 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(make::IsMakeRunning(), 0u);
    ASSERT_EQ(run.model.OnOK(), download::WindowModel::Outcome::Running) << Transcript();
    EXPECT_EQ(run.ToTheEnd(), download::kComplete);
  }
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), Read(fs::path(folder) / "Project.RUN"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\r\nDownload complete\r\n"), 1);
}

}  // namespace
