// TFTP transfers against tftpd-hpa, started by the test in the foreground on its own loopback
// address.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine.h"
#include "peers.h"
#include "support/low_ports.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kobalink::Engine;

// Runs the engine's file transfers against a real tftpd-hpa process. TftpServer makes a folder,
// looks for a loopback address with port 69 free, spawns the server and polls it until it answers;
// TftpTest connects an Engine to it and adds a second folder for the PC side. A test calls Start
// first, begins a transfer, lets WaitTransfer gather the messages into one Outcome and compares
// the files on both sides. Freezing the server with a signal gives the cases of time-out and
// cancel. The spawned server inherits the environment through this variable.
extern char** environ;

namespace {

const char* kServer = "/usr/sbin/in.tftpd";

// The same size and seed give the same bytes on each run, so a failure can be repeated.
std::string Pattern(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

// A tftpd-hpa of our own, serving a fresh folder.
class TftpServer {
 public:
  bool Start(int host) {
    char tmpl[] = "/tmp/kobalink-tftp-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    dir = tmpl;
    // mkdtemp makes the folder with mode 0700; this opens it up, so the server's access does not
    // depend on the account it serves under.
    chmod(tmpl, 0777);
    for (int tries = 0; tries < 30; ++tries) {
      addr = testpeer::Loopback(host);
      // Is the port free? tftpd would only fail in the background.
      plat::UdpSocket probe;
      if (!probe.Open(addr, 69)) {
        testpeer::MoveToAnotherBlock();
        continue;
      }
      // The probe has to give up the port before the server can bind it.
      probe.Close();
      std::string at = plat::FormatIPv4(addr) + ":69";
      // -L keeps the server in the foreground, so pid stays the process to signal and wait for. -s
      // makes the folder its root, so the tests use bare file names, and -c lets uploads create
      // new files.
      std::vector<std::string> args = {kServer, "-L", "-a", at, "-s", dir.string(), "-c", "-p", "-u", "root"};
      std::vector<char*> argv;
      // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
      // null pointer marks the end of the list.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (posix_spawn(&pid, kServer, nullptr, nullptr, argv.data(), environ) != 0) return false;
      if (Ready()) return true;
      Stop();
      testpeer::MoveToAnotherBlock();
    }
    return false;
  }
  // The server answers a request for a missing file with an error once it listens.
  bool Ready() {
    plat::UdpSocket s;
    if (!s.Open(0, 0)) return false;
    // Opcode 1, file name and mode, each text closed by a zero. sizeof counts the literal's own
    // final zero, which closes the mode: 21 bytes in all.
    const char rrq[] = "\0\1no-such-file\0octet";
    // 40 rounds of up to 100 ms give the server about 4 s.
    for (int i = 0; i < 40; ++i) {
      s.SendTo({addr, 69}, rrq, sizeof rrq);
      char buf[600];
      plat::UdpEndpoint from;
      if (s.RecvFrom(buf, sizeof buf, from, 100ms) >= 4 && buf[1] == 5) return true;
      int status = 0;
      // A server that has already exited is collected here, and pid is cleared so that Stop cannot
      // signal a number the system may have given to another process.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
    }
    return false;
  }
  // Never kill(-1): a server that did not start would stop every process of the user.
  void Freeze() {
    // A stopped process keeps its port bound, so requests go unanswered instead of being refused.
    if (pid > 0) kill(pid, SIGSTOP);
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      kill(pid, SIGCONT);
      // Waits until the process is gone and leaves no zombie behind.
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~TftpServer() {
    Stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  pid_t pid = -1;
  std::uint32_t addr = 0;
  fs::path dir;
};

struct Outcome {
  bool complete = false;
  std::uint32_t flags = 0;
  std::string text;
  std::uint64_t progress = 0;
};

// Waits in steps of 200 ms so that the limit is checked even when nothing arrives. Messages with
// another number are taken off the queue and dropped.
Outcome WaitTransfer(unsigned message, std::chrono::seconds limit = 30s) {
  Outcome o;
  auto end = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < end) {
    if (!plat::GetMessage(m, 200ms) || m.msg != message) continue;
    if (m.wParam == 0) {
      o.progress += static_cast<std::uint64_t>(m.lParam);
      continue;
    }
    if (m.wParam == 1) {
      o.complete = true;
      return o;
    }
    // A failure packs two things into wParam: flags in the upper 16 bits and an atom for the text
    // in the lower. 0x0002C005, for example, would split into flags 0x00020000 and atom 0xC005.
    o.flags = static_cast<std::uint32_t>(m.wParam & 0xFFFF0000u);
    plat::Atom a = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    // Named atoms start at 0xC000; below that there is no text to fetch. The receiver deletes the
    // atom, or it would stay in the table.
    if (a >= 0xC000) {
      o.text = plat::GetAtomName(a).value_or("");
      plat::DeleteAtom(a);
    }
    return o;
  }
  // flags stays 0 here, which sets silence apart from a reported failure; the cancel test relies
  // on that.
  o.text = "no end within the limit";
  return o;
}

class TftpTest : public ::testing::Test {
 protected:
  // Static because the constructor calls it to build the engine member.
  static kobalink::EngineOptions Options() {
    kobalink::EngineOptions o;
    o.tftpResendMs = 400;  // the real period is 1000 ms; the logic is the same
    return o;
  }
  TftpTest() : engine(Options()) {}
  // Skipped here, before the body: a skip in Start would only leave Start.
  void SetUp() override {
    const std::string refused = testsupport::LowPortRefused(69);
    if (!refused.empty()) GTEST_SKIP() << refused;
    if (access(kServer, X_OK) != 0) GTEST_SKIP() << kServer << " is not installed (scripts/install-deps.sh)";
    if (GroupsLocked())
      GTEST_SKIP() << "tftpd-hpa sets its supplementary groups, which the user namespace of a user who is not root "
                      "forbids; as root the test runs";
  }
  // A user namespace made without privilege denies setgroups.
  static bool GroupsLocked() {
    // If the file cannot be read the stream fails and the answer is false, so the test is not
    // skipped.
    std::ifstream f("/proc/self/setgroups");
    std::string state;
    return f >> state && state == "deny";
  }
  // The server comes first because Connect needs the address it ended up on.
  void Start(int host) {
    ASSERT_TRUE(server.Start(host)) << "tftpd-hpa did not start";
    ASSERT_EQ(engine.Connect(4, ("TCPIP " + plat::FormatIPv4(server.addr)).c_str()), 0);
    char tmpl[] = "/tmp/kobalink-pc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    pc = tmpl;
  }
  void TearDown() override {
    // The server still exists here; it is stopped by its destructor, after TearDown.
    engine.Disconnect();
    std::error_code ec;
    if (!pc.empty()) fs::remove_all(pc, ec);
  }
  std::size_t FilesIn(const fs::path& d) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
  }
  Engine engine;
  TftpServer server;
  fs::path pc;
};

TEST_F(TftpTest, FetchAndSendOfEdgeSizes) {
  Start(51);
  auto self = plat::CurrentThreadId();
  // Sizes around the 512-byte block: 0 and 511 fit in one short block, 512 needs an empty block
  // after the full one to mark the end, and 513 leaves one byte for the second. 70000 makes 136
  // full blocks and one of 368 bytes.
  for (std::size_t size : {0u, 511u, 512u, 513u, 70000u}) {
    std::string name = "F" + std::to_string(size) + ".BIN";
    std::string data = Pattern(size, static_cast<unsigned>(size));
    WriteAll(server.dir / name, data);
    fs::path local = pc / ("got" + std::to_string(size));
    ASSERT_EQ(engine.FileTransferStart(self, local.c_str(), name.c_str(), 1), 0);
    Outcome o = WaitTransfer(engine.ReplyMessage());
    EXPECT_TRUE(o.complete) << size << ": " << o.text;
    EXPECT_EQ(o.progress, size);
    EXPECT_EQ(ReadAll(local), data) << "fetch of " << size;

    std::string up = "U" + std::to_string(size) + ".BIN";
    // Another seed, so the data sent differs from the data just fetched.
    std::string sent = Pattern(size, static_cast<unsigned>(size) + 1);
    fs::path src = pc / ("send" + std::to_string(size));
    WriteAll(src, sent);
    ASSERT_EQ(engine.FileTransferStart(self, src.c_str(), up.c_str(), 0), 0);
    o = WaitTransfer(engine.ReplyMessage());
    EXPECT_TRUE(o.complete) << size << ": " << o.text;
    EXPECT_EQ(o.progress, size);
    EXPECT_EQ(ReadAll(server.dir / up), sent) << "send of " << size;
  }
  // Five sizes with one fetched and one sent file each.
  EXPECT_EQ(FilesIn(pc), 10u) << "no temporary files left behind";
}

// A fetched file is readable as before: an old file keeps its mode, a new one gets the umask's.
TEST_F(TftpTest, FetchedFileKeepsTheOldModeOrTakesTheUmask) {
  Start(56);
  WriteAll(server.dir / "M.BIN", "fresh");
  const fs::path old = pc / "old.bin", fresh = pc / "new.bin";
  WriteAll(old, "stale");
  // Set explicitly, since the umask in force when the file was written could have given it another
  // mode.
  ASSERT_EQ(chmod(old.c_str(), 0644), 0);
  // With 022 a new file asked for as 0666 becomes 0644, the same mode as the old file's. The umask
  // belongs to the whole process, so it is put back after the loop.
  const mode_t mask = umask(022);
  for (const fs::path& local : {old, fresh}) {
    ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "M.BIN", 1), 0);
    Outcome o = WaitTransfer(engine.ReplyMessage());
    EXPECT_TRUE(o.complete) << o.text;
    EXPECT_EQ(ReadAll(local), "fresh");
    struct stat st {};
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << local;
  }
  umask(mask);
  EXPECT_EQ(FilesIn(pc), 2u);
}

TEST_F(TftpTest, MissingFileKeepsTheOldPcFile) {
  Start(52);
  fs::path local = pc / "keep.txt";
  WriteAll(local, "old content");
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "NOPE.TXT", 1), 0);
  Outcome o = WaitTransfer(engine.ReplyMessage());
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.flags, kobalink::kReplyError);
  EXPECT_FALSE(o.text.empty()) << "the server's error text";
  // The old content survives because a fetch that fails never replaces the target.
  EXPECT_EQ(ReadAll(local), "old content");
  EXPECT_EQ(FilesIn(pc), 1u);
}

TEST_F(TftpTest, ServerThatStopsAnsweringTimesOut) {
  Start(53);
  std::string data = Pattern(100000, 7);
  WriteAll(server.dir / "BIG.BIN", data);
  fs::path local = pc / "big";
  WriteAll(local, "previous");
  server.Freeze();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "BIG.BIN", 1), 0);
  // The frozen server keeps the first transfer waiting, so it is certain to be running when this
  // second start is refused.
  EXPECT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "BIG.BIN", 1), 3) << "one at a time";
  Outcome o = WaitTransfer(engine.ReplyMessage());
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(o.flags, kobalink::kReplyTimeout);
  // Five resend periods of 400 ms make at least 2 s.
  EXPECT_GE(took, 5 * 400ms) << "five resends before giving up";
  EXPECT_EQ(ReadAll(local), "previous");
  EXPECT_EQ(FilesIn(pc), 1u);
}

TEST_F(TftpTest, StartChecks) {
  Start(54);
  auto self = plat::CurrentThreadId();
  // 1 means no source and 2 no destination. The direction decides which name is which: sending
  // reads the PC file, fetching reads the remote one, so an empty remote name gives 1 below.
  EXPECT_EQ(engine.FileTransferStart(self, "", "A.TXT", 0), 1) << "no source to send";
  EXPECT_EQ(engine.FileTransferStart(self, "", "A.TXT", 1), 2) << "no destination to fetch to";
  EXPECT_EQ(engine.FileTransferStart(self, (pc / "x").c_str(), "", 1), 1);
  fs::path missing = pc / "missing";
  // A PC file that cannot be opened does not fail the call itself; it returns 0 and the reason
  // follows as a message.
  ASSERT_EQ(engine.FileTransferStart(self, missing.c_str(), "A.TXT", 0), 0);
  Outcome o = WaitTransfer(engine.ReplyMessage());
  EXPECT_EQ(o.flags, kobalink::kReplyError);
  EXPECT_EQ(o.text, "Could not open PC file '" + missing.string() + "': No such file or directory");
  // A folder in the file's place is there: the reason is its own.
  fs::create_directory(pc / "folder");
  ASSERT_EQ(engine.FileTransferStart(self, (pc / "folder").c_str(), "A.TXT", 0), 0);
  o = WaitTransfer(engine.ReplyMessage());
  EXPECT_EQ(o.flags, kobalink::kReplyError);
  EXPECT_EQ(o.text, "Could not open PC file '" + (pc / "folder").string() + "': Is a directory");
  // Cancelling when no transfer is running gives 0 as well.
  EXPECT_EQ(engine.FileTransferCancel(), 0);
  Engine idle;
  EXPECT_EQ(idle.FileTransferStart(self, "a", "b", 0), 4) << "no link";
}

TEST_F(TftpTest, CancelEndsWithoutReport) {
  Start(55);
  WriteAll(server.dir / "C.BIN", Pattern(2000000, 3));
  // Without an answer the transfer cannot finish before it is cancelled.
  server.Freeze();
  fs::path local = pc / "c";
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "C.BIN", 1), 0);
  plat::Sleep(200ms);
  EXPECT_EQ(engine.FileTransferCancel(), 0);
  // 3 s is longer than the five resends of 400 ms, so a time-out reported in spite of the cancel
  // would still be seen.
  Outcome o = WaitTransfer(engine.ReplyMessage(), 3s);
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.flags, 0u) << "no report after a cancel";
  // The partial file may disappear only after Cancel has returned, so this looks again for up to 1
  // s.
  for (int i = 0; i < 50 && FilesIn(pc) != 0; ++i) plat::Sleep(20ms);
  EXPECT_EQ(FilesIn(pc), 0u) << "the partial fetch is gone";
}

}  // namespace
