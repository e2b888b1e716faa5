// Whether this process can show windows at all.
#pragma once

namespace platui {

// No platform without a screen (offscreen, minimal) chosen in QT_QPA_PLATFORM, and an X or
// Wayland display named (or another screen platform chosen).
bool DisplayShown();

}  // namespace platui
