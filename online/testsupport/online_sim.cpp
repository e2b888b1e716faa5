/*
 * Gives online tests a simulated controller, a window that records what is posted to it, and a
 * project built by the make. MadeProject::SetUp points the application's services at a temporary
 * folder, then creates the project and its modules. A test calls Make and then Download with the
 * text from Sim::Connection, since Make is what checks that the run file exists. Download drives
 * the window model on the test's thread and pumps a Window until the end is reported. The
 * services, the output sink and the message box handler live outside the fixture, so TearDown has
 * to reset them.
 */
#include "online_sim.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "download/project_services.h"
#include "download/runner.h"
#include "download/window_model.h"
#include "onlineaccess/interface_ci.h"
#include "plat/serial.h"
#include "jobs/jobs.h"
#include "plat/resources.h"

namespace onlinetest {

// A file that cannot be opened reads as an empty string, so a wrong path shows only in what the
// caller does with the bytes.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that ends with its statement, so the bytes are flushed and the file is
// closed before the caller goes on.
void Write(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
  return info.param == Link::Pty ? "OverAPty" : "OverUdp";
}

namespace {
// Called from Sim's initializer list, because SimFixture needs the finished options before the
// body of Sim's constructor runs.
sim::Options At(sim::Options o, int host, Link link) {
  o.udpAddress = simtest::Loopback(host);
  if (link == Link::Pty) {
    o.pty = true;
    o.pace = false;
  }
  return o;
}
}  // namespace

Sim::Sim(int host, sim::Options o, Link link) : SimFixture(At(std::move(o), host, link)) {
  // Over UDP, or after a failed start, comPort stays empty, and Connection and the destructor go
  // by that.
  if (link != Link::Pty || !started) return;
  // Host 156 gives COM156, and Connection then returns "COM156 9600"; simulators with different
  // hosts get different port names.
  comPort = "COM" + std::to_string(host);
  plat::SetComDeviceForTesting(comPort, controller->PtySlavePath());
}

Sim::~Sim() {
  if (!comPort.empty()) plat::SetComDeviceForTesting(comPort, "");
}

std::string Sim::Connection() const {
  return comPort.empty() ? "TCPIP " + controller->GetOptions().udpAddress : comPort + " 9600";
}

Window::Window(const char* statusMessage) : statusMsg(plat::RegisterWindowMessage(statusMessage)) {
  // The handler captures this, so a Window must stay where it was constructed until its destructor
  // removes the target.
  hwnd = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) ended = true;
    if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDOK)) ++oks;
    if (m.msg == download::FtpProgressMessage()) progress.push_back(static_cast<int>(m.wParam));
    if (m.msg == statusMsg) ++statusPosts;
    return 0;
  });
}

Window::~Window() { plat::DestroyWindowTarget(hwnd); }

bool Window::PumpUntilEnded(std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  // Waiting in slices of 20 ms lets the loop notice the limit even when no message comes. The
  // handler run by DispatchMessage sets ended, so a timeout returns false.
  while (!ended && std::chrono::steady_clock::now() < until)
    if (plat::GetMessage(m, 20ms)) plat::DispatchMessage(m);
  return ended;
}

void MadeProject::SetUp() {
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
  // Takes the same mutex as Transcript, so a test can read the text while the make is still adding
  // to it.
  make::SetOutputSinkForTesting([this](std::string_view t, bool) {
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

void MadeProject::TearDown() {
  // The make has to finish before its project is closed and before the sink, which captures this,
  // is removed.
  make::WaitForMake();
  core::GetProject().Close();
  make::SetOutputSinkForTesting({});
  plat::SetMessageBoxHandler({});
  core::ResetAppServices();
  std::error_code ec;
  fs::remove_all(root, ec);
}

void MadeProject::AddModule(int number, const std::string& source, int kind) {
  auto e = core::CreateModuleEntry(core::kLangStl, kind, number, 1, "m");
  e->selected = 1;
  // Only programs are recorded, so a CMP or CFM with the same number does not replace the
  // program's path.
  if (kind == core::kKindProgram) sources[number] = core::GetProject().GetModuleSourcePath(*e);
  // The path is taken before the entry is moved into the project, since e is null after that.
  const std::string path = core::GetProject().GetModuleSourcePath(*e);
  core::GetProject().AddModule(std::move(e));
  core::GetProject().SaveModules();
  Write(path, source);
}

void MadeProject::Make() {
  // A failed ASSERT leaves only this method, so the calling test runs on unless it checks for a
  // fatal failure itself.
  ASSERT_EQ(make::MakeProject(0, 0, 0, 0), 1);
  make::WaitForMake();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  ASSERT_TRUE(fs::exists(fs::path(folder) / "Project.RUN")) << Transcript();
}

void MadeProject::Download(const std::string& connection) {
  // Window, lines and ci are declared before the services and the model that use them, so they are
  // destroyed after them.
  Window window;
  std::vector<std::string> lines;
  CInterfaceCI ci(1, connection);
  ASSERT_EQ(ci.ConnectResult(), 0);
  download::ProjectServices services(
      false, ci, window.hwnd, [&lines](const std::string& t, bool) { lines.push_back(t); },
      [](const std::string&, unsigned flags) { return plat::MessageBoxDefault(flags); });
  download::WindowModel model(false, core::GetProject().GetName(), core::GetProject().GetTarget(), services);
  ASSERT_TRUE(model.OnInit());
  ASSERT_EQ(model.OnOK(), download::WindowModel::Outcome::Running);
  // An EXPECT, so that after a timeout OnCancel is still reached and its check prints the
  // collected lines.
  EXPECT_TRUE(window.PumpUntilEnded(120s));
  ASSERT_EQ(model.OnCancel(), download::kComplete) << Joined(lines);
}

std::string MadeProject::Transcript() {
  std::lock_guard<std::mutex> lock(mutex);
  return transcript;
}

sim::Options MadeProject::Controller() {
  sim::Options o;
  o.tftpFromNewPort = true;
  o.identity.platform = "QXW";
  o.identity.project = "";
  o.extensions["download.ports"] = "01";  // a QXW kernel serves CI on its port 0
  return o;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all;
}

void Sim::RunWithoutProgram() {
  for (const char* command : {"R", "S"}) {
    const bool run = command[0] == 'R';
    // The handler outlives the loop, so it keeps its own copy of run.
    controller->Commands().Register(command, [run](sim::Request& r) {
      r.model.runState = run ? sim::RunState::Running : sim::RunState::Stopped;
      return sim::Reply::Ok();
    });
  }
}

}  // namespace onlinetest
