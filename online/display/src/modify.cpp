/*
 * Checks text typed into the modify dialogs and turns it into what a command can carry.
 * HundredthsOf backs TimerWordDialog::Accept, while WordValue hands back checked text rather than
 * a number. Both trim blanks first and report bad input as an empty optional, so callers can tell
 * it from a zero.
 */
#include "onlinedisplay/modify.h"

#include <cctype>

namespace onlinedisplay {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Works in integers, so nothing is rounded: "1.5" gives whole 1 and frac 5, scaled to 50, hence
// 150. Decimals after the second are cut, so "1.239" gives 123.
std::optional<int> HundredthsOf(std::string_view text) {
  const std::string t = Trimmed(text);
  std::size_t i = 0;
  long whole = 0;
  bool any = false;
  for (; i < t.size() && Digit(t[i]); ++i) {
    any = true;
    // Digits past this cap are dropped to avoid overflow; a value that large fails the 65535 test
    // below anyway.
    if (whole <= 100000) whole = whole * 10 + (t[i] - '0');
  }
  long frac = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    int places = 0;
    for (; i < t.size() && Digit(t[i]); ++i, ++places) {
      any = true;
      if (places < 2) frac = frac * 10 + (t[i] - '0');
    }
    if (places == 1) frac *= 10;
  }
  if (!any || i != t.size()) return std::nullopt;
  const long h = whole * 100 + frac;
  if (h > 65535) return std::nullopt;
  return static_cast<int>(h);
}

bool TimerWordDialog::Accept() {
  const auto h = HundredthsOf(newValue);
  if (!h) return false;
  hundredths = *h;
  return true;
}

std::string TimerWordDialog::RangeText() { return "Please enter a number between 0 and 655.35."; }

std::optional<std::string> WordValue(std::string_view typed, bool releaseAllowed) {
  const std::string t = Trimmed(typed);
  if (releaseAllowed && (t == "N" || t == "n")) return std::string("N");
  if (t.empty()) return std::nullopt;
  if (t[0] == '$') {
    if (t.size() < 2 || t.size() > 5) return std::nullopt;
    for (std::size_t i = 1; i < t.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    return t;
  }
  std::size_t i = t[0] == '-' ? 1 : 0;
  if (i == t.size() || t.size() - i > 5) return std::nullopt;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (!Digit(t[i])) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  // Both readings of a 16-bit word are accepted, signed from -32768 and unsigned up to 65535.
  if (t[0] == '-' ? v > 32768 : v > 65535) return std::nullopt;
  return t;
}

}  // namespace onlinedisplay
