/*
 * Tests IPv4 text conversion and UdpSocket over real sockets: time-outs, cancelling, the receive
 * thread, port reuse and broadcast. Sockets mostly open with port 0, so the system picks a free
 * one and the peer reads it from Local(). A recvfrom defined here stands before the C library's
 * and counts calls on the thread that asks, which shows how many reads one RecvFrom took. Inbox
 * carries datagrams from a receive thread to the test under a mutex.
 */
#include "plat/udp.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the receive calls of this thread while a test asks; the rest of the process is not
// disturbed (every call goes on to the system's function).
namespace {
thread_local bool g_countReceives = false;
thread_local int g_receives = 0;
}  // namespace

// A definition in the program itself is found before the C library's, which needs C linkage and
// the same signature.
extern "C" ssize_t recvfrom(int fd, void* __restrict buf, size_t n, int flags, sockaddr* __restrict from,
                            socklen_t* __restrict len) {
  using Fn = ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*);
  // RTLD_NEXT finds the definition after this one; a plain lookup by name could return this
  // function and recurse without end. The lookup is done once.
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "recvfrom"));
  if (g_countReceives) ++g_receives;
  return real(fd, buf, n, flags, from, len);
}

namespace {

// Each test has its own loopback address, so tests may run in parallel.
std::uint32_t Loopback(unsigned n) { return (127u << 24) | (0u << 16) | (3u << 8) | n; }

TEST(IPv4, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t addr;
  };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001},     {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF}, {"010.001.000.099", true, 0x0A010063},
      {"256.1.1.1", false, 0},             {"1.2.3", false, 0},
      {"1.2.3.4.", false, 0},              {"1.2.3.4 ", false, 0},
      {"1..3.4", false, 0},                {"a.b.c.d", false, 0},
      {"", false, 0},                      {"1.2.3.0004", false, 0},
      {"localhost", false, 0},             {"-1.2.3.4", false, 0},
  };
  for (const Case& c : cases) {
    // A value that no case yields, so a parse that writes before it fails is caught.
    std::uint32_t got = 12345;
    EXPECT_EQ(plat::ParseIPv4(c.text, got), c.ok) << c.text;
    EXPECT_EQ(got, c.ok ? c.addr : 12345u) << c.text;  // untouched on failure
  }
  EXPECT_EQ(plat::FormatIPv4(0x0A010063), "10.1.0.99");
  EXPECT_EQ(plat::FormatIPv4(0xFFFFFFFF), "255.255.255.255");
}

TEST(UdpSocket, SendAndReceiveWithTheSendersEndpoint) {
  plat::UdpSocket a, b;
  ASSERT_TRUE(a.Open(Loopback(1), 0)) << a.Error();
  ASSERT_TRUE(b.Open(Loopback(1), 0)) << b.Error();
  EXPECT_EQ(a.Local().addr, Loopback(1));
  EXPECT_NE(a.Local().port, 0);
  ASSERT_TRUE(a.SendTo(b.Local(), "L?\r"));
  char buf[64];
  plat::UdpEndpoint from;
  ASSERT_EQ(b.RecvFrom(buf, sizeof buf, from, 5s), 3);
  EXPECT_EQ(std::string(buf, 3), "L?\r");
  EXPECT_EQ(from, a.Local());
  // An empty datagram is a datagram, not a time-out; a long one is cut to the buffer.
  ASSERT_TRUE(b.SendTo(a.Local(), "", 0));
  EXPECT_EQ(a.RecvFrom(buf, sizeof buf, from, 5s), 0);
  // A time-out returns 0 as well; the sender tells them apart. from still held a's neighbour from
  // an earlier call or its own address, and only an arrived datagram sets it to b.
  EXPECT_EQ(from, b.Local());
  ASSERT_TRUE(b.SendTo(a.Local(), std::string(100, 'x')));
  EXPECT_EQ(a.RecvFrom(buf, 10, from, 5s), 10);
}

TEST(UdpSocket, RecvFromTimesOutWithZero) {
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open(Loopback(2), 0));
  char buf[8];
  plat::UdpEndpoint from{1, 1};
  const auto t0 = Clock::now();
  EXPECT_EQ(s.RecvFrom(buf, sizeof buf, from, 150ms), 0);
  // The bound lies 10 ms under the time-out, so a wait that ends slightly early still passes.
  EXPECT_GE(Clock::now() - t0, 140ms);
  EXPECT_EQ(from, (plat::UdpEndpoint{1, 1}));
}

TEST(UdpSocket, BindConflictIsReportedAndReuseSharesThePort) {
  plat::UdpSocket a, b;
  ASSERT_TRUE(a.Open(Loopback(3), 0));
  const std::uint16_t port = a.Local().port;
  // a holds the port without reuse, so a second bind to the same address and port must fail.
  EXPECT_FALSE(b.Open(Loopback(3), port));
  EXPECT_NE(b.Error().find("127.0.3.3:" + std::to_string(port)), std::string::npos) << b.Error();
  EXPECT_FALSE(b.IsOpen());

  plat::UdpSocket c, d;
  // The last argument asks for reuse, and both sockets have to ask: c when it takes the port, d
  // when it joins.
  ASSERT_TRUE(c.Open(Loopback(3), 0, false, true));
  ASSERT_TRUE(d.Open(Loopback(3), c.Local().port, false, true)) << d.Error();
  EXPECT_EQ(d.Local(), c.Local());
}

TEST(UdpSocket, RefusesDestinationsNobodyAskedFor) {
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open(Loopback(4), 0));
  EXPECT_FALSE(s.SendTo({0, 992}, "x"));  // 0.0.0.0 would reach this host
  EXPECT_NE(s.Error().find("0.0.0.0"), std::string::npos);
  EXPECT_FALSE(s.SendTo({Loopback(4), 0}, "x"));
  plat::UdpSocket closed;
  // Never opened, so the send fails, and it must not open the socket on the way.
  EXPECT_FALSE(closed.SendTo({Loopback(4), 992}, "x"));
  EXPECT_FALSE(closed.IsOpen());
}

TEST(UdpSocket, BlockedRecvFromIsCancelledFromAnotherThread) {
  plat::UdpSocket s;
  ASSERT_TRUE(s.Open(Loopback(5), 0));
  // -2 is no result of RecvFrom here: counts and time-outs are 0 or more, a cancel is -1.
  std::atomic<long> got{-2};
  std::thread t([&] {
    char buf[8];
    plat::UdpEndpoint from;
    got = s.RecvFrom(buf, sizeof buf, from, 60s);
  });
  // Lets the thread get into its wait. Should it be late, the result is the same, because a cancel
  // also holds for calls that come after it.
  std::this_thread::sleep_for(100ms);
  const auto t0 = Clock::now();
  s.Cancel();
  t.join();
  // Far below the 60 s time-out, so only the cancel can have ended the wait.
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(got.load(), -1);
  char buf[8];
  plat::UdpEndpoint from;
  EXPECT_EQ(s.RecvFrom(buf, sizeof buf, from, 10s), -1);  // stays cancelled until opened again
}

// Collects what a receive thread hands over.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<plat::UdpEndpoint, std::string>> got;
  plat::UdpSocket::Handler Handler() {
    return [this](const plat::UdpEndpoint& from, std::string_view data) {
      std::lock_guard<std::mutex> lock(mu);
      // Copied, because a string_view does not own the bytes it shows.
      got.emplace_back(from, std::string(data));
      cv.notify_all();
    };
  }
  // The size is checked under the mutex before the first sleep, so datagrams that came earlier
  // count too. Gives false after 10 s without n of them.
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, 10s, [&] { return got.size() >= n; });
  }
};

TEST(UdpSocket, ReceiveThreadDeliversEachDatagramInOrderUntilStopped) {
  plat::UdpSocket rx, tx;
  ASSERT_TRUE(rx.Open(Loopback(6), 0));
  ASSERT_TRUE(tx.Open(Loopback(6), 0));
  Inbox inbox;
  ASSERT_TRUE(rx.StartReceiver(inbox.Handler()));
  EXPECT_FALSE(rx.StartReceiver(inbox.Handler()));
  char buf[8];
  plat::UdpEndpoint from;
  EXPECT_EQ(rx.RecvFrom(buf, sizeof buf, from, 0ms), -1);  // the thread owns the datagrams

  for (int i = 0; i < 20; ++i) ASSERT_TRUE(tx.SendTo(rx.Local(), "d" + std::to_string(i)));
  ASSERT_TRUE(inbox.WaitFor(20));
  // Read without the lock: WaitFor saw all 20 under the mutex, and nothing more is sent while the
  // receiver runs.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(inbox.got[i].second, "d" + std::to_string(i));
    EXPECT_EQ(inbox.got[i].first, tx.Local());
  }

  const auto t0 = Clock::now();
  rx.StopReceiver();
  EXPECT_LT(Clock::now() - t0, 5s);
  // Stopping ends the thread but leaves the socket open and bound, so the port still takes
  // datagrams.
  ASSERT_TRUE(tx.SendTo(rx.Local(), "after"));
  ASSERT_EQ(rx.RecvFrom(buf, sizeof buf, from, 5s), 5);  // back to the caller, not the handler
  std::lock_guard<std::mutex> lock(inbox.mu);
  EXPECT_EQ(inbox.got.size(), 20u);
}

TEST(UdpSocket, CloseEndsTheReceiveThread) {
  // Declared before the sockets and so destroyed after them, since the second receiver still runs
  // when the test ends.
  Inbox inbox;
  plat::UdpSocket rx, tx;
  ASSERT_TRUE(rx.Open(Loopback(7), 0));
  ASSERT_TRUE(tx.Open(Loopback(7), 0));
  // Kept aside because the address is needed after Close(), for the reopening and for the second
  // send.
  const plat::UdpEndpoint to = rx.Local();
  ASSERT_TRUE(rx.StartReceiver(inbox.Handler()));
  ASSERT_TRUE(tx.SendTo(to, "one"));
  ASSERT_TRUE(inbox.WaitFor(1));
  rx.Close();
  EXPECT_FALSE(rx.IsOpen());
  // Reopened on the same port, with a new thread.
  ASSERT_TRUE(rx.Open(to.addr, to.port)) << rx.Error();
  ASSERT_TRUE(rx.StartReceiver(inbox.Handler()));
  ASSERT_TRUE(tx.SendTo(to, "two"));
  // The inbox is not emptied between the receivers, so the count goes on: "two" is the second
  // entry, at index 1.
  ASSERT_TRUE(inbox.WaitFor(2));
  EXPECT_EQ(inbox.got[1].second, "two");
}

// Broadcasts only inside a network namespace of this test's own, where nothing leaves the
// machine: the loopback broadcast 127.255.255.255 reaches every socket bound to the port with
// reuse set, and is refused without the broadcast option.
TEST(UdpSocket, BroadcastNeedsTheOptionAndReachesEveryReusedSocket) {
  std::string skip, failure;
  // unshare moves only the calling thread, so a thread of its own leaves the rest of the process
  // in its old network. The lambda notes its outcome in the two strings, because GTEST_SKIP has to
  // run in the test's own function; they are read after the join.
  std::thread ns([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      skip = std::string("no network namespace: ") + std::strerror(errno);
      return;
    }
    const int ctl = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    // Loopback is down in a new namespace. The flags are read first so that IFF_UP is added to
    // those already set; the comma expression sets the bit and then writes them back.
    if (ioctl(ctl, SIOCGIFFLAGS, &ifr) != 0 || (ifr.ifr_flags |= IFF_UP, ioctl(ctl, SIOCSIFFLAGS, &ifr)) != 0) {
      failure = std::string("lo up: ") + std::strerror(errno);
      close(ctl);
      return;
    }
    close(ctl);
    const std::uint32_t bcast = 0x7FFFFFFF;  // 127.255.255.255
    plat::UdpSocket a, b, plain, caster;
    if (!a.Open(0, 0, true, true)) {
      failure = a.Error();
      return;
    }
    const std::uint16_t port = a.Local().port;
    if (!b.Open(0, port, true, true) || !plain.Open(0x7F000001, 0) || !caster.Open(0x7F000001, 0, true)) {
      failure = "open: " + b.Error() + " " + plain.Error() + " " + caster.Error();
      return;
    }
    if (plain.SendTo({bcast, port}, "WhereAreYou.01")) failure += "broadcast without the option was sent; ";
    if (!caster.SendTo({bcast, port}, "WhereAreYou.01")) {
      failure += "broadcast: " + caster.Error();
      return;
    }
    for (plat::UdpSocket* s : {&a, &b}) {
      char buf[32];
      plat::UdpEndpoint from;
      const long n = s->RecvFrom(buf, sizeof buf, from, 5s);
      if (n != 14 || std::string(buf, 14) != "WhereAreYou.01") failure += "a reused socket missed it; ";
    }
  });
  ns.join();
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(failure, "");
}

// A receive reads only once the socket has a datagram: no read that fails first.
TEST(UdpSocket, ReceiveReadsOnlyWhatHasArrived) {
  struct Case {
    const char* name;
    std::chrono::milliseconds sendAfter;  // negative: nothing is sent
    long bytes;
    int reads;
  } cases[] = {
      {"arrives while waiting", 50ms, 4, 1},
      {"waits already", 0ms, 4, 1},
      {"time-out", -1ms, 0, 0},
  };
  plat::UdpSocket a, b;
  ASSERT_TRUE(a.Open(Loopback(8), 0)) << a.Error();
  ASSERT_TRUE(b.Open(Loopback(8), 0)) << b.Error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sendAfter == 0ms) {
      ASSERT_TRUE(a.SendTo(b.Local(), "DATA"));
      // Leaves the datagram time to be queued, so that RecvFrom finds it waiting.
      std::this_thread::sleep_for(20ms);
    }
    std::thread sender;
    if (c.sendAfter > 0ms) sender = std::thread([&] {
      std::this_thread::sleep_for(c.sendAfter);
      a.SendTo(b.Local(), "DATA");
    });
    char buf[16];
    plat::UdpEndpoint from;
    // The counters are per thread and RecvFrom reads on this one, so it is reset and switched on
    // right here.
    g_receives = 0;
    g_countReceives = true;
    const long n = b.RecvFrom(buf, sizeof buf, from, c.sendAfter < 0ms ? 100ms : 2000ms);
    g_countReceives = false;
    if (sender.joinable()) sender.join();
    EXPECT_EQ(n, c.bytes);
    // A time-out must take no read at all; a version that tries first and then waits would count 1
    // there, and 2 where the datagram arrives during the wait.
    EXPECT_EQ(g_receives, c.reads);
  }
}

}  // namespace
