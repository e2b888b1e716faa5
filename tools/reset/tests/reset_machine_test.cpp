/*
 * Drives the reset state machine tick by tick over a fake line, without a serial port or any
 * waiting. RunTo brings a fresh machine to the wanted state and feeds it the replies it needs on
 * the way; the test then sets incoming, ticks and compares state, sent bytes, texts and interval.
 * The StepCase table covers single transitions, while separate tests cover tick counts, the log
 * limit and starting over. Further tests check the command line, the port box and the language
 * setting.
 */
#include "reset/reset_machine.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tempdir.h"

namespace {

// A line whose controller is this test: it takes what the machine sends and hands over what the
// test puts in for the next read.
class FakeLine : public reset::Line {
 public:
  bool Open(int port, unsigned baud, std::string& error) override {
    openedPort = port;
    openedBaud = baud;
    if (failOpen) error = "No such device";
    return !failOpen;
  }
  void Close() override { ++closes; }
  std::string Read(std::size_t max) override {
    // Bytes handed over are removed, so each arrives once and a text longer than max is spread
    // over several reads. An empty result stands for a silent line.
    std::string out = incoming.substr(0, max);
    incoming.erase(0, out.size());
    return out;
  }
  void Write(std::string_view bytes) override { sent.append(bytes); }

  bool failOpen = false;
  int openedPort = -1;
  unsigned openedBaud = 0;
  int closes = 0;
  std::string incoming;
  std::string sent;
};

// Ticks until the machine stands in the state, answering just enough to get there: the
// monitor's prompt at 30 and the reorganisation's report at 60.
bool RunTo(reset::ResetMachine& m, FakeLine& line, int state) {
  // The limit ends the search for a state that is never reached. It must leave room for the 201
  // flood ticks and, on the way to 99, for the polls at 70.
  for (int i = 0; i < 2000; ++i) {
    if (m.State() == state) return true;
    // The reply is put in one state early, so that it is there when the tick at 30 looks for the
    // prompt. Targets below 50 get none, which sends the machine through 31 to 40 instead.
    if (m.State() == 29 && state >= 50) line.incoming = "\r\nA>";
    // A run to 99 gets this success report too; it then finds no banner at 70 and ends in 99 once
    // the polls are used up.
    if (m.State() == 59 && state >= 70) line.incoming = "preparation done\r\nA>";
    m.Tick();
  }
  return false;
}

struct StepCase {
  const char* name;
  int from;             // the state the machine stands in
  const char* arrives;  // what the line brings for that tick
  int to;               // the state after the tick
  const char* sends;    // what the tick sends (the end of all that was sent)
  const char* status;   // the status text afterwards, or nullptr when unchanged
};

// GoogleTest finds this by the argument's type and prints the row's name instead of the raw bytes
// of the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ResetSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ResetSteps, LineEventGivesState) {
  const StepCase& c = GetParam();
  FakeLine line;
  reset::ResetMachine m(line, reset::Language::English);
  ASSERT_TRUE(RunTo(m, line, c.from));
  // Taken after RunTo, so a nullptr status checks that this one tick left the text alone.
  const std::string before = m.StatusText();
  line.incoming = c.arrives;
  // Drops what was sent on the way here, so the comparison covers this tick only.
  line.sent.clear();
  m.Tick();
  EXPECT_EQ(m.State(), c.to);
  EXPECT_EQ(line.sent, c.sends);
  EXPECT_EQ(m.StatusText(), c.status ? std::string(c.status) : before);
}

// Each row runs with its own machine and line. The row's name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ResetSteps,
    ::testing::Values(
        StepCase{"PortOpens", 0, "", 10, "", "COM1 opened\r\nConnect Cable to COM port and\r\nswitch Controller Off / On"},
        StepCase{"CounterStarts", 10, "", 11, "", nullptr},
        StepCase{"FloodsCtrlC", 11, "noise", 11, "\x03", nullptr},
        StepCase{"AnswersTheMonitor", 20, "", 21, "y\r", nullptr},
        StepCase{"SwitchesOnXon", 21, "", 22, "txon\r", nullptr},
        StepCase{"Waits", 25, "", 26, "", nullptr},
        StepCase{"PromptFound", 30, "\r\nA>", 50, "", nullptr},
        StepCase{"PromptSplitIsNotFound", 30, "A", 31, "", nullptr},
        StepCase{"NoPromptProbesTheFirmware", 30, "", 31, "", nullptr},
        StepCase{"Probe", 31, "", 32, "\x14\r", nullptr},
        StepCase{"FirmwareBannerRestartsIntoTheMonitor", 40, "\r\nTARVO XKJ V2.25\r\n>", 10, "l_boot\r", nullptr},
        StepCase{"NoBannerStartsOver", 40, "", 10, "", nullptr},
        StepCase{"MonitorReached", 50, "", 51, "chkffs /p\r", "QXW responded\r\nStarting Flash reorganisation"},
        StepCase{"ReorganisedReboots", 60, "chkffs: preparation done\r\nA>", 70, "reboot\r",
                 "Flash reorganised\r\nRestarting QXW"},
        StepCase{"NotReorganisedFails", 60, "chkffs: flash error\r\nA>", 99, "", "Flash reorganisation failed"},
        StepCase{"BannerAfterRebootIsSuccess", 70, "\r\nTARVO XKJ V2.25\r\n>", 71, "", "QXW reset O.K."},
        StepCase{"NoBannerPollsAgain", 70, "", 70, "\x14\r", nullptr},
        StepCase{"EndStateStays", 99, "\r\nTARVO", 99, "", nullptr}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

TEST(ResetMachine, FloodIs201CtrlCThenTheMonitorIsAnswered) {
  FakeLine line;
  reset::ResetMachine m(line, reset::Language::English);
  ASSERT_TRUE(RunTo(m, line, 11));
  line.sent.clear();
  while (m.State() == 11) m.Tick();
  // State 11 is entered without sending, so the loop sees the whole flood: one Ctrl-C a tick, and
  // 201 ticks of 50 ms are about 10 s.
  EXPECT_EQ(line.sent, std::string(201, '\x03'));
  EXPECT_EQ(m.State(), 20);
  EXPECT_EQ(m.Interval(), 50u);
}

TEST(ResetMachine, AFailedOpenIsRetriedEverySecondWithTheSystemsText) {
  FakeLine line;
  line.failOpen = true;
  reset::ResetMachine m(line, reset::Language::English);
  m.Tick();
  m.Tick();
  EXPECT_EQ(m.State(), 0);
  EXPECT_EQ(m.Interval(), 1000u);
  EXPECT_EQ(m.StatusText(), "No such device");
  EXPECT_EQ(m.InfoText(), "Resetting QXW Compact on COM1");
  // The same machine goes on once the port opens; no new one is needed after a failure.
  line.failOpen = false;
  m.Tick();
  EXPECT_EQ(m.State(), 10);
  m.Tick();
  EXPECT_EQ(m.Interval(), 50u);
}

TEST(ResetMachine, TheRestartIsPolledForABoundedTimeThenTheUserIsTold) {
  FakeLine line;
  reset::ResetMachine m(line, reset::Language::English);
  ASSERT_TRUE(RunTo(m, line, 70));
  EXPECT_EQ(m.Interval(), 100u);
  int polls = 0;
  while (m.State() == 70 && polls < 1000) {
    m.Tick();
    ++polls;
  }
  EXPECT_EQ(m.State(), 99);
  // The tick that leaves 70 is counted as well, hence one more than kRestartPolls.
  EXPECT_EQ(polls, reset::ResetMachine::kRestartPolls + 1);
  EXPECT_FALSE(m.Succeeded());
  EXPECT_EQ(m.StatusText(), "Flash reorganised, but QXW did not restart\r\nswitch Controller Off / On");
}

TEST(ResetMachine, TheLogStartsOverPast512Bytes) {
  FakeLine line;
  reset::ResetMachine m(line, reset::Language::English);
  ASSERT_TRUE(RunTo(m, line, 22));
  // Nothing has arrived so far, so the log grows to 256 + 256 = 512 bytes and stays. The next 3
  // bytes would make 515, and the log is emptied, those 3 included.
  line.incoming = std::string(256, '.');
  m.Tick();
  line.incoming = std::string(255, '.') + "A";
  m.Tick();
  EXPECT_EQ(m.ReceiveLog().size(), 512u);  // not above 512 yet
  line.incoming = std::string(1, '>') + "xx";  // a prompt across the restart is lost
  m.Tick();
  EXPECT_EQ(m.ReceiveLog().size(), 0u);
  ASSERT_TRUE(RunTo(m, line, 30));
  // The A was byte 512 and the > came with the read that emptied the log, so no A> is left to find
  // and the machine goes to 31, not 50.
  m.Tick();
  EXPECT_EQ(m.State(), 31);
  EXPECT_FALSE(m.CommLog().empty());
}

TEST(ResetMachine, TargetAndPortChangesStartOver) {
  FakeLine line;
  reset::ResetMachine m(line, reset::Language::English);
  ASSERT_TRUE(RunTo(m, line, 21));
  m.SelectTarget(reset::kTargetQjv);
  EXPECT_EQ(m.State(), 0);
  EXPECT_EQ(m.Baud(), 57600u);
  EXPECT_EQ(m.TargetTextForTesting(), "QXW QJV");
  m.SelectPort(5);
  m.Tick();
  EXPECT_EQ(line.openedPort, 5);
  EXPECT_EQ(line.openedBaud, 57600u);
  EXPECT_EQ(m.InfoText(), "Resetting QXW QJV on COM5");
  // Counted from the start of the test, over the first opening, both changes and the reopening.
  EXPECT_EQ(line.closes, 2);
}

TEST(ResetCommandLine, PortAndTargetForms) {
  struct Case {
    std::vector<std::string> args;
    int port;
    int target;
    unsigned baud;
  };
  // Without arguments port 1 and target 0 apply. Target names match in any case, and so does the
  // COM prefix here, unlike in the port box below.
  const Case cases[] = {
      {{}, 1, 0, 9600},
      {{"COM3"}, 3, 0, 9600},
      {{"com3"}, 3, 0, 9600},
      {{"3"}, 3, 0, 9600},
      {{"COM7", "qxwx"}, 7, reset::kTargetQjv, 57600},
      {{"2", "QXW2"}, 2, 1, 9600},
      {{"2", "tq0Y"}, 2, 3, 9600},
      {{"2", "QXW"}, 2, 0, 9600},
      {{"2", "TQ2Y"}, 2, 4, 9600},
  };
  for (const Case& c : cases) {
    const reset::CommandLine cl = reset::ParseCommandLine(c.args);
    EXPECT_EQ(cl.port, c.port) << testing::PrintToString(c.args);
    EXPECT_EQ(cl.target, c.target) << testing::PrintToString(c.args);
    EXPECT_EQ(reset::BaudFor(cl.target), c.baud);
  }
  EXPECT_EQ(reset::ParsePortBox("COM5"), 5);
  EXPECT_EQ(reset::ParsePortBox("5"), 5);
  EXPECT_EQ(reset::ParsePortBox("com5"), 0);  // the box compares the prefix exactly
  EXPECT_EQ(reset::ParsePortBox("serial"), 0);
}

// ZVK writes ZVK.INI; the file is found whatever case its name has.
TEST(ResetLanguage, SettingsFileIsFoundInAnyCase) {
  for (const char* name : {"ZVK.INI", "zvk.ini", "Zvk.Ini"}) {
    // A fresh folder for each spelling keeps the names apart, so a file system that distinguishes
    // case has only this one to offer.
    TempDir d;
    d.write(name, "[PREFERENCES]\r\nLANGUAGE=D\r\n");
    EXPECT_EQ(reset::LanguageFromSettings(d.path()), reset::Language::German) << name;
  }
}

TEST(ResetLanguage, OnlyDSelectsGerman) {
  TempDir d;
  EXPECT_EQ(reset::LanguageFromSettings(d.path()), reset::Language::English);
  d.write("zvk.ini", "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  EXPECT_EQ(reset::LanguageFromSettings(d.path()), reset::Language::German);
  d.write("zvk.ini", "[PREFERENCES]\r\nLANGUAGE=GB\r\n");
  EXPECT_EQ(reset::LanguageFromSettings(d.path()), reset::Language::English);

  FakeLine line;
  reset::ResetMachine m(line, reset::Language::German);
  m.Tick();
  // The literal is split because a hex escape takes in all hex digits that follow it, and the c of
  // "ck" is one.
  EXPECT_EQ(m.InfoText(), "QXW Compact auf COM1 wird zur\xfc" "ckgesetzt");
  EXPECT_EQ(std::string(reset::TextsFor(reset::Language::German).cancel), "Abbrechen");
}

}  // namespace
