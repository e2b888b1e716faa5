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

// Select Module: a CMP or CFM for a call, from the Module Call dialog or the ladder's module box;
// a module not yet in the project can be imported from there.
inline ModuleOpenConfig SelectModuleConfig() {
  ModuleOpenConfig c;
  c.caption = "Select Module";
  c.modulesOnly = true;
  c.offerImport = true;
  return c;
}

}  // namespace ws
