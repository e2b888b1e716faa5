// tessik NAME: makes sure the string text file NAME.TXT exists.
#include "display/tessik.h"
#include "tool_message.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string err;
  const int rc = display::RunTessik(args, ".", err);
  if (rc != 0) display::ReportToolFailure("Tessik", err, rc);
  return rc;
}
