// The benchmarks that make windows draw them off the screen: they need no display, and their
// figures do not depend on one. Without XDG_RUNTIME_DIR (root through su, a service) Qt would make
// its runtime folder in /tmp and leave it there; the run gets one of its own, removed at its end.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace bench {

class Offscreen {
 public:
  Offscreen() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return;
    std::error_code ec;
    std::string t = (std::filesystem::temp_directory_path(ec) / "zvk-bench-runtime-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) return;
    made_ = t;
    ::setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
  }
  ~Offscreen() {
    std::error_code ec;
    if (!made_.empty()) std::filesystem::remove_all(made_, ec);
  }
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;

 private:
  std::string made_;
};

}  // namespace bench
