// Small path helpers of the project model.
#pragma once
#include <plat/files.h>

namespace core {

using plat::InDir;

}  // namespace core
