/*
 * Tells from environment variables alone whether windows can appear on a screen. A Qt platform
 * named there decides first; without one, an X11 or Wayland display must be named.
 */
#include "platui/display.h"

#include <cstdlib>
#include <cstring>

namespace platui {

namespace {
// A variable that is set but empty counts as not set.
bool Named(const char* var) {
  const char* v = std::getenv(var);
  return v != nullptr && *v != '\0';
}
}  // namespace

bool DisplayShown() {
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa) {
    // Only the start is compared, because options may follow the platform's name.
    if (std::strncmp(qpa, "offscreen", 9) == 0 || std::strncmp(qpa, "minimal", 7) == 0) return false;
    if (std::strncmp(qpa, "xcb", 3) == 0) return Named("DISPLAY");
    if (std::strncmp(qpa, "wayland", 7) == 0) return Named("WAYLAND_DISPLAY");
    return true;  // a screen of its own (eglfs, linuxfb ...)
  }
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

}  // namespace platui
