// The search engine behind the exports: device table with its lock, the handlers of received
// datagrams, the probe rounds and the search thread. The exports use one instance with the
// default ports; tests make their own on loopback addresses and feed datagrams directly.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plat/udp.h"
#include "search/nesklar.h"

namespace nesklar {

inline constexpr std::uint16_t kVersion = 6;
inline constexpr std::size_t kAnswerSize = 318;
inline constexpr std::size_t kMinAnswerSize = 254;
inline constexpr std::size_t kMaxDatagram = 1024;
inline constexpr std::string_view kQuery = "WhereAreYou.01";
inline constexpr std::string_view kProbe{"Network search checks this target", 34};  // with its NUL

// Answer layout: offsets of the fields.
namespace answer {
inline constexpr std::size_t kAdapter = 14, kAddress = 30, kReserved = 46, kName = 62, kType = 126,
                             kVersionText = 190, kFreeText = 254;
}

// What the PC says about itself, found once at load.
struct OwnIdentity {
  std::string address = "0.0.0.0";     // dotted IPv4 of the adapter the search goes out on
  std::string adapter = "000000000000"; // its hardware address, 12 upper-case hex digits
  std::string computerName = "Nesklar DLL";
  std::vector<std::uint32_t> broadcasts;  // broadcast addresses of the PC's adapters
};

// From the system's interface list: the first IPv4 adapter that is up and not loopback, and its
// hardware address; the host name. Defaults where nothing is found.
OwnIdentity FindOwnIdentity();
std::array<char, kAnswerSize> BuildOwnAnswer(const OwnIdentity& id);

// Addresses a probe may go to: not 0.x.x.x, not multicast or reserved (255.255.255.255 among
// them), not a broadcast address of the PC's own adapters.
bool IsDeviceAddress(std::uint32_t addr, const std::vector<std::uint32_t>& broadcasts);

struct Config {
  std::uint32_t bindAddress = 0;          // of both sockets
  std::uint16_t searchPort = 990;
  std::uint16_t echoPort = 7;
  std::uint32_t queryAddress = 0xFFFFFFFF;  // where queries and the own answer go
  std::chrono::milliseconds round{100};
  int roundsPerQuery = 25;
  bool runThread = true;  // tests drive the probe rounds themselves
};

class Engine {
 public:
  Engine(Config config, OwnIdentity identity);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens both sockets and starts the search thread. A socket that cannot be opened (port 990
  // taken or not permitted) gives false and the reason; the table still works, silent.
  bool Start(std::string* error = nullptr);
  // Ends the search thread and closes the sockets.
  void Stop();
  std::string Error() const;

  void SearchStart();
  void SearchStop();
  void SearchClear();
  std::uint16_t InfoCopy(void* dest, std::uint16_t max, std::uint16_t* changed);

  // Received datagrams (the receive threads call these; so may tests).
  void OnSearchDatagram(std::string_view data);
  void OnEchoDatagram(std::uint32_t from);
  // One probe round of the search thread.
  void ProbeRound();

  const std::array<char, kAnswerSize>& OwnAnswer() const { return ownAnswer_; }
  bool Searching() const { return searching_; }
  int ProbeIndex() const;
  unsigned SkipCounter() const { return skip_; }
  // For tests that must know how far the engine has got: rounds the search thread has waited
  // out (idle or probing), and echo datagrams the echo socket has handled.
  unsigned Rounds() const { return rounds_; }
  unsigned EchoesReceived() const { return echoes_; }

 private:
  void SendQuery();
  void Run();
  bool WaitRound();  // false when stopping
  void SortLocked();

  const Config config_;
  const OwnIdentity identity_;
  const std::array<char, kAnswerSize> ownAnswer_;

  mutable std::mutex lock_;  // the table lock
  std::array<SearchDeviceRecord, kTableSize> table_{};
  std::size_t count_ = 0;
  bool changed_ = true;
  int probe_ = -1;
  bool answered_ = false;
  std::uint32_t target_ = 0;

  std::atomic<bool> searching_{false};
  std::atomic<unsigned> skip_{1};
  std::atomic<unsigned> rounds_{0};
  std::atomic<unsigned> echoes_{0};

  plat::UdpSocket search_;
  plat::UdpSocket echo_;
  std::thread thread_;
  std::mutex waitMutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace nesklar
