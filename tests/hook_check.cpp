// The check of the suite's test label "hooks": hook_check SOURCE_FOLDER lists every place where
// the program's own sources use a ...ForTesting function, as FILE:LINE: NAME, and exits 1 when
// there is one (2 when the folder holds no sources).
#include <cstdio>
#include <filesystem>

#include "hook_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER\n", argv[0]);
    return 2;
  }
  int files = 0;
  const auto uses = hookscan::ProgramUses(argv[1], files);
  if (files == 0) {
    std::fprintf(stderr, "%s: no sources of the program found\n", argv[1]);
    return 2;
  }
  for (const auto& u : uses)
    std::printf("%s:%d: %s is for tests; the program calls it\n", u.file.c_str(), u.line, u.name.c_str());
  if (!uses.empty()) return 1;
  std::printf("%d sources of the program, none of them uses a ...ForTesting function\n", files);
  return 0;
}
