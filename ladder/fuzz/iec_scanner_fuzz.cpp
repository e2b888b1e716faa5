// Operand texts, box names and comments reach the scanner from files and from typing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ladder/iec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int options = 0; options < 4; ++options) {
    ladder::IecScanner s(text, options & 1, options & 2);
    // Every token moves the cursor on, so the end comes within size + 1 tokens.
    for (std::size_t n = 0; n <= size + 1; ++n) {
      int cls = s.NextToken();
      if (s.GetCursor() > size) std::abort();
      if (cls == ladder::kTokEnd) break;
      if (n == size + 1) std::abort();
      s.GetColumnForTesting();
    }
  }
  return 0;
}
