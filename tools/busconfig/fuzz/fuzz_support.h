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
  static const fuzzscratch::Folder dir("zvkfuzz-asi");
  if (dir.path().empty()) std::abort();
  return dir.path();
}

}  // namespace fuzzsupport
