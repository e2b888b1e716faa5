// Run files come from the project folder and from the controller (the update reads them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "make/runfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  make::ParseRunFile(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
