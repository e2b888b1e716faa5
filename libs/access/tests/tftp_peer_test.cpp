// TFTP against scripted servers, for what a real server never does: duplicates, strangers,
// broken packets; and a PC disk that refuses the data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine.h"
#include "peers.h"
#include "support/low_ports.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kobalink::Engine;
using testpeer::UdpController;

namespace {

// Plays the TFTP server from a script: a test hands Serve a function that gets each packet from
// the engine and returns the packets to send back. That allows doubled acknowledgements, packets
// from a strange port, error packets and a file too big for the disk. Packet builds the four-byte
// header, opcode and then block number with the high byte first, so block 258 becomes the bytes 1
// and 2; BlockOf reads it back. Wait turns the engine's messages into one Result, and the test
// then compares it with the files and with what the script saw.
std::string Packet(int op, unsigned block, const std::string& data = {}) {
  std::string p;
  p += char(0);
  p += char(op);
  p += char((block >> 8) & 0xFF);
  p += char(block & 0xFF);
  return p + data;
}

// The casts keep bytes from 0x80 up from turning negative. A packet too short for a header gives
// 0, which is also a real block number, so the scripts check the size themselves.
unsigned BlockOf(const std::string& p) {
  return p.size() >= 4 ? (static_cast<unsigned char>(p[2]) << 8) | static_cast<unsigned char>(p[3]) : 0;
}

struct Result {
  bool complete = false;
  std::uint32_t flags = 0;
  std::string text;
};

// Skips progress messages and returns at the first message that ends the transfer. After 15 s of
// silence, or 2000 messages, the text "no end" is returned with flags 0.
Result Wait(unsigned msg) {
  Result r;
  for (int i = 0; i < 2000; ++i) {
    auto m = testpeer::WaitReply(msg, 15s);
    if (!m) break;
    if (m->wParam == 0) continue;
    if (m->wParam == 1) {
      r.complete = true;
      return r;
    }
    r.flags = m->flags;
    r.text = m->text;
    return r;
  }
  r.text = "no end";
  return r;
}

class TftpPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string refused = testsupport::LowPortRefused(69);
    if (!refused.empty()) GTEST_SKIP() << refused;
    char tmpl[] = "/tmp/kobalink-peer-XXXXXX";
    pc = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The engine lets go of the link before the server it talks to is destroyed. After a skip
    // there is no server and pc is empty, which both steps allow for.
    engine.Disconnect();
    server.reset();
    std::error_code ec;
    if (!pc.empty()) fs::remove_all(pc, ec);
  }
  void Serve(int host, UdpController::Script script) {
    server = std::make_unique<UdpController>(host, 69, std::move(script));
    ASSERT_EQ(engine.Connect(2, server->Connection().c_str()), 0);
  }
  std::mutex m;
  Engine engine;
  std::unique_ptr<UdpController> server;
  fs::path pc;
};

TEST_F(TftpPeerTest, DuplicateAcksDoNotDoubleTheData) {
  std::map<unsigned, int> dataSeen;
  std::string received;
  Serve(81, [&](const std::string& p) -> std::vector<std::string> {
    // The script and the test body share the map and the string, so both sides take the mutex.
    std::lock_guard<std::mutex> g(m);
    if (p.size() >= 2 && p[1] == 2) return {Packet(4, 0), Packet(4, 0)};  // WRQ: ACK 0 twice
    if (p.size() >= 4 && p[1] == 3) {
      unsigned b = BlockOf(p);
      // Only the first copy of a block is stored; repeats show in the count and do not spoil the
      // data.
      if (dataSeen[b]++ == 0) received += p.substr(4);
      return {Packet(4, b), Packet(4, b)};
    }
    return {};
  });
  // 1100 bytes make blocks of 512, 512 and 76, hence the three entries expected below. A sender
  // that answered each ACK with data would send blocks more than once.
  std::string data(1100, 'q');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  std::ofstream(pc / "up", std::ios::binary) << data;
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), (pc / "up").c_str(), "B:\\UP", 0), 0);
  Result r = Wait(engine.ReplyMessage());
  EXPECT_TRUE(r.complete) << r.text;
  std::lock_guard<std::mutex> g(m);
  EXPECT_EQ(received, data);
  EXPECT_EQ(dataSeen, (std::map<unsigned, int>{{1, 1}, {2, 1}, {3, 1}})) << "every block went out once";
}

TEST_F(TftpPeerTest, StrangersAndBrokenPacketsAreIgnored) {
  // A full block of 512 keeps the transfer going, and the short second one ends it.
  const std::string block1(512, 'a'), block2 = "the end";
  plat::UdpSocket stranger;
  Serve(82, [&](const std::string& p) -> std::vector<std::string> {
    if (p.size() >= 2 && p[1] == 1) return {Packet(3, 1, block1)};  // RRQ
    if (p.size() >= 4 && p[1] == 4 && BlockOf(p) == 1) {
      // Before the real block 2: a stranger's block 2, a packet too short, one with a bad first byte.
      stranger.SendTo(server->Client(), Packet(3, 2, "forged"));
      std::string bad = Packet(3, 2, "bad");
      // Makes the opcode 259 instead of 3. The real block comes last, so a bad one taken before it
      // would end up in the file.
      bad[0] = 1;
      return {std::string("\0\3", 2), bad, Packet(3, 2, block2)};
    }
    return {};
  });
  // Needs the server's address, so it follows Serve, but has to come before the transfer that
  // makes the script use it. A TFTP peer is known by its port as well, so 6969 makes it a
  // stranger.
  ASSERT_TRUE(stranger.Open(server->Address(), 6969));
  fs::path local = pc / "got";
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "B:\\F", 1), 0);
  Result r = Wait(engine.ReplyMessage());
  EXPECT_TRUE(r.complete) << r.text;
  std::ifstream in(local, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), block1 + block2);
}

TEST_F(TftpPeerTest, ServerErrorTextIsReported) {
  Serve(83, [&](const std::string& p) -> std::vector<std::string> {
    // An error packet: opcode 5, code 2, text and a closing zero. The explicit length is needed
    // because the literal starts with a zero byte.
    return {std::string("\0\5\0\2", 4) + "Access violation" + std::string(1, '\0')};
  });
  std::ofstream(pc / "up", std::ios::binary) << "x";
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), (pc / "up").c_str(), "A:\\RO", 0), 0);
  Result r = Wait(engine.ReplyMessage());
  EXPECT_EQ(r.flags, kobalink::kReplyError);
  EXPECT_EQ(r.text, "Access violation");
}

TEST_F(TftpPeerTest, AShortDiskWriteIsAFailureAndKeepsTheOldFile) {
  const std::string block(512, 'z');
  Serve(84, [&](const std::string& p) -> std::vector<std::string> {
    if (p.size() >= 2 && p[1] == 1) return {Packet(3, 1, block)};
    if (p.size() >= 4 && p[1] == 4) {
      unsigned b = BlockOf(p);
      // Blocks 1 to 11 are full and 12 is the short end, 11 * 512 + 4 = 5636 bytes. The limit of
      // 2000 is passed within block 4.
      return {Packet(3, b + 1, b + 1 < 12 ? block : std::string("tail"))};
    }
    return {};
  });
  fs::path local = pc / "kept";
  std::ofstream(local, std::ios::binary) << "old";
  // The disk takes no more than 2000 bytes of any file.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again. With SIGXFSZ ignored, a write
  // beyond it fails instead of ending the process.
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "B:\\BIG", 1), 0);
  Result r = Wait(engine.ReplyMessage());
  // The limit holds for the whole process, so it is lifted before anything else is written.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(r.complete) << "a short write must not be reported as success";
  EXPECT_EQ(r.flags, kobalink::kReplyError);
  EXPECT_EQ(r.text, "Could not write PC file");
  std::ifstream in(local, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // Only the old file may be in the folder: no partial copy stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(pc), fs::directory_iterator()), 1);
}

}  // namespace
