/*
 * Lists serial ports as sorted numbers and modems by name, both from the platform layer.
 */
#include <algorithm>
#include <mutex>
#include <cstdlib>
#include <strings.h>

#include "core/util.h"
#include "plat/serial.h"
#include "plat/telephony.h"

namespace core {

void ListComPorts(std::vector<int>& ports) {
  ports.clear();
  for (const std::string& name : plat::ListComPorts()) {
    if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0) continue;
    char* end = nullptr;
    long n = std::strtol(name.c_str() + 3, &end, 10);
    // Digits must follow the prefix and reach the end of the name, so "COM3x" is skipped.
    if (end == name.c_str() + 3 || *end != '\0') continue;
    if (n >= 1 && n <= 15) ports.push_back(static_cast<int>(n));
  }
  // unique only removes neighbours, so equal numbers must be sorted together first.
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
}

void ListModems(std::vector<std::string>& modems) {
  // Asked once; the lines do not change while the program runs.
  static std::once_flag once;
  static std::vector<std::string> kept;
  std::call_once(once, [] { kept = plat::ListLineDevices(); });
  modems = kept;
}

}  // namespace core
