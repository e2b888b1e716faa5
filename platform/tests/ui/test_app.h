// The one QApplication of the UI tests, made before any widget.
#pragma once
#include "platui/app.h"

inline void EnsureTestApp() {
  static int argc = 1;
  static char name[] = "platform_ui_tests";
  static char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
}
