/*
 * Drives a DeltaTimerService with hand-fed tick times, so the order and the moment of each expiry
 * are checked without waiting. Callback timers report through Record into the fixture's fired
 * list, and TickTo notes beside it the tick at which each value came. Other tests cover stopping,
 * destruction, delivery by message to windows and threads, and a callback that contends for a
 * lock. The last test leaves the fixture and runs the module's own ticker against the real clock,
 * which is why it has generous time limits.
 */
#include "timer/delta_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

// Record is a plain function and gets only the timer's value, so it reaches the running test's
// list through this pointer. It is set between SetUp and TearDown; a Record call outside that span
// would go through null.
std::vector<std::uintptr_t>* g_fired = nullptr;
void Record(std::uintptr_t v) { g_fired->push_back(v); }

// A private service on a clock the test drives; every tick is 55 ms like the real ticker.
class DeltaTimerTest : public ::testing::Test {
 protected:
  // The base of 0 matches now, so the first tick at 55 counts as 55 ms gone by.
  void SetUp() override {
    g_fired = &fired;
    service.ResetBase(0);
  }
  void TearDown() override { g_fired = nullptr; }
  // Ticks in 55 ms steps up to 'until'; returns the tick time at which each value fired.
  void TickTo(std::uint32_t until) {
    // Only whole steps are taken: TickTo(400) stops at 385, since 440 would overshoot. The clock
    // is kept between calls, so a later TickTo goes on from there.
    while (now + 55 <= until) {
      now += 55;
      std::size_t before = fired.size();
      service.Tick(now);
      // One tick may fire several timers, and each of them gets the same time. A test that calls
      // service.Tick directly adds to fired but not to firedAt.
      for (std::size_t i = before; i < fired.size(); ++i) firedAt.push_back(now);
    }
  }
  DeltaTimerService service;
  std::vector<std::uintptr_t> fired;
  std::vector<std::uint32_t> firedAt;
  std::uint32_t now = 0;
};

TEST_F(DeltaTimerTest, TimersFireAtFirstTickAtOrAfterTheirInterval) {
  CDeltaTimer a(&service), b(&service), c(&service);
  // The ticks are 55, 110, 165 and so on: 100 ms is first reached at 110, and 300 ms lies between
  // 275 and 330.
  a.StartWithCallback(100, Record, 1);
  b.StartWithCallback(100, Record, 2);
  c.StartWithCallback(300, Record, 3);
  EXPECT_EQ(service.QueuedCount(), 3u);
  TickTo(400);
  // b ties with the first timer and so went in front of it.
  ASSERT_EQ(fired, (std::vector<std::uintptr_t>{2, 1, 3}));
  EXPECT_EQ(firedAt, (std::vector<std::uint32_t>{110, 110, 330}));
  EXPECT_TRUE(a.HasFiredForTesting());
  EXPECT_FALSE(a.IsQueuedForTesting());
  EXPECT_EQ(service.QueuedCount(), 0u);
}

TEST_F(DeltaTimerTest, OrderOfTiesAndLaterInserts) {
  // Inserted out of order; equal expiries keep the tie rules (in front of the first, behind others).
  CDeltaTimer t[5] = {CDeltaTimer(&service), CDeltaTimer(&service), CDeltaTimer(&service),
                      CDeltaTimer(&service), CDeltaTimer(&service)};
  // The queue grows as 10; 11 10; 11 10 12; 13 11 10 12; and 14 at 150 ms lands between the two
  // pairs.
  t[0].StartWithCallback(200, Record, 10);
  t[1].StartWithCallback(100, Record, 11);
  t[2].StartWithCallback(200, Record, 12);
  t[3].StartWithCallback(100, Record, 13);  // ties with the first: goes in front of it
  t[4].StartWithCallback(150, Record, 14);
  TickTo(300);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{13, 11, 14, 10, 12}));
  EXPECT_EQ(firedAt, (std::vector<std::uint32_t>{110, 110, 165, 220, 220}));
}

TEST_F(DeltaTimerTest, StoppingTheMiddleTimerKeepsTheOthersOnTime) {
  CDeltaTimer a(&service), b(&service), c(&service);
  a.StartWithCallback(100, Record, 1);
  b.StartWithCallback(200, Record, 2);
  c.StartWithCallback(300, Record, 3);
  TickTo(55);
  // One tick has passed and b sits between a and c. Taking it out must leave c due at its full 300
  // ms, so at tick 330 as if b had never been there.
  EXPECT_EQ(b.Stop(), 1);
  EXPECT_EQ(b.Stop(), 0);  // idle now
  TickTo(400);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{1, 3}));
  EXPECT_EQ(firedAt, (std::vector<std::uint32_t>{110, 330}));
}

TEST_F(DeltaTimerTest, StartRulesAndZeroInterval) {
  CDeltaTimer a(&service), z(&service);
  a.StartWithCallback(100, Record, 1);
  EXPECT_EQ(a.Start(), 0) << "a queued timer must refuse a second start";
  EXPECT_EQ(service.QueuedCount(), 1u);
  // No tick has run when the value is checked, so the callback must have been called inside the
  // start itself, without the timer staying in the queue.
  z.StartWithCallback(0, Record, 7);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{7})) << "interval 0 fires at once";
  EXPECT_FALSE(z.IsQueuedForTesting());
  EXPECT_TRUE(z.HasFiredForTesting());
  EXPECT_EQ(service.QueuedCount(), 1u);
}

TEST_F(DeltaTimerTest, ALongStallMovesTimersByOneMillisecondOnly) {
  CDeltaTimer a(&service), b(&service);
  a.StartWithCallback(100, Record, 1);
  b.StartWithCallback(300, Record, 2);
  // The fixture's clock is moved along with the service, so that TickTo goes on from 2000. With
  // the stall counted as 1 ms, a has 99 ms left and fires at 2110, not 2055; b has 299 left and
  // fires at 2330.
  now = 2000;  // the program was blocked for two seconds
  service.Tick(now);
  EXPECT_TRUE(fired.empty());
  TickTo(2000 + 110);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{1}));
  TickTo(2000 + 330);
  EXPECT_EQ(fired, (std::vector<std::uintptr_t>{1, 2}));
  EXPECT_EQ(firedAt, (std::vector<std::uint32_t>{2110, 2330}));
}

TEST_F(DeltaTimerTest, DestroyedTimerLeavesTheList) {
  {
    // The inner block ends a's life while it is still queued, so its destructor has to unlink it;
    // otherwise the later ticks would reach a dead object.
    CDeltaTimer a(&service);
    a.StartWithCallback(100, Record, 1);
    EXPECT_EQ(service.QueuedCount(), 1u);
  }
  EXPECT_EQ(service.QueuedCount(), 0u);
  TickTo(200);
  EXPECT_TRUE(fired.empty());
}

TEST_F(DeltaTimerTest, PostsToThreadAndLiveWindowOnly) {
  unsigned msg = service.TimerMessage();
  EXPECT_EQ(msg, plat::RegisterWindowMessage("ZVKXKJDTimerWindowMsg"));
  int windowCalls = 0;
  std::uintptr_t windowValue = 0;
  plat::HWND live = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == msg) {
      ++windowCalls;
      windowValue = m.wParam;
    }
    return 0;
  });
  plat::HWND gone = plat::CreateWindowTarget([&](const plat::Message&) -> plat::LRESULT { return 0; });
  CDeltaTimer toLive(&service), toGone(&service), toThread(&service);
  toLive.StartForWindow(100, live, 41);
  toGone.StartForWindow(100, gone, 42);
  toThread.StartForThreadForTesting(100, plat::CurrentThreadId(), 43);
  // The window goes away while its timer is queued, so the expiry at 110 finds no receiver.
  plat::DestroyWindowTarget(gone);
  TickTo(110);
  EXPECT_TRUE(toGone.HasFiredForTesting()) << "a closed window's timer still leaves the list";
  std::vector<std::uintptr_t> threadValues;
  plat::Message m;
  // Posted messages wait in this thread's queue until they are fetched here. Those without a
  // window are the thread timer's; the others must be dispatched, or the live window's handler
  // would not run and windowCalls would stay 0.
  while (plat::PeekMessage(m)) {
    if (m.hwnd == 0 && m.msg == msg) threadValues.push_back(m.wParam);
    else plat::DispatchMessage(m);
  }
  EXPECT_EQ(threadValues, (std::vector<std::uintptr_t>{43}));
  EXPECT_EQ(windowCalls, 1);
  EXPECT_EQ(windowValue, 41u);
  plat::DestroyWindowTarget(live);
}

// A callback that takes a lock whose holder is starting a timer must not deadlock.
std::mutex g_owner;
plat::Event* g_entered = nullptr;
// Signals first and blocks afterwards, so the waiting thread knows that the callback is under way
// before it goes for the list.
void TakeOwner(std::uintptr_t) {
  g_entered->Set();
  std::lock_guard<std::mutex> g(g_owner);
}

TEST_F(DeltaTimerTest, CallbacksRunAfterTheListIsReleased) {
  plat::Event entered(true, false);
  g_entered = &entered;
  CDeltaTimer fire(&service), other(&service);
  fire.StartWithCallback(100, TakeOwner, 0);
  std::promise<void> holding;
  // Sets up the crossing: this thread owns g_owner and wants the list, while the callback runs
  // inside Tick and wants g_owner. If Tick kept the list mutex during callbacks, neither could go
  // on.
  auto sender = std::async(std::launch::async, [&] {
    std::lock_guard<std::mutex> g(g_owner);
    holding.set_value();
    entered.Wait(std::chrono::seconds(5));
    other.StartWithCallback(1000, Record, 9);  // needs the list mutex
  });
  // The tick may start only once g_owner is taken; otherwise the callback could get the lock first
  // and the test would prove nothing.
  holding.get_future().wait();
  auto ticker = std::async(std::launch::async, [&] { service.Tick(110); });
  ASSERT_EQ(ticker.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlock";
  ASSERT_EQ(sender.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlock";
  EXPECT_TRUE(other.IsQueuedForTesting());
  other.Stop();
  g_entered = nullptr;
}

}  // namespace

namespace {

TEST(DeltaTimerTicker, TheModuleServiceTicksOnItsOwn) {
  unsigned msg = CDeltaTimer::TimerMessage();
  CDeltaTimer t;
  // Queued before the ticker runs and before t0 is read, so the measured time can come out
  // slightly under 120 ms; the check below therefore asks for 100.
  t.StartForThreadForTesting(120, plat::CurrentThreadId(), 77);
  DeltaTimerStart();
  auto t0 = std::chrono::steady_clock::now();
  plat::Message m;
  bool got = false;
  // Each wait is at most 200 ms, so the 10 second limit is looked at even when no message comes.
  while (!got && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
    if (plat::GetMessage(m, std::chrono::milliseconds(200)) && m.hwnd == 0 && m.msg == msg) got = m.wParam == 77;
  }
  DeltaTimerStop();
  EXPECT_TRUE(got);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100)) << "not before its interval";
  EXPECT_FALSE(t.IsQueuedForTesting());
  // Stopped: a new timer stays queued.
  t.StartForThreadForTesting(60, plat::CurrentThreadId(), 78);
  // Five times the 60 ms interval: a ticker still running would have fired the timer by now.
  plat::Sleep(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.IsQueuedForTesting());
  // A worker thread's ticks still move the list (a stall over 500 ms would count as 1 ms only,
  // so tick a few times).
  for (int i = 0; i < 60 && t.IsQueuedForTesting(); ++i) {
    DeltaTimerTickNow();
    plat::Sleep(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(t.IsQueuedForTesting());
}

}  // namespace
