// The README's road as a new user takes it. scripts/setup-sample.sh sets up a copy of the
// program folder and a run folder as scripts/run.sh sets up the built ones and starts the
// simulated controller; ZVK then starts on that program folder, opens the sample, makes it,
// downloads it and updates it: no error, no warning, no question on the way.
#include <signal.h>
#include <sys/wait.h>

#include <QComboBox>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "wsframe/document.h"
#include "download/windows.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "make/drvcfg.h"
#include "make/make.h"
#include "makeui/config_views.h"
#include "wsframe/message_window.h"
#include "modal_steps.h"
#include "online_sim.h"
#include "platui/widgets.h"
#include "program_folder.h"
#include "editorsui/stl_editor_frame.h"
#include "stlviewui/stl_view.h"

namespace {

namespace fs = std::filesystem;

// The sample run's own address (run.sh's default is 127.0.0.42).
const char* const kAddress = "127.0.0.43";

// Lines that report a fault or ask the user to mend something.
std::vector<std::string> Complaints(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::string upper = line;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* word : {"ERROR:", "WARNING:", "INFO:", "FAILED", "TERMINATED"})
      if (upper.find(word) != std::string::npos) {
        out.push_back(line);
        break;
      }
  }
  return out;
}

// Whether the message window shows the end of a download or update (of what).
bool Ended(const std::string& log, const std::string& what) {
  for (const char* end : {" complete", " failed", " manually terminated"})
    if (log.find(what + end) != std::string::npos) return true;
  return log.find("ERROR:") != std::string::npos;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

class SampleRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    wstest::Qt();
    std::string t = (fs::temp_directory_path() / "zvkroad.XXXXXX").string();
    root_ = ::mkdtemp(t.data());
    bin_ = root_ / "bin";
    run_ = root_ / "run";
    housetest::CopyProgramFolder(ZVK_PROGRAM_DIR, bin_);
    // A fresh build's folder: the settings are those of the set-up alone.
    fs::remove(bin_ / "ZVK.INI");
    boxes_.Install();
  }
  void TearDown() override {
    if (app_) {
      if (app_->Frame()) app_->Frame()->CloseFrame();
      else app_->CloseProject();
      app_->ExitInstance();
      app_.reset();
      wstest::Pump();
    }
    plat::SetMessageBoxHandler({});
    core::ResetAppServices();
    StopSim();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Runs the set-up of run.sh on the copied program folder; the simulated controller's output
  // in *log.
  int SetUpAsRunSh(std::string* log) {
    const std::string cmd = "bash '" ZVK_SOURCE_DIR "/scripts/setup-sample.sh' '" + bin_.string() + "' '" +
                            run_.string() + "' " + kAddress + " 2>'" + (root_ / "setup.err").string() + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    simPid_ = static_cast<pid_t>(std::atol(out.c_str()));
    *log = wstest::ReadFile((run_ / "zvksim.log").string()) + wstest::ReadFile((root_ / "setup.err").string());
    return status;
  }
  // The simulated controller the script started (not our child: polled until it is gone).
  void StopSim() {
    if (simPid_ <= 0) return;
    ::kill(simPid_, SIGTERM);
    for (int i = 0; i < 100 && ::kill(simPid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    simPid_ = 0;
  }
  std::string LogText() { return ws::GetMessageWindowBarForTesting()->Log().Text(); }

  fs::path root_, bin_, run_;
  pid_t simPid_ = 0;
  wstest::Boxes boxes_;
  std::unique_ptr<ws::CZVKApp> app_;
};

// The settings of an earlier run hold ANSI text (a project named with an umlaut in the recent
// list, a byte the code page leaves undefined): the set-up keeps every byte and sets its own keys.
TEST_F(SampleRoad, SetUpKeepsTheAnsiBytesOfEarlierSettings) {
  const std::string before = "[PREFERENCES]\nPROJECT_CUR=F\xf6rder\nNOTE=\x81\xe4\n[Recent File List]\nFile1=" +
                             (run_ / "projects/Demo").string() + "\nFile2=" + (run_ / "projects/F\xf6rder").string() + "\n";
  std::ofstream((bin_ / "ZVK.INI").string(), std::ios::binary) << before;
  std::string simLog;
  if (SetUpAsRunSh(&simLog) != 0) {
    if (simLog.find("Permission denied") != std::string::npos)
      GTEST_SKIP() << "the simulated controller of the sample run binds UDP ports 992 and 69 on " << kAddress
                   << ", which needs root or the capability to bind low ports: " << simLog;
    FAIL() << "the set-up of run.sh failed: " << simLog;
  }
  const std::string ini = wstest::ReadFile((bin_ / "ZVK.INI").string());
  EXPECT_NE(ini.find("NOTE=\x81\xe4\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("File2=" + (run_ / "projects/F\xf6rder").string() + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("PROJECT_CUR=Demo\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("PROJECT_DIR=" + (run_ / "projects").string() + "\n"), std::string::npos) << ini;
}

// The README's display road: `xvfb-run -a bash scripts/run.sh -nosplash` on a machine that
// install-deps.sh set up. run.sh ends in the sample session, which is run here as it does, on the
// copied program folder, under xvfb-run: the main window comes up on the virtual display with the
// sample open. xvfb-run needs xauth, which Debian's xvfb only recommends.
TEST_F(SampleRoad, TheReadmesVirtualDisplayCommandBringsTheWindowUp) {
  for (const char* program : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import"})
    if (!fs::exists(program)) GTEST_SKIP() << program << " is missing (scripts/install-deps.sh installs it)";
  const fs::path shot = root_ / "display.png", name = root_ / "window-name";
  // The session in the background, on the display as a user runs it (the tests run offscreen);
  // the first visible window whose name says ZVK, then the session's end. Every wait is bounded.
  std::ofstream(root_ / "road.sh") << "unset QT_QPA_PLATFORM\ncd '" ZVK_SOURCE_DIR "'\n"
                                   << "bash scripts/sample-session.sh '" << bin_.string() << "' '" << run_.string()
                                   << "' " << kAddress << " -nosplash >'" << (root_ / "session.log").string()
                                   << "' 2>&1 &\ns=$!\nrc=1\n"
                                   << "if w=$(timeout 120 xdotool search --sync --onlyvisible --name 'ZVK' | head -n 1) && [ -n \"$w\" ]; then\n"
                                   << "  xdotool getwindowname \"$w\" >'" << name.string() << "'\n"
                                   << "  import -window root '" << shot.string() << "'\n  rc=0\nfi\n"
                                   << "pkill -TERM -f '^" << (bin_ / "zvk").string() << "' 2>/dev/null\n"
                                   << "kill \"$s\" 2>/dev/null\nwait \"$s\"\nexit $rc\n";
  const std::string cmd = "timeout 200 xvfb-run -a bash '" + (root_ / "road.sh").string() + "' 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  const std::string session = wstest::ReadFile((root_ / "session.log").string());
  if (session.find("Permission denied") != std::string::npos && session.find("992") != std::string::npos)
    GTEST_SKIP() << "the simulated controller of the sample run cannot bind its ports here: " << session;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << "\nsession:\n" << session;
  EXPECT_NE(wstest::ReadFile(name.string()).find("Demo"), std::string::npos) << wstest::ReadFile(name.string());
  ASSERT_TRUE(fs::exists(shot));
  fs::create_directories(ZVK_ARTIFACT_DIR);
  // Removed first: a copy over another user's earlier file may not set its mode.
  fs::remove(fs::path(ZVK_ARTIFACT_DIR) / "readme-virtual-display.png");
  fs::copy_file(shot, fs::path(ZVK_ARTIFACT_DIR) / "readme-virtual-display.png");
}

TEST_F(SampleRoad, SetUpAsRunShTheSampleMakesDownloadsAndUpdatesCleanly) {
  std::string simLog;
  if (SetUpAsRunSh(&simLog) != 0) {
    if (simLog.find("Permission denied") != std::string::npos)
      GTEST_SKIP() << "the simulated controller of the sample run binds UDP ports 992 and 69 on " << kAddress
                   << ", which needs root or the capability to bind low ports: " << simLog;
    FAIL() << "the set-up of run.sh failed: " << simLog;
  }
  ASSERT_GT(simPid_, 0);
  // A controller comes with its kernel.
  EXPECT_TRUE(fs::is_regular_file(run_ / "drives/A/ZVKPCR22.EXE"));

  app_ = std::make_unique<ws::CZVKApp>();
  // The splash would end in the modal Tip of the Day, which no one answers here.
  app_->showSplash = false;
  ASSERT_TRUE(app_->InitInstance({(bin_ / "zvk").string()}));
  wstest::Pump();
  // The project of the last exit: the sample, with the drivers and IO modules of the runtime
  // folder in the program folder.
  core::CProject& p = core::GetProject();
  ASSERT_TRUE(core::IsProjectOpen());
  ASSERT_EQ(p.GetName(), "Demo");
  const fs::path folder = run_ / "projects/Demo";
  const core::DriverScript* tcpip = core::FindDriverScript("TCPIP");
  ASSERT_NE(tcpip, nullptr);
  EXPECT_EQ(tcpip->driverNo, make::kTcpIpDriverNo);
  EXPECT_TRUE(make::ProjectHasTcpIpDriver(p));
  int definitions = 0;
  for (const auto& e : fs::directory_iterator(bin_ / "RUNTIME.QXW2")) definitions += e.path().extension() == ".IOD";
  EXPECT_GE(definitions, 3);
  EXPECT_EQ(core::GetIOModuleDefinitionCount(), definitions) << "every definition reads";
  std::vector<std::string> options;
  for (int n = 0; auto o = core::LoadDriverOption("TCPIP", "QXW2", n); ++n) {
    options.push_back(o->key + "=" + o->defaultValue);
    EXPECT_EQ(o->type, core::kOptTextLength) << o->key;
  }
  EXPECT_EQ(options, (std::vector<std::string>{"IP=192.168.1.10", "MASK=255.255.255.0", "GATEWAY=0.0.0.0"}));

  // Insert Driver and Insert IO Module offer what is installed (then cancelled: the sample has
  // every IO module and all drivers but the strings driver).
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewDrivers));
  auto* drivers = dynamic_cast<buildui::CDrvCfgView*>(app_->OpenDocumentFile("Drivers")->View());
  ASSERT_NE(drivers, nullptr);
  ASSERT_TRUE(wstest::PumpUntil([&] { return drivers->topLevelItemCount() == 1; }));
  EXPECT_EQ(drivers->topLevelItem(0)->text(0).toStdString(), "TCPIP");
  std::vector<std::string> offered;
  uitest::ModalSteps pickDriver({[&](QDialog* d) {
    auto* list = platui::Control<QTreeWidget>(d, buildui::kIdList);
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) offered.push_back(list->topLevelItem(i)->text(0).toStdString());
    d->reject();
  }});
  drivers->OnCommand(buildui::kCmdInsertDriver);
  EXPECT_EQ(pickDriver.Done(), 1u);
  EXPECT_EQ(offered, (std::vector<std::string>{"STRINGS", "TCPIP"}));

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
  auto* io = dynamic_cast<buildui::CIOCfgView*>(app_->OpenDocumentFile("IOConfig")->View());
  ASSERT_NE(io, nullptr);
  ASSERT_TRUE(wstest::PumpUntil([&] { return io->topLevelItemCount() == 3; }));
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(io->topLevelItem(i)->text(0).toStdString().front(), '[') << "installed: " << i;
  offered.clear();
  uitest::ModalSteps pickModule({[&](QDialog* d) {
    auto* modules = platui::Control<QComboBox>(d, buildui::kIdModule);
    for (int i = 0; modules && i < modules->count(); ++i) offered.push_back(modules->itemText(i).toStdString());
    d->reject();
  }});
  io->OnCommand(buildui::kCmdInsertIOModule);
  EXPECT_EQ(pickModule.Done(), 1u);
  EXPECT_EQ(offered.size(), static_cast<std::size_t>(core::GetIOModuleDefinitionCount())) << Joined(offered);
  EXPECT_TRUE(boxes_.texts.empty()) << Joined(boxes_.texts);

  // Make.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(wstest::PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  wstest::Pump();
  EXPECT_EQ(make::GetMakeErrorCount(), 0) << LogText();
  const std::string made = LogText();
  EXPECT_TRUE(Complaints(made).empty()) << Joined(Complaints(made)) << "\n--- make:\n" << made;
  EXPECT_NE(made.find(" 0 Error(s) and  0 Warning(s) for Project Demo"), std::string::npos) << made;
  EXPECT_NE(made.find("include driver: TCPIP"), std::string::npos) << made;
  EXPECT_NE(made.find("Input Module:  DI32.IOD"), std::string::npos) << made;

  // Download.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDownload));
  ASSERT_TRUE(wstest::PumpUntil([&] { return Ended(LogText(), "Download"); }, 30000)) << LogText();
  const std::string downloaded = LogText();
  EXPECT_NE(downloaded.find("Download complete"), std::string::npos) << downloaded;
  EXPECT_TRUE(Complaints(downloaded).empty()) << Joined(Complaints(downloaded)) << "\n--- download:\n" << downloaded;
  EXPECT_EQ(wstest::ReadFile((run_ / "drives/B/PROJECT.RUN").string()), wstest::ReadFile((folder / "Project.RUN").string()));
  EXPECT_EQ(wstest::ReadFile((run_ / "drives/A/TCPIP.EXE").string()),
            wstest::ReadFile((bin_ / "RUNTIME.QXW2/TCPIP.EXE").string()))
      << "the TCP/IP driver's program goes to the controller";

  // Update, after a change of a program and a make.
  const std::string source = (folder / "CZ0P01V0.awl").string();
  std::string text = wstest::ReadFile(source);
  text += "wE1.3\r\ndsA1.3\r\n";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a source newer than its object
  {
    std::FILE* f = std::fopen(source.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(wstest::PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  wstest::Pump();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << LogText();
  EXPECT_TRUE(Complaints(LogText()).empty()) << Joined(Complaints(LogText()));
  ASSERT_NE(wstest::ReadFile((folder / "Project.RUN").string()), wstest::ReadFile((folder / "Download.RUN").string()));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUpdate));
  ASSERT_TRUE(wstest::PumpUntil([&] { return Ended(LogText(), "Update"); }, 30000)) << LogText();
  const std::string updated = LogText();
  EXPECT_NE(updated.find("Update complete"), std::string::npos) << updated;
  EXPECT_TRUE(Complaints(updated).empty()) << Joined(Complaints(updated)) << "\n--- update:\n" << updated;
  EXPECT_EQ(wstest::ReadFile((run_ / "drives/B/PROJECT.RUN").string()), wstest::ReadFile((folder / "Project.RUN").string()));
  EXPECT_TRUE(boxes_.texts.empty()) << Joined(boxes_.texts);

  // Online: the sample's step program in its online view shows its state, its step and the
  // values of its operands; the editor comes back at the end.
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<ws::CSTLEditorFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(doc->OnCommand(ws::cmd::kOnline));
  auto* view = dynamic_cast<stlviewui::CSTLView*>(frame->ActiveView());
  ASSERT_NE(view, nullptr);
  using Field = ws::StlOnlineFields;
  ASSERT_TRUE(wstest::PumpUntil([&] { return frame->Fields().Text(Field::kStatus) == "Inactive"; }, 20000))
      << frame->Fields().Text(Field::kStatus) << Joined(boxes_.texts);
  // The download leaves the program stopped: RUN from the view's menu starts it.
  QMenu* menu = view->ContextMenu();
  QAction* run = menu->findChild<QAction*>("34010");
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->isEnabled());
  run->trigger();
  ASSERT_TRUE(wstest::PumpUntil([&] { return frame->Fields().Text(Field::kStatus) == "Active"; }, 20000))
      << frame->Fields().Text(Field::kStatus) << Joined(boxes_.texts);
  ASSERT_TRUE(wstest::PumpUntil([&] { return frame->Fields().Text(Field::kStep).find("Step:") == 0; }, 20000));
  // Symbols show the values of their operands from the allocation list.
  const auto line = [&](const char* text) {
    const auto& lines = view->Model().Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].display.find(text) != std::string::npos && !lines[i].readCommand.empty()) return static_cast<int>(i);
    return -1;
  };
  const int start = line("StartBtn"), motor = line("MotorOn");
  ASSERT_GE(start, 0);
  ASSERT_GE(motor, 0);
  ASSERT_TRUE(wstest::PumpUntil([&] { return view->Model().Lines()[motor].valueText == "OFF"; }, 20000));
  EXPECT_EQ(view->Model().Lines()[start].valueText, "OFF");
  EXPECT_EQ(frame->Fields().Text(Field::kStep), "Step:  'Start'  (1)");
  // The start button toggled from its value cell: the motor runs and the program is in Run.
  view->Model().SelectValueLine(start);
  QMenu* again = view->ContextMenu();
  QAction* toggle = again->findChild<QAction*>("32867");
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->isEnabled());
  toggle->trigger();
  ASSERT_TRUE(wstest::PumpUntil([&] { return view->Model().Lines()[motor].valueText == "ON"; }, 20000))
      << view->Model().Lines()[motor].valueText << Joined(boxes_.texts);
  ASSERT_TRUE(wstest::PumpUntil([&] { return frame->Fields().Text(Field::kStep) == "Step:  'Run'  (2)"; }, 20000))
      << frame->Fields().Text(Field::kStep);
  // The main frame's find dialog searches the online view.
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kFind).enabled);
  ws::FindReplaceRequest request;
  request.findWhat = "motoron";
  app_->Frame()->OnFindReplaceNotify(request);
  EXPECT_EQ(view->Model().FindHit(), motor);
  frame->resize(860, 300);
  wstest::Pump();
  fs::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(frame->grab().save(QString(ZVK_ARTIFACT_DIR) + "/stl-online.png"));
  ASSERT_TRUE(frame->ShowEditor());
  EXPECT_TRUE(frame->EditorActive());
  EXPECT_TRUE(boxes_.texts.empty()) << Joined(boxes_.texts);
}

}  // namespace

namespace wstest {
namespace {

// A new project of the sample's type updates on a controller that starts as delivered, with
// nothing set up for the test: its kernel is on drive A and its CI ports are the platform's.
TEST_F(WorkspaceTest, ANewProjectDownloadsAndUpdatesOnADeliveredController) {
  MakeProject("Line", "Line 2", "QXW2");
  sim::Options o;
  o.identity.project = "";
  onlinetest::Sim s(81, o);
  ASSERT_TRUE(s.started) << s.error;
  for (const char* f : {"Kobalink.so", "ErrorDld.txt"})
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + f, prog_ + "/" + f);
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Line"));
  core::ModuleEntry* m = NewStl(core::kKindProgram, 0, 0, "Main");
  ASSERT_NE(m, nullptr);
  {
    std::FILE* f = std::fopen(core::GetProject().GetModuleSourcePath(*m).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("wE0.0\r\ndsA0.0\r\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  ASSERT_EQ(make::GetMakeErrorCount(), 0);
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDownload));
  ASSERT_TRUE(PumpUntil([&] { return Ended(bar->Log().Text(), "Download"); }, 30000)) << bar->Log().Text();
  ASSERT_NE(bar->Log().Text().find("Download complete"), std::string::npos) << bar->Log().Text();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUpdate));
  ASSERT_TRUE(PumpUntil([&] { return Ended(bar->Log().Text(), "Update"); }, 30000)) << bar->Log().Text();
  EXPECT_NE(bar->Log().Text().find("Update complete"), std::string::npos) << bar->Log().Text();
  EXPECT_EQ(bar->Log().Text().find("kernel CI port"), std::string::npos) << bar->Log().Text();
}

}  // namespace
}  // namespace wstest
