// End to end: a sample project is made, downloaded to the simulated controller over UDP and, after
// a one-module change, updated; the windows' models drive it as the dialogs do.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "build/make.h"
#include "build/output.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"
#include "download/project_services.h"
#include "download/window_model.h"
#include "jobs/jobs.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"
#include "tftp_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const fs::path& p, const std::string& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvk-dl-e2e-XXXXXX";
    root = mkdtemp(tmpl);
    prog = root / "prog";
    for (const char* d : {"prog", "projects", "config"}) fs::create_directories(root / d);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    core::ResetAppServices();
    core::AppServices& a = core::App();
    a.programDir = [this] { return prog.string(); };
    a.settingsFile = [this] { return (prog / "ZVK.INI").string(); };
    a.productVersion = [] { return std::string("4.0.0"); };
    a.userName = [] { return std::string("tester"); };
    a.messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    a.messageWindow = [](std::string_view) {};
    core::SetProjectsDir((root / "projects").string());
    Write(prog / "ErrorLnk.txt", Read(fs::path(ZVK_PROGRAM_DIR) / "ErrorLnk.txt"));
    Write(prog / "RUNTIME.QXW/ZVKPCR22.EXE", "kernel");
    Write(prog / "RUNTIME.QXW/QXW.IOD", Read(fs::path(ZVK_BUILD_FIXTURES) / "QXW.IOD"));
    build::SetOutputSink([this](std::string_view t, bool) {
      std::lock_guard<std::mutex> lock(mutex);
      transcript += std::string(t);
    });
    jobs::SetMessageWindowTarget(0);
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned flags) {
      return plat::MessageBoxDefault(flags);
    });
    ASSERT_TRUE(core::CreateProject("Demo", "QXW", "Sample"));
    ASSERT_TRUE(core::GetProject().Open("Demo"));
    folder = core::GetProject().GetFolder();
    AddModule(0, "wE0.0\r\nuE0.1\r\ndsA0.0\r\n\"\" end\r\n");
    AddModule(1, "wE1.0\r\ndsA1.0\r\n");
    AddModule(2, "wE2.0\r\nuE2.1\r\ndsA2.0\r\n");
  }
  void TearDown() override {
    build::WaitForMake();
    core::GetProject().Close();
    build::SetOutputSink({});
    plat::SetMessageBoxHandler({});
    core::ResetAppServices();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void AddModule(int number, const std::string& source) {
    auto e = core::CreateModuleEntry(core::kLangStl, core::kKindProgram, number, 1, "m");
    e->selected = 1;
    sources[number] = core::GetProject().GetModuleSourcePath(*e);
    core::GetProject().AddModule(std::move(e));
    core::GetProject().SaveModules();
    Write(sources[number], source);
  }
  void Make() {
    ASSERT_EQ(build::MakeProject(0, 0, 0, 0), 1);
    build::WaitForMake();
    ASSERT_EQ(build::GetMakeErrorCount(), 0) << transcript;
    ASSERT_TRUE(fs::exists(fs::path(folder) / "Project.RUN")) << transcript;
  }

  // Opens the window model, lets it run as the dialog would and returns the end report's result.
  int RunWindow(bool update, CInterfaceCI& ci, std::vector<std::string>& lines) {
    bool ended = false;
    plat::HWND window = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
      if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) ended = true;
      return 0;
    });
    TftpTestEngine engine;
    download::ProjectServices services(
        update, ci, engine, window, [&](const std::string& t, bool) { lines.push_back(t); },
        [](const std::string&, unsigned flags) { return plat::MessageBoxDefault(flags); });
    download::WindowModel model(update, "Demo", "QXW", services);
    EXPECT_TRUE(model.OnInit());
    auto outcome = model.OnOK();
    EXPECT_EQ(outcome, download::WindowModel::Outcome::Running);
    if (outcome == download::WindowModel::Outcome::Running) {
      auto until = std::chrono::steady_clock::now() + 120s;
      plat::Message m;
      while (!ended && std::chrono::steady_clock::now() < until)
        if (plat::GetMessage(m, 20ms)) plat::DispatchMessage(m);
      EXPECT_TRUE(ended);
    }
    int r = model.OnCancel();
    plat::DestroyWindowTarget(window);
    return r;
  }

  fs::path root, prog;
  std::string folder;
  std::map<int, std::string> sources;
  std::mutex mutex;
  std::string transcript;
};

TEST_F(EndToEnd, MadeProjectDownloadsThenAModuleChangeGoesAsAnUpdate) {
  Make();
  char tmpl[] = "/tmp/zvk-dl-e2e-drives-XXXXXX";
  const fs::path drives = mkdtemp(tmpl);
  sim::Options o;
  o.drivesRoot = drives;
  o.tftpFromNewPort = true;
  o.identity.platform = "QXW";
  o.identity.project = "";
  o.extensions["download.ports"] = "01";  // a QXW kernel serves CI on its port 0
  std::unique_ptr<sim::Controller> controller;
  for (int block = 1; block < 40 && !controller; ++block) {
    o.udpAddress = "127.10." + std::to_string((block * 11 + getpid()) % 250 + 1) + ".31";
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    if (!controller->Start(&error)) {
      controller.reset();
      ASSERT_NE(error.find("in use"), std::string::npos) << error;
    }
  }
  ASSERT_TRUE(controller);
  Write(drives / "A/ZVKPCR22.EXE", "kernel");
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, "TCPIP " + o.udpAddress);
    ASSERT_EQ(ci.ConnectResult(), 0);
    EXPECT_EQ(RunWindow(false, ci, lines), download::kComplete) << [&] {
      std::string all;
      for (auto& l : lines) all += l;
      return all;
    }();
  }
  const fs::path prj(folder);
  EXPECT_EQ(Read(drives / "B/PROJECT.RUN"), Read(prj / "Project.RUN"));
  EXPECT_EQ(Read(drives / "B/PROJECT.ZIP"), Read(prj / "Project.ZIP"));
  EXPECT_EQ(Read(drives / "B/STARTUP.BAT"), Read(prj / "Startup.BAT"));
  ASSERT_TRUE(fs::exists(prj / "Download.RUN"));
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.identity.project, "Demo"); });

  // One module changes; the make runs again and the update sends the difference.
  const std::string before = Read(prj / "Project.RUN");
  Write(sources[1], "wE1.0\r\nuE1.1\r\ndsA1.0\r\n");
  // The object looks a minute old, so the make compiles the changed source.
  core::SetFileLocalTime((prj / "CZ0P01V1.QXW.OBJ").string(), core::GetLocalTimeNow() - 60);
  Make();
  ASSERT_NE(Read(prj / "Project.RUN"), before);
  controller->ClearCommandLog();
  {
    std::vector<std::string> lines;
    CInterfaceCI ci(1, "TCPIP " + o.udpAddress);
    EXPECT_EQ(RunWindow(true, ci, lines), download::kComplete) << [&] {
      std::string all;
      for (auto& l : lines) all += l;
      return all;
    }();
  }
  EXPECT_EQ(Read(drives / "B/PROJECT.RUN"), Read(prj / "Project.RUN")) << "the controller applied the update";
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  EXPECT_FALSE(fs::exists(prj / "Update.RUN"));
  auto log = controller->CommandLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "LUB:\\Update.RUN"), log.end());
  controller.reset();
  std::error_code ec;
  fs::remove_all(drives, ec);
}

TEST_F(EndToEnd, OutOfDateRunFileStartsTheMakeAndTheDownloadResumesWhenItReportsBack) {
  Make();
  // A run file older than the project's settings: the check asks for a new make.
  core::SetFileLocalTime((fs::path(folder) / "Project.RUN").string(), core::GetLocalTimeNow() - 70000);
  char tmpl[] = "/tmp/zvk-dl-e2e-drives-XXXXXX";
  const fs::path drives = mkdtemp(tmpl);
  sim::Options o;
  o.drivesRoot = drives;
  o.tftpFromNewPort = true;
  o.identity.platform = "QXW";
  o.identity.project = "";
  std::unique_ptr<sim::Controller> controller;
  for (int block = 1; block < 40 && !controller; ++block) {
    o.udpAddress = "127.10." + std::to_string((block * 11 + getpid()) % 250 + 1) + ".33";
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    if (!controller->Start(&error)) {
      controller.reset();
      ASSERT_NE(error.find("in use"), std::string::npos) << error;
    }
  }
  ASSERT_TRUE(controller);
  Write(drives / "A/ZVKPCR22.EXE", "kernel");
  std::vector<std::string> lines, asked;
  int oks = 0;
  bool ended = false;
  {
    CInterfaceCI ci(1, "TCPIP " + o.udpAddress);
    plat::HWND window = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
      if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDOK)) ++oks;
      if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) ended = true;
      return 0;
    });
    TftpTestEngine engine;
    download::ProjectServices services(
        false, ci, engine, window, [&](const std::string& t, bool) { lines.push_back(t); },
        [&](const std::string& t, unsigned flags) {
          asked.push_back(t);
          return plat::MessageBoxDefault(flags);  // Yes to the make, OK to the warning
        });
    download::WindowModel model(false, "Demo", "QXW", services);
    ASSERT_TRUE(model.OnInit());
    ASSERT_EQ(model.OnOK(), download::WindowModel::Outcome::WaitingForMake);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Should a \"Make Project\" be performed?"), std::string::npos);
    auto until = std::chrono::steady_clock::now() + 120s;
    plat::Message m;
    while (oks == 0 && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 20ms)) plat::DispatchMessage(m);
    ASSERT_EQ(oks, 1) << "the make reports back to the window";
    EXPECT_EQ(build::IsMakeRunning(), 0u);
    ASSERT_EQ(model.OnOK(), download::WindowModel::Outcome::Running) << transcript;
    until = std::chrono::steady_clock::now() + 120s;
    while (!ended && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 20ms)) plat::DispatchMessage(m);
    EXPECT_EQ(model.OnCancel(), download::kComplete);
    plat::DestroyWindowTarget(window);
  }
  EXPECT_EQ(Read(drives / "B/PROJECT.RUN"), Read(fs::path(folder) / "Project.RUN"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\r\nDownload complete\r\n"), 1);
  controller.reset();
  std::error_code ec;
  fs::remove_all(drives, ec);
}

}  // namespace
