// Telephony line devices: the modems a link could dial through.
#pragma once
#include <string>
#include <vector>

namespace plat {

// The names of the telephony line devices. This system has no telephony service, so there are
// none: the list is empty.
std::vector<std::string> ListLineDevices();

}  // namespace plat
