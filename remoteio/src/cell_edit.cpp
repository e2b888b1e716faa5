/*
 * Converts between the number in a cell and the text a user types or sees, by cell type. CheckCell
 * skips blanks, reads digits, compares the number with the limits and returns either a value
 * marked ok or a message for the user. CellText writes the notation that CheckCell reads, and is
 * also used to show hexadecimal limits in its messages. Nothing is kept between calls.
 */
#include "remoteio/cell_edit.h"

#include <core/services.h>

#include <cctype>

#include "strings.h"

namespace rio {
namespace {

// Returns the size of the string when only blanks remain, which callers compare with to find that
// nothing follows the number.
std::size_t SkipBlanks(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Digits from i in a base, at most 32 bits; nothing when none is there or it overflows.
bool Digits(const std::string& s, std::size_t& i, int base, unsigned long long& v) {
  const std::size_t start = i;
  v = 0;
  while (i < s.size() && (base == 16 ? std::isxdigit(static_cast<unsigned char>(s[i]))
                                     : std::isdigit(static_cast<unsigned char>(s[i])))) {
    v = v * static_cast<unsigned>(base) +
        static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                                                                             : std::tolower(s[i]) - 'a' + 10);
    // Testing after each digit keeps v far below the 64-bit limit, so a long run of digits is
    // refused and cannot wrap round to a small number.
    if (v > 0xFFFFFFFFull) return false;
    ++i;
  }
  return i > start;
}

// Limits whose min is not below max mean no limit at all, so 0 and 0 accept any value.
bool InRange(long long v, const CellLimits& l) { return !(l.min < l.max) || (v >= l.min && v <= l.max); }

}  // namespace

// Types other than signed show the low 32 bits: -1 as hexadecimal is $ffffffff.
std::string CellText(int type, long long value) {
  switch (type) {
    case kCellSigned: return core::Format("%lld", value);
    case kCellUnsigned: return core::Format("%u", static_cast<unsigned>(value));
    case kCellHex: return core::Format("$%x", static_cast<unsigned>(value));
    case kCellPercent: return core::Format("%u%%", static_cast<unsigned>(value));
    default: return {};
  }
}

CellCheck CheckCell(int type, const std::string& typed, const CellLimits& limits) {
  CellCheck c;
  // Sets only the message and leaves ok as it is, so returning its result reports a refusal.
  auto range = [&](const std::string& lo, const std::string& hi) {
    c.message = FillText(Text(kStrIntegerBetween), lo, hi);
    return c;
  };
  if (type == kCellText) {
    // A maxText of 0 or less means no limit. The length is counted in bytes.
    if (limits.maxText > 0 && typed.size() > static_cast<std::size_t>(limits.maxText)) {
      c.message = FillText(Text(kStrNoMoreThan), std::to_string(limits.maxText));
      return c;
    }
    c.ok = true;
    return c;
  }
  // The editors read at most 31 characters.
  const std::string text = typed.substr(0, 31);
  std::size_t i = SkipBlanks(text, 0);
  unsigned long long v = 0;
  switch (type) {
    case kCellSigned: {
      // The last test runs only when a sign is there and steps i past it, so "+5" and "-5" both
      // continue at the 5 while neg is true only for the minus.
      bool neg = i < text.size() && (text[i] == '-' || text[i] == '+') && text[i++] == '-';
      // Blanks may follow the number but nothing else may: "12 " passes and "12a" is refused, as
      // is "- 5" with a blank after the sign.
      if (!Digits(text, i, 10, v) || SkipBlanks(text, i) != text.size()) {
        c.message = Text(kStrEnterInteger);
        return c;
      }
      // The cast comes before the minus, because negating the unsigned number would wrap round.
      c.value = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
      if (!InRange(c.value, limits)) return range(std::to_string(limits.min), std::to_string(limits.max));
      break;
    }
    case kCellUnsigned:
      if (!Digits(text, i, 10, v) || SkipBlanks(text, i) != text.size()) {
        c.message = Text(kStrEnterPositive);
        return c;
      }
      c.value = static_cast<long long>(v);
      if (!InRange(c.value, limits)) return range(std::to_string(limits.min), std::to_string(limits.max));
      break;
    case kCellHex: {
      // "$" and hexadecimal digits; what follows them is not read.
      std::size_t j = SkipBlanks(text, 1);
      // The "$" must be the very first character, though blanks may stand between it and the
      // digits: "$ 1F" gives 31 and " $1F" is refused.
      if (text.empty() || text[0] != '$' || !Digits(text, j, 16, v)) {
        c.message = Text(kStrEnterHex);
        return c;
      }
      c.value = static_cast<long long>(v);
      if (!InRange(c.value, limits))
        return range(CellText(kCellHex, limits.min), CellText(kCellHex, limits.max));
      break;
    }
    case kCellPercent:
      // Text after the digits is not examined, so "50" and "50%" both give 50.
      if (!Digits(text, i, 10, v)) {
        c.message = Text(kStrEnterPercent);
        return c;
      }
      c.value = static_cast<long long>(v);
      // The bounds are fixed at 0 and 100 here, and the limits passed in are not used.
      if (c.value > 100) return range("0", "100");
      break;
    default: break;
  }
  c.ok = true;
  return c;
}

bool CellHasSpin(int type, const CellLimits& limits) {
  switch (type) {
    case kCellSigned:
    case kCellPercent: return true;
    case kCellUnsigned:
    // No spin control when the upper limit goes beyond a signed 32-bit number, or when equal
    // limits leave no range to step through.
    case kCellHex: return !(limits.max >= 0x80000000LL || limits.min == limits.max);
    default: return false;
  }
}

}  // namespace rio
