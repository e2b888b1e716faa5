// The command road over a serial line (a pty pair) against a scripted controller.
#include <gtest/gtest.h>

#include <numeric>

#include "engine.h"
#include "peers.h"

using namespace std::chrono_literals;
using kobalink::Engine;
using testpeer::PtyController;
using testpeer::WaitReply;

namespace {

// The final 0x11 is what ends a reply: the case below that lacks it runs into its time-out.
const std::string kPrompt("\r\n>\x11", 4);

// Builds a block as the controller sends it: mark, value with the low byte first, data, check
// byte. Only the short form carries a length byte, so the full form needs exactly 256 bytes of
// data. The check byte is the sum of everything before it, mark included, modulo 256. For an empty
// short block with value 3 that is 37 + 76 + 0 + 3 + 0 = 116, and with the CR it makes 7 bytes.
std::string Block(bool full, const std::string& data, std::uint16_t value, bool goodSum) {
  std::string b;
  if (full) {
    b = std::string("%W") + char(value & 0xFF) + char(value >> 8) + data;
  } else {
    b = std::string("%L") + char(data.size()) + char(value & 0xFF) + char(value >> 8) + data;
  }
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  b += char((sum + (goodSum ? 0 : 1)) & 0xFF);
  b += '\r';  // the one byte after the block
  return b;
}

// Connects an engine to a scripted controller on a pty. A test calls Start first; TearDown then
// closes the line and checks that no atom is left over.
class SerialCommandTest : public ::testing::Test {
 protected:
  void Start(PtyController::Script script, const char* com = "COM4") {
    pty = std::make_unique<PtyController>(std::move(script));
    // A write frame may contain a CR among its data, so its end has to come from its length: 2 + 2
    // + 256 + 1 = 261 bytes. A read request is two bytes with no CR after it.
    pty->frameLength = [](const std::string& s) -> std::size_t {
      if (s.size() >= 2 && s[0] == '%' && s[1] == 'W') return 261;
      if (s.size() >= 2 && s[0] == '%' && s[1] == 'R') return 2;
      return 0;
    };
    plat::SetComDeviceForTesting(com, pty->SlavePath());
    // A failing ASSERT leaves only this helper, not the test that called it, so the test body
    // would still run.
    ASSERT_EQ(engine.Connect(5, (std::string(com) + " 115200").c_str()), 0);
    atomsBefore = plat::AtomCount();
  }
  // Disconnect comes first because the closing "x" still goes to the script. A test may have
  // destroyed the pty already; the reset then does nothing.
  void TearDown() override {
    engine.Disconnect();
    pty.reset();
    EXPECT_EQ(plat::AtomCount(), atomsBefore);
  }
  // On a time-out this records the failure and returns an empty reply, so the test goes on to its
  // other checks. The 10 seconds exceed the longest command time-out used here, 5 seconds, so a
  // reply that reports a time-out is still caught.
  testpeer::Reply Next(std::chrono::milliseconds t = 10s) {
    auto r = WaitReply(engine.ReplyMessage(), t);
    EXPECT_TRUE(r.has_value()) << "no reply";
    return r.value_or(testpeer::Reply{});
  }
  // What the scripts answer; members, so that the closing "x" still finds them in TearDown.
  std::mutex m;
  std::string answer, next;
  Engine engine;
  std::unique_ptr<PtyController> pty;
  std::size_t atomsBefore = 0;
};

struct SerialCase {
  const char* name;
  std::string answer;  // to the command "DMW5"
  std::uint32_t flags;
  std::string text;
};

// Shows what is cut from a reply. A normal one loses the echo and the end prompt: "DMW5", CR, LF,
// "=5" and the prompt become CR, LF, "=5". An error loses the control characters before its text
// but keeps the prompt, and a reply with nothing in it arrives as a single space.
TEST_F(SerialCommandTest, ReplyForms) {
  const SerialCase cases[] = {
      {"reply after the echoed CR", "DMW5\r\n=5" + kPrompt, 0, "\r\n=5"},
      {"error with control characters after BEL", "DMW5\r\n\a\r\nBad operand" + kPrompt, kobalink::kReplyError,
       "Bad operand" + kPrompt},
      {"input prompt keeps the colon", "DMW5\r\nPassword:\x11", 0, "\r\nPassword:"},
      {"empty reply", "DMW5" + kPrompt, 0, " "},
      {"no end prompt ends by time-out", "DMW5\r\n=5\r\n", kobalink::kReplyTimeout, " "},
      {"wrong echo ends by time-out", "DMW6\r\n=5" + kPrompt, kobalink::kReplyTimeout, " "},
  };
  Start([&](const std::string& c) {
    std::lock_guard<std::mutex> g(m);
    return c == "DMW5" ? answer : std::string();
  });
  // A new cookie for each case, so a late reply to the previous command cannot pass for the
  // current one.
  std::uint32_t cookie = 1;
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(m);
      answer = c.answer;
    }
    // The short time-out of 700 ms keeps the two cases that must run into it from slowing the
    // test.
    ASSERT_EQ(engine.Command(0, plat::CurrentThreadId(), cookie, "DMW5", 700, nullptr), 0) << c.name;
    auto r = Next();
    EXPECT_EQ(r.flags, c.flags) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cookie, cookie) << c.name;
    ++cookie;
  }
  auto cmds = pty->Commands();
  // Two of the cases time out, so an equal count also shows that a time-out does not send the
  // command again.
  EXPECT_EQ(cmds.size(), std::size(cases)) << "each command went out once, ended by one CR";
}

TEST_F(SerialCommandTest, ReplyInSmallPiecesIsAssembled) {
  Start([&](const std::string& c) -> std::string {
    if (c != "DTS3") return {};
    std::string full = "DTS3\r\n=$101,500,250,0" + kPrompt;
    // The script writes the 25 bytes itself, one every 2 ms, and returns nothing more. The reply
    // thus takes at least 50 ms and the engine has to collect it over many reads, with echo and
    // prompt split as well.
    for (char ch : full) {
      pty->Write(std::string(1, ch));
      plat::Sleep(2ms);
    }
    return {};
  });
  ASSERT_EQ(engine.Command(0, plat::CurrentThreadId(), 1, "DTS3", 5000, nullptr), 0);
  auto r = Next();
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.text, "\r\n=$101,500,250,0");
}

TEST_F(SerialCommandTest, BinaryWriteAndReadBlocks) {
  std::string data(256, '\0');
  // Every byte value occurs once, among them NUL, CR and 0x11, which would end a text; in a block
  // they must pass as plain data.
  std::iota(data.begin(), data.end(), 0);
  Start([&](const std::string& c) -> std::string {
    std::lock_guard<std::mutex> g(m);
    if (c.size() >= 2 && c[1] == 'W') return "!\r";
    return next;
  });
  auto self = plat::CurrentThreadId();
  // A write block: 261 bytes, acknowledged by one character.
  std::string w = std::string("%W") + char(7) + char(0) + data;
  // The same sum as in Block: 37 + 87 + 7 + 0 + 32640 = 32771, which leaves a check byte of 3.
  unsigned sum = 0;
  for (unsigned char ch : w) sum += ch;
  w += char(sum & 0xFF);
  ASSERT_EQ(engine.BinaryCommand(0, self, 11, reinterpret_cast<const unsigned char*>(w.data()),
                                 static_cast<int>(w.size()), 3000, nullptr, 0),
            0);
  auto r = Next();
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.text, "!");
  ASSERT_FALSE(pty->Commands().empty());
  EXPECT_EQ(pty->Commands().back(), w) << "the frame went out as given";

  struct ReadCase {
    const char* name;
    std::string block;
    bool good;
    std::string data;
    std::uint16_t value;
  } cases[] = {
      {"full block", Block(true, data, 0x1234, true), true, data, 0x1234},
      {"short block", Block(false, "hello", 9, true), true, "hello", 9},
      {"short block of nothing is complete at 7 bytes", Block(false, "", 3, true), true, "", 3},
      {"wrong check byte", Block(true, data, 1, false), false, "", 0},
  };
  const unsigned char rd[] = {'%', 'R'};
  std::uint32_t cookie = 20;
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(m);
      next = c.block;
    }
    // The length is passed because the request has no terminator. Each case must fetch its block
    // before the next request, as the block waits in the engine's buffer and not in the message.
    ASSERT_EQ(engine.BinaryCommand(0, self, cookie, rd, 2, 3000, nullptr, 0), 0) << c.name;
    auto rr = Next();
    EXPECT_EQ(rr.cookie, cookie) << c.name;
    unsigned char buf[256];
    // No block can have this length, so a call that reports success without setting it would show.
    int len = -5;
    std::uint16_t value = 0;
    if (c.good) {
      EXPECT_EQ(rr.wParam, 1u) << c.name << ": a good block waits in the buffer, no atom";
      ASSERT_EQ(engine.GetBinaryReceiveBuffer(buf, &len, &value), 1) << c.name;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len)), c.data) << c.name;
      EXPECT_EQ(value, c.value) << c.name;
      EXPECT_EQ(engine.GetBinaryReceiveBuffer(buf, &len, &value), 0) << c.name << ": handed over once";
    } else {
      EXPECT_EQ(rr.flags, kobalink::kReplyError) << c.name;
      EXPECT_EQ(engine.GetBinaryReceiveBuffer(buf, &len, &value), 0) << c.name;
    }
    ++cookie;
  }
}

TEST_F(SerialCommandTest, BytesWithoutARequestAreDropped) {
  Start([&](const std::string& c) -> std::string { return c == "DX" ? "DX\r\n=1" + kPrompt : std::string(); });
  // This ends in a complete prompt, so if it were kept it could be taken for the end of the reply
  // to "DX".
  pty->Write("garbage\r\n>\x11");  // nothing in flight: must not spoil the next reply
  // Lets the engine read the stray bytes while no request is open; sent at once, the command might
  // already be in flight when they arrive.
  plat::Sleep(150ms);
  ASSERT_EQ(engine.Command(0, plat::CurrentThreadId(), 1, "DX", 3000, nullptr), 0);
  auto r = Next();
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.text, "\r\n=1");
}

}  // namespace

namespace {

// A lost line shows itself in three ways: the command in flight runs into its time-out, the
// waiting one is then tried and reported as an error, and a new one is refused by the return value
// 3. The first two must arrive in the order they were given.
TEST_F(SerialCommandTest, ALineThatFailsEndsEveryRequest) {
  Start([](const std::string&) { return std::string(); });  // never answers
  auto self = plat::CurrentThreadId();
  ASSERT_EQ(engine.Command(0, self, 1, "DX", 400, nullptr), 0);
  ASSERT_EQ(engine.Command(0, self, 2, "DY", 400, nullptr), 0);  // waits behind it
  pty.reset();  // the line goes away
  auto first = Next();
  EXPECT_EQ(first.cookie, 1);
  EXPECT_EQ(first.flags, kobalink::kReplyTimeout);
  auto second = Next();
  EXPECT_EQ(second.cookie, 2);
  EXPECT_EQ(second.flags, kobalink::kReplyError) << "a waiting command that cannot be sent is reported";
  EXPECT_EQ(engine.Command(0, self, 3, "DZ", 400, nullptr), 3) << "a direct send that fails";
  // Waits longer than the command's 400 ms, so a time-out message for the refused command would be
  // seen too. A caller that got 3 must not wait for a reply.
  EXPECT_FALSE(WaitReply(engine.ReplyMessage(), 600ms)) << "and no message for it";
}

}  // namespace
