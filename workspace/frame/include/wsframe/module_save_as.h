// Save As of a program editor: the document goes to the source file of the module the user
// names, which replaces a module of that identity; the module list follows.
#pragma once
#include <functional>
#include <string>

#include "core/module_commands.h"

namespace ws {

// current: the document's module (null for a document of none); language: the editor's.
// save writes the document to the given source path. Returns the module the document now
// belongs to, or null when the user cancelled or the save failed (a module made for it is
// then deleted again).
core::ModuleEntry* SaveModuleAs(core::ModuleEntry* current, int language, core::ModuleDialogs& dialogs,
                                const std::function<bool(const std::string& path)>& save);

}  // namespace ws
