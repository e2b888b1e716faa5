// The one message box of the program.
#pragma once
#include <string_view>

namespace ws {

// Every box of the program: the program's caption, and the exclamation icon for a box of the OK,
// OK/Cancel, Yes/No/Cancel or Yes/No set asked for without an icon. Returns the answer (IDOK ...).
int DoMessageBox(std::string_view text, unsigned flags);

// Runs before every box: the application's splash screen registers its hiding here, so that no
// box opens behind it.
void SetBeforeMessageBox(void (*hook)());

}  // namespace ws
