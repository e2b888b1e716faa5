// Where a fuzz target makes its scratch files: the temporary folder its test gives it (TMPDIR),
// which the test removes when the target has ended, however it ended. A target run by hand keeps
// its files in a folder of its own, removed when the target ends (libFuzzer ends through exit()).
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// A template for mkstemp or mkdtemp: "<temporary folder>/<stem>-XXXXXX".
inline std::string Template(const char* stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
}

// "<temporary folder>/<stem>-XXXXXX", made when constructed and removed with all it holds when
// destroyed; held in a static, it goes when the target ends. Empty when it could not be made.
class Folder {
 public:
  explicit Folder(const char* stem) {
    std::string t = Template(stem);
    if (::mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~Folder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzzscratch
