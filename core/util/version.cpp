#include "core/version.h"

namespace core {

const char* ProductVersion() { return ZVK_PRODUCT_VERSION; }

}  // namespace core
