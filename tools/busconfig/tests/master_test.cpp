/*
 * Checks the login, status, slave list and exchange logic of Master against a link that replays
 * scripted replies. The fixture's constructor scripts a healthy master 2 with one slave; a test
 * overrides single replies with link.On, calls Master, then compares the commands in link.sent,
 * the boxes in rec and the table in project.actual. Tests that do not go through the login
 * sequence call Connect themselves first. The logs only grow, so a test clears them before a step
 * whose commands or boxes it compares alone.
 */
#include <gtest/gtest.h>

#include "asi/master.h"
#include "busconfig/tpstring.h"
#include "recorder.h"

namespace {

using namespace asi;
using bctest::ScriptedLink;
using busconfig::kStatusErrorReply;
using busconfig::kStatusTimeout;

using bctest::AsiSlaveList;

class MasterTest : public ::testing::Test {
 protected:
  MasterTest() {
    // Only the two captions get a text. A key without one is shown as the key itself, which lets
    // the tests compare box texts with names such as TimeOut.
    texts.Assign({"Fehler \"Error\"", "Hinweis \"Note\""});
    project.selection.module = 2;
    link.On("!7DHARD", {{0, "\n1"}});
    link.On("!7DOUF", {{0, "\n00"}});
    link.On("!7DLES", {{0, AsiSlaveList({{1, "71"}})}});
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : rec.boxes) t.push_back(b.text);
    return t;
  }
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  // Messages is built before the constructor body fills this list and still shows the assigned
  // captions, so it works on the list itself. The list, rec and dir have to stay above the objects
  // built from them, since members are initialised in declaration order.
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  Project project{dir.Path(), "P\\", messages};
  ScriptedLink link;
  Master master{link, project, messages};
};

TEST_F(MasterTest, FirstLoginOfTheRun) {
  ASSERT_TRUE(master.LoginSequence());
  EXPECT_EQ(link.connects, std::vector<int>{1});
  // Module 2 goes out as the two digits 02. HARD is read before it is set to 0, because the old
  // value has to be given back later. The first !7DOUF finds the master ready, the second is the
  // separate power check.
  EXPECT_EQ(link.sent, (std::vector<std::string>{"S", "!7MMA=02", "!7DHARD", "!7MHARD=0", "!7DOUF", "!7DOUF", "!7DLES"}));
  EXPECT_EQ(master.HardFlagForTesting(), "1");
  EXPECT_EQ(master.DetectedCount(), 1);
  // The pair 71 splits into I/O code 7 and ID code 1. The list carries no parameter, so that reads
  // as 15.
  EXPECT_EQ(project.actual.io[1], 7);
  EXPECT_EQ(project.actual.id[1], 1);
  EXPECT_EQ(project.actual.param[1], 15);
  EXPECT_TRUE(project.actual.Absent(0));
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_FALSE(rec.Busy());

  // A second login keeps the link and leaves the HARD setting alone; the end gives it back.
  link.sent.clear();
  ASSERT_TRUE(master.LoginSequence());
  EXPECT_EQ(link.sent, (std::vector<std::string>{"S", "!7MMA=02", "!7DOUF", "!7DOUF", "!7DLES"}));
  // The scripted link logs a Connect even when it is already up, so the second 1 is a repeated
  // call, not a new link.
  EXPECT_EQ(link.connects, (std::vector<int>{1, 1}));
  link.sent.clear();
  master.Shutdown();
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7MHARD=1"});
  EXPECT_FALSE(link.Exists());
}

TEST_F(MasterTest, ReloginRestoresHardAndConnectsWithLoginWindow) {
  ASSERT_TRUE(master.LoginSequence());
  link.sent.clear();
  master.Relogin();
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7MHARD=1"});
  EXPECT_EQ(link.connects, (std::vector<int>{1, 0}));
  EXPECT_TRUE(link.Exists());
}

TEST_F(MasterTest, HardZeroIsNotRestored) {
  // A stored 0 equals what the login sets, so Shutdown has nothing to give back.
  link.On("!7DHARD", {{0, "\n0"}});
  ASSERT_TRUE(master.LoginSequence());
  link.sent.clear();
  master.Shutdown();
  EXPECT_TRUE(link.sent.empty());
}

// Each row breaks one step of SelectMaster and leaves the others at the default reply, status 0
// with an empty text. The last row therefore also shows that an empty answer to !7DHARD does not
// stop the sequence before !7MHARD=0.
TEST_F(MasterTest, SelectMasterFailures) {
  struct Case {
    const char* name;
    std::string loginText;
    std::string command;
    ScriptedLink::Answer answer;
    std::string key;
  };
  const Case cases[] = {
      {"wrong target", "XKJ V2.25", "", {0, ""}, "WrongTarget"},
      {"no reply to S", "TARVO XKJ", "S", {kStatusTimeout, "  "}, "TimeOut"},
      {"no driver", "TARVO XKJ", "!7MMA=02", {kStatusErrorReply, "\n\aNo driver"}, "NoDriver"},
      {"dead link", "TARVO XKJ", "!7MMA=02", {busconfig::kStatusDead, ""}, "TimeOut"},
      {"unknown master", "TARVO XKJ", "!7MMA=02", {0, "\nmaster unknown!"}, "Modul_eaSelect"},
      {"no HARD", "TARVO XKJ", "!7DHARD", {kStatusTimeout, "  "}, "TimeOut"},
      {"HARD not set", "TARVO XKJ", "!7MHARD=0", {kStatusTimeout, "  "}, "TimeOut"},
  };
  for (const auto& c : cases) {
    ScriptedLink l;
    l.loginText = c.loginText;
    if (!c.command.empty()) l.On(c.command, {c.answer});
    bctest::Recorder r;
    busconfig::Messages m{r, texts};
    Master ms{l, project, m};
    // The link must be up beforehand, or the last check of the loop could not show that a failure
    // leaves it up.
    l.Connect(1);
    EXPECT_FALSE(ms.SelectMaster()) << c.name;
    ASSERT_EQ(r.boxes.size(), 1u) << c.name;
    EXPECT_EQ(r.boxes[0].text, c.key) << c.name;
    EXPECT_EQ(r.boxes[0].caption, "Error") << c.name;
    EXPECT_EQ(r.boxes[0].flags, busconfig::kMbStop) << c.name;
    EXPECT_TRUE(l.Exists()) << c.name;  // the link stays
  }
}

TEST_F(MasterTest, NoLinkEndsTheSequence) {
  link.connectSucceeds = false;
  EXPECT_FALSE(master.LoginSequence());
  EXPECT_TRUE(link.sent.empty());
  EXPECT_FALSE(rec.Busy());
}

TEST_F(MasterTest, MasterStatusAndPowerFail) {
  link.Connect(1);
  // Ready needs exactly two hex digits after the leading character, with bit 7 clear: 40 passes,
  // while C0 has bits 7 and 6 set and fails.
  const std::pair<std::string, bool> probes[] = {{"\n00", true}, {"\n40", true},  {"\n80", false}, {"\nC0", false},
                                                 {"\n0", false},  {"\n000", false}, {"\nG0", false}};
  for (const auto& [reply, ok] : probes) {
    link.On("!7DOUF", {{0, reply}});
    EXPECT_EQ(master.ProbeMasterStatus(), ok) << reply;
  }
  link.On("!7DOUF", {{0, "\n80"}});
  link.sent.clear();
  master.SyncMasterStatus();
  EXPECT_EQ(link.sent.size(), 6u);  // never ready: six tries, and nothing shown
  EXPECT_TRUE(rec.boxes.empty());

  // Here bit 6 decides, so 80 passes although the probe above rejects it. An unreadable reply
  // counts as a power failure; a timeout also returns true but shows its own text.
  const std::pair<ScriptedLink::Answer, const char*> power[] = {
      {{0, "\n40"}, "ASIPowerFail"}, {{0, "\n4"}, "ASIPowerFail"}, {{0, "\nzz"}, "ASIPowerFail"},
      {{kStatusTimeout, "  "}, "TimeOut"}, {{0, "\n80"}, nullptr}, {{0, "\n00"}, nullptr}};
  for (const auto& [answer, key] : power) {
    rec.boxes.clear();
    link.On("!7DOUF", {answer});
    EXPECT_EQ(master.CheckPowerFail(), key != nullptr) << answer.reply;
    if (key != nullptr) {
      ASSERT_EQ(rec.boxes.size(), 1u);
      EXPECT_EQ(rec.boxes[0].text, key);
    } else {
      EXPECT_TRUE(rec.boxes.empty());
    }
  }
}

TEST_F(MasterTest, PowerFailAndBusyMasterInTheSequence) {
  // Six busy replies use up the tries of the wait for ready, which does not end the login by
  // itself. The seventh reply, 40, reaches the power check, and that stops the login before the
  // slave list is asked for.
  link.On("!7DOUF", {{0, "\n80"}, {0, "\n80"}, {0, "\n80"}, {0, "\n80"}, {0, "\n80"}, {0, "\n80"}, {0, "\n40"}});
  EXPECT_FALSE(master.LoginSequence());
  ASSERT_EQ(Texts(), std::vector<std::string>{"ASIPowerFail"});
  EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "!7DOUF"), 7);
  EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "!7DLES"), 0);
}

TEST_F(MasterTest, SlaveListForms) {
  link.Connect(1);
  // One slave gives 31 * 255 + 113 = 8018, hex 1F52, so the sum is 52; no slaves give 32 * 255 =
  // 8160, hex 1FE0, so E0. The pair of address a starts at index 1 + 2a, which puts slave 1 at 3
  // and the sum at 65.
  const std::string one = AsiSlaveList({{1, "71"}});
  EXPECT_EQ(one.substr(1, 4), "FF71");
  EXPECT_EQ(one.substr(65), "52");
  EXPECT_EQ(AsiSlaveList({}).substr(65), "E0");
  project.actual.Set(9, 3, 3, 15);
  struct Case {
    std::string reply;
    const char* key;  // nullptr: accepted
  };
  std::string badSum = one;
  // Index 66 is the low digit of the sum, so the reply now claims 53 where the pairs add up to 52.
  badSum[66] = '3';
  std::string badDigit = one;
  badDigit[10] = 'X';
  // A reply must hold exactly 67 characters; the first row has one less, the second one more. The
  // leading character is not checked. The accepted row stays last, because the checks after the
  // loop read the table it leaves.
  const Case cases[] = {
      {one.substr(0, 66), "CommError"}, {one + "0", "CommError"}, {badSum, "CommError"},
      {badDigit, "CommError"},           {AsiSlaveList({}), "NoSlavePresent"}, {"?" + one.substr(1), nullptr},
  };
  for (const auto& c : cases) {
    rec.boxes.clear();
    link.On("!7DLES", {{0, c.reply}});
    const SlaveTable before = project.actual;
    EXPECT_EQ(master.ReadSlaveList(), c.key == nullptr) << c.reply;
    if (c.key == nullptr) {
      EXPECT_TRUE(rec.boxes.empty());
      continue;
    }
    ASSERT_EQ(Texts(), std::vector<std::string>{c.key}) << c.reply;
    if (std::string(c.key) == "CommError") {
      EXPECT_EQ(project.actual, before) << "a damaged list leaves the table";
      EXPECT_EQ(rec.boxes[0].caption, "Error");
    } else {
      EXPECT_EQ(rec.boxes[0].caption, "Note");
      EXPECT_EQ(rec.boxes[0].flags, busconfig::kMbExclamation);
    }
  }
  EXPECT_TRUE(project.actual.Absent(9));  // the accepted list replaced the old entry
  EXPECT_EQ(project.actual.io[1], 7);
}

TEST_F(MasterTest, AddressChangeAndProgramMode) {
  link.Connect(1);
  EXPECT_TRUE(master.SetProgramMode(true));
  EXPECT_TRUE(master.SetSlaveAddress(0, 5));
  EXPECT_TRUE(master.SetProgramMode(false));
  EXPECT_EQ(link.sent, (std::vector<std::string>{"!7MPM=1", "!7MSA=00,05", "!7MPM=0"}));
  // Addresses go out as two upper-case hex digits, 31 as 1F and 10 as 0A.
  link.On("!7MSA=1F,0A", {{kStatusTimeout, "  "}});
  EXPECT_FALSE(master.SetSlaveAddress(31, 10));
  EXPECT_EQ(Texts(), std::vector<std::string>{"TimeOut"});
}

TEST_F(MasterTest, SlaveExchange) {
  link.Connect(1);
  // The first digit of the reply is the low byte of the result and the fifth the high byte; the
  // three between are ignored.
  link.On("!7DS05", {{0, "\n7xxx5"}});
  EXPECT_EQ(master.ExchangeSlaveIO(5, 0), 5 * 256 + 7);
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7DS05"});  // unchanged outputs: only the read
  link.sent.clear();
  // An output is written only when it differs from the last one sent, and then before the read.
  EXPECT_EQ(master.ExchangeSlaveIO(5, 8), 5 * 256 + 7);
  EXPECT_EQ(link.sent, (std::vector<std::string>{"!7MA=05,08", "!7DS05"}));
  link.sent.clear();
  master.ExchangeSlaveIO(5, 8);
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7DS05"});
  master.ResetExchangeState();
  link.sent.clear();
  master.ExchangeSlaveIO(5, 8);
  EXPECT_EQ(link.sent.front(), "!7MA=05,08");

  // -2 stands for a reply that starts with FF in either case, -1 for one that is too short or has
  // a bad digit in a place that is read.
  const std::pair<std::string, int> replies[] = {{"\nFF", -2}, {"\nff000", -2}, {"\n7xxx", -1}, {"\nZxxx5", -1},
                                                 {"\n7xxxZ", -1}, {"\nE000F", 15 * 256 + 14}};
  for (const auto& [reply, result] : replies) {
    link.On("!7DS06", {{0, reply}});
    EXPECT_EQ(master.ExchangeSlaveIO(6, 0), result) << reply;
  }
  EXPECT_TRUE(rec.boxes.empty());  // no data and short replies are silent
}

TEST_F(MasterTest, ExchangeRetriesOnlyTimeouts) {
  link.Connect(1);
  link.On("!7DS1F", {{kStatusTimeout, "  "}, {kStatusTimeout, "  "}, {0, "\n0xxx1"}});
  EXPECT_EQ(master.ExchangeSlaveIO(31, 0), 256);
  EXPECT_EQ(link.sent.size(), 3u);
  EXPECT_TRUE(rec.boxes.empty());
  link.sent.clear();
  // The last answer repeats, so each try times out: the read is given up after three, with one box
  // for all of them.
  link.On("!7DS02", {{kStatusTimeout, "  "}});
  EXPECT_EQ(master.ExchangeSlaveIO(2, 0), -1);
  EXPECT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"TimeOut"});
  link.sent.clear();
  link.On("!7DS03", {{kStatusErrorReply, "\n\aerr"}});
  EXPECT_EQ(master.ExchangeSlaveIO(3, 0), -1);
  EXPECT_EQ(link.sent.size(), 1u);
}

TEST_F(MasterTest, AFailedOutputIsSentAgain) {
  link.Connect(1);
  // Unlike a read, a write that times out is not repeated within the call. Its value is not kept
  // as sent either, so the next call with the same output writes it again.
  link.On("!7MA=04,01", {{kStatusTimeout, "  "}, {0, ""}});
  EXPECT_EQ(master.ExchangeSlaveIO(4, 1), -1);
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7MA=04,01"});  // no read after the failed write
  link.sent.clear();
  master.ExchangeSlaveIO(4, 1);
  EXPECT_EQ(link.sent.front(), "!7MA=04,01");
}

}  // namespace
