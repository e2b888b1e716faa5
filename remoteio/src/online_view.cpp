#include "remoteio/online_view.h"

#include <core/services.h>

#include "remoteio/report.h"

namespace rio {

std::string OnlineCellText(const CQJVKonfDoc& doc, DiagnosisTexts& texts, int slot, int column) {
  if (column == kOnlineModule) return core::Format("%u", static_cast<unsigned>(slot));
  const CQJVModule* m = doc.GetModule(slot);
  if (!m) return {};
  switch (column) {
    // The type as the actual column of the comparison names it: the terminal's texts stand in
    // for a catalogue name.
    case kOnlineType: return CompareTypeText(*m, true);
    case kOnlineIW: return m->iwStart < 0 ? "-" : core::Format("%d", m->iwStart);
    case kOnlineOW: return m->owStart < 0 ? "-" : core::Format("%d", m->owStart);
    case kOnlineDiagnosis: return texts.Text(*m);
    default: return {};
  }
}

int OnlineStateImage(const CQJVKonfDoc& doc, int slot) {
  const CQJVModule* m = doc.GetModule(slot);
  return m ? DiagnosisTexts::StateImage(*m) : 0;
}

}  // namespace rio
