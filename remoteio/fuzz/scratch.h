// A scratch folder of the fuzz targets, made once per process.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <string>

#include <plat/resources.h>
#include "fuzz_scratch.h"

namespace riofuzz {

inline const std::string& Folder() {
  static const std::string dir = [] {
    std::string tmpl = fuzzscratch::Template("zvkfuzz-rio");
    std::string d = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned flags) {
      return plat::MessageBoxDefault(flags);
    });
    return d;
  }();
  return dir;
}

inline void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace riofuzz
