// The CI terminal against the simulated controller over UDP and over a pty: the output with its
// ":" continuation, the history, the error marks, a dead link and the output's cut-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "access/kobalink.h"
#include "online_sim.h"
#include "panel/terminal.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"

using namespace std::chrono_literals;

namespace {

// Counts the terminal's calls to its host, so the tests can check beeps and closing without a
// window.
struct Host : panel::TerminalHost {
  void Beep() override { ++beeps; }
  void Changed() override { ++changes; }
  void FocusCommand() override { ++focus; }
  void CloseFrame() override { closed = true; }
  int beeps = 0, changes = 0, focus = 0;
  bool closed = false;
};

// Runs the message loop on the test's own thread until the condition holds or the limit passes.
// The terminal's replies arrive as posted messages, so without this pumping the output would never
// grow. Each wait is at most 10 ms, so the condition is tested again soon even when no message
// comes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  // One last test catches a condition that the final dispatched message made true just as the time
  // ran out.
  return done();
}

// The length is compared first, because the unsigned subtraction would wrap round for a text
// shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts whole log entries equal to the command, so "L?\rS" does not count as "S".
int Count(sim::Controller& c, const std::string& command) {
  const auto log = c.CommandLogForTesting();
  return static_cast<int>(std::count(log.begin(), log.end(), command));
}

// One session: a prompt answered on the same line, an error, history and a plain reply.
void Session(sim::Controller& c, const std::string& connection) {
  c.Commands().Register("ASK", [](sim::Request&) { return sim::Reply::Prompt("Name"); });
  Host host;
  panel::Terminal t(host, 1, connection);
  ASSERT_TRUE(t.Open());
  ASSERT_TRUE(t.ContinueLineForTesting());
  // The login's report comes as a reply too.
  ASSERT_TRUE(PumpUntil([&] { return !t.Output().empty(); }));
  // Pumps for a full second with a condition that is never true and then checks that the output
  // has not grown. This keeps late login text from mixing with the replies tested below.
  const auto settled = [&] {
    const std::size_t n = t.Output().size();
    PumpUntil([] { return false; }, 1s);
    return t.Output().size() == n;
  };
  ASSERT_TRUE(settled());

  t.SetCommandText("ASK");
  t.Send();
  EXPECT_EQ(t.CommandText(), "ASK") << "kept until the reply";
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(t.Output(), ":"); }));
  // Both layouts are accepted: the prompt directly after the sent command, or on a line of its
  // own.
  EXPECT_TRUE(EndsWith(t.Output(), "ASKName:") || EndsWith(t.Output(), "ASK\r\nName:")) << t.Output();
  EXPECT_TRUE(t.ContinueLineForTesting());
  EXPECT_EQ(t.CommandText(), "") << "the field is emptied for the answer";

  // The answer stays on the prompt's line; the controller does not know it as a command.
  t.SetCommandText("Joe");
  t.Send();
  // No pumping happens before this check, so Send itself must have put the answer into the output.
  EXPECT_TRUE(EndsWith(t.Output(), "Name:Joe")) << t.Output();
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(t.Output(), "<= ERROR"); }));
  EXPECT_EQ(host.beeps, 1);
  // An error ends the continuation, so the next command starts on a new line.
  EXPECT_FALSE(t.ContinueLineForTesting());

  t.SetCommandText("LB");
  t.Send();
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(t.Output(), "=0"); })) << t.Output();
  EXPECT_TRUE(EndsWith(t.Output(), "<= ERROR\r\nLB=0") || EndsWith(t.Output(), "<= ERROR\r\nLB\r\n=0")) << t.Output();

  // History: newest first, a repeated line is selected, not added.
  EXPECT_EQ(t.History(), (std::vector<std::string>{"LB", "Joe", "ASK"}));
  // "ASK" is already the third entry of LB, Joe, ASK, so the history stays at three and index 2 is
  // selected.
  t.SetCommandText("ASK");
  t.Send();
  EXPECT_EQ(t.History().size(), 3u);
  EXPECT_EQ(t.SelectedHistory(), 2);
  // The prompt is awaited so that its reply cannot arrive during the checks that follow.
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(t.Output(), ":"); }));

  // A line with CR, LF or NUL in it is not sent.
  const int stops = Count(c, "S");
  // The last string needs its explicit length, as construction from a plain literal would stop at
  // the NUL.
  for (std::string bad : {std::string("L?\rS"), std::string("L?\nS"), std::string("S\0S", 3)}) {
    t.SetCommandText(bad);
    t.Send();
  }
  // There is no event to wait for when nothing is sent, so two seconds are given for a wrongly
  // sent line to reach the log.
  PumpUntil([] { return false; }, 2s);
  EXPECT_EQ(Count(c, "S"), stops);
  EXPECT_EQ(Count(c, "L?\rS"), 0);
  EXPECT_EQ(host.beeps, 1) << "nothing comes back for them";

  t.Clear();
  EXPECT_EQ(t.Output(), "");
  // After a clear the next text starts without a line break in front of it.
  EXPECT_TRUE(t.ContinueLineForTesting());
  EXPECT_FALSE(host.closed);
}

class TerminalLinks : public ::testing::TestWithParam<onlinetest::Link> {};

TEST_P(TerminalLinks, ASession) {
  onlinetest::Sim s(49, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Session(*s.controller, s.Connection());
}

INSTANTIATE_TEST_SUITE_P(Links, TerminalLinks, onlinetest::kBothLinks, onlinetest::LinkName);

TEST(TerminalSim, ADeadLinkShowsNoTextButLogsInAgain) {
  onlinetest::Sim s(51);
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::Terminal t(host, 1, s.Connection());
  ASSERT_TRUE(t.Open());
  ASSERT_TRUE(PumpUntil([&] { return !t.Output().empty(); }));
  t.SetCommandText("LB");
  t.Send();
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(t.Output(), "=0"); }));
  // Taken after the test's own "LB" was answered, so a higher count later can only come from the
  // new login.
  const int logins = Count(*s.controller, "LB");
  const std::string before = t.Output();
  // The library's report of a dead link, as it posts it.
  const plat::Atom atom = plat::AddAtom(" ");
  ASSERT_TRUE(plat::PostMessage(t.Window(), t.Link().CIWindowMsg(), kobalink::kReplyDeadLink + atom, 0));
  ASSERT_TRUE(PumpUntil([&] { return Count(*s.controller, "LB") > logins; }));
  EXPECT_EQ(t.Output().compare(0, before.size(), before), 0);
  EXPECT_EQ(t.Output().substr(before.size(), 2), "\r\n") << "a new line, no mark";
  EXPECT_EQ(t.Output().find("<="), std::string::npos);
  EXPECT_EQ(host.beeps, 0);
  EXPECT_TRUE(t.ContinueLineForTesting());
  EXPECT_FALSE(plat::GetAtomName(atom).has_value()) << "the atom is freed";
  EXPECT_FALSE(host.closed);
}

TEST(TerminalSim, AFailedLoginAtOpeningClosesTheTerminal) {
  onlinetest::Sim s(52);
  ASSERT_TRUE(s.started) << s.error;
  // Every attempt's "L?" is refused.
  s.controller->Commands().Register("L?", [](sim::Request&) { return sim::Reply::Fail("no"); });
  Host host;
  panel::Terminal t(host, 1, s.Connection());
  // The override is registered before Open, so the login inside Open fails and the host is asked
  // to close the frame.
  EXPECT_FALSE(t.Open());
  EXPECT_TRUE(host.closed);
}

TEST(TerminalOutput, MoreThan24000CharactersAreCutBackTo23000BeforeAnAppend) {
  // Message boxes are answered with OK at once, so none can stop the test. The handler is cleared
  // again at the end for the tests that follow.
  plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
  Host host;
  panel::Terminal t(host, 1, "TCPIP 127.7.0.53");
  t.Append(std::string(24000, 'a'));
  // The length before this append is exactly 24000, so nothing is cut and 24001 remain.
  t.Append("b");
  EXPECT_EQ(t.Output().size(), 24001u) << "24000 is not more than 24000";
  // Now 24001 is over the limit: the last 23000 characters are kept and "c" makes 23001. The old
  // "b" survives because the cut takes from the front.
  t.Append("c");
  EXPECT_EQ(t.Output().size(), 23001u);
  EXPECT_EQ(t.Output().substr(22998), "abc");
  // The length beforehand is 23001, under the limit, so all 30000 characters are added uncut. Only
  // the next append brings the text back to 23000 plus one.
  t.Append(std::string(30000, 'd'));
  EXPECT_EQ(t.Output().size(), 53001u) << "the cut comes before the append";
  t.Append("e");
  EXPECT_EQ(t.Output().size(), 23001u);
  EXPECT_EQ(t.Output().back(), 'e');
  plat::SetMessageBoxHandler({});
}

}  // namespace
