// The download and update windows offscreen against the simulated controller: the made sample
// project goes through the entry points, Cancel and closing the window stop the worker before
// anything it uses goes, and a controller locked by its password keeps its files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "make/make.h"
#include "core/project.h"
#include "core/services.h"
#include "core/util.h"
#include "download/dialogs.h"
#include "download/ftp_engine.h"
#include "download/project_services.h"
#include "download/windows.h"
#include "onlineaccess/interface_ci.h"
#include "online_sim.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "plat/sound.h"
#include "platui/app.h"
#include "platui/widgets.h"
#include "tftp_engine.h"

namespace {

using namespace onlinetest;
using download::CDownloadDlg;

// The sample has no TCP/IP driver: over UDP the window warns, and the test answers OK.
const std::string kNoTcpIp =
    "The project you are downloading has no TCP/IP driver configured.\nAfter downloading you will not be able to "
    "access the controller via Ethernet.";

// Runs f on every turn of the loop while a window of the test runs its own.
struct Every {
  explicit Every(std::function<void()> f) {
    QObject::connect(&timer, &QTimer::timeout, std::move(f));
    timer.start(0);
  }
  QTimer timer;
};

class DownloadWindows : public MadeProject {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "download_ui_tests";
    static char* argv[] = {name, nullptr};
    platui::EnsureApplication(argc, argv);
    MadeProject::SetUp();
    core::App().messageBox = [this](std::string_view text, unsigned) {
      boxes.emplace_back(text);
      return core::kIdOk;
    };
    previousSink = plat::SetSoundSink({[this](const std::string& path) { played.push_back(path); }, {}});
    owner = plat::CreateWindowTarget([](const plat::Message&) -> plat::LRESULT { return 0; });
  }
  void TearDown() override {
    download::SetWindowContext({});
    sim_.reset();
    plat::DestroyWindowTarget(owner);
    plat::SetSoundSink(previousSink);
    MadeProject::TearDown();
  }
  // The windows reach this controller, and move files with the access library's TFTP (or with
  // the program's file transfer engine).
  void Use(const Sim& s, bool testEngine = true, const std::string& connection = {}) {
    download::WindowContext c;
    c.owner = owner;
    c.connection = [conn = connection.empty() ? s.Connection() : connection] { return conn; };
    if (testEngine) c.engine = [] { return std::make_unique<TftpTestEngine>(); };
    download::SetWindowContext(std::move(c));
  }
  // The made project and a controller with its kernel that the windows reach.
  Sim& Ready(int host, const sim::Options& o = Controller()) {
    Make();
    sim_ = std::make_unique<Sim>(host, o);
    Write(sim_->Drive("A/ZVKPCR22.EXE"), "kernel");
    Use(*sim_);
    return *sim_;
  }
  bool Printed(const std::string& text) { return Transcript().find(text) != std::string::npos; }
  // A one-module change, made again.
  void ChangeAndMake() {
    Write(sources[1], "wE1.0\r\nuE1.1\r\ndsA1.0\r\n");
    core::SetFileLocalTime((fs::path(folder) / "CZ0P01V1.QXW.OBJ").string(), core::GetLocalTimeNow() - 60);
    Make();
  }

  plat::HWND owner = 0;
  std::vector<std::string> boxes, played;
  plat::SoundSink previousSink;
  std::unique_ptr<Sim> sim_;
};

TEST_F(DownloadWindows, EntryPointsDownloadThenUpdateTheMadeProject) {
  Sim& s = Ready(1);
  ASSERT_TRUE(s.started) << s.error;
  const fs::path prj(folder);

  // The sound comes from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(prog);
  Write(prog / "download.wav", "RIFF");
  bool openDuring = false;
  {
    Every probe([&] { openDuring = openDuring || download::IsDownloadRunning(); });
    EXPECT_EQ(download::DownloadProject(), plat::IDCANCEL) << Transcript();
  }
  fs::current_path(before);
  EXPECT_TRUE(openDuring);
  EXPECT_FALSE(download::IsDownloadRunning());
  EXPECT_TRUE(Printed("\r\nDownload complete\r\n")) << Transcript();
  EXPECT_EQ(played, std::vector<std::string>{"download.wav"});
  EXPECT_EQ(boxes, std::vector<std::string>{kNoTcpIp});
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), Read(prj / "Project.RUN"));
  EXPECT_EQ(Read(s.Drive("B/STARTUP.BAT")), Read(prj / "Startup.BAT"));
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));

  ChangeAndMake();
  s.controller->ClearCommandLogForTesting();
  bool downloadFlagDuringUpdate = false;
  {
    Every probe([&] { downloadFlagDuringUpdate = downloadFlagDuringUpdate || download::IsDownloadRunning(); });
    EXPECT_EQ(download::UpdateProject(), plat::IDCANCEL) << Transcript();
  }
  EXPECT_FALSE(downloadFlagDuringUpdate) << "an update keeps its own record";
  EXPECT_TRUE(Printed("\r\nUpdate complete\r\n")) << Transcript();
  EXPECT_EQ(played.size(), 1u) << "the update plays no sound";
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), Read(prj / "Project.RUN"));
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  EXPECT_FALSE(fs::exists(prj / "Update.RUN"));
  const auto log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "LUB:\\Update.RUN"), log.end());
}

// The worker's texts share one buffer, so a text replaced before the window reads it never
// shows: the controller holds its answer to the drives query until the window shows "Drives".
struct Gate {
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  // Bounded so a window that never shows the text fails the test instead of hanging it.
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, 60s, [this] { return open; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
};

TEST_F(DownloadWindows, ViewShowsTheWorkersProgressAndStatus) {
  Sim& s = Ready(2);
  ASSERT_TRUE(s.started) << s.error;
  auto gate = std::make_shared<Gate>();
  const sim::Handler drives = s.controller->Commands().Find("FP");
  ASSERT_TRUE(drives);
  s.controller->Commands().Register("FP", [gate, drives](sim::Request& r) {
    gate->Wait();
    return drives(r);
  });
  struct OpenOnExit {
    std::shared_ptr<Gate> g;
    ~OpenOnExit() { g->Open(); }
  } openOnExit{gate};

  CDownloadDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Download");
  auto* status = platui::Control<QLabel>(&dlg, CDownloadDlg::kIdStatus);
  auto* bar = platui::Control<QProgressBar>(&dlg, CDownloadDlg::kIdProgress);
  auto* percent = platui::Control<QLabel>(&dlg, CDownloadDlg::kIdPercent);
  ASSERT_TRUE(status && bar && percent && platui::Control<QPushButton>(&dlg, CDownloadDlg::kIdCancel));
  EXPECT_EQ(status->text(), "object");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);

  // Shown, the window names the project; the worker starts on the next turn of the loop.
  dlg.open();
  EXPECT_EQ(status->text(), "Demo") << "the project name first";
  std::vector<std::string> statuses{status->text().toStdString()};
  Every probe([&] {
    const std::string t = status->text().toStdString();
    if (statuses.back() != t) statuses.push_back(t);
    if (t == "Drives") gate->Open();
  });
  int result = -1;
  QEventLoop loop;
  QObject::connect(&dlg, &QDialog::finished, &loop, [&](int r) {
    result = r;
    loop.quit();
  });
  QTimer::singleShot(120s, &loop, &QEventLoop::quit);  // bounds a hang only
  if (dlg.isVisible()) loop.exec();
  EXPECT_EQ(result, plat::IDCANCEL);
  EXPECT_EQ(dlg.ReportedResultForTesting(), download::kComplete) << Transcript();
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(percent->text(), "100 %");
  // The last text before the end report stays.
  EXPECT_EQ(status->text(), "Reboot");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Drives"), statuses.end())
      << "then the worker's texts: " << Joined(statuses);
}

// Cancel, the window's close box and freeing the window while the worker runs: the worker is
// stopped and waited for, and nothing it posts afterwards reaches a freed window.
TEST_F(DownloadWindows, EndingTheWindowWhileTheWorkerRunsStopsTheWorkerFirst) {
  Sim& s = Ready(3);
  ASSERT_TRUE(s.started) << s.error;
  const fs::path prj(folder);
  enum class How { CancelButton, CloseBox, Destroy };
  for (How how : {How::CancelButton, How::CloseBox, How::Destroy}) {
    SCOPED_TRACE(static_cast<int>(how));
    sim::Faults slow;
    slow.delay = 200ms;
    s.controller->SetFaults({});
    auto dlg = std::make_unique<CDownloadDlg>();
    dlg->open();
    // The login goes at full speed; the sequence's commands then take their time.
    const bool running = [&] {
      const auto until = std::chrono::steady_clock::now() + 60s;
      while (std::chrono::steady_clock::now() < until && !dlg->WorkerRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::PumpPending();
      }
      return dlg->WorkerRunning();
    }();
    ASSERT_TRUE(running) << Transcript();
    s.controller->SetFaults(slow);
    const plat::HWND hwnd = dlg->Handle();
    if (how == How::CancelButton) platui::Control<QPushButton>(dlg.get(), CDownloadDlg::kIdCancel)->click();
    if (how == How::CloseBox) dlg->close();
    if (how != How::Destroy) {
      EXPECT_FALSE(dlg->WorkerRunning());
      EXPECT_EQ(dlg->ReportedResultForTesting(), download::kTerminated);
      EXPECT_FALSE(dlg->isVisible());
    }
    dlg.reset();
    EXPECT_FALSE(plat::IsWindow(hwnd));
    // Whatever the worker posted last finds no window.
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      plat::PumpPending();
    }
    EXPECT_FALSE(fs::exists(prj / "Download.RUN"));
  }
  s.controller->SetFaults({});
  const std::string t = Transcript();
  std::size_t terminated = 0;
  for (std::size_t at = 0; (at = t.find("\r\nDownload manually terminated\r\n", at)) != std::string::npos; ++at)
    ++terminated;
  EXPECT_EQ(terminated, 2u) << "Cancel and the close box report; a freed window does not";
  EXPECT_EQ(t.find("\r\nDownload complete\r\n"), std::string::npos);
}

// An engine whose transfer never ends and whose Stop hangs until the test lets it go: a worker
// that does not end when cancelled.
class HangingEngine : public download::TransferEngine {
 public:
  explicit HangingEngine(std::shared_ptr<std::atomic<int>> state) : state_(std::move(state)) {}
  int Start(CInterfaceCI&, const std::string&, const std::string&, plat::HWND, std::uint32_t, int,
            plat::ThreadId) override {
    *state_ = 1;
    return 0;
  }
  void Stop() override {
    while (*state_ != 2) std::this_thread::sleep_for(10ms);
  }

 private:
  std::shared_ptr<std::atomic<int>> state_;  // 1 transferring, 2 let go
};

// The end report waits for the worker only so long, then the window ends regardless; what the
// worker uses stays until it ends.
TEST_F(DownloadWindows, WindowEndsRegardlessOfAWorkerThatDoesNotEnd) {
  Sim& s = Ready(10);
  ASSERT_TRUE(s.started) << s.error;
  auto state = std::make_shared<std::atomic<int>>(0);
  download::WindowContext c;
  c.owner = owner;
  c.connection = [conn = s.Connection()] { return conn; };
  c.engine = [state] { return std::make_unique<HangingEngine>(state); };
  c.workerWaitMs = 300;
  download::SetWindowContext(std::move(c));
  auto dlg = std::make_unique<CDownloadDlg>();
  dlg->open();
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until && *state != 1) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    plat::PumpPending();
  }
  ASSERT_EQ(*state, 1) << Transcript();
  const auto before = std::chrono::steady_clock::now();
  platui::Control<QPushButton>(dlg.get(), CDownloadDlg::kIdCancel)->click();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->ReportedResultForTesting(), download::kTerminated);
  EXPECT_TRUE(Printed("\r\nDownload manually terminated\r\n")) << Transcript();
  EXPECT_FALSE(fs::exists(fs::path(folder) / "Download.RUN"));
  dlg.reset();
  EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 1) << "the worker's interface stays while it runs";
  *state = 2;
  const auto freed = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < freed && CInterfaceCI::UserCountForTesting() != 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    plat::PumpPending();
  }
  EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 0) << "freed once the worker ended";
}

// A run file that cannot be copied leaves no Download.RUN behind (neither a part-written nor the
// old one), so the next update asks for a download instead of comparing against a stale base.
TEST_F(DownloadWindows, FailedCopyLeavesNoStaleDownloadRun) {
  Make();
  const fs::path prj(folder);
  Write(prj / "Download.RUN", "the run file of an earlier download");
  CInterfaceCI ci(owner, "TCPIP 127.9.0.1");
  download::ProjectServices services(false, ci, download::FileTransferEngine(), owner,
                                     [](const std::string&, bool) {}, [](const std::string&, unsigned) { return 1; });
  EXPECT_TRUE(services.CopyRunFileToDownloadRun());
  EXPECT_EQ(Read(prj / "Download.RUN"), Read(prj / "Project.RUN"));
  Write(prj / "Download.RUN", "the run file of an earlier download");
  fs::remove(prj / "Project.RUN");
  EXPECT_FALSE(services.CopyRunFileToDownloadRun());
  EXPECT_FALSE(fs::exists(prj / "Download.RUN"));
  EXPECT_FALSE(services.DownloadRunExists());
}

TEST_F(DownloadWindows, UpdateWithoutAFirstDownloadEndsAtOnce) {
  Sim& s = Ready(4);
  ASSERT_TRUE(s.started) << s.error;
  EXPECT_EQ(download::UpdateProject(), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"A new (or first) download is required."});
  EXPECT_TRUE(s.controller->CommandLogForTesting().empty()) << "nothing was sent";
}

// A controller locked by its password (the password offered is wrong) takes no file: the
// download and the update end with the error text of the refused transfer, and both sides keep
// what they had; with the test's TFTP engine and with the program's own.
TEST_F(DownloadWindows, RefusedPasswordEndsWithTheTransferErrorAndNothingIsLost) {
  Make();
  const fs::path prj(folder);
  struct Case {
    bool update, testEngine, serial;
    int host;
  };
  const Case cases[] = {{false, true, false, 5},
                        {true, true, false, 6},
                        {false, false, false, 7},
                        {true, false, false, 8},
                        {false, false, true, 9}};  // binary blocks over a serial line
  for (const Case& k : cases) {
    const bool update = k.update;
    SCOPED_TRACE(std::string(update ? "update" : "download") + (k.testEngine ? ", test engine" : ", program's engine") +
                 (k.serial ? ", serial" : ""));
    sim::Options o = Controller();
    o.password = "secret";
    o.pty = k.serial;
    o.pace = false;
    Sim s(k.host, o);
    ASSERT_TRUE(s.started) << s.error;
    if (k.serial) plat::SetComDeviceForTesting("COM7", s.controller->PtySlavePath());
    Write(s.Drive("A/ZVKPCR22.EXE"), "kernel");
    Write(s.Drive("B/PROJECT.RUN"), "the old run file");
    Write(s.Drive("B/STARTUP.BAT"), "the old start-up file");
    Write(s.Drive("B/PROJECT.ZIP"), "the old sources");
    if (update) {
      // The controller runs the last download of Demo.
      Write(prj / "Download.RUN", Read(prj / "Project.RUN"));
      Write(s.Drive("B/PROJECT.RUN"), Read(prj / "Project.RUN"));
      s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
      ChangeAndMake();
    }
    const std::string controllerRun = Read(s.Drive("B/PROJECT.RUN"));
    const std::string pcRun = Read(prj / "Project.RUN"), pcDownload = Read(prj / "Download.RUN");
    const bool hadDownload = fs::exists(prj / "Download.RUN");
    Use(s, k.testEngine, k.serial ? "COM7 9600" : "");
    boxes.clear();
    {
      std::lock_guard<std::mutex> lock(mutex);
      transcript.clear();
    }
    int passwords = 0, warnings = 0;
    Every answer([&] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* input = qobject_cast<QInputDialog*>(w)) {
        ++passwords;
        input->setTextValue("wrong");
        input->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        ++warnings;
        box->accept();
      }
    });
    EXPECT_EQ(update ? download::UpdateProject() : download::DownloadProject(), plat::IDCANCEL);
    EXPECT_EQ(passwords, 3) << "three entries";
    EXPECT_EQ(warnings, 1) << "the missing-password box";
    EXPECT_TRUE(s.controller->WithModel([](sim::Model& m) { return m.locked; }));
    // The test's engine says communication failed; the program's may find no destination file.
    // Over UDP the missing TCP/IP driver is asked about first.
    if (!k.serial) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.front(), kNoTcpIp);
      boxes.erase(boxes.begin());
    }
    std::string text;
    ASSERT_EQ(boxes.size(), 1u);
    bool known = false;
    for (unsigned n = 1; n <= 8 && !known; ++n)
      known = core::LookupErrorText("ErrorDld", download::kTransferBase + n, text) && text == boxes[0];
    EXPECT_TRUE(known) << boxes[0];
    if (k.testEngine) {
      ASSERT_TRUE(core::LookupErrorText("ErrorDld", download::kTransferBase + 7, text));
      EXPECT_EQ(boxes[0], text);
    }
    EXPECT_TRUE(Printed(boxes[0])) << Transcript();
    EXPECT_FALSE(Printed(update ? "\r\nUpdate complete\r\n" : "\r\nDownload complete\r\n"));
    // The controller kept its files, the PC its run files.
    EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), controllerRun);
    EXPECT_EQ(Read(s.Drive("B/STARTUP.BAT")), "the old start-up file");
    EXPECT_EQ(Read(s.Drive("B/PROJECT.ZIP")), "the old sources");
    EXPECT_EQ(Read(prj / "Project.RUN"), pcRun);
    EXPECT_EQ(fs::exists(prj / "Download.RUN"), hadDownload);
    if (hadDownload) {
      EXPECT_EQ(Read(prj / "Download.RUN"), pcDownload);
    }
    EXPECT_FALSE(fs::exists(prj / "Update.RUN"));
    const auto log = s.controller->CommandLogForTesting();
    EXPECT_EQ(std::find(log.begin(), log.end(), "LPB:\\PROJECT.RUN"), log.end()) << "no reload after a failure";
    if (k.serial) plat::SetComDeviceForTesting("COM7", "");
  }
}

}  // namespace
