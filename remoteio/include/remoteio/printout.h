// The printout of a remote-I/O configuration kept in a file (the project file or a .qjv file):
// the module table, the system parameters, per module its parameters, idle-mode and fail-safe
// values, and the trace parameters, through the print page engine.
#pragma once
#include <string>

namespace rio {

void PrintQJVConfig(const std::string& file);

}  // namespace rio
