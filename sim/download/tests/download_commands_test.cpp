// The download command set on a controller without network services, command by command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "raw_client.h"
#include "sim/controller.h"

namespace fs = std::filesystem;

namespace {

// Feeds download commands as text to a started controller and compares its replies with the files
// left on drives under a temporary directory. The builders assemble run-file records, hexadecimal
// text lines and binary blocks with their check values, multi-byte numbers low byte first. Put and
// Get reach the drive files directly, past the controller, to prepare or inspect what a command
// works on. The loaded run file, the open file and its position carry over from one command to the
// next, so the order within a test matters. The last test runs without the fixture and talks TFTP
// over a socket.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A record with its checksum, as the make writes them.
std::string Record(unsigned type, const std::string& data) {
  // The sum covers the data alone, while the length field also counts the 2 checksum bytes.
  // Record(4, U16(0x0226)) gives 04 80, 04 00, 28 00, 26 02: length 2 + 2, sum 0x26 + 0x02. A
  // record is thus 6 bytes longer than its data, which the offsets in the update test build on.
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}
const std::string kEnd(4, '\0');

struct Fixture : ::testing::Test {
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array.
    char tmpl[] = "/tmp/zvk-simdl-XXXXXX";
    root = mkdtemp(tmpl);
    Make({});
  }
  void TearDown() override {
    controller.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Make(std::map<std::string, std::string> ext, const std::string& platform = "QXW2") {
    // The old controller is gone before a new one takes over the same drives. The files under root
    // stay, so a test can call Make again with other options and still find what it wrote before.
    controller.reset();
    sim::Options o;
    o.identity.platform = platform;
    o.drivesRoot = root;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    ASSERT_TRUE(controller->Start(&error)) << error;
  }
  sim::Reply Run(const std::string& command) { return controller->Execute(sim::Transport::Udp, command); }
  // A reply of the wrong kind is reported but its text is still returned, so the test runs on and
  // the caller's own comparison fails too.
  std::string Ok(const std::string& command) {
    auto r = Run(command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << command << ": " << r.text;
    return r.text;
  }
  // Only an error reply counts as a refusal; a silent one does not.
  bool Refused(const std::string& command) { return Run(command).kind == sim::Reply::Kind::Error; }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories((root / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next command runs.
    std::ofstream(root / rel, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(root / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  std::unique_ptr<sim::Controller> controller;
};

using DownloadCommands = Fixture;

TEST_F(DownloadCommands, PreparationCommandsAndWhatTheControllerOffers) {
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {{"S", " "}, {"LS=3", " "}, {"MF=0", " "}, {"LV", "=01"}, {"FP", "ABCD"}, {"FVG", "=B:\\"},
               {"L_FLASH", "=0"}};
  for (auto& c : cases) EXPECT_EQ(Ok(c.command), c.reply) << c.command;
  // Neighbouring commands are not swallowed by the short prefixes.
  EXPECT_TRUE(Refused("SX"));
  EXPECT_TRUE(Refused("RX"));

  Make({{"download.ports", "2"}, {"download.drives", "AB"}, {"download.flash", "A"}});
  EXPECT_EQ(Ok("LV"), "=2");
  EXPECT_EQ(Ok("FP"), "AB");
  EXPECT_EQ(Ok("FVC A:\\"), " ");
  EXPECT_EQ(Ok("FVG"), "=A:\\");
  EXPECT_EQ(Ok("L_FLASH"), "=1");
  // Neither a missing directory nor an unknown drive may change the current directory, which the
  // last FVG confirms.
  EXPECT_TRUE(Refused("FVCB:\\NOSUCH"));
  EXPECT_TRUE(Refused("FVCQ:\\"));
  EXPECT_EQ(Ok("FVG"), "=A:\\");
}

// The ports a kernel offers for its command interpreter are those the PC expects of the
// platform: the project's kernel port (0 on the QXW line and the TQ0Y, else 1) is among them.
TEST_F(DownloadCommands, CiPortsFollowThePlatform) {
  struct Case {
    const char* platform;
    const char* reply;
  } cases[] = {{"QXW2", "=01"}, {"QXW", "=01"}, {"qxwx", "=01"}, {"TQ0Y", "=01"},
               {"TQ1Y", "=12"}, {"TQ2Y", "=12"}, {"XYZ", "=12"}};
  for (auto& c : cases) {
    Make({}, c.platform);
    EXPECT_EQ(Ok("LV"), c.reply) << c.platform;
  }
  Make({{"download.ports", "3"}}, "QXW2");
  EXPECT_EQ(Ok("LV"), "=3") << "the option still overrides the platform";
}

TEST_F(DownloadCommands, FileTimesDeleteExistsAndFreeSpace) {
  EXPECT_TRUE(Refused("FTB:\\STARTUP.BAT"));
  EXPECT_EQ(Ok("FEB:\\STARTUP.BAT"), "=0");
  Put("B/STARTUP.BAT", "0123456789");
  // Drive and file name match without regard to case, although the file on the host is in
  // capitals.
  EXPECT_EQ(Ok("FEb:\\startup.bat"), "=1");
  // With a date and time the command sets the file's time and answers like the plain query: size,
  // date, time.
  EXPECT_EQ(Ok("FTB:\\STARTUP.BAT,07.01.2026,09:05:00"), "=10,07.01.2026,09:05:00");
  EXPECT_EQ(Ok("FTB:\\STARTUP.BAT"), "=10,07.01.2026,09:05:00");
  EXPECT_TRUE(Refused("FTB:\\STARTUP.BAT,7.1.2026"));
  EXPECT_TRUE(Refused("FTB:\\..\\..\\etc\\passwd"));

  // STARTUP.BAT outlives the new Make, so its 10 bytes leave 990 of 1000. Put ignores the
  // capacity, and with 2010 bytes on the drive the free space reads 0 rather than a negative
  // number.
  Make({{"download.capacity", "1000"}});
  EXPECT_EQ(Ok("FS"), "=990");
  Put("B/BIG.DAT", std::string(2000, 'x'));
  EXPECT_EQ(Ok("FS"), "=0");
  EXPECT_EQ(Ok("FDB:\\BIG.DAT"), " ");
  EXPECT_FALSE(fs::exists(root / "B/BIG.DAT"));
  EXPECT_TRUE(Refused("FDB:\\BIG.DAT"));
  EXPECT_EQ(Ok("FS"), "=990");
}

// Program 0's module record: a header the kernel takes (jump, size, identifier) and the code.
std::string ModuleObject(const std::string& code) {
  std::string h(128, '\0');
  // The jump takes 2 bytes and skips 0x7E = 126 more, landing on offset 128, where the code
  // begins. The size at 0x18 covers header and code: 138 for ten code bytes.
  h[0] = static_cast<char>(0xEB), h[1] = 0x7E, h[6] = 2;
  const std::string size = U16(static_cast<unsigned>(128 + code.size()));
  h[0x18] = size[0], h[0x19] = size[1];
  h[0x1E] = 0, h[0x1F] = 'P';
  return h + code;
}
std::string OldRun() {
  return Record(4, U16(0x0226)) + Record(13, std::string("DEMO") + '\0') + Record(1, ModuleObject("0123456789")) + kEnd;
}
std::string NewRun() {
  return Record(4, U16(0x0226)) + Record(13, std::string("DEMO") + '\0') + Record(1, ModuleObject("0123456789ABCD")) +
         kEnd;
}

TEST_F(DownloadCommands, LoadRunAndRebootTakeOnlyWellFormedRunFiles) {
  Put("B/PROJECT.RUN", OldRun());
  EXPECT_EQ(Ok("LPB:\\PROJECT.RUN"), " ");
  controller->WithModel([](sim::Model& m) {
    EXPECT_EQ(m.identity.project, "DEMO");
    EXPECT_EQ(m.identity.runFile, "B:\\PROJECT.RUN");
  });
  EXPECT_EQ(Ok("R"), " ");
  controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.runState, sim::RunState::Running); });
  EXPECT_EQ(Ok("Y!"), " ");
  controller->WithModel([](sim::Model& m) {
    EXPECT_EQ(m.identity.project, "");
    EXPECT_EQ(m.runState, sim::RunState::Stopped);
  });
  // L_BOOT sends no reply, hence Run instead of Ok. It brings the project back without another LP,
  // from the run file loaded earlier.
  EXPECT_EQ(Run("L_BOOT").kind, sim::Reply::Kind::Silent);
  controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.identity.project, "DEMO"); });

  std::string bad = OldRun();
  // The end record fills the last 4 bytes and the final '9' sits before it, so this turns the '8'
  // into a '9'. The data sum rises by 1 and no longer matches the stored checksum.
  bad[bad.size() - 6] ^= 1;  // a data byte of the module record
  Put("B/BAD.RUN", bad);
  EXPECT_TRUE(Refused("LPB:\\BAD.RUN"));
  // The first two records take 8 + 11 = 19 bytes, so the cut leaves a single byte of the module
  // record's header.
  Put("B/SHORT.RUN", OldRun().substr(0, 20));
  EXPECT_TRUE(Refused("LPB:\\SHORT.RUN"));
  EXPECT_TRUE(Refused("LPB:\\NONE.RUN"));
}

TEST_F(DownloadCommands, UpdateAppliesMoveAndReplace) {
  const std::string old = OldRun(), now = NewRun();
  Put("B/PROJECT.RUN", old);
  ASSERT_EQ(Ok("LPB:\\PROJECT.RUN"), " ");
  // The module record (offset 20 in both) grew by 4: the end record moves, the record is replaced.
  const std::uint32_t off = 8 + 11, oldSize = 6 + 138, newSize = 6 + 142;
  // Makes sure that 8 + 11 = 19 really is the start of the module record before the patches are
  // built on it.
  ASSERT_EQ(old.substr(off, 2), U16(0x8001));
  // The fields are source offset, distance and length: from 19 + 144 = 163, by 4, for 167 - 163 =
  // 4 bytes. Listed first, the move frees bytes 163 to 166, which the longer replacement then
  // covers.
  std::string move = Record(20, U32(off + oldSize) + U32(4) + U32(static_cast<std::uint32_t>(old.size()) - (off + oldSize)));
  std::string fixed = U32(off) + U32(newSize) + now.substr(off, newSize);
  unsigned sum = 0;
  for (unsigned char c : fixed) sum += c;
  // Record does not fit here, because the length field counts only the checksum, offset and size,
  // 2 + 4 + 4 = 10. The 148 replacement bytes follow outside that length but are part of the
  // checksum.
  std::string replace = U16(21 | 0x8000) + U16(10) + U16(sum & 0xFFFF) + fixed;
  Put("B/UPDATE.RUN", move + replace + kEnd);
  EXPECT_EQ(Ok("LUB:\\Update.RUN"), "=1");
  EXPECT_EQ(Get("B/PROJECT.RUN"), now);

  // A patch that does not fit leaves the run file as it is.
  Put("B/PROJECT.RUN", old);
  ASSERT_EQ(Ok("LPB:\\PROJECT.RUN"), " ");
  // Offset 1000 lies far past the end of the 167-byte run file. An update that cannot be applied
  // answers "=0", whereas a missing update file is an error.
  Put("B/UPDATE.RUN", Record(20, U32(1000) + U32(4) + U32(4)) + kEnd);
  EXPECT_EQ(Ok("LUB:\\UPDATE.RUN"), "=0");
  EXPECT_EQ(Get("B/PROJECT.RUN"), old);
  // Only the move: the result lacks its record, so it does not load and is not kept.
  Put("B/UPDATE.RUN", move + kEnd);
  EXPECT_EQ(Ok("LUB:\\UPDATE.RUN"), "=0");
  EXPECT_EQ(Get("B/PROJECT.RUN"), old);
  EXPECT_TRUE(Refused("LUB:\\MISSING.RUN"));
}

}  // namespace

namespace {

std::string Hex(const std::string& data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
// "FXW" + data + the check value of the data's hexadecimal characters.
std::string Line(const std::string& data) {
  // The check value sums the characters of the hexadecimal text, not the data bytes. For 01 AB
  // that is 0x30 + 0x31 + 0x41 + 0x42 = 0xE4.
  const std::string hex = Hex(data);
  unsigned sum = 0;
  for (unsigned char c : hex) sum += c;
  return "FXW" + hex + Hex(std::string(1, static_cast<char>(sum & 0xFF)));
}
std::string Frame(std::string f) {
  // Unlike in Line, the sum takes in the whole frame, with its "%W" or "%L" and the block number,
  // and its low byte is appended raw.
  unsigned sum = 0;
  for (unsigned char c : f) sum += c;
  return f + static_cast<char>(sum & 0xFF);
}
std::string FullBlock(unsigned block, const std::string& data) {
  return Frame(std::string("%W") + static_cast<char>(block & 0xFF) + static_cast<char>(block >> 8) + data);
}
std::string LastBlock(unsigned block, const std::string& data) {
  // Only the last block carries a length, in one byte, so data must stay below 256 bytes here.
  // Full blocks have no length field and are sent with 256 bytes.
  return Frame(std::string("%L") + static_cast<char>(data.size()) + static_cast<char>(block & 0xFF) +
               static_cast<char>(block >> 8) + data);
}

}  // namespace

TEST_F(DownloadCommands, TextLinesWriteAndReadTheOpenFile) {
  EXPECT_EQ(Line(std::string("\x01\xAB", 2)), "FXW01ABE4");
  Put("B/OLD.TXT", std::string(100, 'o'));
  Ok("FOB:\\OLD.TXT");
  const std::string a(32, 'a'), b = "tail";
  EXPECT_EQ(Ok(Line(a)), " ");
  EXPECT_EQ(Ok(Line(b)), " ");
  EXPECT_EQ(Get("B/OLD.TXT"), std::string(100, 'o')) << "the old file stays until the new one is whole";
  EXPECT_TRUE(Refused("FXW0100")) << "wrong check value";
  EXPECT_TRUE(Refused("FXW01ab" "E4")) << "lower-case digits are not the controller's";
  EXPECT_TRUE(Refused("FXW1"));
  // An empty line ends the file: the new content replaces the old one at once, before FC. The
  // refused lines in between have added nothing to it.
  EXPECT_EQ(Ok("FXW00"), " ");
  EXPECT_EQ(Get("B/OLD.TXT"), a + b);
  Ok("FC");

  // Reading: lines of up to 32 bytes with their check value, "00" at the end; FXS positions.
  Ok("FOB:\\OLD.TXT");
  auto strip = [](const std::string& reply) { return reply.substr(0, reply.size() - 2); };
  EXPECT_EQ(Ok("FXR"), Line(a).substr(3));
  EXPECT_EQ(strip(Ok("FXR")), Hex(b));
  EXPECT_EQ(Ok("FXR"), "00");
  // The file holds 32 + 4 bytes, so position 30 leaves the last two 'a' and "tail".
  EXPECT_EQ(Ok("FXS30"), "=30");
  EXPECT_EQ(strip(Ok("FXR")), Hex("aatail"));
  EXPECT_TRUE(Refused("FXSx"));
  auto f = controller->GetFaults();
  f.badChecksumNext = 1;
  controller->SetFaults(f);
  // Every FXR moves the position on, so the same line is read again only after going back. The
  // second read is right because the fault counts for one reply.
  Ok("FXS0");
  EXPECT_NE(Ok("FXR"), Line(a).substr(3)) << "one line with a wrong check value";
  Ok("FXS0");
  EXPECT_EQ(Ok("FXR"), Line(a).substr(3));
  Ok("FC");
  EXPECT_TRUE(Refused("FXR")) << "no file open";
}

TEST_F(DownloadCommands, ClosingBeforeTheLastBlockKeepsTheOldFile) {
  Put("B/KEEP.BIN", "old");
  Ok("FOB:\\KEEP.BIN");
  // The block is acknowledged, yet its data waits in a separate copy until a last block arrives;
  // FC before that discards it.
  EXPECT_EQ(Run(FullBlock(0, std::string(256, 'n'))).text, "!\x11");
  Ok("FC");
  EXPECT_EQ(Get("B/KEEP.BIN"), "old");
  EXPECT_TRUE(fs::is_empty(root / ".incoming")) << "the unfinished copy is gone";
}

TEST_F(DownloadCommands, DriveCapacityRefusesWritesPastIt) {
  Make({{"download.capacity", "1000"}});
  Put("B/OLD.BIN", std::string(400, 'o'));
  EXPECT_EQ(Ok("FS"), "=600");
  // Blocks: two full ones fit beside the old 400 bytes, a third does not.
  Ok("FOB:\\NEW.BIN");
  EXPECT_EQ(Run(FullBlock(0, std::string(256, 'a'))).text, "!\x11");
  EXPECT_EQ(Run(FullBlock(1, std::string(256, 'b'))).text, "!\x11");
  // Of the 600 free bytes 512 are used, so 100 more would make 612 and are refused. The same block
  // number then succeeds with 80, for 592 in all: a refusal neither closes the file nor uses up
  // the number.
  EXPECT_EQ(Run(LastBlock(2, std::string(100, 'c'))).text, "\a\x11");
  EXPECT_EQ(Run(LastBlock(2, std::string(80, 'c'))).text, "!\x11");
  EXPECT_EQ(fs::file_size(root / "B/NEW.BIN"), 592u);
  Ok("FC");
  // Lines likewise.
  Ok("FDB:\\NEW.BIN");
  Ok("FOB:\\NEW.BIN");
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Ok(Line(std::string(32, 'x'))), " ") << i;
  EXPECT_TRUE(Refused(Line(std::string(32, 'x'))));
  Ok("FC");
  EXPECT_EQ(Get("B/OLD.BIN"), std::string(400, 'o'));
}

TEST(SimDownloadTftp, WritesPastTheCapacityEndInDiskFull) {
  using namespace std::chrono_literals;
  char tmpl[] = "/tmp/zvk-simdl-tftp-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  sim::Options o;
  o.drivesRoot = root;
  // Replies come from the port the request went to, so the data blocks below can go to port 69 as
  // well.
  o.tftpFromNewPort = false;
  o.extensions["download.capacity"] = "1600";
  std::unique_ptr<sim::Controller> c;
  for (int block = 1; block < 40 && !c; ++block) {
    // Test processes running side by side may hold the same address, so the process number picks
    // the start and each round tries another one. Any failure other than an address in use ends
    // the test.
    o.udpAddress = "127.13." + std::to_string((block * 17 + getpid()) % 250 + 1) + ".5";
    c = std::make_unique<sim::Controller>(o);
    std::string error;
    if (!c->Start(&error)) {
      c.reset();
      ASSERT_NE(error.find("in use"), std::string::npos) << error;
    }
  }
  ASSERT_TRUE(c);
  // No directory is created here: the write relies on Start having made B under the empty root.
  std::ofstream(root / "B/OLD.BIN", std::ios::binary) << std::string(1000, 'o');
  simtest::UdpClient client(o.udpAddress);
  // The length is given because the opcode begins with a NUL, which would otherwise end the
  // string.
  auto wrq = std::string("\0\x02", 2) + "B:\\OLD.BIN" + '\0' + "octet" + '\0';
  std::string answer;
  ASSERT_TRUE(client.Send(wrq, 69));
  ASSERT_TRUE(client.Receive(answer, 2000ms, nullptr));
  ASSERT_EQ(answer, std::string("\0\x04\0\0", 4));
  // 512 bytes fit beside the old 1000; the next 512 do not.
  std::string data(512, 'n');
  ASSERT_TRUE(client.Send(std::string("\0\x03\0\x01", 4) + data, 69));
  ASSERT_TRUE(client.Receive(answer, 2000ms, nullptr));
  EXPECT_EQ(answer, std::string("\0\x04\0\x01", 4));
  ASSERT_TRUE(client.Send(std::string("\0\x03\0\x02", 4) + data, 69));
  ASSERT_TRUE(client.Receive(answer, 2000ms, nullptr));
  // Opcode 5 is a TFTP error and code 3 means disk full: 1000 + 512 = 1512 stays under 1600, while
  // 2024 does not.
  EXPECT_EQ(answer.substr(0, 4), std::string("\0\x05\0\x03", 4));
  EXPECT_NE(answer.find("Disk full"), std::string::npos);
  c.reset();
  std::ifstream in(root / "B/OLD.BIN", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(1000, 'o'));
  std::error_code ec;
  fs::remove_all(root, ec);
}
