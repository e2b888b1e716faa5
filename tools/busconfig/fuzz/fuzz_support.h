// What the configurator fuzz targets share: a silent prompter and a scratch folder.
#pragma once
#include <stdlib.h>

#include <string>

#include "busconfig/services.h"
#include "fuzz_scratch.h"

namespace fuzzsupport {

class Silent : public busconfig::Prompter {
 public:
  int ShowBox(const std::string&, const std::string&, int) override { return busconfig::kIdOk; }
};

inline const std::string& ScratchDir() {
  static std::string path = [] {
    std::string tmpl = fuzzscratch::Template("zvkfuzz-asi");
    const char* made = ::mkdtemp(tmpl.data());
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return path;
}

}  // namespace fuzzsupport
