/*
 * Turns a module's diagnosis bytes into text and a state image. Error texts come from the
 * catalogue first, then from a callback whose answers are cached, an empty answer as "?".
 */
#include "remoteio/online_texts.h"

#include <core/services.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {

std::string DiagnosisTexts::ErrorText(int error) {
  std::string t = GetErrorText(error);
  if (!t.empty()) return t;
  // One question per code: a repaint must not ask the terminal again.
  auto it = asked_.find(error);
  if (it == asked_.end()) {
    std::string got = ask_ ? ask_(error) : std::string();
    it = asked_.emplace(error, got.empty() ? "?" : got).first;
  }
  return it->second;
}

std::string DiagnosisTexts::Text(const CQJVModule& m) {
  const int c = m.diagnosis[0], e = m.diagnosis[1];
  if (e == 0) return {};
  const std::string t = ErrorText(e);
  // Channels below 64 are outputs and those from 128 are inputs, shown without the offset, so 130
  // is input 2. The values between name no channel.
  if (c < 64) return core::Format("%d - %s (%s)", e, t.c_str(), core::Format(rio::Text(kStrOutputChannel).c_str(), c).c_str());
  if (c >= 128)
    return core::Format("%d - %s (%s)", e, t.c_str(), core::Format(rio::Text(kStrInputChannel).c_str(), c - 128).c_str());
  return core::Format("%d - %s", e, t.c_str());
}

int DiagnosisTexts::StateImage(const CQJVModule& m) {
  const int e = m.diagnosis[1];
  if (e == 0) return 0;
  if (e < 128) return 3;
  if (e < 200) return 4;
  return 2;
}

}  // namespace rio
