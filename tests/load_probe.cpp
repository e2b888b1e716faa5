// zvk-loadprobe LIBRARY SYMBOL [LIBRARY SYMBOL ...]: loads each library by its absolute path and
// looks up the symbol, as the programs do; prints the file the platform library was loaded from.
#include <dlfcn.h>

#include <cstdio>

#include "plat/process.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: zvk-loadprobe LIBRARY SYMBOL [LIBRARY SYMBOL ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    plat::DynamicLibrary lib;
    if (!lib.Load(argv[i])) {
      std::fprintf(stderr, "%s: %s\n", argv[i], lib.Error().c_str());
      return 1;
    }
    if (!lib.Symbol(argv[i + 1])) {
      std::fprintf(stderr, "%s: no %s\n", argv[i], argv[i + 1]);
      return 1;
    }
  }
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&plat::ProgramDir), &info) || !info.dli_fname) return 1;
  std::printf("PLAT %s\n", info.dli_fname);
  return 0;
}
