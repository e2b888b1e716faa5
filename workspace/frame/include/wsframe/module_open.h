// How the Open Program dialog is shown: a window asks the application for a module with it.
#pragma once
#include <string>

namespace ws {

struct ModuleOpenConfig {
  std::string caption;
  bool excludeImported = false;
  bool modulesOnly = false;
  bool offerImport = false;
  int languageFilter = 0, typeFilter = 0;  // of the full combos
};

}  // namespace ws
