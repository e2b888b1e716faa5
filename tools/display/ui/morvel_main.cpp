// morvel NAME: compiles NAME.TXT into the screen file NAME.BIN.
#include "display/morvel.h"
#include "tool_message.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string err;
  const int rc = display::RunMorvel(args, ".", err);
  if (rc != 0) display::ReportToolFailure("Morvel", err, rc);
  return rc;
}
