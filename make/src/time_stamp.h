// The project's time stamp for a change made now.
#pragma once
#include "core/services.h"

namespace make {

inline unsigned long NowStamp() {
  return static_cast<unsigned long>(core::App().localTimeNow ? core::App().localTimeNow() : 0);
}

}  // namespace make
