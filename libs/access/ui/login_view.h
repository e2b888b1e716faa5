// The login and password dialogs of the library: Qt views over the login state machine.
#pragma once
#include <memory>

#include "engine.h"

namespace kobalink {

// A dialog when the program has a screen (a QApplication), else the headless view.
std::unique_ptr<LoginView> MakeLibraryLoginView();

}  // namespace kobalink
