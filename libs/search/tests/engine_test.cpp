// The engine on its sockets with the real ports, each test in a network namespace of its own
// (so runs in other checkouts cannot meet it), on loopback addresses. Queries and the own
// answer go to one listening peer in place of the broadcast address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "engine.h"
#include "netns.h"
#include "peers.h"

namespace {

using namespace std::chrono_literals;
using peer::Loopback;

struct Net {
  std::uint32_t pc, listener;
};

nesklar::OwnIdentity Own() {
  nesklar::OwnIdentity id;
  id.address = "192.168.0.5";
  id.adapter = "024E4B000001";
  id.computerName = "BENCH";
  return id;
}

// An engine at 127.10.n.1 whose "broadcasts" reach the listener at 127.10.n.2.
struct Fixture {
  explicit Fixture(int n, bool thread = false, std::chrono::milliseconds round = 100ms)
      : net{Loopback(n, 1), Loopback(n, 2)}, engine(Make(net, thread, round), Own()) {}
  static nesklar::Config Make(Net net, bool thread, std::chrono::milliseconds round) {
    nesklar::Config c;
    c.bindAddress = net.pc;
    c.queryAddress = net.listener;
    c.runThread = thread;
    c.round = round;
    return c;
  }
  void Start() {
    std::string error;
    ASSERT_TRUE(nstest::SetUp({}, &error)) << error;
    ASSERT_TRUE(listener.Open(net.listener, 990)) << listener.Socket().Error();
    ASSERT_TRUE(engine.Start(&error)) << error;
    ASSERT_TRUE(sender.Open(Loopback(net.listener >> 8 & 0xFF, 3), 0)) << sender.Error();
  }
  void ToEngine(const std::string& d) { ASSERT_TRUE(sender.SendTo({net.pc, 990}, d)); }
  std::uint16_t Flags(int i) {
    std::vector<SearchDeviceRecord> buf(100);
    std::uint16_t changed;
    engine.InfoCopy(buf.data(), 100, &changed);
    return static_cast<std::uint16_t>(buf[i].flags[0] | (buf[i].flags[1] << 8));
  }
  std::uint16_t Changed() {
    std::uint16_t changed = 9;
    engine.InfoCopy(nullptr, 0, &changed);
    return changed;
  }
  int Count() {
    std::uint16_t changed;
    std::vector<SearchDeviceRecord> buf(100);
    return engine.InfoCopy(buf.data(), 100, &changed);
  }
  // Waits until the table holds n records (answers arrive on the receive thread).
  bool WaitCount(int n) {
    for (int i = 0; i < 1000 && Count() < n; ++i) std::this_thread::sleep_for(10ms);
    return Count() >= n;
  }
  // Waits until the search thread has waited out n more rounds.
  bool WaitRounds(unsigned n) {
    const unsigned until = engine.Rounds() + n;
    for (int i = 0; i < 3000 && engine.Rounds() < until; ++i) std::this_thread::sleep_for(5ms);
    return engine.Rounds() >= until;
  }
  // Waits until the engine has handled every echo the service has sent so far.
  bool EchoesIn(peer::Echo& echo) {
    if (!echo.Fence()) return false;
    const auto sent = static_cast<unsigned>(echo.Count());
    for (int i = 0; i < 2000 && engine.EchoesReceived() < sent; ++i) std::this_thread::sleep_for(5ms);
    return engine.EchoesReceived() == sent;
  }
  // Everything the listener has received from the engine so far.
  std::vector<std::string> Received() {
    bool ok = false;
    auto got = listener.TakeAfterFence(sender, &ok);
    EXPECT_TRUE(ok) << "the fence never reached the listener";
    return got;
  }

  Net net;
  nesklar::Engine engine;
  peer::Inbox listener;
  plat::UdpSocket sender;
};

std::string Padded(std::uint32_t a) {
  char t[16];
  std::snprintf(t, sizeof t, "%03u.%03u.%03u.%03u", a >> 24, a >> 16 & 0xFF, a >> 8 & 0xFF, a & 0xFF);
  return t;
}

std::string DeviceAt(std::uint32_t addr, const std::string& adapter) {
  peer::AnswerFields f;
  f.address = Padded(addr);
  f.adapter = adapter;
  return peer::Answer(f);
}

TEST(Queries, FirstGoesUnansweredThenEachGetsTheOwnAnswer) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(1);
  f.Start();
  f.ToEngine("WhereAreYou.01");
  f.ToEngine("WhereAreYou.1");   // one digit: not a query
  f.ToEngine("WHEREAREYOU.01");  // capitals: a query
  const auto got = f.listener.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::string(f.engine.OwnAnswer().data(), 318));
  f.ToEngine("whereareyou.01");
  EXPECT_EQ(f.listener.WaitFor(2).size(), 2u);
  // Datagrams are handled in order: once a last query is answered, every earlier one has been.
  f.ToEngine("WhereAreYou.01");
  EXPECT_EQ(f.listener.WaitFor(3).size(), 3u);
  EXPECT_EQ(f.listener.Take().size(), 3u);  // one answer per query
}

TEST(Queries, ForeignAnswerUnderTheOwnAdapterSkipsTheNextQuery) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(2);
  f.Start();
  f.ToEngine("WhereAreYou.01");  // the first after load: skipped
  peer::AnswerFields other;
  other.adapter = "024E4B000001";  // our own adapter, but not this library
  f.ToEngine(peer::Answer(other));
  for (int i = 0; i < 500 && f.engine.SkipCounter() != 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.engine.SkipCounter(), 1u);
  f.ToEngine("WhereAreYou.01");  // skipped again
  f.ToEngine("WhereAreYou.01");
  EXPECT_EQ(f.listener.WaitFor(1).size(), 1u);
  f.ToEngine("WhereAreYou.01");  // answered last: the earlier ones have all been handled
  EXPECT_EQ(f.listener.WaitFor(2).size(), 2u);
  EXPECT_EQ(f.listener.Take().size(), 2u);
  EXPECT_EQ(f.Count(), 0);
}

TEST(Queries, SearchStartBroadcastsOnceAndSearchClearAgainWhileSearching) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(3);
  f.Start();
  // Without the thread every query goes out from this thread, before the fence.
  f.engine.SearchClear();  // not searching: no query
  f.engine.SearchStart();
  f.engine.SearchStart();
  auto got = f.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "WhereAreYou.01");
  f.engine.SearchClear();
  f.engine.SearchStop();
  f.engine.SearchClear();
  got = f.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "WhereAreYou.01");
}

// Probe rounds driven by hand: device A answers its echo, B has no echo service.
TEST(Probes, AliveFollowsTheEchoOfTheCurrentTarget) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(4);
  f.Start();
  const std::uint32_t a = Loopback(4, 10), b = Loopback(4, 11);
  auto echoA = std::make_unique<peer::Echo>();
  ASSERT_TRUE(echoA->Open(a));
  f.ToEngine(DeviceAt(b, "00A0F70000BB"));
  f.ToEngine(DeviceAt(a, "00A0F70000AA"));
  ASSERT_TRUE(f.WaitCount(2));
  auto waitAlive = [&](int i) {
    for (int k = 0; k < 500 && !(f.Flags(i) & nesklar::kFlagAlive); ++k) std::this_thread::sleep_for(10ms);
    return f.Flags(i) == (nesklar::kFlagValid | nesklar::kFlagAlive);
  };
  const std::uint16_t valid = nesklar::kFlagValid, alive = nesklar::kFlagValid | nesklar::kFlagAlive;

  f.engine.ProbeRound();  // A first, in address order
  EXPECT_EQ(f.engine.ProbeIndex(), 0);
  EXPECT_TRUE(waitAlive(0));
  EXPECT_EQ(echoA->Count(), 1);
  EXPECT_EQ(f.Changed(), 0);  // Flags() has read the change

  f.engine.ProbeRound();  // A answered: stays alive; B probed, never answers
  ASSERT_TRUE(f.EchoesIn(*echoA));
  f.engine.ProbeRound();  // the empty round
  EXPECT_EQ(f.engine.ProbeIndex(), -1);
  EXPECT_EQ(f.Flags(0), alive);
  EXPECT_EQ(f.Flags(1), valid);
  EXPECT_EQ(f.Changed(), 0);

  f.engine.ProbeRound();  // A
  ASSERT_TRUE(f.EchoesIn(*echoA));
  f.engine.ProbeRound();  // B is the target now; A answered in time
  EXPECT_EQ(f.Changed(), 0);
  f.engine.OnEchoDatagram(a);  // from another address than the target: nothing
  EXPECT_EQ(f.Flags(1), valid);
  EXPECT_EQ(f.Changed(), 0);
  f.engine.OnEchoDatagram(b);
  EXPECT_EQ(f.Flags(1), alive);

  // A device that joins in front of the target moves the probe index with the target.
  f.engine.ProbeRound();  // empty round
  f.engine.ProbeRound();  // A is the target, index 0
  f.ToEngine(DeviceAt(Loopback(4, 5), "00A0F7000055"));
  ASSERT_TRUE(f.WaitCount(3));
  EXPECT_EQ(f.engine.ProbeIndex(), 1);
  f.engine.OnEchoDatagram(a);
  EXPECT_EQ(f.Flags(1), alive);
  EXPECT_EQ(f.Flags(0), valid);

  // Echo service gone: the next unanswered probe of A drops its alive bit, and B's too. The
  // echo of A's last probe must be in first, or it would answer the next one.
  ASSERT_TRUE(f.EchoesIn(*echoA));
  EXPECT_EQ(echoA->Count(), 3);
  echoA.reset();
  f.engine.ProbeRound();  // B
  f.engine.ProbeRound();  // B unanswered: cleared; empty round
  EXPECT_EQ(f.Flags(2), valid);
  f.engine.ProbeRound();  // the new device
  f.engine.ProbeRound();  // A, unanswered now
  f.Changed();
  f.engine.ProbeRound();
  EXPECT_EQ(f.Changed(), 1);
  EXPECT_EQ(f.Flags(1), valid);
}

TEST(Probes, AnAlteredAnswerClearsTheAliveBit) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(5);
  f.Start();
  const std::uint32_t a = Loopback(5, 10);
  peer::Echo echoA;
  ASSERT_TRUE(echoA.Open(a));
  f.ToEngine(DeviceAt(a, "00A0F70000AA"));
  ASSERT_TRUE(f.WaitCount(1));
  f.engine.ProbeRound();
  for (int k = 0; k < 500 && f.Flags(0) != 3; ++k) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(f.Flags(0), 3);
  peer::AnswerFields moved;
  moved.address = Padded(a);
  moved.adapter = "00A0F70000AA";
  moved.name = "RENAMED";
  f.ToEngine(peer::Answer(moved));
  for (int k = 0; k < 500 && f.Flags(0) != 1; ++k) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.Flags(0), nesklar::kFlagValid);
}

TEST(SearchThread, ProbesWhileSearchingAndEndsPromptly) {
  NESKLAR_IN_OWN_NETNS();
  Fixture f(6, true);
  f.Start();
  const std::uint32_t a = Loopback(6, 10);
  peer::Echo echoA;
  ASSERT_TRUE(echoA.Open(a));
  f.ToEngine(DeviceAt(a, "00A0F70000AA"));
  ASSERT_TRUE(f.WaitCount(1));
  ASSERT_TRUE(f.WaitRounds(3));
  ASSERT_TRUE(echoA.Fence());
  EXPECT_EQ(echoA.Count(), 0);  // not searching: no probes
  EXPECT_TRUE(f.Received().empty());

  f.engine.SearchStart();
  for (int k = 0; k < 1000 && f.Flags(0) != 3; ++k) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.Flags(0), 3);
  // The immediate query and the thread's first.
  EXPECT_GE(f.listener.WaitFor(2, 10s, "WhereAreYou.01").size(), 2u);

  f.engine.SearchStop();
  // A round under way may still probe; once the thread has waited out two more it is idle.
  ASSERT_TRUE(f.WaitRounds(2));
  ASSERT_TRUE(f.EchoesIn(echoA));
  const int probes = echoA.Count();
  EXPECT_GE(probes, 1);
  const std::uint16_t flags = f.Flags(0);
  ASSERT_TRUE(f.WaitRounds(5));
  ASSERT_TRUE(echoA.Fence());
  EXPECT_EQ(echoA.Count(), probes);  // stopped: no more probes, the alive bit stays
  EXPECT_EQ(f.Changed(), 0);
  EXPECT_EQ(f.Flags(0), flags);

  f.engine.SearchStart();
  const auto t0 = std::chrono::steady_clock::now();
  f.engine.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);  // about one round; generous under load
}

TEST(Listening, ATakenPortIsReported) {
  NESKLAR_IN_OWN_NETNS();
  std::string setup;
  ASSERT_TRUE(nstest::SetUp({}, &setup)) << setup;
  plat::UdpSocket holder;
  ASSERT_TRUE(holder.Open(Loopback(7, 1), 990)) << holder.Error();
  nesklar::Config c;
  c.bindAddress = Loopback(7, 1);
  c.queryAddress = Loopback(7, 2);
  nesklar::Engine e(c, Own());
  std::string error;
  EXPECT_FALSE(e.Start(&error));
  EXPECT_NE(error.find("990"), std::string::npos) << error;
  EXPECT_EQ(e.Error(), error);
  // The table still works, silent.
  e.SearchStart();
  std::uint16_t changed = 0;
  EXPECT_EQ(e.InfoCopy(nullptr, 0, &changed), 0);
  EXPECT_EQ(changed, 1);
}

}  // namespace
