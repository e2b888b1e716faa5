// The online statement-list view: its lines, value cells and requests, and the poll cycle against
// the simulated controller running a made project.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/project.h"
#include "editors/operand.h"
#include "online_sim.h"
#include "onlinedisplay/modify.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"
#include "stlview/stl_online.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using stlview::OnlineLine;
using stlview::StlOnlineView;

// Fourteen lines cover the operand kinds in a program. The last three, a constant among them, have
// nothing to read.
TEST(StlOnlineLines, ReadCommandsFollowTheOperandKind) {
  const std::string text =
      "wE1.0\r\nuM3.2\r\ndlR7\r\nqAW2\r\nwP4\r\nwPS5\r\nwS\r\nwFW\r\nwF\r\nwO33\r\nwO12\r\ndl@5\r\ndg5\r\n\"\" comment\r\n";
  std::vector<int> steps;
  const auto program = stlview::BuildLines(text, {'P', 9}, steps);
  struct Row {
    const char* command;
  };
  std::vector<std::string> got;
  for (const OnlineLine& l : program) got.push_back(l.readCommand);
  // Program and status lines read DP; the initial flag and the units 32-38 are the program's own.
  const std::vector<std::string> want = {"DE1.0", "DM3.2", "DR7", "DAW2", "DP4", "DP5", "DS9",
                                         "DF",    "DF",    "DO9.33", "DO12", "", "", ""};
  // The sizes must agree before the loop indexes both vectors.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << program[i].display;
  // A CMP has neither the initial flag nor units 32-38 to read.
  const auto cmp = stlview::BuildLines(text, {'B', 9}, steps);
  EXPECT_EQ(cmp[6].readCommand, "");
  EXPECT_EQ(cmp[9].readCommand, "");
  EXPECT_EQ(cmp[0].readCommand, "DE1.0");
}

TEST(StlOnlineLines, StepsAreNumberedAndJumpsNameTheirStep) {
  const std::string text = "#INIT;\r\ndsM7.0\r\nbRUN;\r\n#RUN;\r\nwE7.0\r\ndbSTOP;\r\n#STOP;\r\nwE7.2\r\ndbINIT;\r\n";
  std::vector<int> steps;
  const auto lines = stlview::BuildLines(text, {'P', 7}, steps);
  EXPECT_EQ(steps, (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(lines[0].step, 1);
  EXPECT_EQ(lines[3].step, 2);
  EXPECT_EQ(lines[6].stepLabel, "STOP");
  for (auto [line, step] : {std::pair{0, 1}, {2, 2}, {3, 2}, {5, 3}, {6, 3}, {8, 1}}) {
    // Stops here if the line is too short, because substr throws for a start beyond the end.
    ASSERT_GE(lines[line].display.size(), 46u);
    EXPECT_EQ(lines[line].display.substr(39, 7), "(   " + std::to_string(step) + " )") << lines[line].display;
  }
  // A line with neither label nor jump gets no number.
  EXPECT_EQ(lines[1].display.find("(   "), std::string::npos);
}

// Covers a name with a folder, one in lower case down to the v, and one without an extension.
TEST(StlOnlineLines, ModuleFromTheFileName) {
  struct Case {
    const char* name;
    char letter;
    int number;
  };
  for (const Case& c : {Case{"/p/CZ0P07V1.awl", 'P', 7}, Case{"cz0b12v3.AWL", 'B', 12}, Case{"CZ0F5V1", 'F', 5}}) {
    auto m = stlview::ModuleFromFileName(c.name);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->letter, c.letter);
    EXPECT_EQ(m->number, c.number);
  }
  EXPECT_FALSE(stlview::ModuleFromFileName("Project.ZQ4"));
}

// Runs ShowValue over one reply per row. The value column matters as much as the text, because
// requests are built from it.
TEST(StlOnlineValues, CellTextsByKindAndFormat) {
  struct Case {
    int kind;
    const char* answer;
    int format;
    const char* text;
    int value;
  };
  const Case cases[] = {
      {editors::kFlagWord, "=65535", stlview::kSigned, "-1", 65535},
      {editors::kFlagWord, "=65535", stlview::kUnsigned, "65535", 65535},
      {editors::kRegister, "=4660", stlview::kHex, "$1234", 4660},
      {editors::kTimerWord, "=150", stlview::kUnsigned, "1.50s", 150},
      {editors::kTimerPreselect, "=65636", stlview::kUnsigned, "1.00s", 100},  // the low 16 bits
      {editors::kProgramStatus, "=7,0,3,2,0,0", stlview::kUnsigned, "ON", 1},
      {editors::kProgramStatus, "=7,0,2,2,0,0", stlview::kUnsigned, "OFF", 0},
      {editors::kProgram, "=7,0,2,2,0,0", stlview::kUnsigned, "ON", 1},
      // The state is the second field also behind a first one of two digits.
      {editors::kProgramStatus, "=12,0,3,0,0,0", stlview::kUnsigned, "ON", 1},
      {editors::kProgram, "=12,0,0,0,0,0", stlview::kUnsigned, "OFF", 0},
      {editors::kProgram, "=12,0,2,0,0,0", stlview::kUnsigned, "ON", 1},
      {editors::kErrorWord, "=34,2,0,", stlview::kUnsigned, "34", 34},
      {editors::kOutput, "=1", stlview::kUnsigned, "ON", 1},
      {editors::kInput, "=0", stlview::kUnsigned, "OFF", 0},
      {editors::kCounterWord, "garbage", stlview::kUnsigned, "<corrupted>", 7},  // the old value stays
  };
  for (const Case& c : cases) {
    OnlineLine l;
    l.kind = c.kind;
    // A start value no readable row expects, so that the corrupted reply can show it was left
    // untouched.
    l.value = 7;
    stlview::ShowValue(l, c.answer, c.format);
    EXPECT_EQ(l.valueText, c.text) << c.answer;
    EXPECT_EQ(l.value, c.value) << c.answer;
  }
}

// The same short reply is read once as a module's, where three numbers are enough, and once as a
// program's, where it is refused.
TEST(StlOnlineValues, ProgramStateReadsItsNumbers) {
  EXPECT_EQ(stlview::ParseProgramState("=7,0,3,2,0,0", true).step, 2);
  EXPECT_EQ(stlview::ParseProgramState("=7,0,3,2,0,0", true).status, 3);
  EXPECT_EQ(stlview::ParseProgramState("=6,0,2,1", false).status, 2);
  EXPECT_EQ(stlview::ParseProgramState("=6,0,2,1", true).status, -1);  // a program has five numbers
  EXPECT_EQ(stlview::ParseProgramState("<timeout>", false).step, -1);
}

// Stands in for the frame: it records the texts and messages it is given and answers questions
// from its fields.
struct Host : stlview::StlOnlineHost {
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    if (onMessage) onMessage();
    // With answer left at 0 the reply is whatever plat::MessageBoxDefault gives for the flags.
    return answer ? answer : plat::MessageBoxDefault(flags);
  }
  bool Covered() override { return false; }
  void Changed() override { ++changes; }
  void SwitchToEditor() override { switched = true; }
  void SetStepText(const std::string& t) override { step = t; }
  void SetStatusText(const std::string& t) override { status = t; }
  void SetModeText(const std::string& t) override { mode = t; }
  void SetErrorText(const std::string& t) override { error = t; }
  bool EditBreakpoint(panel::BreakpointEditor& e) override {
    // Without an edit function the dialog counts as cancelled; otherwise the function plays the
    // user and Ok() decides.
    if (!edit) return false;
    edit(e);
    return e.Ok();
  }
  std::vector<std::string> messages;
  int answer = 0;
  int changes = 0;
  bool switched = false;
  std::string step, status, mode, error;
  std::function<void(panel::BreakpointEditor&)> edit;
  // Runs while a question is open, so a test can look at what the frame shows at that moment.
  std::function<void()> onMessage;
};

// Find works on the lines alone: a view that is not online.
TEST(StlOnlineFind, SeriesWrapsAndEndsWhereItStarted) {
  Host host;
  const std::string text = "#INIT;\r\ndsM7.0\r\nbRUN;\r\n#RUN;\r\nwE7.0\r\ndbSTOP;\r\n#STOP;\r\nwE7.2\r\ndbINIT;\r\n";
  StlOnlineView v(host, 1, "", "CZ0P07V1.awl", text, 1000);
  v.SetVisible(4, 3);
  // From the first visible line down, wrapping to the top; the series ends at its start.
  EXPECT_TRUE(v.FindNext("i7.", true, false));
  EXPECT_EQ(v.FindHit(), 4);
  EXPECT_TRUE(v.FindNext("i7.", true, false));
  EXPECT_EQ(v.FindHit(), 7);
  EXPECT_FALSE(v.FindNext("i7.", true, false)) << "back at the start line of the series";
  EXPECT_EQ(v.FindHit(), -1);
  // Match case; up from the line before the first visible one, wrapping to the last.
  EXPECT_FALSE(v.FindNext("i7.", true, true));
  EXPECT_TRUE(v.FindNext("INIT", false, true));
  EXPECT_EQ(v.FindHit(), 0);
  EXPECT_TRUE(v.FindNext("INIT", false, true));
  EXPECT_EQ(v.FindHit(), 8);
  // Another text starts a new series at the first visible line.
  EXPECT_TRUE(v.FindNext("STOP", true, false));
  EXPECT_EQ(v.FindHit(), 5);
  EXPECT_FALSE(v.FindNext("nowhere", true, false));
}

// Replies and timer ticks reach the view as messages, so a test has to dispatch them here or the
// view stands still. The short wait per round lets the condition be checked again when no message
// comes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  // One last look, in case the message dispatched just before the limit fulfilled the condition.
  return done();
}

// Runs the view against the simulated controller, once for each kind of link. State that is shared
// by the views of the process is reset before each test.
class StlOnlineSim : public onlinetest::MadeProject, public ::testing::WithParamInterface<onlinetest::Link> {
 protected:
  // The views poll on this timer service, so it runs for the whole suite.
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }
  void SetUp() override {
    MadeProject::SetUp();
    // A positive interval set before a view is built wins over the 1000 passed to the constructor,
    // so the cycles follow each other quickly.
    StlOnlineView::SetRefreshInterval(30);
    // The table and its owner are global; entries or a window left by an earlier test would keep a
    // new view from polling or show it old breakpoints.
    panel::BreakpointTable().fill({});
    panel::BreakpointPollOwner() = 0;
  }
  // The made project loaded and running in the controller.
  void Load(onlinetest::Sim& s) {
    ASSERT_TRUE(s.started) << s.error;
    onlinetest::Write(s.drives / "B/PROJECT.RUN", onlinetest::Read(onlinetest::fs::path(folder) / "Project.RUN"));
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "LPB:\\PROJECT.RUN").text, " ");
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "R").text, " ");
  }
  int Line(const StlOnlineView& v, const std::string& operand) {
    for (std::size_t i = 0; i < v.Lines().size(); ++i)
      if (v.Lines()[i].operand == operand) return static_cast<int>(i);
    ADD_FAILURE() << "no line of " << operand;
    return -1;
  }
  // Waits for the value cells of two more full cycles.
  bool Cycles(StlOnlineView& v, unsigned n = 2) {
    const unsigned target = v.CyclesForTesting() + n;
    return PumpUntil([&] { return v.CyclesForTesting() >= target && v.PollState() == StlOnlineView::kIdle; });
  }
};

// A step program that shows the register another program counts up every scan.
const char* const kSteps = "#INIT;\r\ndsM7.0\r\nbRUN;\r\n#RUN;\r\nwE7.0\r\ndbSTOP;\r\n#STOP;\r\nwE7.2\r\ndbINIT;\r\n"
                           "wE7.3\r\ndlR1\r\nqR2\r\n";
// Loads R1, adds the constant 1 and stores it back, which gives the test a value that moves by
// itself.
const char* const kCounting = "wM8.0\r\nonM8.0\r\ndlR1\r\n+@1\r\nqR1\r\n";

// Follows one program through a whole session: values, a breakpoint, a toggled input that runs
// into it, the removal, a restart and a stop.
TEST_P(StlOnlineSim, ValuesStepsBreakpointAndRequestsOfARunningProgram) {
  AddModule(7, kSteps);
  AddModule(8, kCounting);
  Make();
  onlinetest::Sim s(61, Controller(), GetParam());
  Load(s);
  // The name has to match the one passed to Open, or the view would ask a question first. The
  // source time 0 skips the age check.
  s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  Host host;
  const std::string file = sources[7];
  StlOnlineView v(host, 1, s.Connection(), file, onlinetest::Read(file), 1000);
  ASSERT_TRUE(v.Open({"Demo", 0}));
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(host.status, "Active");
  // INIT sets M7.0 and jumps on without a condition, so the program waits in RUN until E7.0 comes
  // on.
  EXPECT_EQ(v.CurrentStep(), 2);
  EXPECT_EQ(host.step, "Step:  'RUN'  (2)");
  EXPECT_EQ(host.error, "");
  const int flag = Line(v, "M7.0"), reg = Line(v, "R1"), input = Line(v, "E7.0");
  EXPECT_EQ(v.Lines()[flag].valueText, "ON");
  EXPECT_EQ(v.Lines()[input].valueText, "OFF");
  // The register counts with the scans: two cycles apart it has grown.
  const int r1 = v.Lines()[reg].value;
  ASSERT_TRUE(Cycles(v));
  EXPECT_GT(v.Lines()[reg].value, r1);

  // A breakpoint on entering STOP, from the view's breakpoint dialog.
  v.SetStepUnderMouse(3);
  host.edit = [](panel::BreakpointEditor& e) { e.Click(panel::BreakpointEditor::kBoxEnter, true); };
  v.Breakpoint();
  EXPECT_EQ(v.Pending().substr(0, 4), "BRS7");
  ASSERT_TRUE(PumpUntil([&] { return v.Pending().empty(); }));
  // The request is answered at the head of a cycle; the table shows the breakpoint only after a
  // later BRL reply.
  ASSERT_TRUE(Cycles(v));
  ASSERT_NE(v.BreakpointOf(3), nullptr);

  // Toggle the input: the program goes to STOP and halts there.
  v.SelectValueLine(input);
  EXPECT_TRUE(v.ToggleEnabled());
  v.Toggle();
  EXPECT_EQ(v.Pending(), "ME7.0=1");
  // No message has been dispatched since the first Toggle, so its request is still pending and
  // this one is refused.
  v.Toggle();  // one request at a time
  EXPECT_EQ(host.messages.back(), panel::kBusyText);
  ASSERT_TRUE(PumpUntil([&] { return host.status == "Breakpoint"; })) << host.status;
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(v.CurrentStep(), 3);
  EXPECT_EQ(host.step, "Step:  'STOP'  (3)");
  // Two more cycles go by to show that Breakpoint is a lasting state and not a passing one.
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(host.status, "Breakpoint") << "the program stays halted";

  // Remove the breakpoints and run the program again.
  EXPECT_TRUE(v.RemoveBreakpointsEnabled());
  v.RemoveBreakpoints();
  EXPECT_EQ(v.Pending().substr(0, 7), "BRD7,3,");
  ASSERT_TRUE(PumpUntil([&] { return v.Pending().empty(); }));
  v.RunProgram();
  EXPECT_EQ(v.Pending(), "RP7");
  ASSERT_TRUE(PumpUntil([&] { return host.status == "Active"; })) << host.status;
  ASSERT_TRUE(Cycles(v));
  EXPECT_FALSE(v.RemoveBreakpointsEnabled());
  v.StopProgram();
  ASSERT_TRUE(PumpUntil([&] { return host.status == "Inactive"; })) << host.status;
  EXPECT_FALSE(v.BreakEnabled());
}

// Modify dialogs that answer from fields set by the test.
struct Dialogs : onlinedisplay::ModifyDialogs {
  std::string typed;
  int bitChoice = 1;
  bool force = false;
  // -2 shows that Bit has not been called yet; afterwards this holds the choice the view offered.
  int presetChoice = -2;
  bool Bit(onlinedisplay::BitDialog& d) override {
    presetChoice = d.choice;
    d.choice = bitChoice;
    d.force = force;
    return true;
  }
  bool Operand(onlinedisplay::OperandDialog& d) override {
    d.newValue = typed;
    d.force = force;
    return true;
  }
  // Accepts the action the view has preset.
  bool Program(onlinedisplay::ProgramDialog& d) override { return d.action >= 0; }
  bool String(onlinedisplay::StringDialog&) override { return false; }
  bool Timer(onlinedisplay::TimerDialog&) override { return false; }
  bool TimerWord(onlinedisplay::TimerWordDialog&) override { return false; }
};

// Changes a register, a flag and an input through Modify and compares the request text as well as
// the effect in the controller.
TEST_P(StlOnlineSim, ModifyValueSendsOnlyValidatedNumbers) {
  AddModule(7, kSteps);
  AddModule(8, kCounting);
  Make();
  onlinetest::Sim s(64, Controller(), GetParam());
  Load(s);
  s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  Host host;
  StlOnlineView v(host, 1, s.Connection(), sources[7], onlinetest::Read(sources[7]), 1000);
  ASSERT_TRUE(v.Open({"Demo", 0}));
  ASSERT_TRUE(Cycles(v));
  Dialogs d;
  // A typed value that would chain a second command is refused; the program keeps running.
  v.SelectValueLine(Line(v, "R2"));
  ASSERT_TRUE(v.ModifyEnabled());
  d.typed = "5;Y!";
  v.Modify(d);
  EXPECT_EQ(host.messages.back(), onlinedisplay::kInvalidValue);
  EXPECT_TRUE(v.Pending().empty());
  // The blanks around the number are trimmed, not refused.
  d.typed = " 1234 ";
  v.Modify(d);
  EXPECT_EQ(v.Pending(), "MR2=1234");
  ASSERT_TRUE(PumpUntil([&] { return v.Pending().empty(); }));
  ASSERT_TRUE(Cycles(v));
  // Program 7 stores to R2 only in its last step, so the written value stays while the program
  // waits in RUN.
  EXPECT_EQ(v.Lines()[Line(v, "R2")].valueText, "1234");
  EXPECT_EQ(host.status, "Active");
  // A bit: the dialog starts at the inverse of the value.
  v.SelectValueLine(Line(v, "M7.0"));
  d.bitChoice = 0;
  v.Modify(d);
  EXPECT_EQ(d.presetChoice, 0);  // the flag is ON
  EXPECT_EQ(v.Pending(), "MM7.0=0");
  ASSERT_TRUE(PumpUntil([&] { return v.Pending().empty(); }));
  v.SelectValueLine(Line(v, "E7.0"));
  d.bitChoice = 1;
  v.Modify(d);
  EXPECT_EQ(v.Pending(), "ME7.0=1");
  ASSERT_TRUE(PumpUntil([&] { return v.Pending().empty(); }));
  // E7.0 is the condition of the jump out of RUN, and step 3 shows that the controller acted on
  // the request.
  ASSERT_TRUE(PumpUntil([&] { return v.CurrentStep() == 3; })) << "the input took the program to STOP";
}

// Three openings in turn: another project and a newer source, both answered with Cancel, and then
// a match that asks nothing.
TEST_P(StlOnlineSim, AnotherProjectOrANewerSourceAsksBeforeGoingOnline) {
  AddModule(7, kSteps);
  Make();
  onlinetest::Sim s(62, Controller(), GetParam());
  Load(s);
  s.controller->WithModel([](sim::Model& m) { m.identity.project = "Other"; });
  Host host;
  host.answer = plat::IDCANCEL;
  const std::string file = sources[7];
  {
    StlOnlineView v(host, 1, s.Connection(), file, onlinetest::Read(file), 1000);
    // What the frame still shows of the last time online is gone before the question.
    host.step = "Step:  'RUN'  (2)";
    host.status = "Inactive";
    host.mode = "Run Single";
    std::string shownAtQuestion = "unset";
    host.onMessage = [&] { shownAtQuestion = host.step + host.status + host.mode; };
    EXPECT_FALSE(v.Open({"Demo", 0}));
    EXPECT_TRUE(host.switched);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "There is a different project or no project at all active in the controller!");
    EXPECT_EQ(shownAtQuestion, "");
  }
  s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  host = Host();
  host.answer = plat::IDCANCEL;
  {
    StlOnlineView v(host, 1, s.Connection(), file, onlinetest::Read(file), 1000);
    // A separate connection reads the build date, from which the test makes a source time. With a
    // date of 0 the view would not ask, so that part is skipped.
    CInterfaceCI probe(1, s.Connection());
    const long built = probe.RemoteProjectBuildDate();
    if (built != 0) {
      // Sixty seconds lie well beyond the three the view tolerates.
      EXPECT_FALSE(v.Open({"Demo", static_cast<std::time_t>(built + 60)}));
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0], "The source code is newer than the project running in the controller.");
    }
  }
  host = Host();
  {
    // The same project, a source as old as the build: online without a question.
    StlOnlineView v(host, 1, s.Connection(), file, onlinetest::Read(file), 1000);
    // The name differs from the controller's in case alone, which counts as equal, and the source
    // time 0 leaves out the age check.
    EXPECT_TRUE(v.Open({"demo", 0}));
    EXPECT_TRUE(host.messages.empty());
  }
}

// Two views of different programs are online together, and the command log shows which of them
// asks for what.
TEST_P(StlOnlineSim, ASecondViewSharesTheBreakpointListWithoutPollingIt) {
  AddModule(7, kSteps);
  AddModule(8, kCounting);
  Make();
  onlinetest::Sim s(63, Controller(), GetParam());
  Load(s);
  s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "BRS7,3,2").text, " ");
  // Declared before the views, which keep references to them and are destroyed first.
  Host a, b;
  StlOnlineView first(a, 1, s.Connection(), sources[7], onlinetest::Read(sources[7]), 1000);
  StlOnlineView second(b, 1, s.Connection(), sources[8], onlinetest::Read(sources[8]), 1000);
  ASSERT_TRUE(first.Open({"Demo", 0}));
  // The first view has to finish cycles before the second opens, so that it becomes the owner of
  // the breakpoint poll.
  ASSERT_TRUE(Cycles(first));
  ASSERT_TRUE(second.Open({"Demo", 0}));
  // From here on the log holds just the commands sent while both views are online.
  s.controller->ClearCommandLogForTesting();
  ASSERT_TRUE(Cycles(second, 3));
  ASSERT_NE(first.BreakpointOf(3), nullptr);
  EXPECT_EQ(panel::BreakpointTable()[0].program, 7);
  // Only one BRL a cycle: the first view's.
  const auto log = s.controller->CommandLogForTesting();
  const auto brl = std::count(log.begin(), log.end(), "BRL");
  // Proves that the second view did poll, so the low count of BRL is not due to a view that stood
  // still.
  EXPECT_GT(std::count(log.begin(), log.end(), "DP8"), 0);
  EXPECT_LE(brl, static_cast<long>(first.CyclesForTesting()));
  EXPECT_FALSE(second.RemoveBreakpointsEnabled()) << "program 8 has no breakpoint";
}

// Runs each TEST_P above once for every link in kBothLinks.
INSTANTIATE_TEST_SUITE_P(Links, StlOnlineSim, onlinetest::kBothLinks, onlinetest::LinkName);

}  // namespace
