/*
 * Exercises named mutexes, events, the tick counter and thread starts, with short time-outs to
 * show that a wait would block. The tests for named objects open one name twice and look at the
 * state through the second object. The last test runs its failing starts in a forked child, gets
 * the outcome back as an exit code, and then starts a thread in the parent to show that it still
 * can.
 */
#include "plat/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "plat/messages.h"
#include "plat/udp.h"
#include "support/no_threads.h"

using namespace std::chrono_literals;

TEST(NamedMutex, SameNameIsOneMutexAcrossThreads) {
  plat::NamedMutex a("ZVKTestMutex");
  plat::NamedMutex b("ZVKTestMutex");
  a.Lock();
  std::atomic<bool> got{true};
  // Tried from a second thread because this one holds the mutex through a; the 50 ms have to run
  // out.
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
  // The name exists already, so this object's own false, false do not count: it sees the set state
  // that e was made with.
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

// Where the system makes no thread, the platform's thread starts say so and nothing is thrown:
// a receive thread, the timer thread and the plain starts.
TEST(Threads, NoExceptionLeavesAThreadStart) {
  const int code = testsupport::InChildWithoutThreads([] {
    // Each failure has its own bit, so one code can name several: 1 and 32 give 33. All six give
    // 63, below the 120 and 121 of a failed filter set-up and below the signals from 128.
    int bad = 0;
    std::thread t;
    if (plat::StartThread(t, [] {})) bad |= 1;
    if (plat::StartDetachedThread([] {})) bad |= 2;
    plat::UdpSocket s;
    if (!s.Open((127u << 24) | (3u << 8) | 9u, 0)) {
      bad |= 4;
    } else if (s.StartReceiver([](const plat::UdpEndpoint&, std::string_view) {})) {
      bad |= 8;
    } else if (s.Error().find("receive thread") == std::string::npos) {
      bad |= 16;
    }
    if (plat::SetTimer(0, 0, 100ms) != 0) bad |= 32;
    return bad;
  });
  EXPECT_EQ(code, 0) << "1 start, 2 detached start, 4 open, 8 receiver, 16 its error, 32 timer; above 128 a signal";
  std::thread t;
  ASSERT_TRUE(plat::StartThread(t, [] {}));
  t.join();
}
