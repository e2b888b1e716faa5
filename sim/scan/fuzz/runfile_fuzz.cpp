// The simulated controller loads whatever run file was downloaded to it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/runfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  sim::ParseRunFile(std::string(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
