// A breakpoint against the running program: the made project downloaded to the simulated
// controller, a breakpoint set from the breakpoints window, listed by "BRL", hit by the scan (the
// program stands while its inputs change), then cleared and the program run on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "online_sim.h"
#include "panel/breakpoints.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using panel::BreakpointEditor;

struct Host : panel::BreakpointsHost {
  int Message(const std::string& text, unsigned) override {
    messages.push_back(text);
    return plat::IDOK;
  }
  // Plays the user in the dialog: the script fills in the editor and Ok() stands for the OK
  // button, so a program or step out of range counts as not accepted. The script must be set
  // before New(), since calling an empty std::function throws.
  bool EditBreakpoint(BreakpointEditor& e) override {
    edit(e);
    return e.Ok();
  }
  std::optional<int> UpdateSpeed(int) override { return std::nullopt; }
  bool OpenProgram(int) override { return false; }
  void Changed() override {}
  void CloseWindow() override { closed = true; }
  std::function<void(BreakpointEditor&)> edit;
  std::vector<std::string> messages;
  bool closed = false;
};

// The window does its work in messages to this thread, so waiting has to dispatch them; a plain
// sleep would stall it. The 10 ms limit on GetMessage lets done() be asked again when no message
// comes, and the last call catches a condition met by the final dispatch.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  return done();
}

class BreakpointHit : public onlinetest::MadeProject {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }
};

TEST_F(BreakpointHit, ABreakpointSetInTheWindowHaltsTheRunningProgramUntilItIsCleared) {
  Make();
  onlinetest::Sim s(168, Controller());
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::Write(s.drives / "A/ZVKPCR22.EXE", "kernel");
  Download(s.Connection());

  simtest::UdpClient udp(simtest::Loopback(168));
  auto ask = [&udp](const std::string& command) {
    const std::string d = udp.Ask(command);
    // The reply text starts after the first NUL. A datagram without one comes back in angle
    // brackets, so it can't pass for an expected reply and still shows in the failure text.
    const std::size_t nul = d.find('\0');
    return nul == std::string::npos ? "<" + d + ">" : d.substr(nul + 1);
  };
  // Asks again until the wanted reply comes, and returns the last one so that a failed comparison
  // prints what the controller really said.
  auto await = [&ask](const std::string& command, const std::string& want) {
    std::string got;
    simtest::Eventually([&] { return (got = ask(command)) == want; });
    return got;
  };
  // A third field of 3 means that program 0 runs. "R" is sent just when it doesn't run yet, and a
  // single blank is the reply to an accepted command.
  if (ask("DP0") != "=0,0,3,0,0,0") {
    EXPECT_EQ(ask("R"), " ");
  }
  ASSERT_EQ(ask("DP0"), "=0,0,3,0,0,0") << "program 0 runs";

  panel::BreakpointsWindow::SetRefreshInterval(40);
  panel::BreakpointTable().fill({});
  panel::BreakpointPollOwner() = 0;
  Host host;
  panel::BreakpointsWindow w(host, 1, s.Connection(), 0);
  ASSERT_TRUE(w.Open());
  auto settled = [&] {
    if (!PumpUntil([&] { return w.PendingUserCommand().empty(); })) return false;
    // Two lists, because the first to arrive may have been asked for before the command took
    // effect.
    const unsigned target = w.ListsReadForTesting() + 2;
    return PumpUntil([&] { return w.ListsReadForTesting() >= target; });
  };
  ASSERT_TRUE(settled());
  EXPECT_TRUE(w.Items().empty());

  // After each cycle of program 0.
  host.edit = [](BreakpointEditor& e) {
    e.programText = "0";
    e.StepChanged("0");
    e.Click(BreakpointEditor::kBoxEachCycle, true);
  };
  w.New();
  EXPECT_EQ(w.PendingUserCommand(), "BRS0,0,1");
  ASSERT_TRUE(settled());
  ASSERT_EQ(w.Items().size(), 1u) << "listed by BRL";
  EXPECT_EQ(panel::BreakpointTable()[0].flags, panel::bp::kEachCycle);
  EXPECT_EQ(await("DP0", "=0,0,7,0,0,0"), "=0,0,7,0,0,0") << "the scan stopped at the breakpoint";
  // The halted program does not see its inputs.
  EXPECT_EQ(ask("ME0.0=1"), " ");
  EXPECT_EQ(ask("ME0.1=1"), " ");
  // Gives a scan that still ran the time to compute its output; without the pause "=0" could be
  // read too early and prove nothing.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ask("DA0.0"), "=0");

  w.ClearAll();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(w.Items().empty());
  EXPECT_EQ(ask("BRL"), "=0");
  // Removing the breakpoint is not relied on to resume the program: "RP0" runs it on, and the
  // inputs set during the halt then give 1.
  EXPECT_EQ(ask("RP0"), " ");
  EXPECT_EQ(await("DA0.0", "=1"), "=1") << "run on, the program computes its output";
  // The streamed front() is evaluated only if the check fails, when the list has an entry.
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

}  // namespace
