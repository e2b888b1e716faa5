// The one entry of every print command. The application's printout answers it.
#pragma once

namespace ws {

// Null or empty for the whole printout with the Print Project dialog, else the part name
// (a module file, "AllocList", "StringsEditor" ...).
void PrintProject(const char* part);

}  // namespace ws
