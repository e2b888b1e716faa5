// Letter-code texts lie beside ladder files from users and old projects: Global Find reads them
// whole. Every hit names the file, ends its line and is no longer than the text allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editors/alloclist.h"
#include "ladder/find.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first line is the search text, the rest the letter code.
  const std::size_t cut = all.find('\n');
  const std::string_view text = cut == std::string_view::npos ? all.substr(0, 0) : all.substr(0, cut);
  const std::string_view code = cut == std::string_view::npos ? all : all.substr(cut + 1);
  editors::CAllocList alloc(editors::kEnglish);
  alloc.Add(editors::MakeAllocEntry("E0.0", "Start", "", editors::kEnglish));
  editors::StlOptions opt;
  opt.allocList = &alloc;
  for (bool byOperand : {false, true}) {
    for (const std::string& hit : ladder::FindOperandInLadderText("P.OUT", code, text, false, byOperand, opt)) {
      if (hit.rfind("P.OUT(", 0) != 0 || hit.size() < 2 || hit.substr(hit.size() - 2) != "\r\n") std::abort();
    }
  }
  return 0;
}
