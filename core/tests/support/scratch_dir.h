// A scratch folder of the test's own under the temporary folder. mkdtemp picks the name: a name
// from getpid() is the same in every test, since each runs in a process namespace of its own,
// and tests that share /tmp (in a chroot) would meet in it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zvktest {

inline std::filesystem::path ScratchDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no scratch folder " + tmpl);
  return tmpl;
}

}  // namespace zvktest
