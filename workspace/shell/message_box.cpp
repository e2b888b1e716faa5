/*
 * Shows a message box under the application's name, after hiding the splash screen and passing the
 * flags through a rule.
 */
#include "message_box.h"

#include "ids.h"
#include "plat/resources.h"
#include "rules.h"
#include "splash.h"
#include "ws_strings.h"

namespace ws {

int DoMessageBox(std::string_view text, unsigned flags) {
  CSplashWnd::HideSplashScreen();
  return plat::MessageBox(text, Str(str::kAppName), MessageBoxShownFlags(flags));
}

}  // namespace ws
