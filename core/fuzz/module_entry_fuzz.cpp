// A line of a project's module list comes from project files of other machines and archives:
// what it gives is a plain module name in the project folder, and it reads back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/project.h"
#include "plat/files.h"
#include "plat/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A value of a profile line: settings text of one line (a project file of other bytes is not opened).
  if (!plat::IsProfileText(text) || text.find_first_of("\r\n") != std::string_view::npos) return 0;
  const std::unique_ptr<core::ModuleEntry> e = core::ParseModuleEntry(text);
  if (!e) return 0;
  if (!plat::IsPlainName(e->fileName) || e->fileName.size() > 259 || e->comment.size() > 255) __builtin_trap();
  if (!core::ParseModuleFileName(e->fileName)) __builtin_trap();
  // The save's form of the entry reads back as the same entry.
  const std::string saved = core::Format("%s,%c,%s", e->fileName.c_str(), e->selected ? '1' : '0', e->comment.c_str());
  const std::unique_ptr<core::ModuleEntry> again = core::ParseModuleEntry(saved);
  if (!again || again->fileName != e->fileName || again->selected != e->selected || again->comment != e->comment ||
      again->kind != e->kind || again->number != e->number || again->version != e->version)
    __builtin_trap();
  return 0;
}
