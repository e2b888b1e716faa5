#include "plat/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(NamedMutex, SameNameIsOneMutexAcrossThreads) {
  plat::NamedMutex a("ZVKTestMutex");
  plat::NamedMutex b("ZVKTestMutex");
  a.Lock();
  std::atomic<bool> got{true};
  std::thread t([&] { got = b.Lock(50ms); });
  t.join();
  EXPECT_FALSE(got.load());
  a.Unlock();
  std::thread t2([&] { got = b.Lock(50ms); if (got) b.Unlock(); });
  t2.join();
  EXPECT_TRUE(got.load());
}

TEST(Event, AutoResetReleasesOneWait) {
  plat::Event e(false, false);
  EXPECT_FALSE(e.Wait(10ms));
  e.Set();
  EXPECT_TRUE(e.Wait(10ms));
  EXPECT_FALSE(e.Wait(10ms));
}

TEST(Event, ManualResetStaysSet) {
  plat::Event e(true, true, "ZVKTestEvent");
  plat::Event same(false, false, "ZVKTestEvent");
  EXPECT_TRUE(same.Wait(1ms));
  EXPECT_TRUE(e.Wait(1ms));
  e.Reset();
  EXPECT_FALSE(same.Wait(1ms));
}

TEST(Ticks, Advance) {
  auto t0 = plat::GetTickCount64();
  plat::Sleep(20ms);
  EXPECT_GE(plat::GetTickCount64() - t0, 19u);
}
