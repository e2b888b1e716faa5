// The reset tool's line over the platform's serial port ("COMn" mapped to a device).
#pragma once
#include <memory>

#include "reset/reset_machine.h"

namespace reset {

std::unique_ptr<Line> MakeSerialLine();

}  // namespace reset
