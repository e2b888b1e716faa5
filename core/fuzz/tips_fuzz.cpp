// The tips file is a plain text file anyone may edit; the first two bytes pick a position.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/tips.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t pos = static_cast<std::size_t>(data[0]) << 8 | data[1];
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  for (int i = 0; i < 4; ++i) {
    const std::size_t before = pos;
    core::NextTipIn(text, pos);
    if (pos > text.size() && before <= text.size()) __builtin_trap();
  }
  return 0;
}
