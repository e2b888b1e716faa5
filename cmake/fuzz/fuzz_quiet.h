// A refused settings write (a file that holds no settings text) is told with its file and reason
// on standard error; a fuzz target's log would drown in one line per input, so the targets that
// write settings check the report here instead.
#pragma once
#include "plat/files.h"

namespace fuzzquiet {

// Call once, on the fuzzing thread.
inline void CheckWriteFailures() {
  plat::SetWriteFailureReporter([](const plat::WriteFailure& f) {
    if (f.path.empty() || (f.err == 0 && f.reason.empty())) __builtin_trap();
  });
}

}  // namespace fuzzquiet
