// Settings and project files are INI files anyone may have edited.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plat/ini.h"
#include "fuzz_quiet.h"
#include "fuzz_scratch.h"

namespace {
std::string ScratchFile() {
  // Static, so the process keeps one folder and each input overwrites the same file.
  static const fuzzscratch::Folder dir("zvkfuzz-ini");
  return dir.path() + "/fuzz.ini";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static's initializer makes this call once, at the first input.
  static const bool quiet = [] {
    fuzzquiet::CheckWriteFailures();
    return true;
  }();
  (void)quiet;
  const std::string path = ScratchFile();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // Names come from the parsed input itself, so the lookups below reach entries that exist.
  for (const std::string& section : plat::GetProfileSections(path)) {
    for (const std::string& key : plat::GetProfileKeys(path, section)) {
      plat::GetProfileString(path, section, key);
      plat::GetProfileInt(path, section, key, -1);
    }
  }
  char buf[64];
  // A null section lists the sections, a null key the keys of PROJECT; a list too long for the 64
  // bytes is cut and returns 62.
  plat::GetProfileStringBuf(path, nullptr, nullptr, "", buf, sizeof buf);
  plat::GetProfileStringBuf(path, "PROJECT", nullptr, "", buf, sizeof buf);
  // A write over whatever is there keeps the rest readable.
  plat::WriteProfileString(path, "PROJECT", "NAME", "x");
  return 0;
}
