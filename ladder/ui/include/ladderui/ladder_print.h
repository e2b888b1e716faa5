// A ladder program in the project printout: read from its file and drawn network by network
// through the printer's Qt painter, on the page engine's graphic pages.
#pragma once
#include <string>

namespace ws {

// Prints the program into the running job; nothing outside a job or on a printer without a
// painter.
void PrintLadderProgram(const std::string& path);

}  // namespace ws
