// String file creator: makes sure a controller string text file exists.
#pragma once
#include <string>
#include <vector>

namespace display {

// The two lines a new string file gets.
extern const char kTessikContent[];

// NAME -> NAME.TXT (case as typed). Returns the exit code; the message goes to err.
int RunTessik(const std::vector<std::string>& args, const std::string& settingsDir, std::string& err);

}  // namespace display
