// The control panel's cycle against the simulated controller through Kobalink: the fields it
// shows, the user commands under the one-pending rule, the access functions, a dead link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online_sim.h"
#include "panel/control_panel.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using onlinetest::Sim;

// The form as a script: message boxes noted and answered, dialog answers queued.
struct Host : panel::ControlPanelHost {
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    // The mask strips the icon and default button bits, so a question is known by its buttons
    // alone. Other boxes are answered with OK.
    if ((flags & plat::MB_TYPEMASK) == plat::MB_YESNO) return yes ? plat::IDYES : plat::IDNO;
    return plat::IDOK;
  }
  std::optional<std::string> EnterPassword() override {
    ++passwordAsks;
    // An empty optional stands for Cancel; the counter shows whether the panel asked at all.
    return password;
  }
  std::optional<std::pair<std::string, std::string>> ChangePassword(bool old) override {
    // Notes whether the panel believes that a password is set, which decides whether the dialog
    // has to ask for the old one. The answer is the old password, then the new one.
    hadOld = old;
    return change;
  }
  std::optional<int> UpdateSpeed(int interval) override {
    // Keeps the interval the dialog would open with, apart from the answer, so that both
    // directions can be checked.
    speedPreset = interval;
    return speed;
  }
  bool Covered() override { return covered; }
  void Changed() override { ++changes; }
  void CloseFrame() override { closed = true; }

  std::vector<std::string> messages;
  bool yes = true;
  std::optional<std::string> password;
  int passwordAsks = 0;
  std::optional<std::pair<std::string, std::string>> change;
  bool hadOld = false;
  std::optional<int> speed;
  int speedPreset = 0;
  bool covered = false;
  int changes = 0;
  bool closed = false;
};

const char* const kBusy =
    "The interface is still busy with the previous modify command.\nOnly one modify request can be processed "
    "at the same time.";

class ControlPanelSim : public ::testing::TestWithParam<onlinetest::Link> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }
  void SetUp() override { panel::ControlPanel::SetRefreshInterval(40); }

  // Pumps this thread's messages until done() or the limit.
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    // The panel's cycle runs on messages to this thread, so the wait dispatches them itself. The
    // 10 ms limit on GetMessage keeps done() being asked on a quiet link, and the call after the
    // loop catches a condition met by the last dispatch.
    const auto until = std::chrono::steady_clock::now() + limit;
    plat::Message m;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
    }
    return done();
  }
  // Waits for n cycles to complete after now.
  static bool Cycles(panel::ControlPanel& p, unsigned n) {
    // The counter counts starts, and a cycle is known to be complete only when the next one
    // starts. The cycle now under way doesn't count, as it may have read old values. With the
    // counter at 5 and n = 1 the target is 7: cycle 6 began after this call and has ended once 7
    // starts.
    const unsigned target = p.CyclesStarted() + n + 1;
    return PumpUntil([&] { return p.CyclesStarted() >= target; });
  }
  // The error the controller reports with "DF"; "MF=0" clears it.
  static void ErrorReport(Sim& s, std::shared_ptr<int> error) {
    // Both handlers hold their own copy of the shared pointer, so the test, "DF" and "MF=0" work
    // on one number, which lives on after this function returns.
    s.controller->Commands().Register("DF", [error](sim::Request&) {
      return sim::Reply::Ok("=" + std::to_string(*error) + ",0,0,");
    });
    s.controller->Commands().Register("MF=0", [error](sim::Request&) {
      *error = 0;
      return sim::Reply::Ok();
    });
  }
  static int Count(Sim& s, const std::string& command) {
    const auto log = s.controller->CommandLogForTesting();
    // Compares whole command texts: "R" doesn't count a longer command that begins with R.
    return static_cast<int>(std::count(log.begin(), log.end(), command));
  }
};

TEST_P(ControlPanelSim, TheCycleShowsProjectErrorAndMemoryAndRunTwiceIsRefused) {
  Sim s(41, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  // 64512 bytes of run file leave 1024 of 65536 free.
  onlinetest::Write(s.Drive("B/PROJECT.RUN"), std::string(64512, 'r'));
  // Leaves the controller stopped or running without a project's program, so the states checked
  // below come from the panel's own commands.
  s.RunWithoutProgram();
  auto error = std::make_shared<int>(3);
  ErrorReport(s, error);
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().project, "DEMO");
  EXPECT_EQ(p.Fields().memory, "1024 of 65536");
  // Compares the first six characters only, leaving open what follows the three numbers; for error
  // 0 the whole field is checked further down.
  EXPECT_EQ(p.Fields().error.substr(0, 6), "3,0,0,");
  EXPECT_TRUE(p.Fields().resetEnabled) << "an error above 0";

  // RUN twice before the first is answered.
  p.Run();
  EXPECT_EQ(p.PendingUserCommand(), "R");
  // No message is dispatched between the two calls, so the first "R" can't have been answered and
  // the second must be refused. It is dropped, not queued: the log later holds a single "R".
  p.Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], kBusy);
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  EXPECT_EQ(Count(s, "R"), 1);
  // The state is read from the controller's model, not from the panel, to prove that the command
  // took effect and was not merely answered.
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.runState; }), sim::RunState::Running);
  p.Stop();
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.runState; }), sim::RunState::Stopped);

  // Reset clears the error, and the next cycle disables the button.
  p.ResetError();
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  // The end of the command doesn't update the fields; the error and the button change when a later
  // cycle reads "DF" again.
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(*error, 0);
  EXPECT_EQ(p.Fields().error, "0,0,0,");
  EXPECT_FALSE(p.Fields().resetEnabled);

  // An error number of -1 reads as corrupted.
  *error = -1;
  // The number changed behind the panel's back, so only a full cycle begun after the change is
  // sure to show it.
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().error, "<corrupted>");
  EXPECT_FALSE(p.Fields().resetEnabled);
  EXPECT_EQ(host.messages.size(), 1u) << "no further message";
}

TEST_P(ControlPanelSim, FailedRepliesShowInTheirFieldsAndAFailedCommandIsReported) {
  Sim s(42, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  s.controller->Commands().Register("DF", [](sim::Request&) { return sim::Reply::Fail("no"); });
  // The reply succeeds but its second number doesn't read, which gives "<corrupted>"; the refused
  // "DF" above gives "<access error>". The two kinds of failure stay apart in the fields.
  s.controller->Commands().Register("LM", [](sim::Request&) { return sim::Reply::Ok("=12,x"); });
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().error, "<access error>");
  EXPECT_FALSE(p.Fields().resetEnabled);
  EXPECT_EQ(p.Fields().memory, "<corrupted>");

  // "R" without a run file: the controller refuses.
  s.controller->WithModel([](sim::Model& m) { m.identity.runFile.clear(); });
  // The failure of a user command goes to a message box, unlike the failed replies of the cycle
  // above, which only mark their fields.
  p.Run();
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Your request has returned \"ACCESS ERROR\".");
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().project, "<none>") << "an empty run file field";

  // A silent "L?": timeout in the project field and the access controls fall back.
  s.controller->Commands().Register("L?", [](sim::Request&) { return sim::Reply::None(); });
  // Waits for the text itself, not for a number of cycles, because an unanswered command must
  // first run into its time-out.
  ASSERT_TRUE(PumpUntil([&] { return p.Fields().project == "<timeout>"; }));
  EXPECT_FALSE(p.Fields().lockEnabled);
  EXPECT_FALSE(p.Fields().unlockEnabled);
  EXPECT_FALSE(p.Fields().changeEnabled);
  // With the lock state unknown, the panel shows what it would for an unlocked controller without
  // a password, with the three buttons disabled so that nothing can be sent on that guess.
  EXPECT_TRUE(p.Fields().unlockChecked);
  EXPECT_EQ(p.Fields().changeLabel, "Set Password");
}

TEST_P(ControlPanelSim, LockUnlockAndChangePasswordAndTheFlagsFollow) {
  sim::Options o;
  o.password = "secret";
  Sim s(43, o, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  // A password is set and the controller is locked.
  EXPECT_TRUE(p.Fields().lockEnabled && p.Fields().unlockEnabled && p.Fields().changeEnabled);
  EXPECT_FALSE(p.Fields().unlockChecked);
  EXPECT_EQ(p.Fields().changeLabel, "Change Password");

  host.password = "wrong";
  p.Unlock();
  // The result of an unlock shows only in the flags that the cycle reads, so whole cycles are
  // awaited. A wrong password raises no message either, as the empty message list below confirms.
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_FALSE(p.Fields().unlockChecked) << "a wrong password leaves it locked";
  host.password = "secret";
  p.Unlock();
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_TRUE(p.Fields().unlockChecked);
  EXPECT_EQ(host.passwordAsks, 2);
  EXPECT_TRUE(host.messages.empty());

  p.Lock();
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_FALSE(p.Fields().unlockChecked);
  EXPECT_TRUE(host.messages.empty()) << "a password is set: no warning";

  // The controller was locked again just above. Giving the correct old password with the change
  // also leaves it unlocked, which the last check of this step relies on.
  host.change = std::make_pair(std::string("secret"), std::string("Next1"));
  p.ChangePassword();
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_TRUE(host.hadOld);
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.password; }), "Next1");
  EXPECT_TRUE(p.Fields().unlockChecked);

  // Removing the password: the label offers to set one, and Lock warns but still locks.
  host.change = std::make_pair(std::string("Next1"), std::string());
  p.ChangePassword();
  // An empty new password removes the old one. The panel learns this from the flags, so the cycles
  // must pass before the next ChangePassword() or it would still ask for the old password.
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_EQ(p.Fields().changeLabel, "Set Password");
  p.ChangePassword();  // told there is no old password now
  EXPECT_FALSE(host.hadOld);
  // Lock() would be refused with the busy message while this change is still pending.
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  // Drops whatever the last change may have reported, so that the warning is the only message
  // counted.
  host.messages.clear();
  p.Lock();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0],
            "WARNING: There is no password active!\nThe controller can be unlocked without entering a password.");
  ASSERT_TRUE(Cycles(p, 2));
  // The bare text with nothing after the comma, at least once for each of the two Lock() calls.
  // Entries with text after the comma are not counted.
  EXPECT_GE(Count(s, "LX,"), 2);
  EXPECT_FALSE(p.Fields().unlockChecked);
  // Unlock without a password asks for none.
  p.Unlock();
  ASSERT_TRUE(Cycles(p, 2));
  EXPECT_TRUE(p.Fields().unlockChecked);
  // Still the two questions from the start of the test.
  EXPECT_EQ(host.passwordAsks, 2);
}

TEST_P(ControlPanelSim, WithoutPasswordFunctionsTheAccessControlsAreDisabled) {
  sim::Options o;
  // Clears one capability bit only, so the project field still fills while the access controls
  // stay disabled.
  o.identity.flags &= ~sim::flag::kPasswordFunctions;
  Sim s(44, o, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().project, "DEMO");
  EXPECT_FALSE(p.Fields().lockEnabled);
  EXPECT_FALSE(p.Fields().unlockEnabled);
  EXPECT_FALSE(p.Fields().changeEnabled);
}

TEST_P(ControlPanelSim, BootAndUnloadAskFirstAndTheRebootsSilenceIsExpected) {
  Sim s(45, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::Write(s.Drive("B/PROJECT.RUN"), "run");
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  // Both questions are answered with No. Neither leaves a pending command, so Unload() can ask
  // right after Boot() without running into the busy message.
  host.yes = false;
  p.Boot();
  p.Unload();
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0], "Do you really want to reboot the controller?");
  EXPECT_EQ(host.messages[1], "Do you really want to remove the project from the memory?");
  EXPECT_TRUE(p.PendingUserCommand().empty()) << "No sends nothing";

  host.yes = true;
  host.messages.clear();
  p.Boot();
  // The mark is set together with the command and tells the panel that a missing answer is
  // expected. It must fall with the command, or a later time-out would go unreported.
  EXPECT_TRUE(p.RebootPendingForTesting());
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  EXPECT_FALSE(p.RebootPendingForTesting());
  EXPECT_EQ(host.messages.size(), 1u) << "the question only: the reboot's time-out is silent";
  // Sent once: the time-out doesn't make the panel repeat the reboot.
  EXPECT_EQ(Count(s, "L_BOOT"), 1);

  host.messages.clear();
  p.Unload();
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  ASSERT_TRUE(Cycles(p, 1));
  EXPECT_EQ(p.Fields().project, "<none>");

  // Any other user command that times out is reported.
  s.controller->Commands().Register("S", [](sim::Request&) { return sim::Reply::None(); });
  host.messages.clear();
  // The same silence as after the reboot, but without the mark, so here the time-out must reach
  // the user.
  p.Stop();
  ASSERT_TRUE(PumpUntil([&] { return p.PendingUserCommand().empty(); }));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Your request has timed out.");
}

TEST_P(ControlPanelSim, ACoveredPanelSendsNothingAndTheSpeedDialogSetsTheInterval) {
  Sim s(46, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  // Covers the panel only between cycles; an exchange still under way could otherwise raise the
  // counts taken next.
  ASSERT_TRUE(PumpUntil([&] { return p.PollState() == panel::ControlPanel::kIdle; }));
  host.covered = true;
  const int before = Count(s, "L?");
  const int changes = host.changes;
  const unsigned cycles = p.CyclesStarted();
  // The condition stays false, so this pumps for the full second, about 25 intervals of 40 ms, in
  // which an uncovered panel would start new cycles.
  PumpUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(p.CyclesStarted(), cycles);
  EXPECT_EQ(Count(s, "L?"), before);
  EXPECT_GT(host.changes, changes + 5) << "the activity icon still follows the link";
  host.covered = false;
  ASSERT_TRUE(Cycles(p, 1));

  host.speed = 120;
  p.UpdateSpeed();
  // The dialog is offered the interval in force, the 40 ms from SetUp().
  EXPECT_EQ(host.speedPreset, 40);
  // The interval belongs to the class and not to this panel, so it outlasts the test; SetUp() puts
  // it back to 40 for the next one.
  EXPECT_EQ(panel::ControlPanel::RefreshInterval(), 120);
  host.speed.reset();
  p.UpdateSpeed();
  EXPECT_EQ(panel::ControlPanel::RefreshInterval(), 120) << "Cancel keeps it";
}

TEST_P(ControlPanelSim, ADeadLinkLogsInAgainAndTheCycleGoesOn) {
  Sim s(47, {}, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(Cycles(p, 1));
  // The logins so far, counted after Open(), so that only a further "LB" can end the wait below.
  const int logins = Count(s, "LB");
  // Eleven lost answers in a row make the library call the link dead.
  sim::Faults f;
  f.dropNext = 11;
  s.controller->SetFaults(f);
  // Needs more than the usual 20 s, because the lost answers have to time out one after another
  // before the new login.
  ASSERT_TRUE(PumpUntil([&] { return Count(s, "LB") > logins; }, std::chrono::seconds(60)));
  EXPECT_EQ(p.Fields().project, "<timeout>") << "the fields show the lost answers";
  // The panel recovers without help from the test: the new login is followed by cycles that fill
  // the fields again, and the frame stays open.
  ASSERT_TRUE(PumpUntil([&] { return p.Fields().project == "DEMO"; }));
  EXPECT_FALSE(host.closed);
}

TEST_P(ControlPanelSim, AFailedLoginClosesThePanel) {
  sim::Options o;
  Sim s(48, o, GetParam());
  ASSERT_TRUE(s.started) << s.error;
  // Every attempt's "L?" is refused.
  s.controller->Commands().Register("L?", [](sim::Request&) { return sim::Reply::Fail("no"); });
  Host host;
  panel::ControlPanel p(host, 1, s.Connection(), 0);
  // The refusal was registered before Open(), so the login can't succeed. The panel asks the host
  // to close and also returns false.
  EXPECT_FALSE(p.Open());
  EXPECT_TRUE(host.closed);
}

// Runs the whole suite over both kinds of link; GetParam() hands the kind to the simulated
// controller, and LinkName makes it part of the test's name.
INSTANTIATE_TEST_SUITE_P(Links, ControlPanelSim, onlinetest::kBothLinks, onlinetest::LinkName);

}  // namespace
