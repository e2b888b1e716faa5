// Where a fuzz target makes its scratch files: the temporary folder its test gives it (TMPDIR),
// which the test removes when the target has ended, however it ended.
#pragma once
#include <cstdlib>
#include <string>

namespace fuzzscratch {

// A template for mkstemp or mkdtemp: "<temporary folder>/<stem>-XXXXXX".
inline std::string Template(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
}

}  // namespace fuzzscratch
