// The command road over UDP against a scripted controller: queue, reply assembly, delivery.
#include <gtest/gtest.h>

#include "engine.h"
#include "peers.h"

using namespace std::chrono_literals;
using kobalink::Engine;
using testpeer::UdpController;
using testpeer::WaitReply;

namespace {

// A UDP reply is the echo, one NUL, then the text: Answer("DX", "=5") is five bytes. The NUL is
// built as a counted string because a "\0" literal would be read as empty.
std::string Answer(const std::string& echo, const std::string& reply) { return echo + std::string(1, '\0') + reply; }

class UdpCommandTest : public ::testing::Test {
 protected:
  void Start(int loopback, UdpController::Script script) {
    // The peer may have moved to another address block if its own was taken, so the connection
    // string has to come from the peer and not from the loopback number.
    ctl = std::make_unique<UdpController>(loopback, 992, std::move(script));
    ASSERT_EQ(engine.Connect(5, ctl->Connection().c_str()), 0);
    // Counted only once the connection stands, so that TearDown compares just what the commands of
    // the test left in the table.
    atomsBefore = plat::AtomCount();
  }
  void TearDown() override {
    // The engine lets go of the link while its peer still exists.
    engine.Disconnect();
    ctl.reset();
    // Every reply the test took was deleted; nothing may be left behind by the library.
    EXPECT_EQ(plat::AtomCount(), atomsBefore);
  }
  // Replies are posted to the calling thread, so Next must run on the same thread as Send.
  int Send(const char* cmd, std::uint32_t cookie, std::uint32_t ms = 3000, const char* echo = nullptr) {
    return engine.Command(0, plat::CurrentThreadId(), cookie, cmd, ms, echo);
  }
  // A missing reply is recorded as a failure and replaced by an empty Reply, so the caller can go
  // on comparing without touching an empty optional.
  testpeer::Reply Next(std::chrono::milliseconds t = 10s) {
    auto r = WaitReply(engine.ReplyMessage(), t);
    EXPECT_TRUE(r.has_value()) << "no reply";
    return r.value_or(testpeer::Reply{});
  }
  Engine engine;
  std::unique_ptr<UdpController> ctl;
  std::size_t atomsBefore = 0;
};

TEST_F(UdpCommandTest, FiftyWaitBehindTheOneInFlightAndGoOutInOrder) {
  Start(31, [](const std::string& c) -> std::vector<std::string> {
    if (c == "C0") return {};  // held until the test lets it go
    return {Answer(c, "=" + c.substr(1))};
  });
  // C0 stays unanswered while the others are queued, hence its longer time-out.
  ASSERT_EQ(Send("C0", 0, 20000), 0);
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(Send(("C" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i)), 0);
  // The command in flight does not count as waiting: C0 plus fifty are accepted, the next gets 1.
  EXPECT_EQ(Send("C51", 51), 1) << "the 51st waiting command";
  // Sending does not finish within Command, so wait up to 100 times 10 ms for C0 to arrive before
  // counting.
  for (int i = 0; i < 100 && ctl->Commands().empty(); ++i) plat::Sleep(10ms);
  EXPECT_EQ(ctl->Commands().size(), 1u) << "only one command in flight";
  // Send goes to the last client seen, which is known only because C0 has arrived. This answer
  // releases the whole chain; the script answers the rest.
  ctl->Send(Answer("C0", "=0"));
  for (int i = 0; i <= 50; ++i) {
    auto r = Next();
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.cookie, i);
    EXPECT_EQ(r.text, "=" + std::to_string(i));
  }
  auto cmds = ctl->Commands();
  ASSERT_EQ(cmds.size(), 51u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(cmds[static_cast<std::size_t>(i)], "C" + std::to_string(i));
}

struct FramingCase {
  const char* name;
  std::vector<std::string> answers;  // datagrams for the command "DX"
  std::uint32_t flags;
  std::string text;
};

TEST_F(UdpCommandTest, ReplyForms) {
  // In the "executing" row two datagrams serve one command: the first does not finish it, and
  // "ReturnCode: 0" is delivered as "=0". In the last row the 300 characters do not fit the atom
  // table, so only the error flag arrives.
  const FramingCase cases[] = {
      {"plain", {Answer("DX", "=5")}, 0, "=5"},
      {"empty reply arrives as a blank", {Answer("DX", "")}, 0, " "},
      {"executing then return code", {Answer("DX", "Executing"), Answer("DX", "ReturnCode: 0")}, 0, "=0"},
      {"error reply", {Answer("DX", "\a\r\nNo such operand")}, kobalink::kReplyError, "No such operand"},
      {"no separator: the echo must still lead", {"DX=7"}, 0, "=7"},
      {"wrong echo ends by time-out", {Answer("DY", "=5")}, kobalink::kReplyTimeout, " "},
      {"garbage ends by time-out", {std::string("\xff\xfe\x01", 3)}, kobalink::kReplyTimeout, " "},
      {"text longer than an atom holds", {Answer("DX", std::string(300, 'a'))}, kobalink::kReplyError, ""},
  };
  std::vector<std::string> script;
  // The receive callback reads the answers while this thread replaces them between rows.
  std::mutex m;
  Start(32, [&](const std::string& c) -> std::vector<std::string> {
    std::lock_guard<std::mutex> g(m);
    return c == "DX" ? script : std::vector<std::string>{};
  });
  std::uint32_t cookie = 100;
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(m);
      script = c.answers;
    }
    ASSERT_EQ(Send("DX", cookie, 600), 0) << c.name;
    auto r = Next();
    EXPECT_EQ(r.flags, c.flags) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cookie, cookie) << c.name;
    if (c.text.empty()) {
      EXPECT_EQ(r.atom, 0) << c.name << ": the table refused the text";
    }
    // A new cookie for each row exposes a reply that belongs to an earlier one.
    ++cookie;
  }
}

TEST_F(UdpCommandTest, OnlyTheControllersCommandPortMayAnswer) {
  Start(33, [](const std::string&) -> std::vector<std::string> { return {}; });
  plat::UdpSocket stranger;
  // Same address as the controller but port 993 instead of 992, so only the port can be the reason
  // for the drop.
  ASSERT_TRUE(stranger.Open(ctl->Address(), 993));
  ASSERT_EQ(Send("DX", 1, 800), 0);
  // Until the command has arrived the peer knows no client to send the stray answer to.
  for (int i = 0; i < 100 && ctl->Commands().empty(); ++i) plat::Sleep(10ms);
  // A right answer, but from another port of the controller's address: dropped.
  stranger.SendTo(ctl->Client(), Answer("DX", "=9"));
  auto r = Next();
  EXPECT_EQ(r.flags, kobalink::kReplyTimeout);
}

TEST_F(UdpCommandTest, TimeOutCountsFromTheSendThroughExecuting) {
  // "Executing" keeps the request open but does not restart its time-out.
  Start(34, [](const std::string& c) -> std::vector<std::string> { return {Answer(c, "Executing")}; });
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Send("LEA:\\CHKFFS.EXE /q /f", 9, 700), 0);
  auto r = Next();
  EXPECT_EQ(r.flags, kobalink::kReplyTimeout);
  EXPECT_EQ(r.cookie, 9);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST_F(UdpCommandTest, RefusedCommands) {
  // This peer would answer anything, so a refused command that still went out would show in its
  // list.
  Start(35, [](const std::string& c) -> std::vector<std::string> { return {Answer(c, "")}; });
  EXPECT_EQ(Send("DMW1\rY!", 1), 3) << "a CR would split it into two commands";
  EXPECT_EQ(Send(std::string(353, 'D').c_str(), 1), 3);
  EXPECT_EQ(Send("", 1), 3);
  // The three binary blocks fail for different reasons: no leading %, an unknown letter after it,
  // and nothing after it.
  const unsigned char notBinary[] = {'D', 'X'};
  EXPECT_EQ(engine.BinaryCommand(0, plat::CurrentThreadId(), 1, notBinary, 2, 1000, nullptr, 0), 3);
  const unsigned char unknown[] = {'%', 'Q'};
  EXPECT_EQ(engine.BinaryCommand(0, plat::CurrentThreadId(), 1, unknown, 2, 1000, nullptr, 0), 3);
  const unsigned char tooShort[] = {'%'};
  EXPECT_EQ(engine.BinaryCommand(0, plat::CurrentThreadId(), 1, tooShort, 1, 1000, nullptr, 0), 3);
  // Gives a datagram sent by mistake time to arrive before the list is checked.
  plat::Sleep(100ms);
  EXPECT_TRUE(ctl->Commands().empty()) << "nothing refused went out";
  Engine unconnected;
  EXPECT_EQ(unconnected.Command(0, plat::CurrentThreadId(), 1, "DX", 1000, nullptr), 2);
}

TEST_F(UdpCommandTest, EchoChoices) {
  // A null echo means the command itself, an empty one no check at all.
  Start(36, [](const std::string& c) -> std::vector<std::string> { return {Answer("other", "=1")}; });
  ASSERT_EQ(Send("DX", 1, 600, nullptr), 0);
  EXPECT_EQ(Next().flags, kobalink::kReplyTimeout);
  ASSERT_EQ(Send("DX", 2, 3000, ""), 0);
  auto r = Next();
  EXPECT_EQ(r.flags, 0u);
  // Without a check nothing is cut off: only the NUL between "other" and "=1" disappears.
  EXPECT_EQ(r.text, "other=1");
  ASSERT_EQ(Send("DX", 3, 3000, "oth"), 0);
  // The echo is matched as a prefix and cut by its own length: "other" less "oth" leaves "er",
  // then "=1" follows.
  EXPECT_EQ(Next().text, "er=1");
}

TEST_F(UdpCommandTest, ReplyToAVanishedWindowIsDroppedWithItsAtom) {
  Start(37, [](const std::string& c) -> std::vector<std::string> {
    // The delay lets the test destroy the window before the answer comes.
    plat::Sleep(150ms);
    return {Answer(c, "=1")};
  });
  plat::HWND w = plat::CreateWindowTarget([](const plat::Message&) -> plat::LRESULT { return 0; });
  ASSERT_EQ(engine.Command(w, 0, 1, "DX", 3000, nullptr), 0);
  plat::DestroyWindowTarget(w);
  // The next request can only start after the first has been answered.
  ASSERT_EQ(Send("DY", 2), 0);
  auto r = Next();
  // The first message to arrive is already that of the second command. That the atom of the first
  // was deleted shows in TearDown's count.
  EXPECT_EQ(r.cookie, 2);
  EXPECT_EQ(r.text, "=1");
}

TEST_F(UdpCommandTest, ActivityLedTogglesOnlyAfterReplies) {
  Start(38, [](const std::string& c) -> std::vector<std::string> { return {Answer(c, "=1")}; });
  // Reading alone must not change the state; one reply changes it once, however often it is read
  // afterwards.
  int first = engine.GetActivityLEDState();
  EXPECT_EQ(engine.GetActivityLEDState(), first);
  ASSERT_EQ(Send("DX", 1), 0);
  Next();
  EXPECT_NE(engine.GetActivityLEDState(), first);
  EXPECT_NE(engine.GetActivityLEDState(), first) << "no new reply: the state repeats";
}

}  // namespace

namespace {

TEST(TwoEngines, EachTimesOutItsOwnRequests) {
  // The library has one, tests make several: a time-out must reach the engine that armed it.
  UdpController silentA(39, 992, [](const std::string&) { return std::vector<std::string>{}; });
  UdpController silentB(40, 992, [](const std::string&) { return std::vector<std::string>{}; });
  Engine a, b;
  ASSERT_EQ(a.Connect(1, silentA.Connection().c_str()), 0);
  ASSERT_EQ(b.Connect(1, silentB.Connection().c_str()), 0);
  auto self = plat::CurrentThreadId();
  // The engine with the shorter time-out is armed first, so cookie 2 must arrive before cookie 1.
  ASSERT_EQ(b.Command(0, self, 2, "DX", 200, nullptr), 0);
  ASSERT_EQ(a.Command(0, self, 1, "DX", 400, nullptr), 0);
  std::vector<std::intptr_t> cookies;
  for (int i = 0; i < 2; ++i) {
    // Both engines post to this thread under the same message number, so waiting on that of a also
    // collects the reply of b.
    auto r = WaitReply(a.ReplyMessage(), 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flags, kobalink::kReplyTimeout);
    cookies.push_back(r->cookie);
  }
  EXPECT_EQ(cookies, (std::vector<std::intptr_t>{2, 1}));
  a.Disconnect();
  b.Disconnect();
}

}  // namespace
