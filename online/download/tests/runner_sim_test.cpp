// The download and update workers against the simulated controller over UDP: Kobalink as the
// programs load it, TFTP for the data, the controller's drive compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "download/runner.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "online_sim.h"
#include "sim/controller.h"
#include "tftp_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using onlinetest::Read;
using onlinetest::Window;
using onlinetest::Write;

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string Record(unsigned type, const std::string& data) {
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}
std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}
// The controller loads only module records that hold a module object: the bytes get the header
// fields it checks (jump, size, no sentence bits, identifier P0), keeping their length. Bytes
// too short or too long for a module stay as they are (tests that never load them).
std::string AsModule(std::string m) {
  if (m.size() < 128 || m.size() > 0xFFFF) return m;
  const std::string size = U16(static_cast<unsigned>(m.size()));
  m[0] = static_cast<char>(0xEB), m[1] = 0x7E, m[0x16] = 0, m[0x17] = 0;
  m[0x18] = size[0], m[0x19] = size[1], m[0x1E] = 0, m[0x1F] = 'P';
  return m;
}
std::string RunFile(const std::string& module) {
  return Record(4, U16(0x0226)) + Record(13, std::string("DEMO") + '\0') + Record(1, AsModule(module)) +
         std::string(4, '\0');
}
struct Project {
  Project() {
    char tmpl[] = "/tmp/zvk-dl-prj-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The files the lists name: the run file, the sources archive and the start-up file.
  void Files(const std::string& run, const std::string& zip, const std::string& startup) {
    Write(dir / "Project.RUN", run);
    Write(dir / "Project.ZIP", zip);
    Write(dir / "Startup.BAT", startup);
  }
  fs::path dir;
};

// A controller that answers each transfer from a port of its own.
struct Sim : onlinetest::Sim {
  explicit Sim(int host) : onlinetest::Sim(host, Options()) {}
  static sim::Options Options() {
    sim::Options o;
    o.tftpFromNewPort = true;
    return o;
  }
};

class DownloadOverUdp : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
  }
  void TearDown() override { plat::SetMessageBoxHandler({}); }

  // The window's interface, logged in on the test's thread.
  std::unique_ptr<CInterfaceCI> LoggedIn(const Window& w, const Sim& s) {
    auto ci = std::make_unique<CInterfaceCI>(w.hwnd, s.Connection());
    EXPECT_EQ(ci->ConnectResult(), 0);
    EXPECT_EQ(ci->StartLogin(0, plat::CurrentThreadId(), 1), 1);
    return ci;
  }
  // Runs a worker to its end and gives its result.
  int RunToEnd(const download::SequenceSetup& setup, CInterfaceCI& ci, download::TransferEngine& engine, Window& w,
               const download::SequenceRunner::PrintFn& print = {}) {
    w.ended = false;
    download::SequenceRunner runner;
    if (!runner.Start(setup, ci, engine, w.hwnd, w.statusMsg, print)) return -1;
    EXPECT_TRUE(w.PumpUntilEnded(120s)) << "the worker must end by itself";
    runner.Join();
    return runner.Result();
  }

  download::SequenceSetup Setup(CInterfaceCI& ci, const Project& p) {
    download::SequenceSetup s;
    s.udpLink = ci.UsedCommPlatform() == 2;
    s.platform = ci.RemoteKernelPlatform();
    s.platformClass = ci.RemotePlatformClass();
    ci.RemoteKernelVersion(&s.kernelVersion);
    s.target = "QXW2";
    s.checkDrives = "AB";
    s.projectFolder = p.dir.string();
    s.controllerRunFile = "B:\\PROJECT.RUN";
    const auto run = p.dir / "Project.RUN", zip = p.dir / "Project.ZIP";
    s.list.deleteFiles = {"*:\\PROJECT.SAV", "*:\\PROJECT.RUN"};
    s.list.transferModified = {std::to_string(fs::file_size(p.dir / "Startup.BAT")) + ",B:\\STARTUP.BAT " +
                               (p.dir / "Startup.BAT").string()};
    s.list.transfer = {std::to_string(fs::file_size(run)) + ",0,B:\\PROJECT.RUN " + run.string(),
                       std::to_string(fs::file_size(zip)) + ",0,B:\\PROJECT.ZIP " + zip.string()};
    s.downloadSize = static_cast<std::uint32_t>(fs::file_size(run) + fs::file_size(zip) +
                                                fs::file_size(p.dir / "Startup.BAT"));
    return s;
  }
};

TEST_F(DownloadOverUdp, ProjectArrivesWholeThenAnUpdateSendsOnlyTheChange) {
  Sim s(21);
  ASSERT_TRUE(s.started) << s.error;
  Project p;
  p.Files(RunFile(Bytes(3000, 1)), Bytes(70000, 2), "A:\\ZVKPCR22.EXE B:\\PROJECT.RUN\r\n");
  Write(s.Drive("B/PROJECT.SAV"), "old");
  Write(s.Drive("A/PROJECT.SAV"), "old");

  Window w;
  auto ci = LoggedIn(w, s);
  TftpTestEngine engine;
  std::vector<std::string> lines;
  std::mutex linesMutex;
  auto print = [&](const std::string& t) {
    std::lock_guard<std::mutex> g(linesMutex);
    lines.push_back(t);
  };
  EXPECT_EQ(RunToEnd(Setup(*ci, p), *ci, engine, w, print), download::kComplete);
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), Read(p.dir / "Project.RUN"));
  EXPECT_EQ(Read(s.Drive("B/PROJECT.ZIP")), Read(p.dir / "Project.ZIP"));
  EXPECT_EQ(Read(s.Drive("B/STARTUP.BAT")), Read(p.dir / "Startup.BAT"));
  EXPECT_FALSE(fs::exists(s.Drive("A/PROJECT.SAV")));
  EXPECT_FALSE(fs::exists(s.Drive("B/PROJECT.SAV")));
  EXPECT_EQ(engine.started, 3);
  ASSERT_FALSE(w.progress.empty());
  EXPECT_EQ(w.progress.back(), 100);
  EXPECT_GT(w.statusPosts, 0);
  // A modified start-up file (new driver line) makes the controller reboot; here it was new.
  auto log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "L_BOOT"), log.end());
  s.controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.identity.project, "DEMO"); });

  // One module changes; the update sends the patch and the controller applies it.
  const std::string oldRun = Read(p.dir / "Project.RUN");
  Write(p.dir / "Download.RUN", oldRun);
  std::string module = Bytes(3000, 1);
  module[100] ^= 0x55;
  module += "grown";
  const std::string newRun = RunFile(module);
  Write(p.dir / "Project.RUN", newRun);
  const std::uint32_t off = 8 + 11, oldSize = 3006, newSize = 3011;
  std::string fixed = U32(off) + U32(newSize) + newRun.substr(off, newSize);
  unsigned sum = 0;
  for (unsigned char c : fixed) sum += c;
  const std::string update = Record(20, U32(off + oldSize) + U32(5) + U32(4)) + U16(21 | 0x8000) + U16(10) +
                             U16(sum & 0xFFFF) + fixed + std::string(4, '\0');
  Write(p.dir / "Update.RUN", update);
  s.controller->ClearCommandLogForTesting();
  download::SequenceSetup setup = Setup(*ci, p);
  setup.update = true;
  setup.controllerUpdateFile = "B:\\Update.RUN";
  setup.pcUpdateFile = (p.dir / "Update.RUN").string();
  setup.downloadSize = static_cast<std::uint32_t>(update.size());
  EXPECT_EQ(RunToEnd(setup, *ci, engine, w, print), download::kComplete);
  EXPECT_EQ(Read(s.Drive("B/UPDATE.RUN")), update);
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), newRun);
  log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "LUB:\\Update.RUN"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "FDB:\\PROJECT.RUN"), log.end());
}

TEST_F(DownloadOverUdp, LostDatagramsAreRepeated) {
  Sim s(22);
  ASSERT_TRUE(s.started) << s.error;
  Project p;
  p.Files(RunFile(Bytes(2000, 3)), Bytes(5000, 4), "B:\\PROJECT.RUN\r\n");
  Window w;
  auto ci = LoggedIn(w, s);
  // The first two answers to "L?" are lost: the step asks a third time.
  sim::Faults f;
  f.dropNext = 2;
  s.controller->SetFaults(f);
  TftpTestEngine engine;
  EXPECT_EQ(RunToEnd(Setup(*ci, p), *ci, engine, w), download::kComplete);
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), Read(p.dir / "Project.RUN"));
  auto log = s.controller->CommandLogForTesting();
  EXPECT_EQ(std::count(log.begin(), log.end(), "L?"), 3 + 1) << "the login's and three of the sequence";
}

TEST_F(DownloadOverUdp, SilentControllerMidTransferEndsWithTheEngineCodeAndKeepsTheOldFile) {
  Sim s(23);
  ASSERT_TRUE(s.started) << s.error;
  Project p;
  p.Files(RunFile(Bytes(200000 - 30, 5)), Bytes(100, 6), "B:\\PROJECT.RUN\r\n");
  const std::string before = RunFile("old module");
  Write(s.Drive("B/PROJECT.RUN"), before);
  Window w;
  auto ci = LoggedIn(w, s);
  TftpTestEngine engine;
  engine.onStart = [&](const std::string& file) {
    if (file == "B:\\PROJECT.RUN") {
      sim::Faults f;
      f.silent = true;
      s.controller->SetFaults(f);
    }
  };
  // A silent controller must not hang the download.
  EXPECT_EQ(RunToEnd(Setup(*ci, p), *ci, engine, w), download::kTransferBase + 7);
  EXPECT_EQ(Read(s.Drive("B/PROJECT.RUN")), before) << "the old run file stays until a new one arrived whole";
}

TEST_F(DownloadOverUdp, CancelEndsTheWorkerAndTheRunnerNeverOutlivesItsInterface) {
  Sim s(24);
  ASSERT_TRUE(s.started) << s.error;
  Project p;
  p.Files(RunFile(Bytes(100, 7)), Bytes(100, 8), "B:\\PROJECT.RUN\r\n");
  Window w;
  auto ci = LoggedIn(w, s);
  sim::Faults f;
  f.delay = 300ms;
  s.controller->SetFaults(f);
  TftpTestEngine engine;
  auto runner = std::make_unique<download::SequenceRunner>();
  ASSERT_TRUE(runner->Start(Setup(*ci, p), *ci, engine, w.hwnd, w.statusMsg, {}));
  runner->RequestCancel();
  ASSERT_TRUE(w.PumpUntilEnded());
  EXPECT_TRUE(runner->WaitForEnd(10s));
  EXPECT_EQ(runner->Result(), download::kTerminated);
  // The window goes first: its runner waits for the worker before the interface is freed.
  runner.reset();
  ci.reset();
}

}  // namespace
