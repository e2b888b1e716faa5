// Picture files for the workspace background come from the user's disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platui/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platui::DibData dib;
  std::string why;
  platui::ParseBmp(std::string_view(reinterpret_cast<const char*>(data), size), dib, &why);
  return 0;
}
