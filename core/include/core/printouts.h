// The controller settings and module property sections of the project printout.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace core {

class CProject;
struct ModuleEntry;

std::vector<std::string> ControllerSettingsLines(const CProject& project);
// fuPrefix: the function-unit operand prefix of the statement-list notation ("FU" or "FE").
std::vector<std::string> ModulePropertyLines(const CProject& project, const ModuleEntry& entry,
                                             std::string_view fuPrefix);

// Through the page engine, into the page the printout has started.
void PrintControllerSettings();
void PrintModuleProperties(const ModuleEntry& entry, std::string_view fuPrefix);

}  // namespace core
