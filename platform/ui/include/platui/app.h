// The Qt side of the platform layer: the application object and the bridge that pumps the
// platform message queue of the UI thread from Qt's event loop.
#pragma once
#include <memory>
#include <string_view>

#include "plat/resources.h"

class QApplication;

namespace platui {

// Creates the QApplication (once; the arguments are copied, so they need not outlive the call)
// and hooks the calling thread's platform queue into Qt's loop: whenever a message lands in it,
// a queued call runs plat::PumpPending on this thread; plat::PumpEvents on this thread runs Qt's
// pending events and the platform queue. Call it on the UI thread.
QApplication& EnsureApplication(int& argc, char** argv);

// The toolkit's own texts (the standard buttons of boxes and dialogs, the wizard's Back and Next,
// the file dialog, an edit's context menu) in the program's language: German installs Qt's
// German catalogue (qtbase_de.qm from Qt's translations folder), English takes it out again.
// Each program calls it where it has chosen its language, before its first window. False when
// there is no application yet or the catalogue cannot be read; the texts then stay English.
bool SetToolkitLanguage(plat::Language lang);

// Drops the window-manager notices of a platform without one ("This plugin does not support
// raise()", lower(), grabs ...) and passes every other message on to the handler before it.
// EnsureApplication installs it on the offscreen and minimal platforms; a second call on top
// of another handler passes on to that one.
void QuietWindowManagerNotices();

// The message box of plat::MessageBox as a QMessageBox: buttons, icon and default button from the
// classic flags, the answer as IDOK, IDYES ... From another thread it runs on the UI thread and
// waits. The program installs it at start-up; tests that must not block leave it out.
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags);
void InstallMessageBoxHandler();

// Beeps of plat::MessageBeep through the toolkit's beep, on the UI thread. Wave files keep the
// platform's player.
void InstallBeepHandler();

}  // namespace platui
