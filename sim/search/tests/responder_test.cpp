// The search responder, spoken to with bare datagrams. Each test runs on a thread of its own in a
// fresh network namespace, so the real ports and 255.255.255.255 stay inside it. A controller keeps
// to its own address unless it is given the namespace's broadcast domain.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/process.h"
#include "plat/udp.h"
#include "sim/controller.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;

// "" when the body ran; else why no namespace could be made.
std::string InOwnNamespace(const std::function<void()>& body) {
  std::string why;
  std::thread t([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      why = std::string("no network namespace here: ") + std::strerror(errno);
      return;
    }
    // Programs started from this thread live in its namespace.
    for (const std::vector<std::string>& cmd : {std::vector<std::string>{"ip", "link", "set", "lo", "up"},
                                                std::vector<std::string>{"ip", "route", "add", "255.255.255.255/32",
                                                                         "dev", "lo"}}) {
      const auto r = plat::RunProcess(cmd, true);
      if (!r.started || !r.exited || r.exitCode != 0) {
        why = "cannot set up the namespace with ip";
        return;
      }
    }
    body();
  });
  t.join();
  return why;
}

#define IN_OWN_NETNS(...)                                \
  do {                                                   \
    const std::string why_ = InOwnNamespace(__VA_ARGS__); \
    if (!why_.empty()) GTEST_SKIP() << why_;          \
  } while (0)

// Everything that reaches port 990 of this namespace, the way any participant hears it.
struct Listener {
  Listener() {
    EXPECT_TRUE(sock.Open(0, 990, true, true)) << sock.Error();
    sock.StartReceiver([this](const plat::UdpEndpoint&, std::string_view d) {
      std::lock_guard<std::mutex> g(mu);
      if (d.substr(0, 14) == "WhereAreYou.02" && d.size() >= 254) answers.emplace_back(d);
      cv.notify_all();
    });
  }
  std::vector<std::string> WaitFor(std::size_t n, std::chrono::milliseconds t = 5s) {
    std::unique_lock<std::mutex> g(mu);
    cv.wait_for(g, t, [&] { return answers.size() >= n; });
    return answers;
  }
  void Query(std::string_view q = "WhereAreYou.01", std::uint32_t to = kBroadcast) {
    EXPECT_TRUE(sock.SendTo({to, 990}, q)) << sock.Error();
  }
  plat::UdpSocket sock;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> answers;
};

enum class Reach { None, OwnAddress, Broadcast };

std::unique_ptr<sim::Controller> Searchable(const std::string& address, Reach reach = Reach::OwnAddress) {
  sim::Options o;
  o.udpAddress = address;
  o.tftpPort = 0;
  if (reach != Reach::None) o.extensions["search"] = "1";
  if (reach == Reach::Broadcast) {
    o.extensions["search.bind"] = "0.0.0.0";
    o.extensions["search.broadcast"] = "255.255.255.255";
  }
  auto c = std::make_unique<sim::Controller>(o);
  c->WithModel([](sim::Model& m) {
    m.identity.project = "PUMPS";
    m.identity.platform = "TQ1Y";
  });
  std::string error;
  EXPECT_TRUE(c->Start(&error)) << error;
  return c;
}

// "" on an echo from the address asked, else what happened.
std::string Ping(std::uint32_t to) {
  plat::UdpSocket s;
  if (!s.Open(0x7F000001, 0)) return s.Error();
  if (!s.SendTo({to, 7}, "Network search checks this target", 34)) return s.Error();
  char buf[64];
  plat::UdpEndpoint from;
  const long n = s.RecvFrom(buf, sizeof buf, from, 500ms);
  if (n <= 0) return "no echo";
  if (from.addr != to || from.port != 7) return "echo from " + plat::FormatIPv4(from.addr);
  return std::string(buf, static_cast<std::size_t>(n)) == std::string("Network search checks this target", 34) ? ""
                                                                                                               : "other data";
}

TEST(SimSearch, AnswersAQueryWithItsFieldsAndEchoes) {
  IN_OWN_NETNS([] {
    auto c = Searchable("127.0.0.11");
    Listener l;
    l.Query("WhereAreYou.1", 0x7F00000B);   // one digit: not a query
    l.Query("WhereAreYou.02", 0x7F00000B);  // an answer: not a query
    l.Query("WHEREAREYOU.01", 0x7F00000B);
    auto got = l.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    const std::string& a = got[0];
    ASSERT_EQ(a.size(), 318u);
    EXPECT_EQ(a.substr(14, 16), "025A7F00000B    ");
    EXPECT_EQ(a.substr(30, 16), "127.000.000.011 ");
    EXPECT_EQ(a.substr(46, 16), std::string(16, ' '));
    EXPECT_EQ(a.substr(62, 64), "PUMPS" + std::string(59, ' '));
    EXPECT_EQ(a.substr(126, 3), "XKJ");  // not "Windows": a controller, listed by searching PCs
    EXPECT_EQ(a.substr(190, 5), "V2.25");
    EXPECT_EQ(a.substr(254, 64), "TQ1Y" + std::string(60, ' '));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(l.WaitFor(2, 0ms).size(), 1u);
    EXPECT_EQ(Ping(0x7F00000B), "");
  });
}

TEST(SimSearch, SilentAnswersNothingUntilSpokenTo) {
  IN_OWN_NETNS([] {
    auto c = Searchable("127.0.0.12");
    Listener l;
    sim::Faults f;
    f.silent = true;
    c->SetFaults(f);
    l.Query("WhereAreYou.01", 0x7F00000C);
    EXPECT_EQ(Ping(0x7F00000C), "no echo");
    EXPECT_TRUE(l.WaitFor(1, 300ms).empty());
    c->SetFaults({});
    l.Query("WhereAreYou.01", 0x7F00000C);
    EXPECT_EQ(l.WaitFor(1).size(), 1u);
    EXPECT_EQ(Ping(0x7F00000C), "");
    c->Stop();
    EXPECT_EQ(Ping(0x7F00000C), "no echo");
  });
}

TEST(SimSearch, EveryControllerHearsTheBroadcastAndOnlyWithTheOption) {
  IN_OWN_NETNS([] {
    sim::Options o;
    o.udpAddress = "127.0.0.13";
    o.tftpPort = 0;
    o.extensions = {{"search", "1"},
                    {"search.mac", "00A0F7123456"},
                    {"search.bind", "0.0.0.0"},
                    {"search.broadcast", "255.255.255.255"}};
    sim::Controller first(o);
    ASSERT_TRUE(first.Start());
    auto second = Searchable("127.0.0.14", Reach::Broadcast);
    auto plain = Searchable("127.0.0.15", Reach::None);
    Listener l;
    l.Query();
    auto got = l.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    std::vector<std::string> macs{got[0].substr(14, 12), got[1].substr(14, 12)};
    std::sort(macs.begin(), macs.end());
    EXPECT_EQ(macs, (std::vector<std::string>{"00A0F7123456", "025A7F00000E"}));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(l.WaitFor(3, 0ms).size(), 2u);  // the third has no responder
    EXPECT_EQ(Ping(0x7F00000F), "no echo");
  });
}

// Without the broadcast domain a controller hears only what is sent to its address and answers
// the asker alone: a broadcast or another address gets nothing, and no one else hears the answer.
TEST(SimSearch, KeepsToItsOwnAddress) {
  IN_OWN_NETNS([] {
    auto c = Searchable("127.0.0.16");
    Listener network;  // every other participant on port 990
    plat::UdpSocket asker;
    ASSERT_TRUE(asker.Open(0x7F000001, 0, true)) << asker.Error();
    struct Case {
      std::uint32_t to;
      bool answered;
    } cases[] = {{kBroadcast, false}, {0x7F000011, false}, {0x7F000010, true}};
    for (const Case& k : cases) {
      SCOPED_TRACE(plat::FormatIPv4(k.to));
      ASSERT_TRUE(asker.SendTo({k.to, 990}, "WhereAreYou.01")) << asker.Error();
      char buf[400];
      plat::UdpEndpoint from;
      const long n = asker.RecvFrom(buf, sizeof buf, from, k.answered ? 2000ms : 300ms);
      if (!k.answered) {
        EXPECT_LE(n, 0);
        continue;
      }
      ASSERT_EQ(n, 318);
      EXPECT_EQ(std::string(buf, 14), "WhereAreYou.02");
      EXPECT_EQ(from.addr, 0x7F000010u);
      EXPECT_EQ(from.port, 990);
    }
    EXPECT_TRUE(network.WaitFor(1, 300ms).empty()) << "an answer reached the network";
  });
}

// The program takes the responder as an option.
TEST(SimSearch, TheProgramAnswersWithTheOption) {
  const std::filesystem::path drives = zvktest::ScratchDir("simsearch-");
  IN_OWN_NETNS([&] {
    Listener l;
    plat::ProcessResult p = plat::RunProcess({std::string(ZVK_PROGRAM_DIR) + "/zvksim", "--udp", "127.0.0.21",
                                              "--tftp-port", "0", "--drives", drives.string(), "--project", "LINE7",
                                              "--ext", "search", "--ext", "search.mac=00A0F7ABCDEF"},
                                             false);
    ASSERT_TRUE(p.started);
    std::vector<std::string> got;
    for (int i = 0; i < 50 && got.empty(); ++i) {  // until the program serves
      l.Query("WhereAreYou.01", 0x7F000015);
      got = l.WaitFor(1, 200ms);
    }
    kill(p.pid, SIGTERM);
    plat::WaitProcess(p);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].substr(14, 16), "00A0F7ABCDEF    ");
    EXPECT_EQ(got[0].substr(30, 16), "127.000.000.021 ");
    EXPECT_EQ(got[0].substr(62, 5), "LINE7");
  });
  std::error_code ec;
  std::filesystem::remove_all(drives, ec);
}

}  // namespace
