// Statement-list sources in the internal notation, as stored in a project's .AWL files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editors/operand.h"
#include "editors/stl_document.h"
#include "editors/stl_notation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  editors::StlOptions opt = editors::DefaultStlOptions();
  std::vector<std::size_t> bad;
  std::string shown = editors::DecodeStlText(src, "\r\n", opt, &bad);
  editors::StlNotWholeReason(src, bad, editors::StlEndsInsideALine(src));
  std::string back;
  std::size_t errorPos = 0;
  editors::EncodeStlText(shown, back, &errorPos, opt);
  // The editor's road: the lines as loaded, saved unedited; a line not read goes back as it stood.
  const std::vector<editors::StlShownLine> lines = editors::StlTextToLines(src, opt, nullptr);
  std::vector<editors::StlEditedLine> edited;
  for (const editors::StlShownLine& l : lines) edited.push_back({l.display, l.original ? &*l.original : nullptr});
  const std::string saved = editors::StlLinesToText(edited, opt);
  for (const editors::StlShownLine& l : lines)
    if (l.original && saved.find(*l.original) == std::string::npos) __builtin_trap();
  editors::ParsedOperand operand;
  editors::ParseOperand(src.substr(0, 32), &operand, 0);
  return 0;
}
