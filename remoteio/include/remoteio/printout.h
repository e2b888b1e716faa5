// The printout of a remote-I/O configuration kept in a file (the project file or a .qjv file):
// the module table, the system parameters, per module its parameters, idle-mode and fail-safe
// values, and the trace parameters, through the print page engine.
#pragma once
#include <functional>
#include <string>

#include <plat/print_device.h>

namespace rio {

// The terminal picture of a configuration at the screen's pixels per inch.
struct TerminalPicture {
  int dpiX = 96, dpiY = 96;
  plat::PrintImage image;
};
// Draws the picture of the configuration in a file (the window layer can).
using TerminalPictureSource = std::function<TerminalPicture(const std::string& file)>;

// Without a source the printout has no picture.
void PrintQJVConfig(const std::string& file, const TerminalPictureSource& picture = {});
// The picture on a new graphic page at its physical size, in strips the width of the page.
void PrintTerminalPicture(const TerminalPicture& picture);

}  // namespace rio
