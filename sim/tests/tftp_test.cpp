// The TFTP server on the drives: a raw lock-step client of the test's own and the Debian tftp
// client. Hosts 30-49 of the
// test block.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "raw_client.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

// The opcode is a two-byte number with a zero high byte, so op must stay below 256. The brace list
// keeps that leading NUL, which a string built from a C literal would lose. Name and mode each end
// in a NUL.
std::string Request(unsigned op, const std::string& name, const std::string& mode = "octet") {
  return std::string{'\0', static_cast<char>(op)} + name + '\0' + mode + '\0';
}
// Builds the four-byte header of DATA, ACK and ERROR; for an ERROR, n is the error code. Only the
// low 16 bits of n are sent, so callers may count past 65535: block 65537 goes out as 1.
std::string Packet(unsigned op, unsigned n) {
  return {'\0', static_cast<char>(op), static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
}
// A packet too short for an opcode gives 0, which matches none of the opcodes the tests compare
// with.
unsigned Op(const std::string& p) { return p.size() >= 2 ? static_cast<unsigned char>(p[1]) : 0; }
unsigned Number(const std::string& p) {
  // The casts through unsigned char stop a byte of 0x80 or more from being sign-extended and
  // spoiling the number.
  return p.size() >= 4 ? (static_cast<unsigned>(static_cast<unsigned char>(p[2])) << 8) | static_cast<unsigned char>(p[3]) : 0;
}

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  // i * 31 alone repeats every 256 bytes, so i / 256 shifts each run. Offset 0 holds 0 and offset
  // 512 holds 2, which makes a swapped or repeated block visible in a comparison.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 256) & 0xFF);
  return s;
}

// A file that cannot be opened reads as an empty string, so callers can poll for one that is not
// there yet.
std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces what the file held. The stream closes on return, so the contents are out of its buffer
// before a test sends its request.
void WriteHost(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// Lock-step client: learns the server's port from its first answer.
struct RawTftp {
  explicit RawTftp(const std::string& address) : udp(address) {}
  // Fetches by acknowledging each block in turn. Returns false on an ERROR packet, after three
  // seconds of silence or when the guard runs out; data then holds the blocks received so far.
  bool Get(const std::string& name, std::string& data, std::string* error = nullptr, std::uint16_t* serverPort = nullptr) {
    data.clear();
    udp.Send(Request(1, name), 69);
    unsigned expected = 1;
    std::uint16_t peer = 0;
    // The guard also counts ignored packets, so an endless stream of repeats cannot keep the test
    // running.
    for (int guard = 0; guard < 100000; ++guard) {
      std::string p;
      std::uint16_t from = 0;
      if (!udp.Receive(p, 3000ms, &from)) return false;
      // The request goes to port 69, but the server may answer from another one; ACKs must go to
      // the port that answered.
      if (peer == 0) peer = from;
      if (serverPort) *serverPort = peer;
      if (Op(p) == 5) {
        // The message starts after the four-byte header and runs to the next NUL: with that NUL at
        // offset 9, the length is 5.
        if (error) *error = p.substr(4, p.find('\0', 4) - 4);
        return false;
      }
      // Repeated or out-of-turn blocks are dropped without an ACK. expected keeps counting past 16
      // bits, so it is masked to match the number in the packet.
      if (Op(p) != 3 || Number(p) != (expected & 0xFFFF)) continue;
      data += p.substr(4);
      // The last block is acknowledged too, so this comes before the test for the end.
      udp.Send(Packet(4, expected), peer);
      // Fewer than 512 data bytes end the transfer. A file of 1024 bytes therefore takes three
      // blocks, the last of them empty.
      if (p.size() - 4 < 512) return true;
      ++expected;
    }
    return false;
  }
  // Each matching ACK releases the next block. block starts at 0 because ACK 0 is how the server
  // accepts the write request.
  bool Put(const std::string& name, const std::string& data, std::string* error = nullptr) {
    udp.Send(Request(2, name), 69);
    std::uint16_t peer = 0;
    std::size_t sent = 0;
    unsigned block = 0;
    bool lastSent = false;
    for (int guard = 0; guard < 100000; ++guard) {
      std::string p;
      std::uint16_t from = 0;
      if (!udp.Receive(p, 3000ms, &from)) return false;
      if (peer == 0) peer = from;
      if (Op(p) == 5) {
        if (error) *error = p.substr(4, p.find('\0', 4) - 4);
        return false;
      }
      if (Op(p) != 4 || Number(p) != (block & 0xFFFF)) continue;
      // Success means that the final short block was acknowledged, not merely sent.
      if (lastSent) return true;
      // For 513 bytes n is 512, then 1. For exactly 512 bytes the second round gives n = 0, and
      // substr at the end of the string yields the empty block that closes the transfer.
      const std::size_t n = std::min<std::size_t>(512, data.size() - sent);
      ++block;
      udp.Send(Packet(3, block) + data.substr(sent, n), peer);
      sent += n;
      lastSent = n < 512;
    }
    return false;
  }
  UdpClient udp;
};

sim::Options TftpOnly(int n, bool newPort) {
  sim::Options o;
  o.udpAddress = Loopback(n);
  o.tftpFromNewPort = newPort;
  return o;
}

class SimTftpSizes : public ::testing::TestWithParam<bool> {};

TEST_P(SimTftpSizes, FetchAndSendKeepEveryByteAtBlockEdges) {
  const bool newPort = GetParam();
  // Each variant has a host number of its own, so the two do not compete for an address.
  const int n = newPort ? 31 : 30;
  SimFixture f(TftpOnly(n, newPort));
  ASSERT_TRUE(f.started) << f.error;
  // Loopback is called again after the fixture has started, because the fixture may have moved to
  // another address block.
  RawTftp c(Loopback(n));
  // 0 bytes travel as one empty block, 512 and 1024 need an extra empty one, and 70000 bytes take
  // 137 blocks, the last with 368 bytes.
  for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 1024u, 70000u}) {
    const std::string content = Bytes(size);
    WriteHost(f.drives / "C" / "SRC.BIN", content);
    std::string got;
    std::uint16_t port = 0;
    // The file was written as SRC.BIN, so this also checks that names are matched regardless of
    // case.
    ASSERT_TRUE(c.Get("C:\\src.bin", got, nullptr, &port)) << size;
    EXPECT_EQ(got, content) << size;
    if (newPort)
      EXPECT_NE(port, 69);
    else
      EXPECT_EQ(port, 69);

    ASSERT_TRUE(c.Put("C:\\DST.BIN", content)) << size;
    // The server renames on the last block, right after its ACK.
    Eventually([&] { return ReadHost(f.drives / "C" / "DST.BIN") == content; });
    // The result of the wait above is not used; this check decides, and prints both contents if
    // they differ.
    EXPECT_EQ(ReadHost(f.drives / "C" / "DST.BIN"), content) << size;
  }
}

INSTANTIATE_TEST_SUITE_P(FromPort69OrOwnPort, SimTftpSizes, ::testing::Bool());

TEST(SimTftp, ErrorsForMissingFilesBadNamesAndModes) {
  SimFixture f(TftpOnly(32, false));
  ASSERT_TRUE(f.started) << f.error;
  RawTftp c(Loopback(32));
  // A failed fetch expects code 1, even for a path that climbs out of the drive, an upload without
  // a valid folder code 2, and a mode other than octet code 0.
  struct Case {
    unsigned op;
    std::string name, mode;
    unsigned code;
  } cases[] = {
      {1, "B:\\MISSING.BIN", "octet", 1},
      {1, "..\\..\\etc\\passwd", "octet", 1},
      {2, "Z:\\X.BIN", "octet", 2},
      {2, "B:\\NODIR\\X.BIN", "octet", 2},
      {1, "B:\\", "octet", 1},
      {2, "B:\\X.BIN", "netascii", 0},
  };
  for (const auto& k : cases) {
    // Goes past Get and Put, which send only octet and do not report the error code.
    ASSERT_TRUE(c.udp.Send(Request(k.op, k.name, k.mode), 69));
    std::string p;
    ASSERT_TRUE(c.udp.Receive(p)) << k.name;
    EXPECT_EQ(Op(p), 5u) << k.name;
    EXPECT_EQ(Number(p), k.code) << k.name;
    EXPECT_EQ(p.back(), '\0');
  }
  EXPECT_FALSE(fs::exists(f.drives / "B" / "X.BIN"));
}

TEST(SimTftp, DuplicateAckIsNotAnsweredButSilenceIsResent) {
  SimFixture f(TftpOnly(33, false));
  ASSERT_TRUE(f.started) << f.error;
  WriteHost(f.drives / "B" / "TWO.BIN", Bytes(1000));
  UdpClient c(Loopback(33));
  // The name has no drive letter, and the file is found on B. Its 1000 bytes make blocks of 512
  // and 488.
  ASSERT_TRUE(c.Send(Request(1, "TWO.BIN"), 69));
  std::string p;
  ASSERT_TRUE(c.Receive(p));
  ASSERT_EQ(Number(p), 1u);
  ASSERT_TRUE(c.Send(Packet(4, 1), 69));
  ASSERT_TRUE(c.Receive(p));
  ASSERT_EQ(Number(p), 2u);
  const auto block2 = std::chrono::steady_clock::now();
  // A repeated ACK 1 must not bring block 2 again at once; silence does, after about a second.
  ASSERT_TRUE(c.Send(Packet(4, 1), 69));
  ASSERT_TRUE(c.Receive(p, 3000ms));
  // The clock was read after block 2 had arrived, a little later than it was sent, so the limit
  // lies below a full second.
  EXPECT_GE(std::chrono::steady_clock::now() - block2, 900ms) << "answered a duplicate ACK";
  EXPECT_EQ(Op(p), 3u);
  EXPECT_EQ(Number(p), 2u);
  EXPECT_EQ(p.size(), 4u + 488u);
}

TEST(SimTftp, StrangerGetsUnknownTransferIdAndTheTransferGoesOn) {
  // The transfer needs its own port here, since the stranger addresses that port directly.
  SimFixture f(TftpOnly(34, true));
  ASSERT_TRUE(f.started) << f.error;
  WriteHost(f.drives / "B" / "ONE.BIN", Bytes(600));
  UdpClient c(Loopback(34)), stranger(Loopback(34));
  ASSERT_TRUE(c.Send(Request(1, "ONE.BIN"), 69));
  std::string p;
  std::uint16_t port = 0;
  ASSERT_TRUE(c.Receive(p, 2000ms, &port));
  ASSERT_NE(port, 69);
  // Only the sender's port tells this ACK from a genuine one.
  ASSERT_TRUE(stranger.Send(Packet(4, 1), port));
  ASSERT_TRUE(stranger.Receive(p));
  EXPECT_EQ(Op(p), 5u);
  EXPECT_EQ(Number(p), 5u);
  ASSERT_TRUE(c.Send(Packet(4, 1), port));
  ASSERT_TRUE(c.Receive(p));
  EXPECT_EQ(Number(p), 2u);
  // 600 bytes less the first 512 leave 88.
  EXPECT_EQ(p.size(), 4u + 88u);
}

TEST(SimTftp, UnfinishedUploadLeavesTheOldFileAlone) {
  SimFixture f(TftpOnly(35, false));
  ASSERT_TRUE(f.started) << f.error;
  WriteHost(f.drives / "B" / "KEEP.BIN", "old contents");
  UdpClient c(Loopback(35));
  ASSERT_TRUE(c.Send(Request(2, "KEEP.BIN"), 69));
  std::string p;
  ASSERT_TRUE(c.Receive(p));
  ASSERT_EQ(Op(p), 4u);
  // A full block keeps the upload open; a shorter one would finish it and replace the old file.
  ASSERT_TRUE(c.Send(Packet(3, 1) + std::string(512, 'n'), 69));
  ASSERT_TRUE(c.Receive(p));
  EXPECT_EQ(Number(p), 1u);
  // A repeated block is acknowledged again, not written twice.
  ASSERT_TRUE(c.Send(Packet(3, 1) + std::string(512, 'n'), 69));
  ASSERT_TRUE(c.Receive(p));
  EXPECT_EQ(Number(p), 1u);
  // The PC gives up with an ERROR: the controller drops the part it received, and the old file
  // stays.
  ASSERT_TRUE(c.Send(Packet(5, 0) + "cancelled" + '\0', 69));
  // Counts temporary upload files on all drives. With the error code, a folder that cannot be
  // opened counts as empty instead of throwing.
  auto leftovers = [&] {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(f.drives, ec))
      if (e.path().extension() == ".part") ++n;
    return n;
  };
  // Polls, because the client cannot tell when the server has handled the ERROR.
  EXPECT_TRUE(Eventually([&] { return leftovers() == 0; }, 10s)) << leftovers() << " part files left";
  EXPECT_EQ(ReadHost(f.drives / "B" / "KEEP.BIN"), "old contents");
}

TEST(SimTftp, SilentFaultAnswersNoRequest) {
  SimFixture f(TftpOnly(36, false));
  ASSERT_TRUE(f.started) << f.error;
  // The file exists, so a missing answer is due to the fault and not to the name.
  WriteHost(f.drives / "B" / "S.BIN", "x");
  sim::Faults q;
  q.silent = true;
  f.controller->SetFaults(q);
  UdpClient c(Loopback(36));
  ASSERT_TRUE(c.Send(Request(1, "S.BIN"), 69));
  std::string p;
  EXPECT_FALSE(c.Receive(p, 500ms));
}

TEST(SimTftpFaults, DuplicatesStrayPacketsAndErrorsMidway) {
  SimFixture f(TftpOnly(38, false));
  ASSERT_TRUE(f.started) << f.error;
  WriteHost(f.drives / "B" / "F.BIN", Bytes(1500));
  UdpClient c(Loopback(38));
  std::string p;
  std::uint16_t from = 0;

  // Every packet twice.
  sim::Faults q;
  q.tftpDuplicate = true;
  f.controller->SetFaults(q);
  ASSERT_TRUE(c.Send(Request(1, "F.BIN"), 69));
  for (int copy = 0; copy < 2; ++copy) {
    ASSERT_TRUE(c.Receive(p));
    EXPECT_EQ(Op(p), 3u);
    EXPECT_EQ(Number(p), 1u);
  }
  // Ends this transfer, so that no resent block is mistaken for an answer to the next request.
  ASSERT_TRUE(c.Send(Packet(5, 0) + "done" + '\0', 69));

  // After the first packet, each real one is followed by the next block from a foreign port.
  q = {};
  q.tftpStray = true;
  f.controller->SetFaults(q);
  ASSERT_TRUE(c.Send(Request(1, "F.BIN"), 69));
  ASSERT_TRUE(c.Receive(p, 2000ms, &from));
  EXPECT_EQ(from, 69);
  // 200 ms is well below the resend time of about a second, so a resent block 1 cannot fail this
  // check.
  EXPECT_FALSE(c.Receive(p, 200ms)) << "a stray packet came before the server was known";
  ASSERT_TRUE(c.Send(Packet(4, 1), 69));
  ASSERT_TRUE(c.Receive(p, 2000ms, &from));
  EXPECT_EQ(from, 69);
  EXPECT_EQ(Number(p), 2u);
  ASSERT_TRUE(c.Receive(p, 2000ms, &from));
  EXPECT_NE(from, 69);
  EXPECT_EQ(Number(p), 3u);
  ASSERT_TRUE(c.Send(Packet(5, 0) + "done" + '\0', 69));

  // An upload that fails after two blocks leaves the old file as it was.
  q = {};
  q.tftpErrorAfter = 2;
  f.controller->SetFaults(q);
  ASSERT_TRUE(c.Send(Request(2, "F.BIN"), 69));
  ASSERT_TRUE(c.Receive(p));
  ASSERT_EQ(Op(p), 4u);
  for (unsigned block = 1; block <= 3; ++block) {
    ASSERT_TRUE(c.Send(Packet(3, block) + std::string(512, 'u'), 69));
    ASSERT_TRUE(c.Receive(p)) << block;
    if (block < 3) {
      EXPECT_EQ(Op(p), 4u);
      EXPECT_EQ(Number(p), block);
    } else {
      EXPECT_EQ(Op(p), 5u);
      // This 3 is the error code; that it equals the block number is a coincidence.
      EXPECT_EQ(Number(p), 3u);
    }
  }
  EXPECT_EQ(ReadHost(f.drives / "B" / "F.BIN"), Bytes(1500));
  // And a fetch ends in ERROR after two blocks.
  ASSERT_TRUE(c.Send(Request(1, "F.BIN"), 69));
  // The file has three blocks (512, 512 and 476 bytes), so the ERROR comes in place of the last
  // one.
  for (unsigned block = 1; block <= 2; ++block) {
    ASSERT_TRUE(c.Receive(p));
    ASSERT_EQ(Number(p), block);
    ASSERT_TRUE(c.Send(Packet(4, block), 69));
  }
  ASSERT_TRUE(c.Receive(p));
  EXPECT_EQ(Op(p), 5u);
}

TEST(SimTftpFaults, DelayedPacketsComeLateAndInOrder) {
  SimFixture f(TftpOnly(39, true));
  ASSERT_TRUE(f.started) << f.error;
  WriteHost(f.drives / "B" / "D.BIN", Bytes(700));
  sim::Faults q;
  // 700 bytes make two packets, so a lock-step fetch takes at least 2 * 400 = 800 ms; the check
  // below allows a little slack.
  q.tftpDelay = 400ms;
  f.controller->SetFaults(q);
  RawTftp c(Loopback(39));
  const auto t0 = std::chrono::steady_clock::now();
  std::string got;
  ASSERT_TRUE(c.Get("D.BIN", got));
  EXPECT_EQ(got, Bytes(700));
  // Two DATA packets, each held back.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 750ms);
}

// The Debian client (tftp-hpa) as a second reader of the protocol. It reads "host:file", so
// names with a drive letter carry the host in front.
int Tftp(const std::string& address, const std::vector<std::string>& command) {
  // -c takes the rest of the line as the command, so it must be the last option.
  std::vector<std::string> args = {"tftp", "-m", "binary", address, "-c"};
  args.insert(args.end(), command.begin(), command.end());
  // The pointers refer to the strings in args, which must not change from here until execv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv("/usr/bin/tftp", argv.data());
    // Reached only if execv fails. _exit leaves out the exit handlers and the buffered output
    // copied from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A client killed by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimTftp, DebianClientFetchesAndSends) {
  if (!fs::exists("/usr/bin/tftp")) GTEST_SKIP() << "tftp-hpa is not installed (scripts/install-deps.sh)";
  SimFixture f(TftpOnly(37, false));
  ASSERT_TRUE(f.started) << f.error;
  // tftp-hpa resolves "host:file" with AI_ADDRCONFIG, which finds no IPv4 host where the only
  // IPv4 addresses are loopback ones (a bare network namespace): names with a drive cannot be sent.
  addrinfo hints{}, *found = nullptr;
  // Repeats the lookup the client will make, so the test is skipped where that lookup must fail.
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_ADDRCONFIG;
  if (::getaddrinfo(Loopback(37).c_str(), nullptr, &hints, &found) != 0)
    GTEST_SKIP() << "no IPv4 address but loopback ones: tftp-hpa cannot name a host with a file";
  ::freeaddrinfo(found);
  const fs::path work = TempFolder("tftp-client");
  for (std::size_t size : {0u, 512u, 70000u}) {
    const std::string content = Bytes(size);
    WriteHost(f.drives / "D" / "GET.BIN", content);
    // A name for each size, so a file left from an earlier round cannot pass for this one.
    const fs::path local = work / ("got" + std::to_string(size));
    EXPECT_EQ(Tftp(Loopback(37), {"get", Loopback(37) + ":D:\\GET.BIN", local.string()}), 0);
    EXPECT_EQ(ReadHost(local), content) << size;

    WriteHost(work / "put.bin", content);
    EXPECT_EQ(Tftp(Loopback(37), {"put", (work / "put.bin").string(), Loopback(37) + ":D:\\PUT.BIN"}), 0);
    Eventually([&] { return ReadHost(f.drives / "D" / "PUT.BIN") == content; });
    EXPECT_EQ(ReadHost(f.drives / "D" / "PUT.BIN"), content) << size;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
}  // namespace simtest
