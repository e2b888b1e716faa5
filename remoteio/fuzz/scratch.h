// A scratch folder of the fuzz targets, made once per process.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <string>

#include <plat/resources.h>
#include "fuzz_scratch.h"

namespace riofuzz {

// The first call makes the folder and installs a message box handler that answers from the flags
// alone; later calls return the same path.
inline const std::string& Folder() {
  static const fuzzscratch::Folder dir("zvkfuzz-rio");
  static const bool quiet = [] {
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned flags) {
      return plat::MessageBoxDefault(flags);
    });
    return true;
  }();
  (void)quiet;
  if (dir.path().empty()) std::abort();
  return dir.path();
}

inline void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // "wb" empties an existing file, so no tail of a longer former input remains.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace riofuzz
