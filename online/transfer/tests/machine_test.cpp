// The steps of a transfer against a scripted controller: what goes out, in which order, and how
// each failure ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "transfer/machine.h"

namespace fs = std::filesystem;
using transfer::Machine;

namespace {

// One scripted reply, passed field by field to Machine::OnReply. A default Answer is the plain
// success for a command that returns no data.
struct Answer {
  int kind = transfer::kReply;
  std::string text = " ";
  unsigned low = 0xC000;  // an atom; below 100 for a binary read block
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; }

// Since 31 is odd, the bytes run through all 256 values before they repeat, so a lost or shifted
// byte within a block shows up. Whole 256-byte blocks are equal to each other, though; which block
// went out is told by the frame log, not by the contents.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

// A controller with one drive and one file, answering as the kernel would. Binary frames are
// logged by kind and block number ("%W0", "%L2:13", "%P1", "%R").
class FakeController : public transfer::Port {
 public:
  // The command is logged even when the link refuses it, so a test can count the tries on a
  // refusing link.
  int SendText(const std::string& command, unsigned) override {
    sent.push_back(command);
    return refuseSends ? 1 : 0;
  }
  int SendBinary(const std::string& f, unsigned) override {
    std::string name = f.substr(0, 2);
    // The block number sits at offset 2 in "%W" and "%P" frames but at 3 in "%L", where offset 2
    // holds the data length. The bytes "%L", 2, 3, 0 are logged as "%L3:2".
    if (f[1] == 'W' || f[1] == 'P') name += std::to_string(Word(f, 2));
    if (f[1] == 'L') name += std::to_string(Word(f, 3)) + ":" + std::to_string(static_cast<unsigned char>(f[2]));
    // The raw frame is kept under the index its name is about to take in `sent`, so this has to
    // come before the push_back.
    frames[sent.size()] = f;
    sent.push_back(name);
    return 0;
  }
  bool MayUseBinaryFileCommands() override { return binary; }
  bool UdpLink() override { return udp; }
  std::string Platform() override { return "QXW"; }
  bool BinaryBlock(std::string& data, std::uint16_t& number) override {
    // A read block is handed out once: the call clears `pending`, and a further call returns false
    // until the next "%R".
    if (!pending) return false;
    data = pendingData;
    number = pendingNumber;
    pending = false;
    return true;
  }
  int FileTransferStart(const std::string& pc, const std::string& remote, int toPc) override {
    // Only the start is logged. The test itself then plays the TFTP library by calling OnReply
    // with progress and completion.
    sent.push_back("TFTP " + std::string(toPc ? "get " : "put ") + remote);
    return 0;
  }
  void FileTransferCancel() override { sent.push_back("TFTP cancel"); }
  void Progress(int percent) override { progress.push_back(percent); }

  static unsigned Word(const std::string& f, std::size_t at) {
    // Low byte first. The casts through unsigned char keep bytes from 0x80 up from being
    // sign-extended into the upper bits.
    return static_cast<unsigned char>(f[at]) | (static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8);
  }

  // The kernel's answer to what was sent.
  Answer Kernel(const std::string& cmd, const std::string& frame) {
    auto starts = [&](const char* p) { return cmd.rfind(p, 0) == 0; };
    if (cmd == "L?") return {0, "QXW0,$1A,DEMO,B:\\PROJECT.RUN,"};
    if (cmd == "FVG") return {0, "=C:\\WORK"};
    if (starts("FVC")) return {};
    if (cmd == "L_FLASH") return {0, flash ? "=1" : "=0"};
    if (cmd == "FS") return {0, "=" + std::to_string(freeBytes)};
    if (starts("FE")) return {0, exists ? "=1" : "=0"};
    // "FT" with a comma sets the time stamp, without one it asks for it, so the longer form must
    // be tested first. It answers without looking at `exists`, because that flag stays false after
    // an "FD" even when a new file has been written.
    if (starts("FT") && cmd.find(',') != std::string::npos) return {0, "=" + std::to_string(file.size()) + ",1.2.2026,3:04:05"};
    if (starts("FT")) {
      if (!exists) return {1, "File not found"};
      return {0, "=" + std::to_string(file.size()) + ",1.2.2026,3:04:05"};
    }
    if (starts("FD")) {
      if (!exists) return {1, "File not found"};
      exists = false;
      // The size is credited before the contents are cleared; the other way round nothing would be
      // freed. With 500 bytes free and a file of 1400, the next "FS" answers 1900.
      freeBytes += file.size();
      file.clear();
      return {};
    }
    if (starts("LEA:")) return {0, "=0"};
    // Opening empties only the receive buffer. `file` keeps its old contents until an ending line
    // or block arrives, which is how the tests see that a broken download replaced nothing.
    if (starts("FO")) {
      position = 0;
      incoming.clear();
      return {};
    }
    if (cmd == "FC") return {};
    if (starts("FXW")) {
      // Cuts off the three command letters and the two check digits, leaving the data digits.
      // "FXW00" has five characters, so nothing is left, and the empty line makes the received
      // bytes the file. The check digits themselves are not verified here.
      const std::string hex = cmd.substr(3, cmd.size() - 5);
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) incoming += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      if (hex.empty()) file = incoming;
      return {};
    }
    if (starts("FXS")) {
      position = std::stoul(cmd.substr(3));
      // Bytes behind the new position are dropped so that lines sent again are not appended twice.
      // The minimum keeps the buffer from growing when the position lies past its end.
      incoming.resize(std::min(incoming.size(), position));
      return {0, "=" + cmd.substr(3)};
    }
    if (cmd == "FXR") {
      // At most 32 bytes per line. At the end of the file the data is empty and the answer is just
      // the check value "00", which is the empty line that ends an upload.
      const std::string data = file.substr(std::min(position, file.size()), 32);
      position += data.size();
      std::string hex;
      unsigned sum = 0;
      char two[3];
      for (unsigned char c : data) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
        // The check value adds the character codes of the hex digits, not the byte values: byte
        // 0x01 gives 48 + 49 = 97, so the line reads "0161".
        sum += static_cast<unsigned char>(two[0]) + static_cast<unsigned char>(two[1]);
      }
      std::snprintf(two, sizeof two, "%02X", sum & 0xFF);
      return {0, hex + two};
    }
    if (starts("%W") || starts("%L")) {
      const bool full = cmd[1] == 'W';
      // Blocks are placed by their own number, so a repeated block overwrites the same 256 bytes
      // instead of being appended. The data starts at offset 4 in a "%W" frame and at 5 in "%L",
      // after its length byte.
      const std::size_t at = Word(frame, full ? 2 : 3) * 256u;
      const std::string data = full ? frame.substr(4, 256) : frame.substr(5, static_cast<unsigned char>(frame[2]));
      incoming.resize(std::max(incoming.size(), at));
      incoming.replace(at, data.size(), data);
      if (!full) {
        // The short block fixes the final length and commits the buffer to `file`; full blocks
        // alone never change the file.
        incoming.resize(at + data.size());
        file = incoming;
      }
      return {0, "!"};
    }
    if (starts("%P")) {
      // Only the reads use this position; written blocks carry their own number.
      position = Word(frame, 2) * 256u;
      return {0, "!"};
    }
    if (cmd == "%R") {
      pendingData = file.substr(std::min(position, file.size()), 256);
      // The number belongs to the block just taken, so it is worked out before the position moves
      // on. The data does not travel in the reply text: the low value 1 announces it, and
      // BinaryBlock hands it over.
      pendingNumber = static_cast<std::uint16_t>(position / 256);
      position += pendingData.size();
      pending = true;
      return {0, "", 1};
    }
    return {1, "Unknown command"};
  }

  std::vector<std::string> sent;
  // Raw frames by their index in `sent`; text commands have no entry.
  std::map<std::size_t, std::string> frames;
  std::vector<int> progress;
  // Switches a test sets before it starts the machine. `exists` also changes by itself, when "FD"
  // deletes the file.
  bool binary = true, udp = false, flash = false, exists = true, refuseSends = false;
  std::uint64_t freeBytes = 100000;
  std::string file = "old contents", incoming;
  std::size_t position = 0;
  bool pending = false;
  std::string pendingData;
  std::uint16_t pendingNumber = 0;
};

// Gives each test a folder of its own and a fresh controller, and drives a Machine by answering
// its commands one at a time.
struct MachineTest : ::testing::Test {
  void SetUp() override {
    char tmpl[] = "/tmp/zvk-ftp-machine-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(dir, ec);
  }
  // Writes the source file as well as describing it, so that size and contents agree. The fixed
  // time makes the stamp command predictable.
  transfer::Job Download(const std::string& bytes) {
    Write(dir / "src.bin", bytes);
    transfer::Job j;
    j.controllerFile = "B:\\DATA.BIN";
    j.pcFile = (dir / "src.bin").string();
    j.fileSize = bytes.size();
    j.fileTime = 1767225600;  // a fixed time stamp
    return j;
  }
  transfer::Job Upload() {
    transfer::Job j;
    j.controllerFile = "B:\\DATA.BIN";
    j.pcFile = (dir / "dst.bin").string();
    j.direction = 1;
    return j;
  }
  // Runs the machine to its end; `answer` may replace the kernel's answer to a command.
  int Run(const transfer::Job& job, std::function<std::optional<Answer>(const std::string&, int)> answer = {}) {
    Machine m(job, port);
    m.Start();
    // `done` walks along port.sent while OnReply makes the machine append its next commands, so
    // each logged command gets one reply. The loop ends when the machine has finished, when it
    // leaves nothing to answer, or after 20000 rounds if it never stops repeating itself.
    std::size_t done = 0;
    std::map<std::string, int> seen;
    for (int guard = 0; guard < 20000 && !m.Finished() && done < port.sent.size(); ++guard) {
      const std::string cmd = port.sent[done];
      const std::string frame = port.frames.count(done) ? port.frames[done] : std::string();
      ++done;
      std::optional<Answer> a;
      // The second argument counts earlier sendings of the same command from 0, so a test can
      // refuse just the first. A replaced answer bypasses Kernel, so a refused block leaves no
      // data in the controller.
      if (answer) a = answer(cmd, seen[cmd]++);
      const Answer reply = a ? *a : port.Kernel(cmd, frame);
      m.OnReply(reply.kind, reply.low, reply.text);
    }
    EXPECT_TRUE(m.Finished()) << "stopped waiting after " << (port.sent.empty() ? "" : port.sent.back());
    finalStep = m.CurrentStep();
    return m.Result();
  }
  // Answers the steps before the data as the kernel does; TFTP takes over there.
  void AnswerUntilTftp(Machine& m) {
    // Stops at the "TFTP" entry without answering it, leaving the machine in the middle of the
    // data transfer for the test to continue.
    std::size_t done = 0;
    while (done < port.sent.size() && port.sent[done].rfind("TFTP", 0) != 0) {
      const Answer a = port.Kernel(port.sent[done], "");
      ++done;
      m.OnReply(a.kind, a.low, a.text);
    }
  }
  std::vector<std::string> Commands() const { return port.sent; }
  // Counts by prefix: "FT" takes in both the question and the time stamp command, and "%W1" would
  // also match "%W10".
  int Count(const std::string& prefix) const {
    int n = 0;
    for (auto& s : port.sent) n += s.rfind(prefix, 0) == 0;
    return n;
  }

  fs::path dir;
  FakeController port;
  Machine::Step finalStep{};
};

const Answer kTimeout{transfer::kTimeout, " "};
const Answer kBel{transfer::kError, "Error"};

TEST(TransferFrames, BlocksAndLinesCarryTheirCheckBytes) {
  // The digits' character codes add up to 48 + 49 + 65 + 66 = 228 = 0xE4. An empty line adds up to
  // 0.
  EXPECT_EQ(transfer::HexWriteLine(std::string("\x01\xAB", 2)), "FXW01ABE4");
  EXPECT_EQ(transfer::HexWriteLine(""), "FXW00");
  const std::string full = transfer::BinaryWriteFrame(0x0102, std::string(256, '\x01'), true);
  // Two letters, a two-byte block number, 256 data bytes and the check byte make 261.
  ASSERT_EQ(full.size(), 261u);
  EXPECT_EQ(full.substr(0, 4), std::string("%W\x02\x01", 4));
  // '%' 37 + 'W' 87 + 2 + 1 + 256 ones = 383 -> 0x7F
  EXPECT_EQ(static_cast<unsigned char>(full.back()), 0x7F);
  const std::string last = transfer::BinaryWriteFrame(3, "ab", false);
  // The literal is split before "ab" because a and b are hex digits and would otherwise be read as
  // part of the \x00 escape. The sum is 313, of which the low byte 0x39 is kept.
  EXPECT_EQ(last, std::string("%L\x02\x03\x00" "ab", 7) + static_cast<char>((37 + 76 + 2 + 3 + 97 + 98) & 0xFF));
  // Even without data the frame has its letters, length, block number and check byte: 2 + 1 + 2 +
  // 1 = 6.
  EXPECT_EQ(transfer::BinaryWriteFrame(0, "", false).size(), 6u);
  EXPECT_EQ(transfer::BinaryPositionFrame(2), std::string("%P\x02\x00", 4) + static_cast<char>(37 + 80 + 2));
}

// 700 bytes are two full blocks and 188 more. A size that divides evenly, such as 512, still needs
// "%L2:0", since only the short block ends the file.
TEST_F(MachineTest, BinaryDownloadSendsFullBlocksThenAnEndingShortOne) {
  struct Case {
    std::size_t size;
    std::vector<std::string> frames;
  } cases[] = {
      {0, {"%L0:0"}},
      {512, {"%W0", "%W1", "%L2:0"}},
      {700, {"%W0", "%W1", "%L2:188"}},
  };
  for (const auto& c : cases) {
    // Run neither clears the log nor restores the file, so each case needs a new controller.
    port = FakeController();
    const std::string bytes = Pattern(c.size);
    EXPECT_EQ(Run(Download(bytes)), 0) << c.size;
    std::vector<std::string> frames;
    for (auto& s : port.sent)
      if (s[0] == '%') frames.push_back(s);
    EXPECT_EQ(frames, c.frames) << c.size;
    EXPECT_EQ(port.file, bytes) << c.size;
    EXPECT_EQ(port.sent.back().substr(0, 14), "FTB:\\DATA.BIN,") << "the time stamp comes last";
    EXPECT_EQ(port.progress.back(), 100);
  }
}

TEST_F(MachineTest, DownloadStepsInOrderRestoreTheFolderAndStampTheFile) {
  EXPECT_EQ(Run(Download(Pattern(40))), 0);
  std::tm tm{};
  const std::time_t t = 1767225600;
  // The expected stamp is worked out in local time, like the machine's, so the test does not
  // depend on the time zone it runs in. The numbers are written without leading zeros.
  localtime_r(&t, &tm);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "FTB:\\DATA.BIN,%d.%d.%d,%d:%d:%d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  // The drive's root is made current only for the questions about flash and free space, and the
  // old folder is back before the file is opened. 40 bytes fit into the free space, so no "FD"
  // appears.
  const std::vector<std::string> want = {"L?", "FVG", "FVCB:\\", "L_FLASH", "FS", "FVCC:\\WORK",
                                         "FOB:\\DATA.BIN", "%L0:40", "FC", stamp};
  EXPECT_EQ(Commands(), want);
}

TEST_F(MachineTest, TextDownloadGoesInLinesOf32AndEndsWithAnEmptyLine) {
  port.binary = false;
  const std::string bytes = Pattern(70);
  EXPECT_EQ(Run(Download(bytes)), 0);
  EXPECT_EQ(Count("FXW"), 4);  // 32 + 32 + 6 + the empty line
  // The left side counts the commands up to and including "FXW00", so exactly two may follow it.
  EXPECT_EQ(std::find(port.sent.begin(), port.sent.end(), "FXW00") - port.sent.begin() + 1,
            static_cast<long>(port.sent.size()) - 2)
      << "FXW00, then FC and the stamp";
  EXPECT_EQ(port.file, bytes);
}

TEST_F(MachineTest, EmptyFileAsTextIsTheSingleLineFXW00) {
  port.binary = false;
  EXPECT_EQ(Run(Download("")), 0);
  EXPECT_EQ(Count("FXW"), 1);
  EXPECT_EQ(Count("FXW00"), 1);
  EXPECT_EQ(port.file, "");
}

// 600 bytes are two full blocks and 88 more. The refused "%W1" never reached the buffer, so the
// file can only be complete if the block really goes out again after "%P1".
TEST_F(MachineTest, RefusedBlockIsPositionedAndSentAgain) {
  const std::string bytes = Pattern(600);
  // The second block's check byte is refused once.
  EXPECT_EQ(Run(Download(bytes),
                [](const std::string& c, int n) -> std::optional<Answer> {
                  if (c == "%W1" && n == 0) return kBel;
                  return std::nullopt;
                }),
            0);
  std::vector<std::string> frames;
  for (auto& s : port.sent)
    if (s[0] == '%') frames.push_back(s);
  EXPECT_EQ(frames, (std::vector<std::string>{"%W0", "%W1", "%P1", "%W1", "%L2:88"}));
  EXPECT_EQ(port.file, bytes);
}

// A position goes out between two tries of the block, hence four for five tries. No "%L" is
// reached, so the controller never commits the new data.
TEST_F(MachineTest, BlockThatNeverGetsThroughEndsWith7AfterClosingAndStamping) {
  EXPECT_EQ(Run(Download(Pattern(600)),
                [](const std::string& c, int) -> std::optional<Answer> {
                  if (c == "%W1") return kTimeout;
                  return std::nullopt;
                }),
            7);
  // Five tries shared between the block and its positioning: a position that is answered costs
  // none.
  EXPECT_EQ(Count("%W1"), 5);
  EXPECT_EQ(Count("%P1"), 4);
  EXPECT_EQ(Count("FC"), 1);
  EXPECT_EQ(Count("FTB:\\DATA.BIN,"), 1) << "the time stamp still goes, the failure's code wins";
  EXPECT_EQ(port.file, "old contents") << "the controller kept its file";
}

TEST_F(MachineTest, LinkCheckFailuresEndWithTheirCodes) {
  struct Case {
    Answer answer;
    int code;
  } cases[] = {
      {{0, "TQ1Y,$0,X,B:\\X.RUN,"}, 4},  // another platform
      {kTimeout, 7},
      {kBel, 7},
  };
  for (const auto& c : cases) {
    port = FakeController();
    EXPECT_EQ(Run(Download("x"), [&](const std::string& cmd, int) -> std::optional<Answer> {
                if (cmd == "L?") return c.answer;
                return std::nullopt;
              }),
              c.code);
    // Each bad answer is asked for again until three tries are used up, even the clear answer of
    // another platform; only then is the code decided.
    EXPECT_EQ(Commands(), std::vector<std::string>(3, "L?"));
  }
  port = FakeController();
  EXPECT_EQ(Run(Download("x"), [](const std::string& cmd, int) -> std::optional<Answer> {
              // The digit after the platform letters differs from the usual answer too: QXW1
              // passes as well as QXW0.
              if (cmd == "L?") return Answer{0, "\r\nqxw1,$1A,,,"};
              return std::nullopt;
            }),
            0)
      << "a leading line end and the letters' case do not matter";
}

// The three refused sends end with 7, the same as three questions that got no answer.
TEST_F(MachineTest, ARefusingLinkCountsAsTimeOuts) {
  port.refuseSends = true;
  EXPECT_EQ(Run(Download("x")), 7);
  EXPECT_EQ(Commands(), std::vector<std::string>(3, "L?"));
}

// Unlike a time-out, a dead link is not tried again, and neither "FC" nor the time stamp follows:
// "%W0" stays the last command.
TEST_F(MachineTest, DeadLinkEndsTheTransferAt7) {
  EXPECT_EQ(Run(Download(Pattern(300)),
                [](const std::string& c, int) -> std::optional<Answer> {
                  if (c == "%W0") return Answer{transfer::kDeadLink, " "};
                  return std::nullopt;
                }),
            7);
  EXPECT_EQ(port.sent.back(), "%W0");
}

// The old file is deleted only if that helps. For 1000 new bytes, 500 free and 1400 old make 1900,
// which is enough; 500 and 100 make 600, which is not, so the old file must survive.
TEST_F(MachineTest, RoomOnTheDrive) {
  const std::string bytes = Pattern(1000);
  struct Case {
    const char* name;
    std::uint64_t free;
    std::size_t oldSize;
    bool flash;
    int code;
    bool deleted;
    bool checked;
  } cases[] = {
      // Deleting the old file makes room: it goes, the new one follows.
      {"room after delete", 500, 1400, false, 0, true, false},
      // Not even without the old file: it stays, the transfer ends with 8.
      {"no room on RAM", 500, 100, false, 8, false, false},
      // On flash the check runs first; then the free space is read again.
      {"flash delete", 500, 1400, true, 0, true, true},
      {"flash no room", 500, 100, true, 8, false, true},
      {"exact fit", 1768, 100, false, 0, false, false},
  };
  for (const auto& c : cases) {
    port = FakeController();
    port.freeBytes = c.free;
    port.file = std::string(c.oldSize, 'o');
    port.flash = c.flash;
    EXPECT_EQ(Run(Download(bytes)), c.code) << c.name;
    EXPECT_EQ(Count("FDB:\\DATA.BIN") == 1, c.deleted) << c.name;
    EXPECT_EQ(Count("LEA:\\CHKFFS.EXE /q /f") == 1, c.checked) << c.name;
    EXPECT_EQ(Count("FVCC:\\WORK"), 1) << c.name << ": the folder is restored in every case";
    if (c.code == 8) {
      EXPECT_EQ(port.file, std::string(c.oldSize, 'o')) << c.name;
      // Without room the file is not even opened, as opening is the first step that touches the
      // destination.
      EXPECT_EQ(Count("FO"), 0) << c.name;
    } else {
      EXPECT_EQ(port.file, bytes) << c.name;
    }
  }
}

// The check program's reply is a normal one and only its value, "=3" instead of "=0", reports the
// failure. 10 free bytes for 100 new ones make the machine run the check.
TEST_F(MachineTest, FailedFlashCheckEndsWith8) {
  port.freeBytes = 10;
  port.flash = true;
  EXPECT_EQ(Run(Download(Pattern(100)),
                [](const std::string& c, int) -> std::optional<Answer> {
                  if (c.rfind("LEA:", 0) == 0) return Answer{0, "=3"};
                  return std::nullopt;
                }),
            8);
  EXPECT_EQ(Count("FO"), 0);
}

TEST_F(MachineTest, UdpKeepsAnExistingFileWhileTheNewOneFits) {
  port.udp = true;
  const transfer::Job job = Download(Pattern(100));
  Machine m(job, port);
  m.Start();
  AnswerUntilTftp(m);
  ASSERT_EQ(port.sent.back(), "TFTP put B:\\DATA.BIN");
  EXPECT_EQ(Count("FE"), 1);
  EXPECT_EQ(Count("FD"), 0);
  EXPECT_EQ(Count("FO"), 0) << "TFTP moves the data";
  // Progress from the library, then the end of the data: the time stamp follows.
  m.OnReply(0, 0, "", 60);
  m.OnReply(0, 0, "", 40);
  m.OnReply(0, 1, "", 0);
  EXPECT_EQ(port.progress, (std::vector<int>{60, 100}));
  ASSERT_EQ(m.CurrentStep(), Machine::Step::Y);
  m.OnReply(0, 0xC000, "=100,1.1.2026,1:00:00");
  EXPECT_TRUE(m.Finished());
  EXPECT_EQ(m.Result(), 0);
}

// Both endings take effect at once, with no further reply needed. A cancel must also stop the
// running TFTP transfer, which the log shows as its last entry.
TEST_F(MachineTest, UdpTransferErrorAndCancel) {
  for (int cancel = 0; cancel < 2; ++cancel) {
    port = FakeController();
    port.udp = true;
    Machine m(Download("abc"), port);
    m.Start();
    AnswerUntilTftp(m);
    if (cancel) {
      m.OnCancel();
      EXPECT_EQ(m.Result(), 5);
      EXPECT_EQ(port.sent.back(), "TFTP cancel");
    } else {
      m.OnReply(transfer::kError, 0xC001, "Disk full");
      EXPECT_EQ(m.Result(), 7);
    }
    EXPECT_TRUE(m.Finished());
  }
}

// For 300 bytes the ninth command is "%L1:44", so the rounds cancel at every point from the
// unanswered link check to the unanswered last block.
TEST_F(MachineTest, CancelEndsEveryStepWith5) {
  for (int at = 0; at < 9; ++at) {
    port = FakeController();
    Machine m(Download(Pattern(300)), port);
    m.Start();
    for (int i = 0; i < at && !m.Finished(); ++i) {
      // Answering only the newest command works because each reply in this stretch brings exactly
      // one new command.
      const std::string cmd = port.sent.back();
      const Answer a = port.Kernel(cmd, port.frames.count(port.sent.size() - 1) ? port.frames[port.sent.size() - 1] : "");
      m.OnReply(a.kind, a.low, a.text);
    }
    m.OnCancel();
    EXPECT_TRUE(m.Finished());
    EXPECT_EQ(m.Result(), 5) << "after " << at << " replies";
  }
}

// 600 bytes come as 256, 256 and 88, and the block below 256 is the last.
TEST_F(MachineTest, BinaryUploadReadsBlocksUntilAShortOne) {
  port.file = Pattern(600);
  EXPECT_EQ(Run(Upload()), 0);
  EXPECT_EQ(Read(dir / "dst.bin"), port.file);
  EXPECT_EQ(Count("%R"), 3);
  EXPECT_EQ(Count("FC"), 0) << "a short binary block ends the upload";
  EXPECT_EQ(port.sent[1], "FTB:\\DATA.BIN");
}

TEST_F(MachineTest, TextUploadRepositionsAfterACorruptedLine) {
  // The second line arrives spoilt: with a wrong check value, or with a lower-case digit.
  const std::function<void(std::string&)> spoil[] = {
      [](std::string& t) { t.back() = t.back() == '0' ? '1' : '0'; },
      [](std::string& t) {
        // Lower-casing leaves the value unchanged, so this shows that the machine insists on the
        // digits as sent. The second line starts at byte 32, which is 999 mod 256 = 0xE7, so "E7"
        // becomes "e7".
        for (char& ch : t)
          if (ch >= 'A' && ch <= 'F') {
            ch = static_cast<char>(ch - 'A' + 'a');
            break;
          }
      },
  };
  for (const auto& how : spoil) {
    port = FakeController();
    port.binary = false;
    port.file = Pattern(80);
    int reads = 0;
    EXPECT_EQ(Run(Upload(),
                  [&](const std::string& c, int) -> std::optional<Answer> {
                    if (c != "FXR" || ++reads != 2) return std::nullopt;
                    // The real answer is fetched first, so the controller's position has moved on
                    // to 64. Without "FXS32" the next read would skip the 32 spoilt bytes.
                    Answer a = port.Kernel(c, "");
                    how(a.text);
                    return a;
                  }),
              0);
    EXPECT_EQ(Count("FXS32"), 1) << "back to the confirmed count";
    EXPECT_EQ(Count("FXR"), 5);  // 32, spoilt, 32 again, 16, the empty line
    EXPECT_EQ(Read(dir / "dst.bin"), port.file);
    EXPECT_EQ(port.sent.back(), "FC");
  }
}

// Two blocks, 512 bytes, have arrived when the reads begin to time out, so there is partial data
// that must not reach the old PC file.
TEST_F(MachineTest, UploadFailuresLeaveThePcFileAsItWas) {
  Write(dir / "dst.bin", "precious");
  port.file = Pattern(1000);
  EXPECT_EQ(Run(Upload(),
                [](const std::string& c, int n) -> std::optional<Answer> {
                  if (c == "%R" && n >= 2) return kTimeout;
                  return std::nullopt;
                }),
            7);
  EXPECT_EQ(Read(dir / "dst.bin"), "precious");
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "dst.bin") << "no temporary left";
}

// The uploaded file replaces the PC file with the PC file's mode.
TEST_F(MachineTest, UploadKeepsTheModeOfThePcFile) {
  Write(dir / "dst.bin", "old");
  // Set outright, because the mode a new file gets depends on the umask of whoever runs the test.
  ASSERT_EQ(::chmod((dir / "dst.bin").c_str(), 0644), 0);
  port.file = Pattern(600);
  EXPECT_EQ(Run(Upload()), 0);
  EXPECT_EQ(Read(dir / "dst.bin"), port.file);
  EXPECT_EQ(fs::status(dir / "dst.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(MachineTest, UploadSizeChecks) {
  // An empty controller file (size "=0") is not a size: three tries, then 7.
  port.file.clear();
  // Size 0 is retried like a bad reply, while a missing file ends with a code of its own.
  EXPECT_EQ(Run(Upload()), 7);
  EXPECT_EQ(Count("FT"), 3);
  // A missing one: the error replies end with 1.
  port = FakeController();
  port.exists = false;
  EXPECT_EQ(Run(Upload()), 1);
}

TEST_F(MachineTest, OpenFailuresTryCloseAndOpenAgain) {
  // The first open is refused: "FC", then a second open that works.
  EXPECT_EQ(Run(Download("abc"),
                [](const std::string& c, int n) -> std::optional<Answer> {
                  // The replaced answer applies to the first open only; the repeated one is
                  // answered by the controller as usual.
                  if (c.rfind("FO", 0) == 0 && n == 0) return kBel;
                  return std::nullopt;
                }),
            0);
  EXPECT_EQ(Count("FO"), 2);
  // Refused every time: the download ends with 2 (no destination).
  port = FakeController();
  EXPECT_EQ(Run(Download("abc"),
                [](const std::string& c, int) -> std::optional<Answer> {
                  if (c.rfind("FO", 0) == 0) return kBel;
                  return std::nullopt;
                }),
            2);
  EXPECT_EQ(port.file, "old contents");
}

}  // namespace
