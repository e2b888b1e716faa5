// Binary blocks on a pty: "FO" opens a file, "%W"/"%L" write it, "%P" positions, "%R" reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "raw_client.h"

namespace simtest {
namespace {

std::uint8_t Sum(const std::string& s) {
  unsigned v = 0;
  for (unsigned char c : s) v += c;
  return static_cast<std::uint8_t>(v);
}

std::string WithSum(std::string s) {
  s += static_cast<char>(Sum(s));
  return s;
}

std::string Le(unsigned block) { return {static_cast<char>(block & 0xFF), static_cast<char>(block >> 8)}; }

std::string FullFrame(unsigned block, const std::string& data) { return WithSum("%W" + Le(block) + data); }
std::string LastFrame(unsigned block, const std::string& data) {
  return WithSum("%L" + std::string(1, static_cast<char>(data.size())) + Le(block) + data);
}
std::string PositionFrame(unsigned block) { return WithSum("%P" + Le(block)); }

std::string Pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  // Bytes the line treats specially must pass untouched inside a frame.
  if (n > 3) {
    s[0] = '\r';
    s[1] = '\x14';
    s[2] = '%';
  }
  return s;
}

std::string ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct BlockSim : SimFixture {
  static sim::Options Make() {
    sim::Options o;
    o.pty = true;
    o.pace = false;
    return o;
  }
  explicit BlockSim(sim::Options o = Make()) : SimFixture(std::move(o)) {
    if (started) opened = port.Open(controller->PtySlavePath(), 9600);
  }
  // Sends the frame with its CR and returns exactly `answer` bytes.
  std::string Frame(const std::string& frame, std::size_t answer = 2) {
    port.Write(frame + "\r");
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 3s;
    char buf[512];
    while (got.size() < answer && std::chrono::steady_clock::now() < end) {
      long n = port.Read(buf, sizeof buf, 50ms);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  std::string Command(const std::string& c) {
    port.Write(c + "\r");
    return ReadUntil(port, kPrompt);
  }
  plat::SerialPort port;
  bool opened = false;
};

const std::string kAck = "!\x11";
const std::string kRefused = "\a\x11";

TEST(SimBlocks, DownloadWritesBlocksAndTheLastOneEndsTheFile) {
  BlockSim s;
  ASSERT_TRUE(s.opened);
  const std::filesystem::path host = s.drives / "B" / "DATA.BIN";
  {
    std::ofstream old(host, std::ios::binary);
    old << std::string(2000, 'z');  // an older, longer file must not keep its tail
  }
  EXPECT_EQ(s.Command("FOb:\\data.bin"), "FOb:\\data.bin" + kPrompt);
  const std::string a = Pattern(256, 1), b = Pattern(256, 2), tail = Pattern(13, 3);
  EXPECT_EQ(s.Frame(FullFrame(0, a)), kAck);
  EXPECT_EQ(s.Frame(FullFrame(1, b)), kAck);
  EXPECT_EQ(s.Frame(LastFrame(2, tail)), kAck);
  EXPECT_EQ(s.Command("FC"), "FC" + kPrompt);
  EXPECT_EQ(ReadHostFile(host), a + b + tail);
  // Nothing is left on the line after the two-byte answers.
  EXPECT_EQ(ReadFor(s.port, 100ms), "");
}

TEST(SimBlocks, EmptyLastBlockMakesAnEmptyFile) {
  BlockSim s;
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.Command("FOEMPTY.BIN"), "FOEMPTY.BIN" + kPrompt);
  EXPECT_EQ(s.Frame(LastFrame(0, "")), kAck);
  EXPECT_TRUE(std::filesystem::exists(s.drives / "B" / "EMPTY.BIN"));
  EXPECT_EQ(std::filesystem::file_size(s.drives / "B" / "EMPTY.BIN"), 0u);
}

TEST(SimBlocks, BadFramesAreRefusedAndWriteNothing) {
  BlockSim s;
  ASSERT_TRUE(s.opened);
  // No file open yet.
  EXPECT_EQ(s.Frame(FullFrame(0, Pattern(256, 1))), kRefused);
  EXPECT_EQ(s.Command("FOX.BIN"), "FOX.BIN" + kPrompt);
  std::string bad = FullFrame(0, Pattern(256, 1));
  bad.back() = static_cast<char>(bad.back() + 1);
  EXPECT_EQ(s.Frame(bad), kRefused);
  std::string badLast = LastFrame(0, "abc");
  badLast[5] = 'X';
  EXPECT_EQ(s.Frame(badLast), kRefused);
  std::string badPos = PositionFrame(3);
  badPos.back() = 0;
  EXPECT_EQ(s.Frame(badPos), kRefused);
  EXPECT_EQ(std::filesystem::file_size(s.drives / "B" / "X.BIN"), 0u);
  // The line is still in step: a text command works.
  EXPECT_EQ(s.Command("LB"), "LB\r\n=0" + kPrompt);
}

TEST(SimBlocks, UploadReadsFullAndShortBlocksWithSumAndTrailingByte) {
  BlockSim s;
  ASSERT_TRUE(s.opened);
  const std::string content = Pattern(256 + 40, 5);
  {
    std::ofstream f(s.drives / "A" / "UP.BIN", std::ios::binary);
    f << content;
  }
  EXPECT_EQ(s.Command("FOA:\\UP.BIN"), "FOA:\\UP.BIN" + kPrompt);
  // Full block: "%W", number, 256 bytes, sum, one more byte; 262 in all.
  std::string full = s.Frame("%R", 262);
  ASSERT_EQ(full.size(), 262u);
  EXPECT_EQ(full.substr(0, 4), "%W" + Le(0));
  EXPECT_EQ(full.substr(4, 256), content.substr(0, 256));
  EXPECT_EQ(static_cast<std::uint8_t>(full[260]), Sum(full.substr(0, 260)));
  // Short block: "%L", count, number, data, sum, one more byte: n + 7.
  std::string shortBlock = s.Frame("%R", 40 + 7);
  ASSERT_EQ(shortBlock.size(), 47u);
  EXPECT_EQ(shortBlock.substr(0, 5), "%L" + std::string(1, '\x28') + Le(1));
  EXPECT_EQ(shortBlock.substr(5, 40), content.substr(256));
  EXPECT_EQ(static_cast<std::uint8_t>(shortBlock[45]), Sum(shortBlock.substr(0, 45)));
  // At the end: an empty short block, complete at 7 bytes.
  EXPECT_EQ(s.Frame("%R", 7), WithSum("%L" + std::string(1, '\0') + Le(1)) + "\x11");

  // Positioning back to block 0 reads it again; the fault spoils the sum.
  EXPECT_EQ(s.Frame(PositionFrame(0)), kAck);
  sim::Faults q;
  q.badChecksum = true;
  s.controller->SetFaults(q);
  std::string spoiled = s.Frame("%R", 262);
  ASSERT_EQ(spoiled.size(), 262u);
  EXPECT_EQ(spoiled.substr(4, 256), content.substr(0, 256));
  EXPECT_NE(static_cast<std::uint8_t>(spoiled[260]), Sum(spoiled.substr(0, 260)));
}

TEST(SimBlocks, OpenOutsideTheDrivesIsRefused) {
  BlockSim s;
  ASSERT_TRUE(s.opened);
  for (const std::string bad : {"FO..\\..\\escape", "FOE:\\X", "FOB:\\NODIR\\X.BIN", "FOa*b"}) {
    EXPECT_EQ(s.Command(bad), bad + "\r\n\aFile not found" + kPrompt);
  }
  EXPECT_FALSE(std::filesystem::exists(s.drives.parent_path() / "escape"));
}

// What the PC writes gets one mode whichever way it came: a new file 0644 less the umask, a file
// written over another that one's mode.
TEST(SimBlocks, SerialBlocksAndTftpGiveWrittenFilesTheSameMode) {
  sim::Options o = BlockSim::Make();
  o.udpAddress = Loopback(48);
  BlockSim s(o);
  ASSERT_TRUE(s.started) << s.error;
  ASSERT_TRUE(s.opened);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  auto modeOf = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  auto bySerial = [&](const std::string& name, const std::string& data) {
    EXPECT_EQ(s.Command("FOB:\\" + name), "FOB:\\" + name + kPrompt);
    EXPECT_EQ(s.Frame(LastFrame(0, data)), kAck);
    EXPECT_EQ(s.Command("FC"), "FC" + kPrompt);
  };
  auto byTftp = [&](const std::string& name, const std::string& data) {
    UdpClient c(Loopback(48));
    ASSERT_TRUE(c.Send(std::string{'\0', '\2'} + "B:\\" + name + '\0' + "octet" + '\0', 69));
    std::string p;
    std::uint16_t port = 0;
    ASSERT_TRUE(c.Receive(p, 2000ms, &port));
    ASSERT_EQ(p, std::string("\0\4\0\0", 4));
    ASSERT_TRUE(c.Send(std::string("\0\3\0\1", 4) + data, port));
    ASSERT_TRUE(c.Receive(p, 2000ms));
    ASSERT_EQ(p, std::string("\0\4\0\1", 4));
  };
  struct Case {
    const char* name;
    bool tftp;
    int before;  // -1: no file there yet
  };
  const Case cases[] = {
      {"NEWS.BIN", false, -1}, {"NEWT.BIN", true, -1},   {"OLDS.BIN", false, 0640},
      {"OLDT.BIN", true, 0640}, {"ODDS.BIN", false, 0604}, {"ODDT.BIN", true, 0604},
  };
  for (const Case& c : cases) {
    const std::filesystem::path host = s.drives / "B" / c.name;
    if (c.before >= 0) {
      std::ofstream(host, std::ios::binary) << "older";
      ASSERT_EQ(::chmod(host.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    const std::string data = std::string("new ") + c.name;
    if (c.tftp) byTftp(c.name, data);
    else bySerial(c.name, data);
    // The server renames on the last block, right after its ACK.
    Eventually([&] { return ReadHostFile(host) == data; });
    EXPECT_EQ(ReadHostFile(host), data) << c.name;
    EXPECT_EQ(modeOf(host), c.before >= 0 ? c.before : static_cast<int>(0644 & ~mask)) << c.name;
  }
}

}  // namespace
}  // namespace simtest
