// The link through the access library to the simulated controller, and the step pattern on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "remoteio/link.h"
#include "remoteio/steps.h"
#include "sim/rio_terminal.h"
#include "sim/commands.h"

namespace {

using namespace std::chrono_literals;
using namespace rio;

// Keeps each status and log line in order, so the tests can count tries and look at the last line.
struct Recorder : StepOutput {
  std::vector<std::string> status, log;
  void Status(const std::string& t) override { status.push_back(t); }
  void Log(const std::string& l) override { log.push_back(l); }
};

// One command "DM" reading a module count.
class CountModules : public CommandSequence {
 public:
  using CommandSequence::CommandSequence;
  // Stays -1 until a reply is accepted, which tells an unread count from an empty terminal.
  int count = -1;

 protected:
  int Begin() override { return 6001; }
  StepCommand Describe(int) override {
    return {true, "DM", "Anzahl der Module abfragen", "Anzahl der Module abfragen (%d)", 3};
  }
  bool TakeReply(int, const std::string& reply) override {
    std::int32_t v = 0;
    // A number outside 0 to 47 is refused and leaves count as it was: "=3" is taken, "=48" is not.
    if (!ReplyNumber(reply, 0, 47, v)) return false;
    count = v;
    return true;
  }
  // One reply is enough, so the sequence is done after its only state.
  int Next(int, bool) override { return kStateDone; }
};

TEST(QJVLink, WithoutConnection) {
  CQJVLink link;
  EXPECT_FALSE(link.ConnectedForTesting());
  // 2 is the refused send and -1 the missing login or message; the sequence below sees only the 2.
  EXPECT_EQ(link.Command(0, 6001, "DM", 9000), 2);
  EXPECT_EQ(link.StartLogin(0, 0, 5), -1);
  EXPECT_EQ(link.ReplyMessage(), -1);
  // Every send is refused: four tries, then the sequence fails.
  LinkPort port(link, 0);
  Recorder out;
  CountModules seq(port, out, true);
  seq.Start();
  EXPECT_TRUE(seq.Failed());
  EXPECT_EQ(out.status.back(), "Command 'DM' failed.");
  EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "<-- failed to send."), 4);
}

// An error reply of the terminal is a failed try; the reply carries the state as its cookie.
TEST(QJVLink, CommandsGoBehindThePrefix) {
  // The box texts are kept so that a failed Connect can print the first one as its reason.
  std::vector<std::string> boxes;
  plat::SetMessageBoxHandler([&](std::string_view text, std::string_view, unsigned) {
    boxes.emplace_back(text);
    return plat::IDOK;
  });
  core::SetProgramFolder(ZVK_PROGRAM_DIR);  // where the access library lies
  onlinetest::Sim s(141);
  ASSERT_TRUE(s.started) << s.error;
  auto terminal = sim::rio::TerminalOfForTesting(*s.controller);
  ASSERT_TRUE(terminal);
  // Makes the simulated terminal answer "DM" with an error until the set is cleared further down.
  terminal->errors.insert("DM");
  Recorder out;
  unsigned replyMsg = 0;
  std::vector<long> cookies;
  CountModules* running = nullptr;
  plat::HWND window = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg != replyMsg) return 0;  // set once connected
    cookies.push_back(static_cast<long>(m.lParam));
    // A running sequence returns the atom it is finished with. With none running, the atom is the
    // low 16 bits of wParam, and it is deleted here either way.
    unsigned atom = running ? running->OnReply(m.wParam, static_cast<long>(m.lParam), [](unsigned a) {
      return plat::GetAtomName(static_cast<plat::Atom>(a)).value_or("");
    })
                            : static_cast<unsigned>(m.wParam & 0xFFFF);
    if (atom) plat::DeleteAtom(static_cast<plat::Atom>(atom));
    return 0;
  });
  // Destroys the window even when an ASSERT leaves the test early. The link is declared after it
  // and so is destroyed first, while its owner window still exists.
  struct Destroy {
    plat::HWND w;
    ~Destroy() { plat::DestroyWindowTarget(w); }
  } destroy{window};
  CQJVLink link;
  ASSERT_EQ(link.Connect(window, s.Connection()), 0) << (boxes.empty() ? "" : boxes[0]);
  ASSERT_NE(link.ReplyMessage(), -1);
  replyMsg = static_cast<unsigned>(link.ReplyMessage());
  ASSERT_EQ(link.StartLogin(0, plat::CurrentThreadId(), 1), 1);

  LinkPort port(link, window);
  CountModules seq(port, out, true);
  running = &seq;
  seq.Start();
  // One deadline for both runs: the second loop gets what the first has left of the 30 s.
  const auto until = std::chrono::steady_clock::now() + 30s;
  plat::Message m;
  while (!seq.Failed() && !seq.Done() && std::chrono::steady_clock::now() < until)
    if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
  running = nullptr;
  EXPECT_TRUE(seq.Failed());
  EXPECT_EQ(out.status.back(), "Command 'DM' failed.");
  // Four tries give four error lines and four replies, each with the state 6001 as its cookie.
  EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "<-- error."), 4);
  ASSERT_EQ(cookies.size(), 4u);
  for (long c : cookies) EXPECT_EQ(c, 6001);

  // The terminal answers with its module count.
  {
    // The inner block releases the mutex before the next command is sent, so the simulator can
    // take it to answer.
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->errors.clear();
    terminal->modules.resize(3);
  }
  // Emptied so that the "!49DM" found below can only come from the second run.
  s.controller->ClearCommandLogForTesting();
  CountModules again(port, out, true);
  running = &again;
  again.Start();
  while (!again.Failed() && !again.Done() && std::chrono::steady_clock::now() < until)
    if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
  running = nullptr;
  EXPECT_TRUE(again.Done());
  EXPECT_EQ(again.count, 3);
  auto log = s.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "!49DM"), log.end());
  // The recorder serves both runs, so only its last line is sure to belong to the second: the
  // accepted reply.
  EXPECT_EQ(out.log.back(), "<-- '=3'");
  link.Disconnect();
  EXPECT_FALSE(link.ConnectedForTesting());
  plat::SetMessageBoxHandler({});
}

}  // namespace
