/*
 * Splits IEC text into tokens, one for each NextToken call. NextToken skips blanks, picks a reader
 * by the first character, and that reader moves the cursor, stores the value in its member and
 * sets the token class. Word also handles typed and time literals by passing control to Number,
 * Duration, Date and their kin. The getters' values therefore belong to the latest token of the
 * matching class. The readers rely on Ch and At giving NUL past the end, and faults are reported
 * as a token class, so scanning can go on after one.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editors/operand.h"
#include "ladder/iec.h"

namespace ladder {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Comparison signs count as word characters, so "<=" is read whole by Word and, having no keyword
// entry, comes out as an identifier. The cast matters because a signed char would never equal 0xC4
// or 0xE4.
bool IsWordStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return IsAsciiLetter(c) || c == '_' || u == 0xC4 || u == 0xE4 || c == '<' || c == '=' ||
         c == '>';
}
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c) || c == '$'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Month lengths; February is decided per call, so scanners on several threads share nothing.
int MonthLength(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Dividing by four is enough because ParseDate admits 1901 to 2099 alone: 2000 is a leap year,
  // and the exceptions 1900 and 2100 lie outside.
  return month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
}

// Rounds down, where C++ division rounds toward zero: -1 / 4 is 0 but FloorDiv gives -1. ParseDate
// needs this for years before 1968.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

IecScanner::IecScanner(std::string_view text, bool keepComments, bool bracesAsTokens)
    : keepComments_(keepComments), braces_(bracesAsTokens) {
  Reset(text);
}

// The scanner keeps a pointer into the caller's text and no copy, so that text must outlive the
// scan. A view without data is read as empty.
void IecScanner::Reset(std::string_view text) {
  text_ = text.data() ? text.data() : "";
  end_ = text.data() ? text.size() : 0;
  // A NUL inside the view ends the text, as it does for the C strings callers pass.
  const void* nul = end_ ? std::memchr(text_, '\0', end_) : nullptr;
  if (nul) end_ = static_cast<size_t>(static_cast<const char*>(nul) - text_);
  cur_ = tokStart_ = callStart_ = 0;
  line_ = 0;
  count_ = 0;
  // Clears a kTokEnd left from an earlier text; NextToken would otherwise return the end at once.
  class_ = -1;
  ident_.clear();
  comment_.clear();
  string_.clear();
}

int IecScanner::GetColumnForTesting() const {
  if (Ch() == '\n') return -1;
  int col = 0;
  size_t p = cur_;
  // Walks back to the preceding line break, at most 2096 characters, which bounds the cost on very
  // long lines.
  while (p > 0 && col < 2096 && text_[p - 1] != '\n') {
    --p;
    ++col;
  }
  return col;
}

char IecScanner::SkipBlanks() {
  for (;;) {
    char c = Ch();
    if (c == ' ' || c == '\t') {
      ++cur_;
    } else if (c == '\n') {
      ++cur_;
      ++line_;
    } else {
      return c;
    }
  }
}

// After the end has been reached, further calls return kTokEnd without counting until Reset.
// callStart_ marks the cursor before blanks and dropped comments, tokStart_ the first character of
// the token itself.
int IecScanner::NextToken() {
  if (class_ == kTokEnd) return kTokEnd;
  litType_ = kIecUntyped;
  callStart_ = cur_;
  ++count_;
  for (;;) {
    SkipBlanks();
    tokStart_ = cur_;
    char c = Ch();
    if (c == '\0') return Set(kTokEnd);
    if (c == '\r') {
      ++cur_;
      continue;
    }
    if (IsWordStart(c)) return Word();
    if (IsDigit(c)) return Number();
    if (c == '%' || c == '#') return Address();
    if (c == '\'') return String();
    // Has to come before the switch, which would take the "(" of "(*" as code 4. When the comment
    // is dropped, skip is set and the loop looks for the next token within the same call.
    if (c == '(' && At(cur_ + 1) == '*') {
      bool skip = false;
      int r = Comment(skip);
      if (skip) continue;
      return r;
    }
    if (c == '{') {
      bool skip = false;
      int r = Pragma(skip);
      if (skip) continue;
      return r;
    }
    int code = -1;
    size_t len = 1;
    switch (c) {
      case '(': code = 4; break;
      case ')': code = 5; break;
      case '*': code = 14; break;
      case '+': code = 12; break;
      case ',': code = 1; break;
      case '-': code = 11; break;
      case '.':
        if (At(cur_ + 1) == '.') code = 9, len = 2;
        else code = 8;
        break;
      case '/': code = 13; break;
      case ':':
        if (At(cur_ + 1) == '=') code = 3, len = 2;
        else code = 0;
        break;
      case ';': code = 2; break;
      case '[': code = 7; break;
      case ']': code = 6; break;
      case '^': code = 10; break;
      default: break;
    }
    // The cursor moves even past an unknown character, so a caller that goes on after a fault
    // cannot stay on the same spot.
    cur_ += len;
    if (code < 0) return Set(kTokFault);
    code_ = code;
    return Set(kTokKeyword);
  }
}

// Tries the time prefixes first, then reads a word and looks it up. A keyword naming a type and
// followed by "#" starts a typed literal, such as BYTE#16#FF, whose type goes to litType_ and
// whose value is read by Number.
int IecScanner::Word() {
  struct Prefix {
    const char* text;
    int kind;  // 0 duration, 1 date, 2 time of day, 3 date and time
  };
  static constexpr Prefix kPrefixes[] = {
      {"T#", 0}, {"TIME#", 0}, {"D#", 1}, {"DATE#", 1}, {"TOD#", 2}, {"TIME_OF_DAY#", 2},
      {"DT#", 3}, {"DATE_AND_TIME#", 3},
  };
  for (const auto& p : kPrefixes) {
    size_t n = std::strlen(p.text);
    // A prefix matches wholly in capitals or wholly in small letters: "T#" and "t#" do, "Time#"
    // does not. As the "#" is part of the match, "T#" cannot take the start of "TOD#".
    for (int lower = 0; lower < 2; ++lower) {
      bool match = cur_ + n <= end_;
      for (size_t i = 0; match && i < n; ++i) {
        char want = p.text[i];
        if (lower && want >= 'A' && want <= 'Z') want = static_cast<char>(want + 32);
        match = text_[cur_ + i] == want;
      }
      if (!match) continue;
      cur_ += n;
      switch (p.kind) {
        case 0: return Duration();
        case 1: return Date();
        case 2: return TimeOfDay();
        default: return DateTime();
      }
    }
  }
  size_t start = cur_;
  while (IsWordChar(Ch())) ++cur_;
  ident_ = editors::ToUpperAnsi(std::string_view(text_ + start, cur_ - start));
  int code = IECFindKeyword(ident_);
  if (code < 0) return Set(kTokIdentifier);
  code_ = code;
  if (code == 23 || code == 24) {
    bool_ = code == 23;
    return Set(kTokBool);
  }
  if (code >= 73 && code <= 89 && Ch() == '#') {
    ++cur_;
    if (code == 85) return Set(kTokFault);
    litType_ = code;
    if (IsWordStart(Ch())) {
      size_t w = cur_;
      while (IsWordChar(Ch())) ++cur_;
      std::string word = editors::ToUpperAnsi(std::string_view(text_ + w, cur_ - w));
      if (word == "TRUE" || word == "FALSE") {
        bool_ = word == "TRUE";
        return Set(kTokBool);
      }
      return Set(kTokFault);
    }
    if (!IsDigit(Ch())) return Set(kTokFault);
    int cls = Number();
    litType_ = code;
    // BOOL is the one type whose range is checked here: BOOL#1 becomes a kTokBool, BOOL#2 a fault.
    // For the others the number is returned as read, and a caller has to compare it with the type.
    if (code == 86) {
      if (cls == kTokInteger && integer_ <= 1) {
        bool_ = static_cast<int>(integer_);
        return Set(kTokBool);
      }
      return Set(kTokFault);
    }
    return cls;
  }
  return Set(kTokKeyword);
}

bool IecScanner::DigitsWithSeparators(uint64_t& value, uint64_t limit) {
  // Decimal digits with single '_' between them; false on "__", a trailing '_' or an
  // overflow of the limit. The cursor stays behind what was taken.
  if (!IsDigit(Ch())) return false;
  value = 0;
  bool ok = true;
  for (;;) {
    char c = Ch();
    if (IsDigit(c)) {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // Past the limit the value is pinned to limit + 1, so long input cannot wrap around. With
      // limit 99, "123" goes 1, 12, 100 and fails. Number uses the pinned value to tell an
      // overflow from a misplaced "_".
      if (value > limit) ok = false, value = limit + 1;
      ++cur_;
    } else if (c == '_' && IsDigit(At(cur_ + 1))) {
      ++cur_;
    } else if (c == '_') {
      ++cur_;
      return false;
    } else {
      return ok;
    }
  }
}

// Starts behind the "2#", "8#" or "16#". Failures are remembered, not returned at once, so the
// remaining digits are still consumed. 16#FF_FF gives 65535; a value over 32 bits is pinned just
// above the range and faults.
int IecScanner::BasedInteger(unsigned base) {
  uint64_t value = 0;
  bool ok = true, any = false;
  for (;;) {
    char c = Ch();
    int d = HexValue(c);
    if (d >= 0 && static_cast<unsigned>(d) < base) {
      value = value * base + static_cast<unsigned>(d);
      if (value > 0xFFFFFFFFull) ok = false, value = 0x100000000ull;
      any = true;
      ++cur_;
    } else if (c == '_') {
      ++cur_;
      int next = HexValue(Ch());
      if (!any || next < 0 || static_cast<unsigned>(next) >= base) ok = false;
    } else {
      break;
    }
  }
  if (!any || !ok) return Set(kTokFault);
  integer_ = static_cast<uint32_t>(value);
  return Set(kTokInteger);
}

int IecScanner::Number() {
  if (Ch() == '2' && At(cur_ + 1) == '#') return cur_ += 2, BasedInteger(2);
  if (Ch() == '8' && At(cur_ + 1) == '#') return cur_ += 2, BasedInteger(8);
  if (Ch() == '1' && At(cur_ + 1) == '6' && At(cur_ + 2) == '#') return cur_ += 3, BasedInteger(16);
  size_t p = cur_;
  while (IsDigit(At(p)) || At(p) == '_') ++p;
  char c = At(p);
  // Looks ahead past the digits before choosing a reader. A "." followed by another "." is a
  // range, so "1..5" gives the integer 1 and leaves ".." for the next call, while "1.5" and "1E3"
  // go to Real.
  if ((c == '.' && At(p + 1) != '.') || c == 'E' || c == 'e') return Real();
  size_t start = cur_;
  uint64_t value = 0;
  if (DigitsWithSeparators(value, 0xFFFFFFFFull)) {
    integer_ = static_cast<uint32_t>(value);
    return Set(kTokInteger);
  }
  if (value > 0xFFFFFFFFull) {
    // An integer beyond 32 bits is read again as a real.
    cur_ = start;
    return Real();
  }
  return Set(kTokFault);
}

// Collects the digits without "_" for strtod. Digits are required before the point but not after
// it, so "1." is accepted, while an "E" without digits faults.
int IecScanner::Real() {
  std::string digits;
  bool ok = true;
  auto take = [&](bool required) {
    bool any = false;
    for (;;) {
      char c = Ch();
      if (IsDigit(c)) {
        digits += c;
        any = true;
        ++cur_;
      } else if (c == '_') {
        ++cur_;
        if (!any || !IsDigit(Ch())) ok = false;
      } else {
        break;
      }
    }
    if (required && !any) ok = false;
  };
  take(true);
  if (Ch() == '.' && At(cur_ + 1) != '.') {
    digits += '.';
    ++cur_;
    take(false);
  }
  double mantissa = std::strtod(digits.c_str(), nullptr);
  long exponent = 0;
  if (Ch() == 'E' || Ch() == 'e') {
    ++cur_;
    bool negative = false;
    if (Ch() == '+' || Ch() == '-') negative = Ch() == '-', ++cur_;
    if (!IsDigit(Ch())) ok = false;
    int64_t e = 0;
    while (IsDigit(Ch())) {
      e = e * 10 + (Ch() - '0');
      if (e > 0x7FFFFFFF) ok = false, e = 0x80000000LL;
      ++cur_;
    }
    exponent = static_cast<long>(negative ? -e : e);
  }
  if (!ok) return Set(kTokFault);
  if (mantissa != 0) {
    // Checks the size in logarithms before converting, so 1E400 faults instead of becoming
    // infinity. The negated comparisons also reject an infinite result. Zero is left out because
    // its logarithm is minus infinity: 0E999 is simply 0.
    double magnitude = std::log10(mantissa) + static_cast<double>(exponent);
    if (!(magnitude < 308.25) || !(magnitude > -307.65)) return Set(kTokFault);
  }
  // Converts mantissa and exponent together, so the value is rounded once and not again by a
  // multiplication.
  real_ = std::strtod((digits + "e" + std::to_string(exponent)).c_str(), nullptr);
  return Set(kTokReal);
}

// Reads a location letter, an optional size letter and one to five numbers joined by dots. %MW10
// gives M, W and the field 10; in %I0.1 a digit follows the location, so the size is X and the
// fields are 0 and 1. A dot with no digit behind it, or a sixth field, faults.
int IecScanner::Address() {
  addrPrefix_ = Ch();
  ++cur_;
  char loc = Upper(Ch());
  if (loc != 'I' && loc != 'Q' && loc != 'M' && loc != 'G' && loc != 'R') {
    if (Ch()) ++cur_;
    return Set(kTokFault);
  }
  ++cur_;
  addrLocation_ = loc;
  if (IsDigit(Ch())) {
    addrSize_ = 'X';
  } else {
    char size = Upper(Ch());
    if (size != 'X' && size != 'B' && size != 'W' && size != 'D' && size != 'R') {
      if (Ch()) ++cur_;
      return Set(kTokFault);
    }
    addrSize_ = size;
    ++cur_;
  }
  fieldCount_ = 0;
  for (;;) {
    if (!IsDigit(Ch())) return Set(kTokFault);
    if (fieldCount_ == 5) return Set(kTokFault);
    uint64_t v = 0;
    bool ok = true;
    while (IsDigit(Ch())) {
      v = v * 10 + static_cast<uint64_t>(Ch() - '0');
      if (v > 0xFFFFFFFFull) ok = false, v = 0x100000000ull;
      ++cur_;
    }
    if (!ok) return Set(kTokFault);
    fields_[fieldCount_++] = static_cast<uint32_t>(v);
    if (Ch() != '.') break;
    ++cur_;
  }
  return Set(kTokAddress);
}

// Resolves the "$" escapes into string_. The letters in the switch are not hex digits, so they
// cannot clash with the two-digit form, in which $41 gives 4 * 16 + 1 = 65.
int IecScanner::String() {
  ++cur_;
  string_.clear();
  bool fault = false;
  for (;;) {
    char c = Ch();
    if (c == '\0') return Set(kTokFault);
    ++cur_;
    if (c == '\'') break;
    if (c != '$') {
      string_ += c;
      continue;
    }
    char e = Ch();
    if (e == '\0') return Set(kTokFault);
    int h1 = HexValue(e), h2 = HexValue(At(cur_ + 1));
    switch (Upper(e)) {
      case '$': string_ += '$'; ++cur_; continue;
      case '\'': string_ += '\''; ++cur_; continue;
      case 'L':
      case 'N': string_ += '\n'; ++cur_; continue;
      case 'P': string_ += '\f'; ++cur_; continue;
      case 'R': string_ += '\r'; ++cur_; continue;
      case 'T': string_ += '\t'; ++cur_; continue;
      default: break;
    }
    if (h1 >= 0 && h2 >= 0) {
      string_ += static_cast<char>(h1 * 16 + h2);
      cur_ += 2;
      continue;
    }
    string_ += e;
    ++cur_;
    // An unknown escape is noted and reading goes on to the closing quote; otherwise the rest of
    // the string would be scanned as code.
    fault = true;
  }
  return Set(fault ? kTokFault : kTokString);
}

int IecScanner::Comment(bool& skip) {
  cur_ += 2;
  size_t bodyStart = cur_;
  int depth = 1;
  for (;;) {
    char c = Ch();
    if (c == '\0') return Set(kTokFault);
    if (c == '(' && At(cur_ + 1) == '*') {
      // Comments nest: each inner "(*" needs its own "*)" before the outer one can close.
      ++depth;
      cur_ += 2;
    } else if (c == '*' && At(cur_ + 1) == ')') {
      if (--depth == 0) break;
      cur_ += 2;
    } else {
      if (c == '\n') ++line_;
      ++cur_;
    }
  }
  if (!keepComments_) {
    cur_ += 2;
    skip = true;
    return class_;
  }
  comment_.assign(text_ + bodyStart, cur_ - bodyStart);
  return Set(kTokComment);
}

int IecScanner::Pragma(bool& skip) {
  size_t afterBrace = cur_ + 1;
  size_t p = afterBrace;
  for (;;) {
    char c = At(p);
    if (c == '\0' || c == '\r' || c == '\n') {
      cur_ = afterBrace;
      return Set(kTokFault);
    }
    if (c == '}') break;
    ++p;
  }
  cur_ = p + 1;
  if (!braces_) {
    skip = true;
    return class_;
  }
  return Set(kTokPragma);
}

// Adds up components in falling order of unit, each at most once. The first may exceed its usual
// bound, later ones may not: T#90m is 5400000 ms, T#1h90m faults. The total must fit 32 bits, so
// T#49d passes and T#50d does not.
int IecScanner::Duration() {
  static constexpr uint64_t kUnitMs[5] = {86400000ull, 3600000ull, 60000ull, 1000ull, 1ull};
  static constexpr uint64_t kBound[5] = {0, 23, 59, 59, 999};
  uint64_t total = 0;
  bool anyFraction = false;
  int last = -1;
  int components = 0;
  while (IsDigit(Ch())) {
    uint64_t whole = 0;
    while (IsDigit(Ch())) {
      whole = whole * 10 + static_cast<uint64_t>(Ch() - '0');
      if (whole > 0xFFFFFFFFull) whole = 0x100000000ull;
      ++cur_;
    }
    std::string fraction;
    if (Ch() == '.') {
      ++cur_;
      if (!IsDigit(Ch())) return Set(kTokFault);
      while (IsDigit(Ch())) fraction += Ch(), ++cur_;
    }
    int unit;
    char u = Ch();
    // "ms" is tested before "m"; otherwise 5ms would be read as five minutes.
    if ((u == 'm' && At(cur_ + 1) == 's') || (u == 'M' && At(cur_ + 1) == 'S')) unit = 4, cur_ += 2;
    else if (u == 'd' || u == 'D') unit = 0, ++cur_;
    else if (u == 'h' || u == 'H') unit = 1, ++cur_;
    else if (u == 'm' || u == 'M') unit = 2, ++cur_;
    else if (u == 's' || u == 'S') unit = 3, ++cur_;
    else return Set(kTokFault);
    if (unit <= last) return Set(kTokFault);
    if (components > 0 && whole > kBound[unit]) return Set(kTokFault);
    total += whole * kUnitMs[unit];
    if (!fraction.empty() && unit != 4) {
      double share = std::strtod(("0." + fraction).c_str(), nullptr);
      if (share > 0) anyFraction = true;
      total += static_cast<uint64_t>(share * static_cast<double>(kUnitMs[unit]));
    }
    if (total > 0xFFFFFFFFull) return Set(kTokFault);
    last = unit;
    ++components;
    if (Ch() == '_' && IsDigit(At(cur_ + 1))) ++cur_;
  }
  // A fraction too small to give a millisecond faults when nothing else is there: T#0.0001s is
  // refused, while T#0s is a valid zero.
  if (components == 0 || (total == 0 && anyFraction)) return Set(kTokFault);
  duration_ = static_cast<uint32_t>(total);
  return Set(kTokDuration);
}

// Yields seconds since 1970-01-01, negative before it, and leaves the cursor behind the day. The
// range checks come before MonthLength, which indexes its table by month.
bool IecScanner::ParseDate(int64_t& seconds) {
  uint64_t year = 0, month = 0, day = 0;
  if (!DigitsWithSeparators(year, 99999) || Ch() != '-') return false;
  ++cur_;
  if (!DigitsWithSeparators(month, 99) || Ch() != '-') return false;
  ++cur_;
  if (!DigitsWithSeparators(day, 99)) return false;
  if (year < 1901 || year > 2099 || month < 1 || month > 12) return false;
  int y = static_cast<int>(year), m = static_cast<int>(month);
  if (day < 1 || day > static_cast<uint64_t>(MonthLength(y, m))) return false;
  int64_t since1968 = y - 1968;
  int64_t blocks = FloorDiv(since1968, 4);
  int64_t inBlock = since1968 - blocks * 4;
  static constexpr int64_t kBlockStart[4] = {0, 366, 731, 1096};
  // A block is four years from 1968, its leap year first, and 731 is the days from 1968 to 1970.
  // For 2000-03-01: 8 blocks give 11688, less 731 is 10957, plus 31 and 29 is day 11017.
  int64_t days = blocks * 1461 + kBlockStart[inBlock] - 731;
  for (int i = 1; i < m; ++i) days += MonthLength(y, i);
  days += static_cast<int64_t>(day) - 1;
  seconds = days * 86400;
  return true;
}

int IecScanner::Date() {
  int64_t s = 0;
  if (!ParseDate(s)) return Set(kTokFault);
  date_ = s;
  return Set(kTokDate);
}

// Hours and minutes are required, seconds and fraction optional: 12:30 gives 45000000 ms. The
// number helper pins at 1000, which cannot overflow and still fails the range checks.
bool IecScanner::ParseTimeOfDay(uint32_t& ms, bool& fault) {
  auto digits = [&](uint64_t& v) {
    if (!IsDigit(Ch())) return false;
    v = 0;
    while (IsDigit(Ch())) {
      v = v * 10 + static_cast<uint64_t>(Ch() - '0');
      if (v > 1000) v = 1000;
      ++cur_;
    }
    return true;
  };
  uint64_t h = 0, m = 0, s = 0;
  if (!digits(h) || Ch() != ':') return false;
  ++cur_;
  if (!digits(m)) return false;
  uint64_t fractionMs = 0;
  if (Ch() == ':') {
    ++cur_;
    if (!digits(s)) return false;
    if (Ch() == '.') {
      ++cur_;
      if (!IsDigit(Ch())) return false;
      int taken = 0;
      for (;;) {
        char c = Ch();
        if (IsDigit(c)) {
          if (taken < 3) fractionMs = fractionMs * 10 + static_cast<uint64_t>(c - '0');
          ++taken;
          ++cur_;
        } else if (c == '_' && IsDigit(At(cur_ + 1))) {
          ++cur_;
        } else if (c == '_') {
          ++cur_;
          return false;
        } else {
          break;
        }
      }
      // Fills the fraction up to three digits: ".25" is collected as 25 and becomes 250 ms. Digits
      // after the third are dropped.
      for (int i = taken; i < 3; ++i) fractionMs *= 10;
    }
  }
  if (h >= 24 || m >= 60 || s >= 60) return false;
  fault = false;
  ms = static_cast<uint32_t>((h * 3600 + m * 60 + s) * 1000 + fractionMs);
  return true;
}

int IecScanner::TimeOfDay() {
  uint32_t ms = 0;
  bool fault = true;
  if (!ParseTimeOfDay(ms, fault)) return Set(kTokFault);
  tod_ = ms;
  return Set(kTokTimeOfDay);
}

int IecScanner::DateTime() {
  int64_t s = 0;
  if (!ParseDate(s) || Ch() != '-') return Set(kTokFault);
  ++cur_;
  uint32_t ms = 0;
  bool fault = true;
  if (!ParseTimeOfDay(ms, fault)) return Set(kTokFault);
  // Keeps whole seconds: 1970-01-02-00:00:01.9 gives 86400 + 1 = 86401.
  dateTime_ = s + ms / 1000;
  return Set(kTokDateTime);
}

}  // namespace ladder
