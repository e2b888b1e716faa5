// A module parameter file comes with a library module from anywhere: it is read for every
// description and written back by the Parameters page.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/module_params.h"
#include "plat/files.h"
#include "fuzz_quiet.h"
#include "fuzz_scratch.h"

namespace {

std::string TempFile(const std::uint8_t* data, std::size_t size) {
  std::string name = fuzzscratch::Template("fuzz_mfu");
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return name;
}

void Check(const std::string& s) {
  if (s.size() > 255 || s.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    fuzzquiet::CheckWriteFailures();
    return true;
  }();
  (void)quiet;
  const std::string path = TempFile(data, size);
  if (path.empty()) return 0;
  const core::ModuleParams p = core::ReadModuleParams(path, "D");
  Check(p.info);
  for (const auto& s : p.inputs) Check(s);
  for (const auto& s : p.outputs) Check(s);
  if (core::ReadModuleInfo(path, "D", 239).size() > 239) __builtin_trap();
  // The page's write over whatever the file held, and the read of it.
  core::ModuleParams q = p;
  q.outputs[6] = "written";
  if (core::WriteModuleParams(path, "D", q) && core::ReadModuleParams(path, "D").outputs[6] != "written")
    __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
