// The workspace's numbered texts in English and German.
#pragma once
#include <string>

namespace ws {

// Registers the tables with the platform's resources (once).
void RegisterWorkspaceStrings();
// The text of id in the current language (a language library first).
std::string Str(unsigned id);
// The first line of a text (template strings hold several).
std::string StrFirstLine(unsigned id);

}  // namespace ws
