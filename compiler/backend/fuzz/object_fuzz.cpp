// Module objects are read back from project folders and from the controller.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (auto m = backend::ParseObject(bytes)) {
    // What was read writes again and reads the same.
    auto again = backend::ParseObject(backend::SerializeObject(*m));
    if (!again || again->code != m->code || again->useMap != m->useMap) __builtin_trap();
  }
  return 0;
}
