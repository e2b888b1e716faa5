/*
 * Turns the controller's reply texts into checked values. Each parser takes the value part from
 * core::ReplyValue, and those that return an optional give nullopt for text that does not fit in
 * full, which the callers treat as a failed try. Names are handled in two stages: ParseEntry only
 * separates them from dots and other replies, and SafeName decides whether a name may go into a
 * command.
 */
#include "filewindow/replies.h"

#include <cctype>

#include "core/util.h"

namespace filewindow {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at pos into value (at most 10 digits, no overflow past 32 bits).
bool Number(std::string_view s, std::size_t& pos, std::uint32_t& value) {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  while (pos < s.size() && Digit(s[pos]) && pos - start < 10) v = v * 10 + static_cast<unsigned>(s[pos++] - '0');
  if (pos == start || v > 0xFFFFFFFFu || (pos < s.size() && Digit(s[pos]))) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Moves pos only on a match, so calls can be chained with || and stop at the first misfit.
bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::tm FileInfo::Tm() const {
  std::tm tm{};
  tm.tm_mday = static_cast<int>(day);
  // std::tm counts months from 0 and years from 1900.
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_year = static_cast<int>(year) - 1900;
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  tm.tm_sec = static_cast<int>(second);
  // Leaves it to mktime to find out whether summer time applied, as the reply does not say.
  tm.tm_isdst = -1;
  return tm;
}

std::optional<std::string> ParseDrives(std::string_view reply) {
  const std::string_view v = core::ReplyValue(reply);
  if (v.empty()) return std::nullopt;
  std::string letters;
  for (char c : v) {
    // A single character that is no letter rejects the whole reply, so part of a damaged list is
    // never used.
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return letters;
}

std::optional<std::string> ParseCurrentFolder(std::string_view reply) {
  const std::string_view v = core::ReplyValue(reply);
  // The shortest valid reply is a drive root, "=C:\" with four characters; the size test also
  // guards the indexes after it.
  if (v.size() < 4 || v[0] != '=' || !std::isalpha(static_cast<unsigned char>(v[1])) || v[2] != ':' || v[3] != '\\')
    return std::nullopt;
  // The folder goes back to the controller in a command: no line breaks or other controls.
  for (unsigned char c : v)
    if (c < 32 || c == 127) return std::nullopt;
  return std::string(v.substr(1));
}

std::optional<std::uint32_t> ParseFreeBytes(std::string_view reply) {
  const std::string_view v = core::ReplyValue(reply);
  if (v.size() < 2 || v[0] != '=') return std::nullopt;
  const std::string_view number = v.substr(1);
  // A count of bytes: no sign, and digits after the "$".
  const bool hex = number[0] == '$';
  if (hex ? number.size() < 2 || !std::isxdigit(static_cast<unsigned char>(number[1])) : !Digit(number[0]))
    return std::nullopt;
  std::int32_t value = 0;
  // The number must reach to the end of the text; trailing characters reject the reply.
  if (core::ParseNumber(value, number) != number.size()) return std::nullopt;
  // The value is read as signed, and the cast maps negative results to the upper half of the
  // range: -1 becomes 4294967295.
  return static_cast<std::uint32_t>(value);
}

// Reads "=size,day.month.year,hour:minute:second" from left to right with one shared position.
// Leading zeros are optional, but nothing may follow the seconds.
std::optional<FileInfo> ParseFileInfo(std::string_view reply) {
  const std::string_view v = core::ReplyValue(reply);
  std::size_t pos = 0;
  FileInfo f;
  if (!Expect(v, pos, '=') || !Number(v, pos, f.size) || !Expect(v, pos, ',')) return std::nullopt;
  std::uint32_t d, mo, y, h, mi, s;
  if (!Number(v, pos, d) || !Expect(v, pos, '.') || !Number(v, pos, mo) || !Expect(v, pos, '.') ||
      !Number(v, pos, y) || !Expect(v, pos, ',') || !Number(v, pos, h) || !Expect(v, pos, ':') ||
      !Number(v, pos, mi) || !Expect(v, pos, ':') || !Number(v, pos, s) || pos != v.size())
    return std::nullopt;
  // Number accepts anything up to 32 bits, so these limits also keep the conversions to int in Tm
  // in range.
  if (d < 1 || d > 31 || mo < 1 || mo > 12 || y > 9999 || h > 23 || mi > 59 || s > 59) return std::nullopt;
  f.day = d, f.month = mo, f.year = y, f.hour = h, f.minute = mi, f.second = s;
  return f;
}

// Sets name only for EntryKind::Name. A bare "=" counts as a name too, an empty one, which
// SafeName then turns down.
EntryKind ParseEntry(std::string_view reply, std::string& name) {
  const std::string_view v = core::ReplyValue(reply);
  if (v.empty() || v[0] != '=') return EntryKind::NotAnEntry;
  const std::string_view n = v.substr(1);
  if (n == "." || n == "..") return EntryKind::Dot;
  name.assign(n);
  return EntryKind::Name;
}

bool SafeName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  // Trailing blanks and points vanish from names on the controller's file system, so "..." or
  // "x. " would name something else there than here.
  if (name.back() == ' ' || name.back() == '.') return false;
  return true;
}

// Compares byte by byte without regard to case, so it finds the same file under two spellings.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsAck(std::string_view reply) {
  const std::string_view v = core::ReplyValue(reply);
  // A confirmation carries no value: nothing at all or a single blank. Any other content counts as
  // a reply that does not fit.
  return v.empty() || v == " ";
}

}  // namespace filewindow
