// morvel NAME: compiles NAME.TXT into the screen file NAME.BIN.
#include <cstdio>

#include "display/morvel.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string err;
  const int rc = display::RunMorvel(args, ".", err);
  if (rc != 0) std::fprintf(stderr, "Morvel: %s\n", err.c_str());
  return rc;
}
