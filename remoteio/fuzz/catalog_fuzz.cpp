// Catalogue files lie beside the program where anyone may edit them.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "remoteio/catalog.h"
#include "remoteio/module.h"
#include "scratch.h"

// Each run stores the fuzzer's bytes as a catalogue file, loads it and sends what was parsed
// through the lookup and formatting calls. Results are thrown away, as only a crash or a sanitizer
// report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = riofuzz::Folder();
  ::mkdir((dir + "/QJV").c_str(), 0755);
  riofuzz::Write(dir + "/QJV/QJV_GB.INI", data, size);
  rio::InitQJVCatalog(dir, "QJV", "GB");
  int count = rio::GetCatalogModuleCount();
  // Asked without regard to how many classes the file holds, so indexes beyond the end are tried
  // too.
  for (int g = 0; g < 10; ++g) (void)rio::GetCatalogClass(g);
  (void)rio::FindCatalogModule(208);
  // At most four modules are walked, however many the file declares.
  for (int n = 0; n < count && n < 4; ++n) {
    rio::ModulePtr m = rio::NewCatalogModule(n);
    (void)rio::ModuleDisplayText(*m);
    (void)rio::GetModuleBitmap(n, m->variant);
    std::uint8_t bytes[64];
    rio::GetParamDefaults(n, bytes);
    for (int k = 1; k <= 4; ++k) {
      auto line = rio::ParseModuleParamLine(rio::GetModuleParamLine(n, k));
      // A line that does not parse is passed over, and the remaining ones are still tried.
      if (!line) continue;
      auto v = rio::ParamValue(bytes, 64, *line);
      int format = rio::GetParamFormat(rio::ParamKind::Module, line->param);
      (void)rio::FormatParamValue(rio::ParamKind::Module, line->param, format, v.value_or(0), line->width);
      (void)rio::ChannelLabel(line->channel);
    }
  }
  std::uint8_t sys[8];
  rio::GetSysParamDefaults(sys);
  if (auto l = rio::ParseSysParamLine(rio::GetSysParamLine(-1, 1)))
    (void)rio::FormatParamValue(rio::ParamKind::System, l->param, rio::GetParamFormat(rio::ParamKind::System, l->param),
                                rio::ParamValue(sys, 8, *l).value_or(0), l->width);
  return 0;
}
