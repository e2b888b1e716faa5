#include "plat/telephony.h"

namespace plat {

std::vector<std::string> ListLineDevices() { return {}; }

}  // namespace plat
