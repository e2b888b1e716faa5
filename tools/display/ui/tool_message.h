// The message of a failed run of Morvel or Tessik: a modal box where a display shows windows, the
// standard error line where a terminal is attached, and that line also when no box can be shown.
#pragma once
#include <string>

namespace display {

struct MessageRoute {
  bool box = false;
  bool errorLine = false;
};
MessageRoute RouteMessage(bool errorIsTerminal, bool displayShown);

// A display that shows windows: no platform without a screen (offscreen, minimal) chosen in
// QT_QPA_PLATFORM, and an X or Wayland display named (or another screen platform chosen).
bool DisplayShown();

// The modal message dialog: the caption, the program's icon (its initial on a screen), the text
// and an OK button. Makes the application object when there is none.
void ShowToolMessage(const std::string& caption, const std::string& text);

// What a tool's main does with the message of a failed run. Where the display named does not
// answer, the message goes to standard error and the process ends with status.
void ReportToolFailure(const std::string& caption, const std::string& text, int status);

}  // namespace display
