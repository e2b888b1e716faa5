// The Trace button of the Diagnosis and System Status pages opens the trace memory window of the
// document; the frame that owns that window tells the pages how. Without it the button is off.
#pragma once
#include <functional>

#include "remoteio/document.h"

namespace rioui {

void SetTraceWindowOpener(std::function<void(rio::CQJVKonfDoc&)> open);
const std::function<void(rio::CQJVKonfDoc&)>& TraceWindowOpener();

}  // namespace rioui
