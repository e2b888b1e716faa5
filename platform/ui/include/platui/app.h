// The Qt side of the platform layer: the application object and the bridge that pumps the
// platform message queue of the UI thread from Qt's event loop.
#pragma once
#include <memory>

class QApplication;

namespace platui {

// Creates the QApplication (once) and hooks the UI thread's platform queue into Qt's loop.
QApplication& EnsureApplication(int& argc, char** argv);

}  // namespace platui
