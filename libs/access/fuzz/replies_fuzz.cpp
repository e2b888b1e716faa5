// Whatever a controller answers goes through the reply assembly: the input is split at 0xFF
// bytes into datagrams that answer one command, followed by a proper answer so that every
// command ends without waiting out its time-out.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine.h"
#include "peers.h"

namespace {

constexpr std::uint16_t kPort = 47993;  // no privilege needed
std::mutex g_m;
std::vector<std::string> g_answers;

struct Road {
  kobalink::Engine engine{[] {
    kobalink::EngineOptions o;
    o.commandPort = kPort;
    return o;
  }()};
  testpeer::UdpController peer{66, kPort, [](const std::string& command) {
    std::lock_guard<std::mutex> g(g_m);
    std::vector<std::string> out = g_answers;
    out.push_back(command + std::string(1, '\0') + "=0");
    return out;
  }};
  Road() { engine.Connect(5, peer.Connection().c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Road road;
  std::vector<std::string> answers(1);
  for (std::size_t i = 0; i < size && answers.size() <= 4; ++i) {
    if (data[i] == 0xFF) answers.emplace_back();
    else answers.back().push_back(static_cast<char>(data[i]));
  }
  {
    std::lock_guard<std::mutex> g(g_m);
    g_answers = answers;
  }
  if (road.engine.Command(0, plat::CurrentThreadId(), 1, "DX", 200, nullptr) == 0) {
    testpeer::WaitReply(road.engine.ReplyMessage(), std::chrono::milliseconds(1000));
  }
  return 0;
}
