// Screen definition compiler: a definition text for an 80 x 25 text display becomes the binary
// screen file the controller reads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace display {

enum class Language { English, German };

// One fault found in the text; the line is 1-based.
struct ScreenFault {
  int line = 0;
  std::string message;
};

struct ScreenResult {
  std::string binary;               // the screen file; valid only when faults is empty
  std::vector<ScreenFault> faults;  // definition faults and unrecognised lines, in text order
  std::vector<std::string> notes;   // lines the compiler also writes to standard output
};

// Compiles a whole definition text.
ScreenResult CompileScreens(std::string_view text, Language lang = Language::English);

// The command-line program: NAME (case-insensitive on disk) -> NAME.BIN in upper case beside it.
// settingsDir holds "ZVK.INI (any case)" for the language. Returns the exit code; messages go to err.
int RunMorvel(const std::vector<std::string>& args, const std::string& settingsDir, std::string& err);

// The language setting of the small tools: [PREFERENCES] LANGUAGE of ZVK.INI (any case) in dir, "D" in any
// case is German.
Language ToolLanguage(const std::string& dir);

}  // namespace display
