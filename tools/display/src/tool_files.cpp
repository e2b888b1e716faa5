/*
 * Splits a tool's command-line name at its last slash and fills message formats, working on the
 * strings alone without looking at the file system.
 */
#include "tool_files.h"

#include <cctype>
#include <unistd.h>


namespace display {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

ToolName UpperToolName(const std::string& arg) {
  ToolName n;
  const std::size_t slash = arg.rfind('/');
  // A slash at position 0 is kept as the folder, so "/demo" gives "/" and DEMO.
  n.dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : arg.substr(0, slash));
  n.base = Upper(slash == std::string::npos ? arg : arg.substr(slash + 1));
  n.shown = Upper(arg);
  return n;
}

std::string Fill(const char* format, const std::string& arg) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // arg is appended without being scanned, so a %s inside a file name stays as text.
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace display
