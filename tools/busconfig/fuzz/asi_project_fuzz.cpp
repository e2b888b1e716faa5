// The project folder's files may come from anywhere: the selection record, the module tables
// and the driver list are read, and a save writes the driver files from them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asi/project.h"
#include "fuzz_support.h"
#include "plat/files.h"

namespace {
void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = fuzzsupport::ScratchDir();
  // The first 11 bytes are the selection record, then up to 96 per module table, the rest the
  // driver list; a short input leaves the later files short or empty.
  auto take = [&](std::size_t n) {
    const std::size_t k = n < size ? n : size;
    const std::uint8_t* at = data;
    data += k;
    size -= k;
    return std::pair{at, k};
  };
  const auto [cfg, cfgSize] = take(11);
  Put(dir + "/ASIXKJ.CFG", cfg, cfgSize);
  for (int m = 1; m <= 4; ++m) {
    const auto [table, tableSize] = take(96);
    Put(dir + "/" + asi::Project::ModuleFileName(m), table, tableSize);
  }
  Put(dir + "/DRIVER._D_", data, size);

  fuzzsupport::Silent silent;
  busconfig::TextList texts;
  busconfig::Messages messages{silent, texts};
  asi::Project project(dir, "C:\\P\\", messages);
  project.ReadSelectionFile();
  if (project.selection.module < 1 || project.selection.module > 4) std::abort();
  project.LoadModuleTable();
  project.modified = true;
  project.Save();
  const auto bin = plat::ReadFile(dir + "/ASICFG.BIN");
  if (bin && *bin != "\r\n" && bin->size() % asi::kDriverRecordSize != 0) std::abort();
  return 0;
}
