/*
 * Drives a CommandSequence without a real connection. Start sends the first command through the
 * CommandPort, and each OnReply call decodes one message, hands its text to TakeReply and then
 * sends the next command, repeats the current one or ends the sequence. FakePort records what was
 * sent, Recorder keeps the status and log lines, and TwoSteps is a small sequence of two states.
 * Replies arrive as atoms, whose text AtomName looks up in a map that the tests share.
 */
#include "remoteio/steps.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace rio;

struct FakePort : CommandPort {
  std::vector<std::pair<int, std::string>> sent;
  // Refused commands are recorded in sent too, so the tests can count tries and not just
  // successes.
  int refuse = 0;  // refuse that many sends
  int relogins = 0;
  int Command(int cookie, const std::string& command) override {
    sent.emplace_back(cookie, command);
    if (refuse > 0) {
      --refuse;
      // A result other than 0 tells the sequence that the command did not go out.
      return 2;
    }
    return 0;
  }
  int Relogin() override {
    ++relogins;
    return 1;
  }
};

struct Recorder : StepOutput {
  std::vector<std::string> status, log;
  void Status(const std::string& t) override { status.push_back(t); }
  void Log(const std::string& l) override { log.push_back(l); }
};

// Two commands: "DM" (a count 0..47), then "QM<count>" unless its selection is clear.
class TwoSteps : public CommandSequence {
 public:
  TwoSteps(CommandPort& p, StepOutput& o, bool relogin) : CommandSequence(p, o, relogin) {}
  // Clearing this makes Describe report state 6002 as not selected.
  bool second = true;
  // ended stays -1 until Finished is called and then holds 1 for success or 0 for failure, so a
  // sequence that is still running can be told apart from a failed one.
  int count = -1, ended = -1;

 protected:
  int Begin() override { return 6001; }
  StepCommand Describe(int state) override {
    if (state == 6001) return {true, "DM", "Anzahl der Module abfragen", "Anzahl der Module abfragen (%d)", 3};
    return {second, "QM" + std::to_string(count), "#0: Mapping-Info abfragen", "#0: Mapping-Info abfragen (%d)", 3};
  }
  // Returning false rejects the reply, and the sequence treats that as a failed try. count changes
  // only after a number within 0 to 47 was read, and Describe then builds the second command from
  // it.
  bool TakeReply(int state, const std::string& reply) override {
    std::int32_t v = 0;
    if (state == 6001) {
      if (!ReplyNumber(reply, 0, 47, v)) return false;
      count = v;
      return true;
    }
    return reply.size() > 1 && reply[0] == '=';
  }
  int Next(int state, bool) override { return state == 6001 ? 6002 : kStateDone; }
  void Finished(bool ok) override { ended = ok; }
};

// The map outlives the single tests, so each test sets the atoms it reads. Looking up an unknown
// atom gives an empty text.
std::map<unsigned, std::string> atoms;
std::string AtomName(unsigned a) { return atoms[a]; }

// The low word of wParam is the atom and the high word the kind of event: 0x1FFFF is event 1, an
// error reply, with atom 0xFFFF. Both 3 and 4 in the high word mean a lost link. A message belongs
// to the sequence if its cookie lies between 6000 and 6099, both excluded. Otherwise the text
// stays empty, yet the atom is still reported for deletion.
TEST(ReplyMessage, Decoding) {
  atoms[7] = "=3";
  struct Case {
    std::uintptr_t wParam;
    long cookie;
    bool forSequence;
    int event;
    const char* text;
    unsigned atom;
  } cases[] = {
      {7, 6001, true, kEventReply, "=3", 7},
      {0x10000, 6001, true, kEventErrorReply, "", 0},
      {0x1FFFF, 6001, true, kEventErrorReply, "", 0xFFFF},
      {0x20001, 6050, true, kEventTimeout, "", 1},
      {0x40000, 6097, true, kEventLinkLost, "", 0},
      {0x30005, 6097, true, kEventLinkLost, "", 5},
      {7, 6000, false, kEventReply, "", 7},  // the bounds are exclusive
      {7, 6099, false, kEventReply, "", 7},
      {7, 12, false, kEventReply, "", 7},
  };
  for (const Case& c : cases) {
    ReplyMessage r = DecodeReplyMessage(c.wParam, c.cookie, AtomName);
    EXPECT_EQ(r.forSequence, c.forSequence) << c.wParam;
    EXPECT_EQ(r.event, c.event) << c.wParam;
    EXPECT_EQ(r.text, c.text) << c.wParam;
    EXPECT_EQ(r.atomToDelete, c.atom) << c.wParam;
  }
  atoms[8] = std::string(400, 'a');
  // Longer atom texts are cut to 255 characters.
  EXPECT_EQ(DecodeReplyMessage(8, 6001, AtomName).text.size(), 255u);
}

// A number must follow "=", and "$" marks it as hexadecimal, so "=$1f" is 31. A bare "=" counts as
// 0, and a value outside the given limits is refused.
TEST(ReplyNumber, Forms) {
  struct Case {
    const char* reply;
    long long lo, hi;
    bool ok;
    int value;
  } cases[] = {{"=12", 0, 47, true, 12}, {"=$1f", 0, 47, true, 31}, {"=-1", -1, 5, true, -1}, {"=", 0, 5, true, 0},
               {"12", 0, 47, false, 0}, {"=48", 0, 47, false, 0}, {"=-1", 0, 47, false, 0}, {"", 0, 1, false, 0}};
  for (const Case& c : cases) {
    std::int32_t v = 99;
    EXPECT_EQ(ReplyNumber(c.reply, c.lo, c.hi, v), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.reply;
    }
  }
}

TEST(CommandSequence, RunsToSuccess) {
  FakePort port;
  Recorder out;
  TwoSteps seq(port, out, true);
  seq.Start();
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0], std::make_pair(6001, std::string("DM")));
  atoms[1] = "\r\n=4";  // a serial reply: CR LF before the value
  atoms[2] = "=1,2";
  // OnReply returns the atom to be deleted. The second command goes out within this same call,
  // with the count just read.
  EXPECT_EQ(seq.OnReply(1, 6001, AtomName), 1u);
  EXPECT_EQ(seq.count, 4);
  ASSERT_EQ(port.sent.size(), 2u);
  EXPECT_EQ(port.sent[1], std::make_pair(6002, std::string("QM4")));
  seq.OnReply(2, 6002, AtomName);
  EXPECT_TRUE(seq.Done());
  EXPECT_EQ(seq.ended, 1);
  EXPECT_EQ(out.log, (std::vector<std::string>{"DM", "<-- '=4'", "QM4", "<-- '=1,2'"}));
  EXPECT_EQ(out.status, (std::vector<std::string>{"Anzahl der Module abfragen", "#0: Mapping-Info abfragen"}));
}

TEST(CommandSequence, ClearSelectionPassesTheState) {
  FakePort port;
  Recorder out;
  TwoSteps seq(port, out, true);
  // State 6002 is then passed without sending, and the sequence goes on to its end: DM is the one
  // command that reaches the port.
  seq.second = false;
  seq.Start();
  atoms[1] = "=0";
  seq.OnReply(1, 6001, AtomName);
  EXPECT_TRUE(seq.Done());
  EXPECT_EQ(port.sent.size(), 1u);
}

TEST(CommandSequence, TimeoutsRetryThenGiveUp) {
  FakePort port;
  Recorder out;
  TwoSteps seq(port, out, true);
  seq.Start();
  // Start made the first try and the first three timeouts each cause another. The fourth timeout
  // finds the tries used up and ends the sequence.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(seq.OnReply(0x20001, 6001, AtomName), 1u);
  EXPECT_EQ(port.sent.size(), 4u);  // four tries
  EXPECT_TRUE(seq.Failed());
  EXPECT_FALSE(seq.Cancelled());
  EXPECT_EQ(seq.ended, 0);
  EXPECT_EQ(out.status,
            (std::vector<std::string>{"Anzahl der Module abfragen", "Anzahl der Module abfragen (2)",
                                      "Anzahl der Module abfragen (3)", "Anzahl der Module abfragen (4)",
                                      "Command 'DM' failed."}));
  EXPECT_EQ(out.log[1], "<-- timeout.");
  // After the end nothing more is sent.
  seq.OnReply(0x20001, 6098, AtomName);
  EXPECT_EQ(port.sent.size(), 4u);
}

// A lost link is logged like a timeout and the command is repeated in both runs. The last
// constructor argument decides just whether Relogin is called as well.
TEST(CommandSequence, LinkLostLogsInAgainOnlyWhereAsked) {
  for (bool relogin : {true, false}) {
    FakePort port;
    Recorder out;
    TwoSteps seq(port, out, relogin);
    seq.Start();
    seq.OnReply(0x40000, 6001, AtomName);
    EXPECT_EQ(port.relogins, relogin ? 1 : 0);
    EXPECT_EQ(out.log[1], "<-- timeout.");
    EXPECT_EQ(port.sent.size(), 2u);
  }
}

TEST(CommandSequence, BadRepliesErrorsAndRefusedSendsRetry) {
  FakePort port;
  Recorder out;
  TwoSteps seq(port, out, true);
  seq.Start();
  atoms[3] = "=99";  // out of range
  atoms[4] = "4";    // no "="
  seq.OnReply(3, 6001, AtomName);
  seq.OnReply(4, 6001, AtomName);
  // An out of range value, a reply without "=" and an error reply draw on the same supply of
  // tries: with the first send this makes four.
  seq.OnReply(0x10000, 6001, AtomName);
  EXPECT_EQ(port.sent.size(), 4u);
  EXPECT_EQ(seq.count, -1);
  EXPECT_EQ(out.log[5], "<-- error.");
  // A reply to an earlier state is dropped, yet its atom is handed back for deleting.
  EXPECT_EQ(seq.OnReply(9, 6002, AtomName), 9u);
  EXPECT_EQ(port.sent.size(), 4u);
  // The fifth try is not sent.
  seq.OnReply(0x10000, 6001, AtomName);
  EXPECT_TRUE(seq.Failed());

  FakePort refusing;
  // Far more refusals than tries. No reply is needed to move on, so all four tries and the failure
  // happen inside Start.
  refusing.refuse = 100;
  Recorder out2;
  TwoSteps seq2(refusing, out2, true);
  seq2.Start();
  EXPECT_EQ(refusing.sent.size(), 4u);
  EXPECT_TRUE(seq2.Failed());
  EXPECT_EQ(out2.log[1], "<-- failed to send.");
  EXPECT_EQ(out2.status.back(), "Command 'DM' failed.");
}

// Cancelling counts as a failure and sets Cancelled as well, which giving up after timeouts does
// not. A reply that arrives later is ignored, so count keeps its -1.
TEST(CommandSequence, Cancel) {
  FakePort port;
  Recorder out;
  TwoSteps seq(port, out, true);
  seq.Start();
  seq.Cancel();
  EXPECT_TRUE(seq.Failed());
  EXPECT_TRUE(seq.Cancelled());
  EXPECT_EQ(out.log.back(), "<-- aborted.");
  EXPECT_EQ(out.status.back(), "Aborted.");
  atoms[1] = "=1";
  seq.OnReply(1, 6001, AtomName);
  EXPECT_EQ(seq.count, -1);
}

}  // namespace
