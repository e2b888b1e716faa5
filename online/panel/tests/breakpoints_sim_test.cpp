// The breakpoints window against the simulated controller: set, change, list, hide, delete and
// clear breakpoints; the poll owner; a controller without breakpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "breakpoint_commands.h"
#include "online_sim.h"
#include "panel/breakpoints.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using panel::BreakpointEditor;
namespace bp = panel::bp;

struct Host : panel::BreakpointsHost {
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    // Keeps just the icon bits, so that a test can compare the icon whatever buttons the box has.
    icons.push_back(flags & plat::MB_ICONMASK);
    return plat::IDOK;
  }
  bool EditBreakpoint(BreakpointEditor& e) override {
    // Without a script the dialog counts as cancelled.
    if (!edit) return false;
    edit(e);
    return e.Ok();
  }
  std::optional<int> UpdateSpeed(int) override { return std::nullopt; }
  bool OpenProgram(int program) override {
    opened.push_back(program);
    return true;
  }
  void Changed() override {}
  void CloseWindow() override { closed = true; }
  std::function<void(BreakpointEditor&)> edit;
  std::vector<std::string> messages;
  std::vector<unsigned> icons;
  std::vector<int> opened;
  bool closed = false;
};

// Dispatches this thread's messages while it waits, as the window's timers and answers arrive
// there. With a condition that stays false it serves as a timed wait that keeps the window
// working.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  return done();
}

class BreakpointsSim : public ::testing::TestWithParam<onlinetest::Link> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }
  // The interval, the table and the poll owner are shared by the whole process and outlive a
  // window, so they are set anew before each test; otherwise entries or an owner left by one test
  // would show up in the next.
  void SetUp() override {
    panel::BreakpointsWindow::SetRefreshInterval(40);
    panel::BreakpointTable().fill({});
    panel::BreakpointPollOwner() = 0;
  }
  // Waits until a command is out and two more lists were read.
  static bool Settled(panel::BreakpointsWindow& w) {
    if (!PumpUntil([&] { return w.PendingUserCommand().empty(); })) return false;
    // The first list to arrive may have been asked for before the command took effect; the second
    // one was not.
    const unsigned target = w.ListsReadForTesting() + 2;
    return PumpUntil([&] { return w.ListsReadForTesting() >= target; });
  }
  static std::vector<std::string> Row(panel::BreakpointsWindow& w, std::size_t i) {
    std::vector<std::string> r;
    // The columns are program, step, type and whether the breakpoint holds for all programs.
    // Items()[i] is an index into the breakpoint table, which ItemText turns into text.
    for (int c = 0; c < 4; ++c) r.push_back(w.ItemText(w.Items()[i], c));
    return r;
  }
};

TEST_P(BreakpointsSim, SetChangeHideDeleteAndClear) {
  onlinetest::Sim s(54, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  BreakpointCommands(*s.controller);
  Host host;
  panel::BreakpointsWindow w(host, 1, s.Connection(), 0);
  EXPECT_EQ(panel::BreakpointsWindow::Instance(), &w);
  ASSERT_TRUE(w.Open());
  ASSERT_TRUE(Settled(w));
  EXPECT_TRUE(w.Items().empty());

  host.edit = [](BreakpointEditor& e) {
    e.programText = "7";
    // The enter box needs a step above 0; with step 0 it would add no flag and there would be
    // nothing to send.
    e.StepChanged("12");
    e.Click(BreakpointEditor::kBoxEnter, true);
  };
  w.New();
  // Program 7, step 12 and flag 2 for enter. The command is still pending, since no message has
  // been dispatched after New().
  EXPECT_EQ(w.PendingUserCommand(), "BRS7,12,2");
  host.edit = [](BreakpointEditor& e) {
    e.programText = "2";
    e.StepChanged("0");
    e.Click(BreakpointEditor::kBoxNextCycle, true);
  };
  // Refused because the first command is still pending. The script stays in place, so the same
  // breakpoint can be set by the later New() once the window has settled.
  w.New();
  ASSERT_EQ(host.messages.size(), 1u) << "one command at a time";
  EXPECT_EQ(host.icons[0], plat::MB_ICONEXCLAMATION);
  ASSERT_TRUE(Settled(w));
  w.New();
  ASSERT_TRUE(Settled(w));
  ASSERT_EQ(w.Items().size(), 2u);
  // Program 2 was set last but comes first, because the rows are sorted and don't follow the order
  // in the table.
  EXPECT_EQ(Row(w, 0), (std::vector<std::string>{"2", "0", "Run Single", "no"})) << "sorted by program";
  EXPECT_EQ(Row(w, 1), (std::vector<std::string>{"7", "12", "Breakpoint (Enter)", "no"}));

  // Hiding the temporary ones keeps them in the table.
  w.SetHideTemporary(true);
  ASSERT_EQ(w.Items().size(), 1u);
  EXPECT_EQ(Row(w, 0)[0], "7");
  ASSERT_TRUE(Settled(w));
  EXPECT_EQ(w.Items().size(), 1u);
  // The table keeps the controller's order: program 7 in slot 0 and program 2 in slot 1, the
  // reverse of the rows shown.
  EXPECT_EQ(panel::BreakpointTable()[1].flags, bp::kRunSingle);
  w.SetHideTemporary(false);
  ASSERT_EQ(w.Items().size(), 2u);

  // Settings on the second: leave instead of enter, for all programs.
  const int seven = w.Items()[1];
  w.Select({seven});
  EXPECT_TRUE(w.SettingsEnabled() && w.OpenProgramEnabled() && w.DeleteEnabled());
  host.edit = [](BreakpointEditor& e) {
    // The editor opens with the flags of the selected breakpoint, so the enter box has to be
    // cleared; otherwise both kinds would be set.
    e.Click(BreakpointEditor::kBoxEnter, false);
    e.Click(BreakpointEditor::kBoxLeave, true);
    e.Click(BreakpointEditor::kBoxAll, true);
  };
  w.Settings();
  // The change is one text, the removal with the old flags and then the new setting, so it takes
  // up just one pending command. 32772 is 32768 for all programs plus 4 for leave.
  EXPECT_EQ(w.PendingUserCommand(), "BRD7,12,2;BRS7,12,32772");
  ASSERT_TRUE(Settled(w));
  ASSERT_EQ(w.Items().size(), 2u);
  EXPECT_EQ(Row(w, 1), (std::vector<std::string>{"7", "12", "Breakpoint (Leave)", "yes"}));
  // Items hold table indexes: the selection names the row of the controller's new order.
  w.Select({w.Items()[1]});
  w.OpenProgram();
  EXPECT_EQ(host.opened, std::vector<int>{7});

  w.Select({w.Items()[1]});
  w.Delete();
  // The removal names the full flags, the bit for all programs included, not just the kind.
  EXPECT_EQ(w.PendingUserCommand(), "BRD7,12,32772");
  ASSERT_TRUE(Settled(w));
  ASSERT_EQ(w.Items().size(), 1u);
  EXPECT_FALSE(w.DeleteEnabled()) << "the selection went with its item";

  w.ClearAll();
  ASSERT_TRUE(Settled(w));
  EXPECT_TRUE(w.Items().empty());
  EXPECT_EQ(panel::BreakpointTable()[0].flags, 0);
  // Still the one refusal from the second New(); nothing after it raised a message.
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_P(BreakpointsSim, AnotherPollOwnerKeepsThisWindowFromPolling) {
  onlinetest::Sim s(55, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  BreakpointCommands(*s.controller);
  // This target handles nothing; it only lends a real window handle to stand as the owner of the
  // poll.
  const plat::HWND other = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
  panel::BreakpointPollOwner() = other;
  // An entry the controller doesn't know. It shows whether the window fills its rows from the
  // shared table or from a list it has read.
  panel::BreakpointTable()[0] = {4, 4, bp::kEachCycle};
  Host host;
  {
    panel::BreakpointsWindow w(host, 1, s.Connection(), 0);
    ASSERT_TRUE(w.Open());
    // One second is about 25 refresh intervals of 40 ms, enough for a window that polled to leave
    // a "BRL" in the log.
    PumpUntil([] { return false; }, 1s);
    const auto log = s.controller->CommandLogForTesting();
    EXPECT_EQ(std::count(log.begin(), log.end(), "BRL"), 0);
    EXPECT_EQ(w.Items().size(), 1u) << "filled from the table the owner keeps";
    // The owner gives the poll up: this window takes it at its next list step.
    panel::BreakpointPollOwner() = 0;
    ASSERT_TRUE(PumpUntil([&] { return w.ListsReadForTesting() > 0; }));
    EXPECT_EQ(panel::BreakpointPollOwner(), w.Window());
    // The first list this window reads replaces the entry put into the table by hand.
    EXPECT_TRUE(w.Items().empty()) << "the controller has none";
  }
  // The window's scope has ended here, so its destructor must have released both the poll and the
  // instance pointer.
  EXPECT_EQ(panel::BreakpointPollOwner(), plat::HWND{0}) << "given up at its end";
  EXPECT_EQ(panel::BreakpointsWindow::Instance(), nullptr);
  plat::DestroyWindowTarget(other);
}

TEST_P(BreakpointsSim, AControllerWithoutBreakpointsClosesTheWindow) {
  sim::Options o;
  // Takes out one capability bit and leaves the others as they are, so that the refusal can come
  // only from the missing breakpoints.
  o.identity.flags &= ~sim::flag::kBreakpoints;
  onlinetest::Sim s(56, o, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::BreakpointsWindow w(host, 1, s.Connection(), 0);
  // Open() itself reports the refusal and asks the host to close, so a caller has nothing to add
  // after false.
  EXPECT_FALSE(w.Open());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Sorry, this controller does not support breakpoints.");
  EXPECT_TRUE(host.closed);
}

INSTANTIATE_TEST_SUITE_P(Links, BreakpointsSim, onlinetest::kBothLinks, onlinetest::LinkName);

}  // namespace
