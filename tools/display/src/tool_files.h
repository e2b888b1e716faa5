// File naming and message texts shared by the two small command-line tools.
#pragma once
#include <string>

namespace display {

// A command-line name split into its folder and its base name in upper case; shown is the whole
// name in upper case, as the messages show it.
struct ToolName {
  std::string dir;   // "." when the name has no folder
  std::string base;  // upper case
  std::string shown;
};
ToolName UpperToolName(const std::string& arg);

// The format with each %s replaced by arg.
std::string Fill(const char* format, const std::string& arg);

}  // namespace display
