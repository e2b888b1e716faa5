// The workspace's numbered texts in English and German.
#pragma once
#include <map>
#include <string>

namespace ws {

// The German table (also the German language pack's).
const std::map<unsigned, std::string>& GermanStrings();
// Registers the tables with the platform's resources (once).
void RegisterWorkspaceStrings();
// The text of id in the current language (a language library first).
std::string Str(unsigned id);
// The first line of a text (template strings hold several).
std::string StrFirstLine(unsigned id);

}  // namespace ws
