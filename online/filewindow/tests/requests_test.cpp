// Delete and new folder against the simulated controller's interpreter, and their failures.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "filewindow/requests.h"
#include "raw_client.h"

namespace fw = filewindow;
namespace fs = std::filesystem;

namespace {

// Runs filewindow::Requests against the simulated controller and checks the commands, the
// questions, the messages and the files that remain. Port executes a command at once, or makes up
// its reply, but queues the result; a request moves on only when Pump hands that to OnReply. View
// records what the user would see and gives one fixed answer to every question. A test starts a
// request, pumps until the queue is empty and then looks at both records and at the drive folders
// on disk.
struct Port : fw::CommandPort {
  sim::Controller* c = nullptr;
  int forcedKind = -1;  // every reply of this kind instead of the controller's
  bool refuse = false;
  std::deque<std::pair<int, std::string>> queue;
  std::vector<std::string> sent;
  int logins = 0;
  int Command(int cookie, const std::string& command, unsigned) override {
    EXPECT_EQ(cookie, 2);
    // Refused before the command is logged, so sent counts only accepted tries.
    if (refuse) return 3;
    sent.push_back(command);
    if (forcedKind >= 0) {
      // A plain reply has to be a blank to count as an acknowledgement, so "=junk" makes even this
      // kind a failure.
      queue.emplace_back(forcedKind, forcedKind == fw::kPlain ? "=junk" : " ");
    } else {
      const sim::Reply r = c->Execute(sim::Transport::Udp, command);
      queue.emplace_back(r.kind == sim::Reply::Kind::Error ? fw::kErrorReply : fw::kPlain, r.text);
    }
    return 0;
  }
  void StartLogin() override { ++logins; }
  void Pump(fw::Requests& r) {
    for (int n = 0; !queue.empty() && n < 100; ++n) {
      auto a = queue.front();
      queue.pop_front();
      r.OnReply(a.first, a.second);
    }
  }
};

struct View : fw::RequestView {
  std::vector<std::string> asked, shown;
  bool answer = true;
  int relists = 0;
  // The comma operator records the question first and then returns the answer.
  bool Ask(const std::string& t) override { return asked.push_back(t), answer; }
  void Show(const std::string& t) override { shown.push_back(t); }
  void Relist() override { ++relists; }
};

struct RequestsSim : ::testing::Test {
  void SetUp() override {
    sim::Options o;
    o.tftpPort = 0;
    s = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(s->started) << s->error;
    // A plain pointer into the fixture's simulator. Members are destroyed in reverse order, so s,
    // declared before port, outlives it.
    port.c = s->controller.get();
    fs::create_directories(s->drives / "C/DATA/OLD");
    std::ofstream(s->drives / "C/DATA/A.TXT") << "a";
    std::ofstream(s->drives / "C/DATA/B.TXT") << "b";
  }
  std::unique_ptr<simtest::SimFixture> s;
  Port port;
  View view;
};

TEST_F(RequestsSim, DeletesTheSelectionAskingForEachFileButNotForFolders) {
  fw::Requests r(port, view);
  r.Delete("C:\\DATA", {{"A.TXT", false, {}}, {"OLD", true, {}}, {"B.TXT", false, {}}});
  port.Pump(r);
  EXPECT_EQ(view.asked, (std::vector<std::string>{"'C:\\DATA\\A.TXT'\n\nDo you really want to delete the file?",
                                                  "'C:\\DATA\\B.TXT'\n\nDo you really want to delete the file?"}));
  // FD deletes a file and FVR a folder, sent in the order of the selection.
  EXPECT_EQ(port.sent, (std::vector<std::string>{"FDC:\\DATA\\A.TXT", "FVRC:\\DATA\\OLD", "FDC:\\DATA\\B.TXT"}));
  EXPECT_FALSE(fs::exists(s->drives / "C/DATA/A.TXT"));
  EXPECT_FALSE(fs::exists(s->drives / "C/DATA/OLD"));
  EXPECT_FALSE(fs::exists(s->drives / "C/DATA/B.TXT"));
  EXPECT_EQ(view.relists, 1) << "one listing at the end";
  EXPECT_TRUE(view.shown.empty());
}

TEST_F(RequestsSim, NoEndsTheDeleteAndTheFileStays) {
  view.answer = false;
  fw::Requests r(port, view);
  r.Delete("C:\\DATA", {{"A.TXT", false, {}}, {"B.TXT", false, {}}});
  port.Pump(r);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(fs::exists(s->drives / "C/DATA/A.TXT"));
  // One No ends the whole request: B.TXT is not even asked about, yet the list is still read
  // again.
  EXPECT_EQ(view.asked.size(), 1u);
  EXPECT_EQ(view.relists, 1);
}

TEST_F(RequestsSim, NewFolderInLowerCaseAndNothingForAnEmptyName) {
  fw::Requests r(port, view);
  r.NewFolder("C:\\DATA", "");
  EXPECT_TRUE(port.sent.empty());
  // An empty name ends before anything starts, so there is no relisting either.
  EXPECT_EQ(view.relists, 0);
  r.NewFolder("C:\\DATA", "Logs");
  port.Pump(r);
  // The whole path is put in lower case, not only the new name; the simulator's folder on disk is
  // in upper case all the same.
  EXPECT_EQ(port.sent, (std::vector<std::string>{"FVMc:\\data\\logs"}));
  EXPECT_TRUE(fs::is_directory(s->drives / "C/DATA/LOGS"));
  r.NewFolder("C:\\", "Top");
  port.Pump(r);
  EXPECT_EQ(port.sent.back(), "FVMc:\\top") << "no second backslash at a drive root";
  EXPECT_EQ(view.relists, 2);
}

TEST_F(RequestsSim, FailuresShowTheirTextAfterThreeTriesAndListAgain) {
  struct Case {
    int kind;
    bool refuse;
    // A null text means that nothing is shown: a plain reply that is no acknowledgement fails
    // silently after its three tries.
    const char* text;
    int tries;
    int logins;
  } cases[] = {{fw::kErrorReply, false, "Your request has returned \"ACCESS ERROR\".", 3, 0},
               {fw::kTimeout, false, "Your request has timed out.", 3, 0},
               {fw::kDeadLink, false, "Your request has timed out.", 3, 1},
               {fw::kPlain, false, nullptr, 3, 0},
               {fw::kPlain, true, "CI - Interface not ready.", 0, 0}};
  for (auto& c : cases) {
    // Each case has its own port and view, so the counters start at zero. The controller is
    // shared, but forced or refused commands do not reach it, and A.TXT is still there after the
    // loop.
    Port p;
    p.c = s->controller.get();
    p.forcedKind = c.kind;
    p.refuse = c.refuse;
    View v;
    fw::Requests r(p, v);
    // The folder comes first because it needs no question: one in asked could only mean that the
    // request had gone on to A.TXT.
    r.Delete("C:\\DATA", {{"OLD", true, {}}, {"A.TXT", false, {}}});
    p.Pump(r);
    EXPECT_EQ(static_cast<int>(p.sent.size()), c.tries) << c.kind;
    EXPECT_EQ(v.shown, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.kind;
    EXPECT_EQ(v.relists, 1) << c.kind;
    EXPECT_EQ(p.logins, c.logins) << c.kind;
    EXPECT_TRUE(v.asked.empty()) << "the next item does not follow a failure";
  }
  EXPECT_TRUE(fs::exists(s->drives / "C/DATA/A.TXT"));
}

}  // namespace
