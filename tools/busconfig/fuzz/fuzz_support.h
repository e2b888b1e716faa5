// What the configurator fuzz targets share: a silent prompter and a scratch folder.
#pragma once
#include <stdlib.h>

#include <string>

#include "busconfig/services.h"

namespace fuzzsupport {

class Silent : public busconfig::Prompter {
 public:
  int ShowBox(const std::string&, const std::string&, int) override { return busconfig::kIdOk; }
};

inline const std::string& ScratchDir() {
  static std::string path = [] {
    char tmpl[] = "/tmp/zvkfuzz-asi-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return path;
}

}  // namespace fuzzsupport
