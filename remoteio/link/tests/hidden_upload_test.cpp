// The upload without a window against the simulated terminal: the replies reach it through the
// owner's window, as the configuration frame and the trace window hand them on.
#include "remoteio/hidden_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/resources.h"
#include "remoteio/catalog.h"
#include "sim/rio_terminal.h"

namespace {

using namespace std::chrono_literals;
using namespace rio;

// Connects a link to a simulated terminal with one module and two trace entries. The window target
// plays the owner: it hands replies to the running upload, or drops them when none runs.
class HiddenUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes are answered with OK at once, so no test waits for a user.
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    InitQJVCatalog("/nonexistent", "QJV", "GB");
    sim::Options o;
    o.pace = false;
    sim_ = std::make_unique<onlinetest::Sim>(201, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    window_ = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
      // replyMsg_ is 0 until Connect has succeeded, because the link knows its reply message only
      // then.
      if (m.msg != replyMsg_) return 0;
      if (running_) {
        if (running_->OnReply(m.wParam, static_cast<long>(m.lParam))) ++ended_;
      } else {
        // Without an upload to take it, the reply's atom must still be deleted or it stays in the
        // table.
        DropReply(m.wParam, static_cast<long>(m.lParam));
      }
      return 0;
    });
    ASSERT_EQ(link_.Connect(window_, sim_->Connection()), 0);
    replyMsg_ = static_cast<unsigned>(link_.ReplyMessage());
    ASSERT_EQ(link_.StartLogin(0, plat::CurrentThreadId(), 1), 1);
    // The simulator shares this terminal, so its data is changed under the mutex.
    std::lock_guard<std::mutex> lock(terminal->mutex);
    sim::rio::Module node;
    node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
    node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
    node.iw = 128;
    node.diag = {128, 5, 0, 0};
    node.Fit();
    terminal->modules = {node};
    terminal->time = {3, 4, 5, 6, 7};
    terminal->traceStatus = 1;
    terminal->trace = {{0, 1, 2, 3, 45, 0, 0, 128, 5, 0}, {0, 1, 2, 4, 145, 0, 63, 1, 7, 2}};
  }
  void TearDown() override {
    link_.Disconnect();
    // TearDown also runs after a failed SetUp, when the window may not exist yet.
    if (window_) plat::DestroyWindowTarget(window_);
    plat::SetMessageBoxHandler({});
  }
  bool Run(HiddenUpload& up) {
    running_ = &up;
    ended_ = 0;
    if (!up.Start()) return false;
    const auto until = std::chrono::steady_clock::now() + 60s;
    plat::Message m;
    // Each wait for a message lasts at most 100 ms, so the 60 s limit is checked even when no
    // reply comes.
    while (!up.Ended() && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
    running_ = nullptr;
    return up.Succeeded();
  }

  std::shared_ptr<sim::rio::Terminal> terminal;
  CQJVLink link_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0;
  HiddenUpload* running_ = nullptr;
  int ended_ = 0;

 private:
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(HiddenUploadTest, DiagnosisOfEverySlot) {
  // Bit 1 selects the diagnosis and 48 all slots; the expected 128 and 5 are the first two diag
  // values from SetUp.
  HiddenUpload up(link_, window_, 1u << 1, 48);
  ASSERT_TRUE(Run(up)) << up.StatusText();
  EXPECT_EQ(ended_, 1);  // the end is told once
  EXPECT_EQ(up.Result().moduleCount, 1);
  ASSERT_TRUE(up.Result().modules[0]);
  EXPECT_EQ(up.Result().modules[0]->diagnosis[0], 128);
  EXPECT_EQ(up.Result().modules[0]->diagnosis[1], 5);
  EXPECT_FALSE(up.LogLines().empty());
}

TEST_F(HiddenUploadTest, TraceMemory) {
  // Bit 12 is the trace memory; slot -1 leaves the modules out.
  HiddenUpload up(link_, window_, 1u << 12, -1);
  ASSERT_TRUE(Run(up)) << up.StatusText();
  const UploadResult& r = up.Result();
  EXPECT_EQ(r.traceStatus, 1);
  EXPECT_EQ(r.time[0], 3);
  ASSERT_EQ(r.trace.size(), 2u);
  EXPECT_EQ(r.trace[1].values[6], 63);
  // The second entry's 145 hundredths do not raise its own sequence; only an entry behind it would
  // get 1.
  EXPECT_EQ(r.trace[1].sequence, 0);
}

TEST_F(HiddenUploadTest, ALostLinkLogsInAgainAndGoesOn) {
  HiddenUpload up(link_, window_, 1u << 1, 48);
  // Set by hand instead of through Run, so the lost-link message can be put in before the first
  // real reply is dispatched.
  running_ = &up;
  ASSERT_TRUE(up.Start());
  // The link reports itself lost for the command in flight: the upload logs in again and sends
  // the command once more.
  EXPECT_FALSE(up.OnReply(0x40000, up.State()));
  const auto& log = up.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "<-- timeout."), log.end());
  const auto until = std::chrono::steady_clock::now() + 60s;
  plat::Message m;
  while (!up.Ended() && std::chrono::steady_clock::now() < until)
    if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
  running_ = nullptr;
  EXPECT_TRUE(up.Succeeded()) << up.StatusText();
  ASSERT_TRUE(up.Result().modules[0]);
  EXPECT_EQ(up.Result().modules[0]->diagnosis[1], 5);
}

TEST_F(HiddenUploadTest, WithoutALinkItEndsAtOnce) {
  // Never connected, so each send is refused with 2 and the upload fails inside Start, before a
  // message is needed.
  CQJVLink closed;
  HiddenUpload up(closed, window_, 1u << 1, 48);
  EXPECT_FALSE(up.Start());
  EXPECT_TRUE(up.Ended());
  EXPECT_FALSE(up.Succeeded());
}

TEST_F(HiddenUploadTest, ALateReplyLosesItsAtom) {
  // The atom table is shared, so the test compares with the count at its start and not with zero.
  const std::size_t before = plat::AtomCount();
  const plat::Atom a = plat::AddAtom("=1");
  ASSERT_EQ(plat::AtomCount(), before + 1);
  DropReply(a, 6005);
  EXPECT_EQ(plat::AtomCount(), before);
  // An ended upload gives the atom back as well.
  HiddenUpload up(link_, window_, 1u << 1, 48);
  ASSERT_TRUE(Run(up));
  const plat::Atom b = plat::AddAtom("=2");
  // False because the upload had already ended before this reply; the atom is deleted all the
  // same, which the count below shows.
  EXPECT_FALSE(up.OnReply(b, 6001));
  EXPECT_EQ(plat::AtomCount(), before);
}

}  // namespace
