// The online statement-list view's readers: a module text into lines (the first byte picks the
// module kind), and the same bytes as a controller's answer to every kind of value cell and to
// the program state.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editors/operand.h"
#include "stlview/stl_online.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const char kinds[] = {'P', 'B', 'F'};
  const stlview::ModuleId module{kinds[data[0] % 3], data[0] % 64};
  std::vector<int> steps;
  const auto lines = stlview::BuildLines(all.substr(1), module, steps);
  for (int s : steps)
    if (s < 0 || static_cast<std::size_t>(s) >= lines.size()) __builtin_trap();
  for (int kind = -1; kind < editors::kOperandKindCount; ++kind)
    for (int format = 0; format < 3; ++format) {
      stlview::OnlineLine l;
      l.kind = kind;
      stlview::ShowValue(l, all, format);
      if (l.valueText.size() > 11) __builtin_trap();
    }
  stlview::ParseProgramState(all, true);
  stlview::ParseProgramState(all, false);
  stlview::ModuleFromFileName(all);
  return 0;
}
