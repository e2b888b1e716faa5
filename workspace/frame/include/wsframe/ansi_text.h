// The code page conversion of the platform adapter, under the workspace's names.
#pragma once
#include "platui/ansi.h"

namespace ws {

using platui::AnsiToQString;
using platui::QStringToAnsi;

}  // namespace ws
