// The engine against the simulated controller through the access library: binary blocks and text
// lines over a pty, TFTP over UDP; the controller's drive and the PC files compared byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "core/util.h"
#include "download/ftp_engine.h"
#include "download/runner.h"
#include "file_damage.h"
#include "jobs/jobs.h"
#include "online_sim.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "plat/sync.h"
#include "sim/controller.h"
#include "transfer/ci_road.h"
#include "transfer/ftp.h"
#include "transfer/machine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using onlinetest::Read;
using onlinetest::Write;

std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}
// Files of random bytes compared without printing them whole: the sizes and the first difference.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                     << " were expected, the first difference at byte " << i;
}
std::time_t MTime(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

enum class Link { Binary, Text, Udp };

// The owner window: progress, completion and the message window's lines, pumped on this thread
// (which also keeps the access library's own window going).
struct Owner {
  Owner() {
    lineMsg = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
    hwnd = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
      if (m.msg == FtpProgressMessage()) {
        progress.push_back(static_cast<int>(m.wParam));
        if (onProgress) onProgress(static_cast<int>(m.wParam));
      } else if (m.msg == FtpCompleteMessage()) {
        code = static_cast<int>(m.wParam);
        cookie = static_cast<std::uint32_t>(m.lParam);
        ++completions;
      } else if (m.msg == lineMsg) {
        const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
        lines.push_back({plat::GetAtomName(atom).value_or(""), m.lParam != 0});
        plat::DeleteAtom(atom);
      }
      return 0;
    });
    jobs::SetMessageWindowTarget(hwnd);
  }
  ~Owner() {
    jobs::SetMessageWindowTarget(0);
    plat::DestroyWindowTarget(hwnd);
  }
  // Pumps until the completion message (false when it did not come in time).
  bool Wait(std::chrono::seconds limit = 90s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    plat::Message m;
    while (completions == 0 && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
    // Lines posted just before the completion.
    plat::PumpPending();
    return completions > 0;
  }
  bool Saw(const std::string& text, bool bold) const {
    for (auto& l : lines)
      if (l.first == text && l.second == bold) return true;
    return false;
  }
  plat::HWND hwnd = 0;
  unsigned lineMsg = 0;
  std::vector<int> progress;
  std::function<void(int)> onProgress;
  int code = -1;
  std::uint32_t cookie = 0;
  int completions = 0;
  std::vector<std::pair<std::string, bool>> lines;
};

class EngineSim : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
    char tmpl[] = "/tmp/zvk-ftp-sim-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "pc");
  }
  void TearDown() override {
    ci.reset();
    controller.reset();
    plat::SetComDeviceForTesting("COM6", "");
    plat::SetMessageBoxHandler({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A controller on this link, and the interface logged in to it.
  void Connect(Link link, std::map<std::string, std::string> ext = {}) {
    sim::Options o;
    o.drivesRoot = root / "drives";
    o.identity.platform = "QXW2";
    o.extensions = std::move(ext);
    if (link == Link::Text) o.identity.flags &= ~sim::flag::kBinaryBlocks;
    std::string connection;
    if (link == Link::Udp) {
      o.tftpFromNewPort = true;
      for (int block = 1; block < 40 && !controller; ++block) {
        o.udpAddress = "127.12." + std::to_string((block * 13 + getpid()) % 250 + 1) + "." +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed() % 200 + 20);
        controller = std::make_unique<sim::Controller>(o);
        std::string error;
        if (!controller->Start(&error)) {
          controller.reset();
          ASSERT_NE(error.find("in use"), std::string::npos) << error;
        }
      }
      ASSERT_TRUE(controller);
      connection = "TCPIP " + o.udpAddress;
    } else {
      o.pty = true;
      o.pace = false;
      controller = std::make_unique<sim::Controller>(o);
      std::string error;
      ASSERT_TRUE(controller->Start(&error)) << error;
      plat::SetComDeviceForTesting("COM6", controller->PtySlavePath());
      connection = "COM6 9600";
    }
    ci = std::make_unique<CInterfaceCI>(owner.hwnd, connection);
    ASSERT_EQ(ci->ConnectResult(), 0);
    ASSERT_EQ(ci->StartLogin(0, plat::CurrentThreadId(), 1), 1);
    ASSERT_EQ(ci->MayUseBinaryFileCommands() != 0, link == Link::Binary);
  }
  fs::path Drive(const std::string& rel) const { return root / "drives" / rel; }
  fs::path Pc(const std::string& name) const { return root / "pc" / name; }
  // Downloads Project.RUN of the PC folder (of this size) as the download's worker does, with the
  // program's engine; atPercent sees the download's progress and may step in. The download's
  // result, or -1 when it did not end within the limit.
  int DownloadRunFile(std::uint32_t size, const std::function<void(int percent, download::SequenceRunner&)>& atPercent,
                      std::chrono::seconds limit) {
    download::SequenceSetup s;
    s.platform = ci->RemoteKernelPlatform();
    s.target = s.platform;
    s.platformClass = ci->RemotePlatformClass();
    ci->RemoteKernelVersion(&s.kernelVersion);
    s.checkDrives = "B";
    s.projectFolder = (root / "pc").string();
    s.controllerRunFile = "B:\\PROJECT.RUN";
    s.list.transfer = {std::to_string(size) + ",0,B:\\PROJECT.RUN " + Pc("Project.RUN").string()};
    s.downloadSize = size;
    onlinetest::Window window;
    download::SequenceRunner runner;
    if (!runner.Start(s, *ci, download::FileTransferEngine(), window.hwnd, window.statusMsg, {})) return -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    plat::Message m;
    while (!window.ended && std::chrono::steady_clock::now() < until) {
      if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
      if (!window.progress.empty()) atPercent(window.progress.back(), runner);
    }
    if (!window.ended) runner.RequestCancel();
    runner.Join();
    return window.ended ? runner.Result() : -1;
  }
  int Download(const std::string& pcName, const std::string& controllerFile, std::uint32_t cookie = 7) {
    owner.completions = 0;
    const int started = FtpStartTransfer(ci.get(), controllerFile, Pc(pcName).string(), owner.hwnd, cookie, 0, 0);
    if (started != 0) return 100 + started;
    EXPECT_TRUE(owner.Wait());
    EXPECT_EQ(owner.cookie, cookie);
    return owner.code;
  }
  int Upload(const std::string& controllerFile, const std::string& pcName) {
    owner.completions = 0;
    const int started = FtpStartTransfer(ci.get(), Pc(pcName).string(), controllerFile, owner.hwnd, 3, 1, 0);
    if (started != 0) return 100 + started;
    EXPECT_TRUE(owner.Wait());
    return owner.code;
  }

  fs::path root;
  Owner owner;
  std::unique_ptr<sim::Controller> controller;
  std::unique_ptr<CInterfaceCI> ci;
};

TEST_P(EngineSim, FilesGoThereAndBackByteForByteWithTheirTime) {
  Connect(GetParam());
  const std::vector<std::pair<std::string, std::size_t>> files = {{"EMPTY.BIN", 0}, {"TWO.BIN", 512}, {"ODD.BIN", 1337}};
  Write(Drive("B/ODD.BIN"), std::string(5000, 'z'));  // an older, longer copy is replaced whole
  for (const auto& [name, size] : files) {
    const std::string bytes = Bytes(size, static_cast<unsigned>(size) + 1);
    Write(Pc(name), bytes);
    // A time of its own, a while ago, that the controller file must take over.
    const std::time_t stamp = std::time(nullptr) - 3600 * 24 * 3 - 17;
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Pc(name).c_str(), times, 0), 0);
    owner.progress.clear();
    ASSERT_EQ(Download(name, "B:\\" + name), kFtpComplete) << name;
    EXPECT_TRUE(SameBytes(Read(Drive("B/" + name)), bytes)) << name;
    EXPECT_EQ(MTime(Drive("B/" + name)), stamp) << name;
    ASSERT_FALSE(owner.progress.empty());
    EXPECT_EQ(owner.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(owner.progress.begin(), owner.progress.end()));

    if (size == 0) continue;  // an empty controller file has no size to fetch by
    const std::string back = name + ".back";
    ASSERT_EQ(Upload("B:\\" + name, back), kFtpComplete) << name;
    EXPECT_EQ(Read(Pc(back)), bytes) << name;
  }
  EXPECT_TRUE(owner.Saw("Upload File\r\n      from B:\\TWO.BIN\r\n      to   " + Pc("TWO.BIN.back").string() + "\r\n", false));
  EXPECT_TRUE(owner.Saw("Download File  (512 Bytes)\r\n      from " + Pc("TWO.BIN").string() + "\r\n      to   B:\\TWO.BIN\r\n", false));
  // The engine left the controller in the folder it found.
  controller->WithModel([](sim::Model& m) {
    EXPECT_EQ(m.drives.currentDrive, 'B');
    EXPECT_EQ(m.drives.currentFolder, "\\");
  });
  // Idle again once the worker that posted the completion has left.
  EXPECT_TRUE(FtpWaitIdle(2000));
}

TEST_P(EngineSim, FullDriveEndsWith8AndBothSidesKeepTheirFiles) {
  Connect(GetParam(), {{"download.capacity", "20000"}});
  Write(Drive("B/PROJECT.RUN"), Bytes(6000, 3));
  Write(Drive("B/OTHER.BIN"), Bytes(6000, 4));
  const std::string old = Read(Drive("B/PROJECT.RUN"));
  // 14000 bytes do not fit into the 8000 left, nor after deleting the old 6000.
  Write(Pc("Project.RUN"), Bytes(14000, 5));
  const std::string pc = Read(Pc("Project.RUN"));
  EXPECT_EQ(Download("Project.RUN", "B:\\PROJECT.RUN"), kFtpNoRoom);
  EXPECT_TRUE(SameBytes(Read(Drive("B/PROJECT.RUN")), old));
  EXPECT_EQ(Read(Pc("Project.RUN")), pc);
  int files = 0;
  for (auto& e : fs::directory_iterator(Drive("B"))) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
  // One that fits once the old copy is gone replaces it.
  Write(Pc("Project.RUN"), Bytes(9000, 6));
  EXPECT_EQ(Download("Project.RUN", "B:\\PROJECT.RUN"), kFtpComplete);
  EXPECT_TRUE(SameBytes(Read(Drive("B/PROJECT.RUN")), Read(Pc("Project.RUN"))));
}

TEST_P(EngineSim, SilentControllerEndsWith7) {
  Connect(GetParam());
  Write(Pc("a.bin"), "abc");
  auto f = controller->GetFaults();
  f.silent = true;
  controller->SetFaults(f);
  const std::size_t atoms = plat::AtomCount();
  EXPECT_EQ(Download("a.bin", "B:\\A.BIN"), kFtpCommFailed);
  EXPECT_FALSE(fs::exists(Drive("B/A.BIN")));
  // The time-outs' texts came in atoms, and every one of them was deleted.
  EXPECT_EQ(plat::AtomCount(), atoms);
}

TEST_P(EngineSim, CancelEndsWith5AndTheControllerKeepsItsOldFile) {
  Connect(GetParam());
  Write(Drive("B/BIG.BIN"), "the old one");
  Write(Pc("big.bin"), Bytes(GetParam() == Link::Text ? 6000 : 60000, 9));
  // Answers take a little while, so that the transfer is still under way when it is stopped.
  auto f = controller->GetFaults();
  (GetParam() == Link::Udp ? f.tftpDelay : f.delay) = 5ms;
  controller->SetFaults(f);
  bool stopped = false;
  owner.onProgress = [&](int percent) {
    if (percent >= 10 && !stopped) stopped = true, FtpStopTransfer();
  };
  EXPECT_EQ(Download("big.bin", "B:\\BIG.BIN"), kFtpCancelled);
  EXPECT_TRUE(owner.Saw("File transfer has been terminated\r\n", false));
  EXPECT_LT(owner.progress.back(), 100);
  EXPECT_TRUE(SameBytes(Read(Drive("B/BIG.BIN")), "the old one"));
}

INSTANTIATE_TEST_SUITE_P(Links, EngineSim, ::testing::Values(Link::Binary, Link::Text, Link::Udp),
                         [](const auto& info) {
                           return std::string(info.param == Link::Binary ? "BinaryBlocks"
                                              : info.param == Link::Text ? "TextLines"
                                                                         : "Tftp");
                         });

class EngineSerial : public EngineSim {};

TEST_F(EngineSerial, SpoiltBlocksAreRefusedRepositionedAndSentAgain) {
  Connect(Link::Binary);
  Write(Pc("data.bin"), Bytes(3000, 11));
  auto f = controller->GetFaults();
  f.spoilNextWrites = 2;
  controller->SetFaults(f);
  controller->ClearCommandLogForTesting();
  EXPECT_EQ(Download("data.bin", "B:\\DATA.BIN"), kFtpComplete);
  EXPECT_TRUE(SameBytes(Read(Drive("B/DATA.BIN")), Read(Pc("data.bin"))));
  int positions = 0;
  for (auto& c : controller->CommandLogForTesting()) positions += c.rfind("%P", 0) == 0;
  EXPECT_EQ(positions, 2);

  // Read blocks with a wrong check byte are fetched again, in both kinds of block.
  f = controller->GetFaults();
  f.badChecksumNext = 2;
  controller->SetFaults(f);
  EXPECT_EQ(Upload("B:\\DATA.BIN", "back.bin"), kFtpComplete);
  EXPECT_EQ(Read(Pc("back.bin")), Read(Pc("data.bin")));
}

TEST_F(EngineSerial, TextLinesSurviveABadCheckBothWays) {
  Connect(Link::Text);
  Write(Pc("data.bin"), Bytes(200, 12));
  auto f = controller->GetFaults();
  f.spoilNextWrites = 1;
  controller->SetFaults(f);
  controller->ClearCommandLogForTesting();
  EXPECT_EQ(Download("data.bin", "B:\\DATA.BIN"), kFtpComplete);
  EXPECT_TRUE(SameBytes(Read(Drive("B/DATA.BIN")), Read(Pc("data.bin"))));
  auto log = controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "FXS0"), log.end());
  f.badChecksumNext = 1;
  controller->SetFaults(f);
  controller->ClearCommandLogForTesting();
  EXPECT_EQ(Upload("B:\\DATA.BIN", "back.bin"), kFtpComplete);
  EXPECT_EQ(Read(Pc("back.bin")), Read(Pc("data.bin")));
  log = controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "FXS0"), log.end());
}

TEST_F(EngineSerial, ControllerSilentInTheMiddleOfTftpEndsWith7AndKeepsItsFile) {
  Connect(Link::Udp);
  Write(Drive("B/BIG.BIN"), "the old one");
  Write(Pc("big.bin"), Bytes(30000, 4));
  auto f = controller->GetFaults();
  f.tftpDelay = 5ms;
  controller->SetFaults(f);
  owner.onProgress = [&](int percent) {
    if (percent < 20) return;
    auto g = controller->GetFaults();
    g.silent = true;
    controller->SetFaults(g);
  };
  EXPECT_EQ(Download("big.bin", "B:\\BIG.BIN"), kFtpCommFailed);
  EXPECT_TRUE(SameBytes(Read(Drive("B/BIG.BIN")), "the old one"));
  EXPECT_EQ(Read(Pc("big.bin")), Bytes(30000, 4));
}

TEST_F(EngineSerial, StartChecksAnswerAtOnce) {
  Write(Pc("a.bin"), "abc");
  // No link: the interface was never connected to a controller.
  {
    CInterfaceCI none(owner.hwnd, "COM9 9600");
    EXPECT_EQ(FtpStartTransfer(&none, "B:\\A.BIN", Pc("a.bin").string(), owner.hwnd, 1, 0, 0), kFtpNoLink);
  }
  Connect(Link::Binary);
  struct Case {
    std::string destination, source;
    int direction, code;
    std::string line;
  } cases[] = {
      {"B:\\A.BIN", "", 0, kFtpNoSource, "ERROR in File Transfer: No Source File given\r\n"},
      {"", Pc("a.bin").string(), 0, kFtpNoDestination, "ERROR in File Transfer: No Destination File given\r\n"},
      {"B:\\A.BIN", Pc("missing.bin").string(), 0, kFtpNoSource, "ERROR in File Transfer: No Source File given\r\n"},
      // A folder and a file that is there but cannot be read are no missing source: named, with why.
      {"B:\\A.BIN", (root / "pc").string(), 0, kFtpNoSource,
       "ERROR in File Transfer: '" + (root / "pc").string() + "' cannot be read: Is a directory\r\n"},
      {"B:\\A.BIN", Pc("a.bin").string(), 0, kFtpNoSource,
       "ERROR in File Transfer: '" + Pc("a.bin").string() + "' cannot be read: Permission denied\r\n"},
  };
  for (const auto& c : cases) {
    owner.lines.clear();
    std::optional<zvktest::FileDamage> unreadable;
    if (c.line.find("Permission denied") != std::string::npos) unreadable.emplace(zvktest::Damage::kMode000, c.source);
    EXPECT_EQ(FtpStartTransfer(ci.get(), c.destination, c.source, owner.hwnd, 1, c.direction, 0), c.code) << c.source;
    unreadable.reset();
    plat::PumpPending();
    EXPECT_TRUE(owner.Saw(c.line, true)) << c.source << ::testing::PrintToString(owner.lines);
    EXPECT_FALSE(FtpIsRunning());
  }
  plat::PumpPending();
  EXPECT_EQ(owner.completions, 0) << "a refused start posts no completion";
}

TEST_F(EngineSerial, OneTransferAtATimeAndTheNextRightAfterTheCompletion) {
  Connect(Link::Binary);
  Write(Pc("a.bin"), Bytes(20000, 2));
  auto f = controller->GetFaults();
  f.delay = 10ms;  // long enough for the second start to find the first one running
  controller->SetFaults(f);
  ASSERT_EQ(FtpStartTransfer(ci.get(), "B:\\A.BIN", Pc("a.bin").string(), owner.hwnd, 1, 0, 0), 0);
  EXPECT_TRUE(FtpIsRunning());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(FtpStartTransfer(ci.get(), "B:\\B.BIN", Pc("a.bin").string(), owner.hwnd, 2, 0, 0), kFtpBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);
  ASSERT_TRUE(owner.Wait());
  EXPECT_EQ(owner.code, 0);
  EXPECT_EQ(owner.cookie, 1u);
  EXPECT_TRUE(owner.Saw("ERROR in File Transfer: File Transfer is busy. Only one File at a time.\r\n", true));
  // Started as soon as the completion is here.
  controller->SetFaults({});
  EXPECT_EQ(Download("a.bin", "B:\\B.BIN", 2), kFtpComplete);
  EXPECT_TRUE(SameBytes(Read(Drive("B/B.BIN")), Read(Pc("a.bin"))));
}

TEST_F(EngineSerial, WithoutAWindowTheOwnerThreadIsTold) {
  Connect(Link::Binary);
  Write(Pc("a.bin"), Bytes(300, 2));
  ASSERT_EQ(FtpStartTransfer(ci.get(), "B:\\A.BIN", Pc("a.bin").string(), 0, 42, 0, plat::CurrentThreadId()), 0);
  int code = -1;
  std::vector<int> progress;
  const auto until = std::chrono::steady_clock::now() + 30s;
  plat::Message m;
  while (code < 0 && std::chrono::steady_clock::now() < until) {
    if (!plat::GetMessage(m, 10ms)) continue;
    if (m.hwnd != 0) {
      plat::DispatchMessage(m);
    } else if (m.msg == FtpProgressMessage()) {
      progress.push_back(static_cast<int>(m.wParam));
      EXPECT_EQ(m.lParam, 42);
    } else if (m.msg == FtpCompleteMessage()) {
      code = static_cast<int>(m.wParam);
      EXPECT_EQ(m.lParam, 42);
    }
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(progress, (std::vector<int>{85, 100}));
}

}  // namespace

namespace {

// The download's worker with this engine: a cancel during a transfer stops the transfer, and the
// worker gives the interface back only once the engine's worker has ended.
TEST_F(EngineSerial, CancelledDownloadLeavesNoTransferBehind) {
  Connect(Link::Binary);
  Write(Pc("Project.RUN"), Bytes(40000, 21));
  Write(Drive("B/PROJECT.RUN"), "the old run file");
  auto f = controller->GetFaults();
  f.delay = 5ms;
  controller->SetFaults(f);
  const auto cancelAt5 = [](int percent, download::SequenceRunner& runner) {
    if (percent >= 5) runner.RequestCancel();
  };
  EXPECT_EQ(DownloadRunFile(40000, cancelAt5, 60s), download::kTerminated);
  EXPECT_FALSE(FtpIsRunning()) << "the engine ended before the worker did";
  EXPECT_TRUE(SameBytes(Read(Drive("B/PROJECT.RUN")), "the old run file"));
}

}  // namespace

namespace {

// The engine's own road, changed in one thing once the controller has gone quiet (at 86 % of the
// file): every time-out is a thirtieth of the step table's. Nothing answers any more however
// long a step waits, so only the waiting gets shorter; the tries, the time-outs of the access
// library and its dead-link report are the real ones.
class QuietLinePort : public transfer::Port {
 public:
  QuietLinePort(transfer::Port& road, std::function<void()> quieten) : road_(road), quieten_(std::move(quieten)) {}

  int SendText(const std::string& command, unsigned timeoutMs) override {
    if (quiet_) afterQuiet.push_back({command.substr(0, 2), timeoutMs});
    return road_.SendText(command, Wait(timeoutMs));
  }
  int SendBinary(const std::string& frame, unsigned timeoutMs) override {
    if (quiet_) afterQuiet.push_back({frame.substr(0, 2), timeoutMs});
    return road_.SendBinary(frame, Wait(timeoutMs));
  }
  bool MayUseBinaryFileCommands() override { return road_.MayUseBinaryFileCommands(); }
  bool UdpLink() override { return road_.UdpLink(); }
  std::string Platform() override { return road_.Platform(); }
  bool BinaryBlock(std::string& data, std::uint16_t& number) override { return road_.BinaryBlock(data, number); }
  int FileTransferStart(const std::string& pc, const std::string& controller, int toPc) override {
    return road_.FileTransferStart(pc, controller, toPc);
  }
  void FileTransferCancel() override { road_.FileTransferCancel(); }
  void Progress(int percent) override {
    road_.Progress(percent);
    if (percent >= 86 && !quiet_) {
      quiet_ = true;
      quieten_();
    }
  }

  // What went out once the controller was quiet, with the time-out its step gave it.
  std::vector<std::pair<std::string, unsigned>> afterQuiet;

 private:
  unsigned Wait(unsigned timeoutMs) const { return quiet_ ? timeoutMs / 30 : timeoutMs; }
  transfer::Port& road_;
  std::function<void()> quieten_;
  bool quiet_ = false;
};

// A controller that stops answering in the middle of a file (it died behind a line that stays
// open): the block and its positioning use up their five tries, the close and the time stamp are
// tried, and the access library's dead-link report at the eleventh time-out in a row ends the
// transfer as a failed communication. The controller keeps its old file.
TEST_F(EngineSerial, ControllerQuietInTheMiddleOfAFileEndsWith7AfterTheTriesOfEachStep) {
  Connect(Link::Binary);
  Write(Pc("Project.RUN"), Bytes(25000, 31));
  Write(Drive("B/PROJECT.RUN"), "the old run file");
  transfer::Job job;
  job.controllerFile = "B:\\PROJECT.RUN";
  job.pcFile = Pc("Project.RUN").string();
  job.fileSize = 25000;
  job.fileTime = MTime(Pc("Project.RUN"));
  // A thread of its own, as the engine's worker: its queue holds nothing but this transfer's replies.
  std::vector<std::pair<std::string, unsigned>> afterQuiet;
  int result = -1;
  std::uint64_t bytesDone = 0;
  // Eleven time-outs of at most 300 ms end it; should a step wait for ever, the cancel after a
  // minute ends it with 5 instead, and the test fails rather than hangs.
  std::atomic<bool> giveUp{false};
  plat::Event finished(true, false);
  std::thread worker([&] {
    transfer::CiPort road(*ci, plat::CurrentThreadId(), 0, 0, 5);
    QuietLinePort port(road, [this] {
      auto f = controller->GetFaults();
      f.silent = true;
      controller->SetFaults(f);
    });
    transfer::Machine machine(job, port);
    machine.Start();
    transfer::RunOnThreadMessages(machine, ci->CIWindowMsg(), giveUp);
    result = machine.Result();
    bytesDone = machine.BytesDone();
    afterQuiet = port.afterQuiet;
    finished.Set();
  });
  if (!finished.Wait(60s)) giveUp = true;
  worker.join();
  EXPECT_EQ(result, kFtpCommFailed);
  std::vector<std::pair<std::string, unsigned>> table;
  for (const char* c : {"%W", "%P", "%P", "%P", "%P", "FC", "FC", "FC", "FC", "FT", "FT"}) table.push_back({c, 9000});
  EXPECT_EQ(afterQuiet, table);
  EXPECT_GE(bytesDone, job.fileSize * 86 / 100);
  EXPECT_LT(bytesDone, job.fileSize);
  EXPECT_TRUE(SameBytes(Read(Drive("B/PROJECT.RUN")), "the old run file"));
}

// The download as the window runs it, when the controller goes away in the middle of its run file
// and its end of the line closes: the download ends with the text of a failed communication.
TEST_F(EngineSerial, ControllerGoneInTheMiddleOfTheRunFileEndsTheDownloadWithCommunicationFailed) {
  Connect(Link::Binary);
  Write(Pc("Project.RUN"), Bytes(25000, 32));
  Write(Drive("B/PROJECT.RUN"), "the old run file");
  // Each answer a little later, so that the half of the file still to go when the test sees the
  // middle outlasts any wait of a busy machine's scheduler.
  auto f = controller->GetFaults();
  f.delay = 5ms;
  controller->SetFaults(f);
  bool gone = false;
  const int result = DownloadRunFile(
      25000,
      [&](int percent, download::SequenceRunner&) {
        if (percent < 50 || gone) return;
        gone = true;
        controller->Stop();
      },
      90s);
  ASSERT_TRUE(gone);
  EXPECT_EQ(result, static_cast<int>(download::kTransferBase) + kFtpCommFailed);
  std::string text;
  ASSERT_TRUE(core::LookupErrorText("ErrorDld", static_cast<std::uint32_t>(result), text));
  EXPECT_EQ(text, "File transfer: communication failed.");
  EXPECT_TRUE(FtpWaitIdle(2000)) << "the engine's worker did not leave after its failure";
  EXPECT_TRUE(SameBytes(Read(Drive("B/PROJECT.RUN")), "the old run file"));
}

}  // namespace
