#include "panel/small_dialogs.h"

#include <algorithm>

#include "core/settings.h"

namespace panel {

bool AcceptUpdateInterval(int ms, bool saveAsDefault, core::ProgramSettings* settings, int& interval) {
  if (ms < kMinUpdateInterval || ms > kMaxUpdateInterval) return false;
  if (saveAsDefault && settings) settings->SetOnlineRefreshInterval(ms);
  interval = ms;
  return true;
}

std::string UpdateIntervalRangeText() {
  return "Please enter an integer between " + std::to_string(kMinUpdateInterval) + " and " +
         std::to_string(kMaxUpdateInterval) + ".";
}

std::optional<int> AcceptGotoNumber(int number, int lo, int hi) {
  if (number < lo || number > hi) return std::nullopt;
  return number;
}

std::string GotoRangeText(int lo, int hi) {
  return "Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".";
}

bool PasswordCharactersAllowed(std::string_view pw) {
  return std::none_of(pw.begin(), pw.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == ',' || u < 0x20 || u == 0x7F;
  });
}

PasswordCheck CheckPassword(std::string_view pw) {
  if (pw.size() > kMaxPasswordLength) return PasswordCheck::TooLong;
  if (!PasswordCharactersAllowed(pw)) return PasswordCheck::BadCharacters;
  return PasswordCheck::Ok;
}

std::string PasswordTooLongText() {
  return "Please enter no more than " + std::to_string(kMaxPasswordLength) + " characters.";
}

PasswordChangeCheck CheckPasswordChange(std::string_view oldPw, std::string_view newPw, std::string_view again) {
  if (newPw != again) return PasswordChangeCheck::Differ;
  if (!PasswordCharactersAllowed(oldPw) || !PasswordCharactersAllowed(newPw)) return PasswordChangeCheck::BadCharacters;
  return PasswordChangeCheck::Ok;
}

}  // namespace panel
