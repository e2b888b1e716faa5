// The boot monitor and the running firmware on the serial line, as the reset tool meets them.
// With the option "bootmon" the serial line belongs to this service instead of the command
// interpreter. Power-on state is the running firmware; PowerCycle opens the boot window, in
// which a Ctrl-C stops the start in the monitor and its "A>" prompt.
//
// Options: "bootmon.chkffs=fail" (the reorganisation never reports "preparation done"),
// "bootmon.restart=none" (after "reboot" the firmware never comes back),
// "bootmon.window=MS" (length of the boot window, default 1500).
#pragma once
#include <chrono>

#include "sim/commands.h"

namespace sim {

class Controller;

class BootMonitor : public Service {
 public:
  enum class Mode { Firmware, BootWindow, Monitor, Rebooting, Dead };
  virtual void PowerCycle() = 0;
  virtual Mode GetMode() const = 0;
  // How often "chkffs /p" reorganised the flash.
  virtual unsigned Reorganisations() const = 0;
};

// The boot monitor of a controller made with the option, else nullptr.
// The boot monitor of a controller.
BootMonitor* BootMonitorOfForTesting(Controller& c);

}  // namespace sim
