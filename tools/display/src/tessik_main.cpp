// tessik NAME: makes sure the string text file NAME.TXT exists.
#include <cstdio>

#include "display/tessik.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string err;
  const int rc = display::RunTessik(args, ".", err);
  if (rc != 0) std::fprintf(stderr, "Tessik: %s\n", err.c_str());
  return rc;
}
