#include "remoteio/frame_state.h"

#include "rio_fixture.h"

namespace {

using namespace rio;

// Records what the state machine asks of its window, answering as set.
struct FakeHost : FrameHost {
  bool canClose = true;
  int connect = 0, login = 1;
  bool uploadStarts = true;
  bool userHolds = false;  // a sequence of the user's runs on the link
  std::vector<std::string> calls;
  std::vector<unsigned> armed;
  int uploads = 0;

  bool CanCloseFrame() override {
    calls.push_back("canClose");
    return canClose;
  }
  int Connect() override {
    calls.push_back("connect");
    return connect;
  }
  int Login() override {
    calls.push_back("login");
    return login;
  }
  void Disconnect() override { calls.push_back("disconnect"); }
  void ShowOnlineView(bool online) override { calls.push_back(online ? "onlineView" : "konfView"); }
  void ReloadDocument() override { calls.push_back("reload"); }
  void SendRefresh() override { calls.push_back("refresh"); }
  void ArmTimer(unsigned ms) override { armed.push_back(ms); }
  void StopTimer() override { calls.push_back("stopTimer"); }
  bool StartRefreshUpload() override {
    ++uploads;
    return uploadStarts;
  }
  bool LinkHeldForUser() override { return userHolds; }
  void CloseTrace() override { calls.push_back("closeTrace"); }
  void ShowCatalogBar(bool show) override { calls.push_back(show ? "showBar" : "hideBar"); }
};

class FrameStateTest : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    FrameState::SetRefreshInterval(1000);
  }
  CQJVKonfDoc doc;
  FakeHost host;
  CatalogBarState bar;
  FrameState frame{doc, host, bar};
};

TEST_F(FrameStateTest, GoingOnlineStopsAtEveryRefusal) {
  struct Case {
    bool canClose;
    int connect, login;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false, 0, 1, {"canClose"}},
      {true, 3, 1, {"canClose", "connect", "disconnect"}},
      {true, 0, 0, {"canClose", "connect", "login", "disconnect"}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    host.canClose = c.canClose, host.connect = c.connect, host.login = c.login;
    EXPECT_FALSE(frame.GoOnline());
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_FALSE(frame.Online());
    EXPECT_FALSE(doc.IsOnline());
    EXPECT_TRUE(host.armed.empty());
    EXPECT_TRUE(bar.visible);
  }
}

TEST_F(FrameStateTest, OnlineAndBackOffline) {
  ModulePtr node = NewModuleByCode(208, 1, 8, 0, 0);
  ASSERT_TRUE(doc.AllocateIO(0, node));
  doc.SetModified(true);
  ASSERT_TRUE(frame.GoOnline());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"canClose", "connect", "login", "onlineView", "hideBar", "refresh"}));
  EXPECT_TRUE(doc.IsOnline());
  EXPECT_EQ(doc.GetModule(0), nullptr);  // reset before the first upload
  EXPECT_EQ(host.armed, (std::vector<unsigned>{1000}));
  EXPECT_FALSE(bar.visible);
  EXPECT_TRUE(bar.hiddenByConfig);
  // A second Online does nothing.
  host.calls.clear();
  EXPECT_FALSE(frame.GoOnline());
  EXPECT_TRUE(host.calls.empty());

  doc.SetModified(true);
  frame.GoOffline(true);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"closeTrace", "disconnect", "stopTimer", "konfView", "reload", "showBar"}));
  EXPECT_FALSE(doc.IsOnline());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(bar.visible);
  // Offline again only closes the trace window.
  host.calls.clear();
  frame.GoOffline(true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"closeTrace"}));
}

TEST_F(FrameStateTest, GoingOfflineForgetsTheLearnedTexts) {
  riotest::Spit(LearnedTextsPathForTesting(), "[ErrorCodes]\nText(9)=learned\n");
  ASSERT_TRUE(frame.GoOnline());
  frame.GoOffline(false);
  EXPECT_FALSE(std::filesystem::exists(LearnedTextsPathForTesting()));
  // Not the active child: the bar stays as the configuration left it.
  EXPECT_FALSE(bar.visible);
}

TEST_F(FrameStateTest, PeriodicRefreshIsGatedAndRearmed) {
  ASSERT_TRUE(frame.GoOnline());
  host.armed.clear();
  struct Case {
    std::uintptr_t value;
    FrameState::WindowState w;
    int uploads;
  };
  const Case cases[] = {
      {1, {}, 0},                     // another frame's message
      {0, {true, true, false}, 0},    // minimised
      {0, {false, false, true}, 0},   // maximised children, not the active one
      {0, {false, true, true}, 1},    // maximised, but the active one
      {0, {false, false, false}, 1},  // not maximised: every frame refreshes
  };
  for (const Case& c : cases) {
    host.uploads = 0;
    host.armed.clear();
    frame.OnTimer(c.value, c.w);
    EXPECT_EQ(host.uploads, c.uploads) << c.value << c.w.minimised << c.w.active << c.w.childrenMaximised;
    EXPECT_EQ(host.armed.size(), c.value == 0 ? 1u : 0u);
    std::array<ModulePtr, kSlots> none;
    if (frame.RefreshRunning()) frame.OnRefreshComplete(false, none);
  }
}

TEST_F(FrameStateTest, OneRefreshAtATimeAndItsResult) {
  ModulePtr n = NewModuleByCode(10, 8, 1, 0, 0);
  ASSERT_TRUE(frame.GoOnline());
  ASSERT_TRUE(doc.AllocateIO(1, n));
  frame.OnTimer(0, {});
  EXPECT_TRUE(frame.RefreshRunning());
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 1);
  EXPECT_EQ(host.armed.size(), 3u);  // online, and each tick

  std::array<ModulePtr, kSlots> up;
  up[1] = NewModuleByCode(10, 8, 1, 0, 0);
  up[1]->diagnosis[1] = 5;
  frame.OnRefreshComplete(false, up);
  EXPECT_FALSE(frame.RefreshRunning());
  EXPECT_EQ(doc.GetModule(1)->diagnosis[1], 0);  // a failed refresh leaves the display
  frame.OnTimer(0, {});
  frame.OnRefreshComplete(true, up);
  EXPECT_EQ(doc.GetModule(1)->diagnosis[1], 5);
  EXPECT_EQ(host.uploads, 2);

  // An upload that does not start is tried again at the next tick.
  host.uploadStarts = false;
  frame.OnTimer(0, {});
  EXPECT_FALSE(frame.RefreshRunning());
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 4);
}

// The controller answers one command at a time: while the user's sequence runs, the ticks
// start nothing (but keep the timer going), and a refresh that was under way ends at its
// next reply instead of sending again.
TEST_F(FrameStateTest, AUserSequenceHoldsThePeriodicRefresh) {
  ASSERT_TRUE(frame.GoOnline());
  host.armed.clear();
  host.userHolds = true;
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 0);
  EXPECT_FALSE(frame.RefreshRunning());
  EXPECT_EQ(host.armed.size(), 1u);

  host.userHolds = false;
  frame.OnTimer(0, {});
  ASSERT_TRUE(frame.RefreshRunning());
  EXPECT_TRUE(frame.RefreshMayGoOn());
  host.userHolds = true;  // the user's Refresh begins while it waits for a reply
  EXPECT_FALSE(frame.RefreshMayGoOn());
  EXPECT_FALSE(frame.RefreshRunning());
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 1);

  host.userHolds = false;
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 2);
}

TEST_F(FrameStateTest, TimerAfterGoingOfflineIsNotRearmed) {
  ASSERT_TRUE(frame.GoOnline());
  frame.GoOffline(true);
  host.armed.clear();
  frame.OnTimer(0, {});
  EXPECT_EQ(host.uploads, 0);
  EXPECT_TRUE(host.armed.empty());
}

TEST_F(FrameStateTest, TheIntervalIsSharedAndTakenOnce) {
  FrameState::InitRefreshInterval(2500);  // set by the fixture already: kept
  EXPECT_EQ(FrameState::RefreshInterval(), 1000u);
  FrameState::SetRefreshInterval(300);
  ASSERT_TRUE(frame.GoOnline());
  EXPECT_EQ(host.armed.back(), 300u);
}

TEST_F(FrameStateTest, CatalogBarFollowsTheConfigurationUnlessTheUserHidIt) {
  frame.OnActivate(false);
  EXPECT_FALSE(bar.visible);
  frame.OnActivate(true);
  EXPECT_TRUE(bar.visible);
  // The user hides it: no switch of window or mode shows it again.
  frame.ToggleCatalog();
  EXPECT_FALSE(bar.visible);
  EXPECT_FALSE(bar.hiddenByConfig);
  host.calls.clear();
  frame.OnActivate(false);
  frame.OnActivate(true);
  ASSERT_TRUE(frame.GoOnline());
  frame.GoOffline(true);
  EXPECT_FALSE(bar.visible);
  for (const std::string& c : host.calls) EXPECT_NE(c, "showBar");
  frame.ToggleCatalog();
  EXPECT_TRUE(bar.visible);
  // Online, activation leaves the bar alone.
  ASSERT_TRUE(frame.GoOnline());
  EXPECT_FALSE(bar.visible);
  frame.OnActivate(true);
  EXPECT_FALSE(bar.visible);
}

}  // namespace
