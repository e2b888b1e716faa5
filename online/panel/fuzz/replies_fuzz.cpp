// The control panel and the breakpoints window read whatever the controller answers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "panel/breakpoints.h"
#include "panel/control_panel.h"

// Feeds the same raw input to three reply parsers; the first two only have to return, while an
// accepted breakpoint list is also checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)panel::ParseControllerInfo(text);
  (void)panel::ParseTriple(text);
  std::array<panel::Breakpoint, panel::kBreakpointSlots> table{};
  if (panel::ReadBreakpointList(text, table)) {
    // All 16 slots are checked, even those after the ending entry: 0xFFFF passes, 0x10000 or -1
    // traps.
    for (const panel::Breakpoint& b : table)
      if (b.flags < 0 || b.flags > 0xFFFF) __builtin_trap();
  }
  return 0;
}
