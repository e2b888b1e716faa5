// Language files are text files beside the program that anyone may have edited.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "busconfig/services.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::ScratchDir() + "/Astxt_GB.INP";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  busconfig::TextList texts;
  if (!texts.LoadFile(path)) return 0;
  // The keys include a prefix pair, the empty key and a lone quote. A text longer than 255
  // characters passes only if it is the key itself.
  for (const char* key : {"Fehler", "In", "InOnline", "~File", "", "\"", "SaveChanges"})
    if (texts.TextOf(key).size() > 255 && texts.TextOf(key) != key) std::abort();
  // Starts of the file's own lines serve as keys, so odd bytes reach the lookup too.
  for (const auto& line : texts.Lines()) texts.TextOf(line.substr(0, 4));
  return 0;
}
