// The online view's cells without a window: one row per slot of the terminal with its module
// type, IW and OW start and the current diagnosis.
#pragma once
#include <string>

#include "remoteio/document.h"
#include "remoteio/online_texts.h"

namespace rio {

enum OnlineColumn { kOnlineModule = 0, kOnlineType, kOnlineIW, kOnlineOW, kOnlineDiagnosis, kOnlineColumns };

// An empty slot shows only its number.
std::string OnlineCellText(const CQJVKonfDoc& doc, DiagnosisTexts& texts, int slot, int column);
// The row's state image; 0 for an empty slot.
int OnlineStateImage(const CQJVKonfDoc& doc, int slot);

}  // namespace rio
