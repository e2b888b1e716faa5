// The library as the search dialog loads it, with the real ports and 255.255.255.255, against
// simulated controllers on their own addresses, all inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "netns.h"
#include "peers.h"
#include "plat/process.h"
#include "search/nesklar.h"
#include "sim/controller.h"

namespace {

using namespace std::chrono_literals;

struct Library {
  bool Load(std::string* error) {
    if (!lib.Load(std::string(ZVK_PROGRAM_DIR) + "/Nesklar.so")) {
      *error = lib.Error();
      return false;
    }
    start = lib.Get<void (*)()>("SearchStart");
    stop = lib.Get<void (*)()>("SearchStop");
    clear = lib.Get<void (*)()>("SearchClear");
    copy = lib.Get<std::uint16_t (*)(void*, std::uint16_t, std::uint16_t*)>("SearchInfoCopy");
    error_ = lib.Get<const char* (*)()>("SearchErrorForTesting");
    version = static_cast<const std::uint16_t*>(lib.Symbol("usNesklarVersion"));
    if (!start || !stop || !clear || !copy || !error_ || !version) {
      *error = "an export is missing";
      return false;
    }
    return true;
  }
  std::vector<SearchDeviceRecord> Copy(std::uint16_t* changed = nullptr) {
    std::vector<SearchDeviceRecord> buf(100);
    std::uint16_t ch = 0;
    buf.resize(copy(buf.data(), 100, &ch));
    if (changed) *changed = ch;
    return buf;
  }
  plat::DynamicLibrary lib;
  void (*start)() = nullptr;
  void (*stop)() = nullptr;
  void (*clear)() = nullptr;
  std::uint16_t (*copy)(void*, std::uint16_t, std::uint16_t*) = nullptr;
  const char* (*error_)() = nullptr;
  const std::uint16_t* version = nullptr;
};

bool Eventually(const std::function<bool()>& f, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return f();
}

// An answer this library sent to a query of another PC.
bool IsNesklarAnswer(const std::string& d) { return d.size() == 318 && d.compare(190, 11, "Nesklar DLL") == 0; }

std::unique_ptr<sim::Controller> Controller(const std::string& address, const std::string& project,
                                            const std::string& cpu) {
  sim::Options o;
  o.udpAddress = address;
  o.tftpPort = 0;
  // The namespace is the test's own broadcast domain: the controllers hear and answer there.
  o.extensions = {{"search", "1"}, {"search.bind", "0.0.0.0"}, {"search.broadcast", "255.255.255.255"}};
  auto c = std::make_unique<sim::Controller>(o);
  c->WithModel([&](sim::Model& m) {
    m.identity.project = project;
    m.identity.platform = cpu;
  });
  std::string error;
  EXPECT_TRUE(c->Start(&error)) << address << ": " << error;
  return c;
}

std::string Text(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }
bool Alive(const SearchDeviceRecord& r) { return r.flags[0] & nesklar::kFlagAlive; }

TEST(EndToEnd, ControllersAreFoundAliveAndDropWhenSilent) {
  NESKLAR_IN_OWN_NETNS();
  std::string error;
  if (!nstest::SetUp({"10.99.0.1", "10.99.0.11", "10.99.0.12", "10.99.0.13", "10.99.0.50"}, &error))
    GTEST_SKIP() << error;

  // Another PC on the network: it searches too and answers as a PC, which is never listed.
  peer::Inbox pc;
  ASSERT_TRUE(pc.Open(0, 990, true)) << pc.Socket().Error();
  auto c1 = Controller("10.99.0.13", "PRESS", "TQ2Y");
  auto c2 = Controller("10.99.0.11", "PUMPS", "QXW2");
  auto c3 = Controller("10.99.0.12", "VALVES", "TQ1Y");

  Library nk;
  ASSERT_TRUE(nk.Load(&error)) << error;
  EXPECT_EQ(*nk.version, 6);
  EXPECT_STREQ(nk.error_(), "");
  EXPECT_EQ(nk.lib.Symbol("SetIPAddress"), nullptr);
  EXPECT_EQ(nk.lib.Symbol("SearchInfoCopyV7"), nullptr);
  std::uint16_t changed = 0;
  EXPECT_TRUE(nk.Copy(&changed).empty());
  EXPECT_EQ(changed, 1);

  nk.start();
  ASSERT_TRUE(Eventually([&] {
    const auto t = nk.Copy();
    return t.size() == 3 && Alive(t[0]) && Alive(t[1]) && Alive(t[2]);
  })) << nk.Copy().size() << " records";
  auto t = nk.Copy();
  const char* names[] = {"PUMPS", "VALVES", "PRESS"};
  const char* cpus[] = {"QXW2", "TQ1Y", "TQ2Y"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string plain = "10.99.0." + std::to_string(11 + i);
    EXPECT_EQ(Text(t[i].address, 16), plain);
    EXPECT_EQ(Text(t[i].paddedAddress, 16), "010.099.000.0" + std::to_string(11 + i));
    EXPECT_EQ(Text(t[i].name, 64), names[i]);
    EXPECT_EQ(Text(t[i].freeText, 64), cpus[i]);
    EXPECT_EQ(Text(t[i].adapterAddress, 3), "025");
  }

  // This library answers the other PC's queries with the adapter from the interface list.
  peer::AnswerFields asPc;
  asPc.adapter = "00E04C000099";
  asPc.address = "010.099.000.050";
  asPc.type = "Windows";
  ASSERT_TRUE(pc.Socket().SendTo({0xFFFFFFFF, 990}, peer::Answer(asPc)));
  ASSERT_TRUE(pc.Socket().SendTo({0xFFFFFFFF, 990}, "WhereAreYou.01"));
  std::vector<std::string> fromNesklar;
  ASSERT_TRUE(Eventually([&] {
    fromNesklar.clear();
    for (const auto& d : pc.WaitFor(0, 0ms, "WhereAreYou.02"))
      if (IsNesklarAnswer(d)) fromNesklar.push_back(d);
    return !fromNesklar.empty();
  }));
  EXPECT_EQ(fromNesklar[0].substr(14, 16), "024E4B000001    ");
  EXPECT_EQ(fromNesklar[0].substr(30, 16), "010.099.000.001 ");
  EXPECT_EQ(fromNesklar[0].substr(126, 7), "Windows");
  EXPECT_EQ(nk.Copy().size(), 3u);  // neither this PC nor the other is listed

  // One controller goes silent, one is switched off: their alive flags drop, the records stay.
  sim::Faults quiet;
  quiet.silent = true;
  c3->SetFaults(quiet);
  c1->Stop();
  ASSERT_TRUE(Eventually([&] {
    const auto t = nk.Copy();
    return t.size() == 3 && Alive(t[0]) && !Alive(t[1]) && !Alive(t[2]);
  }));
  std::this_thread::sleep_for(1s);  // several probe rounds later the silent ones are still down
  t = nk.Copy();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_FALSE(Alive(t[1]));
  EXPECT_FALSE(Alive(t[2]));
  // and the one still answering is alive (an echo late under load may drop it for a round).
  EXPECT_TRUE(Eventually([&] {
    const auto t = nk.Copy();
    return t.size() == 3 && Alive(t[0]) && !Alive(t[1]) && !Alive(t[2]);
  }));

  // Back again.
  c3->SetFaults({});
  EXPECT_TRUE(Eventually([&] {
    const auto t = nk.Copy();
    return t.size() == 3 && Alive(t[1]);
  }));

  // Stopped: answers still enter and other PCs are still answered; no probes, so the alive
  // bits stay as they were.
  // Stopped while the first is alive: a late echo may have dropped it for the last round, then
  // search on until it is up again and stop once more.
  bool stoppedAlive = false;
  for (int attempt = 0; attempt < 20 && !stoppedAlive; ++attempt) {
    if (attempt > 0) {
      nk.start();
      ASSERT_TRUE(Eventually([&] { return Alive(nk.Copy().at(0)); }));
    }
    nk.stop();
    std::this_thread::sleep_for(300ms);  // a round under way ends
    stoppedAlive = Alive(nk.Copy().at(0));
  }
  ASSERT_TRUE(stoppedAlive);
  c2->SetFaults(quiet);
  auto nesklarAnswers = [&] {
    std::size_t n = 0;
    for (const auto& d : pc.WaitFor(0, 0ms, "WhereAreYou.02"))
      n += IsNesklarAnswer(d);
    return n;
  };
  const std::size_t answered = nesklarAnswers();
  peer::AnswerFields late;
  late.adapter = "00A0F7000060";
  late.address = "010.099.000.060";
  late.name = "LATE";
  ASSERT_TRUE(pc.Socket().SendTo({0xFFFFFFFF, 990}, peer::Answer(late)));
  ASSERT_TRUE(pc.Socket().SendTo({0xFFFFFFFF, 990}, "WhereAreYou.01"));
  EXPECT_TRUE(Eventually([&] { return nk.Copy().size() == 4; }));
  EXPECT_TRUE(Eventually([&] { return nesklarAnswers() > answered; }));
  std::this_thread::sleep_for(1s);
  t = nk.Copy();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(Alive(t[0]));  // silent now, but nobody asks
  EXPECT_EQ(Text(t[3].name, 64), "LATE");

  nk.clear();
  EXPECT_TRUE(nk.Copy(&changed).empty());
  EXPECT_EQ(changed, 1);
  nk.start();  // searching again while unloading
  const auto t0 = std::chrono::steady_clock::now();
  nk.lib.Unload();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

TEST(EndToEnd, ATakenSearchPortIsReportedByTheLibrary) {
  NESKLAR_IN_OWN_NETNS();
  std::string error;
  if (!nstest::SetUp({}, &error)) GTEST_SKIP() << error;
  plat::UdpSocket holder;  // without address reuse: nobody else gets the port
  ASSERT_TRUE(holder.Open(0, 990)) << holder.Error();
  Library nk;
  ASSERT_TRUE(nk.Load(&error)) << error;
  const std::string why = nk.error_();
  EXPECT_NE(why.find("990"), std::string::npos) << why;
  std::uint16_t changed = 0;
  EXPECT_TRUE(nk.Copy(&changed).empty());  // the table still answers, empty
  EXPECT_EQ(changed, 1);
}

}  // namespace
