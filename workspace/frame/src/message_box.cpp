/*
 * Shows message boxes under the program's name, first running the hook that SetBeforeMessageBox
 * installed; a null hook is simply skipped.
 */
#include "wsframe/message_box.h"

#include "wsframe/ids.h"
#include "plat/resources.h"
#include "wsframe/rules.h"
#include "wsframe/ws_strings.h"

namespace ws {

namespace {
void (*g_beforeBox)() = nullptr;
}

void SetBeforeMessageBox(void (*hook)()) { g_beforeBox = hook; }

int DoMessageBox(std::string_view text, unsigned flags) {
  if (g_beforeBox) g_beforeBox();
  return plat::MessageBox(text, Str(str::kAppName), MessageBoxShownFlags(flags));
}

}  // namespace ws
