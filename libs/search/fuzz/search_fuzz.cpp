// Search answers are datagrams from anyone on the network.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static nesklar::Engine* engine = [] {
    nesklar::Config config;
    config.runThread = false;
    config.queryAddress = 0x7F00003Fu;  // never opened: nothing is sent, and never off this machine
    auto* e = new nesklar::Engine(config, nesklar::OwnIdentity{});
    e->SearchStart();
    return e;
  }();
  engine->OnSearchDatagram(std::string_view(reinterpret_cast<const char*>(data), size));
  SearchDeviceRecord table[nesklar::kTableSize];
  std::uint16_t changed = 0;
  engine->InfoCopy(table, nesklar::kTableSize, &changed);
  if (size % 7 == 0) engine->SearchClear();
  return 0;
}
