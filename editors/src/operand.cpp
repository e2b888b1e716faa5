/*
 * Converts operands between the internal notation and the English and German ones, and checks
 * operands and symbol names. Both directions skip leading space, find the kind by its prefix,
 * split off up to three numbers and compose the text again with the other notation's prefix. Only
 * ParseOperand checks number ranges, so checking typed text takes OperandToInternal first and
 * ParseOperand on its result. The display notation is the one piece of changing shared state; the
 * parsers take their notation as an argument.
 */
#include "editors/operand.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/util.h"
#include "plat/text.h"

namespace editors {
namespace {

std::atomic<int> g_notation{kEnglish};

// Rows: internal, English, German. The column order is the matching order (a longer prefix
// stands before every shorter one that begins it) and, reversed, the operand order.
constexpr std::string_view kPrefixes[3][kOperandKindCount] = {
    {"g", "c", "ZW", "ZV", "Z", "TW", "TV", "TE", "TA", "T", "S", "R", "PS", "P", "O", "MW", "M",
     "FW", "F", "EW", "E", "AW", "A", "@"},
    {"CFM", "CMP", "CW", "CP", "C", "TW", "TP", "TON", "TOFF", "T", "FI", "R", "PS", "P", "FU",
     "FW", "F", "EW", "E", "IW", "I", "OW", "O", "V"},
    {"BAF", "BAP", "ZW", "ZV", "Z", "TW", "TV", "TE", "TA", "T", "MI", "R", "PS", "P", "FE", "MW",
     "M", "FW", "F", "EW", "E", "AW", "A", "K"},
};

// Takes plain char without a locale: ANSI bytes above 127, negative where char is signed, simply
// do not match.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Any unknown value falls back to English, which keeps the row index into kPrefixes within the
// table.
int NormNotation(int n) { return (n == kInternal || n == kGerman) ? n : kEnglish; }

std::string_view SkipSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return s.substr(i);
}

// Cuts the longest matching run off the front of rest and returns it. The run may be empty, which
// TakeNumbers uses to mean that a number is absent.
template <class Pred>
std::string_view TakeRun(std::string_view& rest, Pred pred) {
  size_t i = 0;
  while (i < rest.size() && pred(rest[i])) ++i;
  std::string_view run = rest.substr(0, i);
  rest.remove_prefix(i);
  return run;
}

// The numbers as views into the text; a hexadecimal constant is kept upper-cased in `upper`.
struct Parts {
  // An empty view means the number was not given. The views point into the parsed text, or into
  // upper, and must not outlive it.
  std::string_view num[3];
  std::string upper;
  Parts() = default;
  Parts(const Parts&) = delete;  // num[0] may point into upper
  Parts& operator=(const Parts&) = delete;
};

// Steps common to both conversions: number 1 (the constant's value), then "." number 2 and
// "." number 3. False when something is left over.
bool TakeNumbers(std::string_view rest, int kind, Parts& p) {
  if (kind == kConstant) {
    if (!rest.empty() && rest[0] == '$') {
      p.upper = ToUpperAnsi(TakeRun(rest, [](char c) { return IsHex(c) || c == '$'; }));
      p.num[0] = p.upper;
    } else {
      // Signs are taken anywhere in the run, so "12-3" passes here as one number; ConstantTextOk
      // rejects it later, in ParseOperand only.
      p.num[0] = TakeRun(rest, [](char c) { return IsDigit(c) || c == '+' || c == '-'; });
    }
  } else {
    p.num[0] = TakeRun(rest, IsDigit);
  }
  for (int i = 1; i < 3 && !rest.empty(); ++i) {
    if (rest[0] != '.') return false;
    rest.remove_prefix(1);
    p.num[i] = TakeRun(rest, IsDigit);
  }
  return rest.empty();
}

// Writes into s without a temporary; `source`, which the parts view, may be s itself.
void Compose(std::string_view prefix, const Parts& p, std::string& s, std::string_view source) {
  const std::less<const char*> before;
  // If source lies in the buffer of s, the assign below would overwrite the characters the parts
  // still view, so the result is built in a fresh string first. std::less orders even pointers
  // into unrelated buffers, which a plain < does not promise.
  if (!before(source.data(), s.data()) && before(source.data(), s.data() + s.capacity() + 1)) {
    std::string fresh;
    Compose(prefix, p, fresh, {});
    s = std::move(fresh);
    return;
  }
  s.assign(prefix);
  // Counts up to the last number present, so a gap stays visible: "E1..3" keeps both dots and is
  // then refused by the range check.
  const int count = !p.num[2].empty() ? 3 : !p.num[1].empty() ? 2 : !p.num[0].empty() ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    if (i) s += '.';
    s += p.num[i];
  }
}

// The value as the shared number parser reads it (32-bit, wrapping), and in exact the value
// without the wrap (saturated), so that a range check cannot be fooled by the wrap.
int NumberValue(std::string_view t, int64_t* exact) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  std::int32_t value = 0;
  core::ParseNumber(value, t);
  int64_t x = 0;
  // Capping after every digit keeps x * 16 + d far below the int64_t limit, however long the text
  // is. The cap lies above every range checked here: 4294967297 wraps to 1 in 32 bits but stays
  // out of range in exact.
  constexpr int64_t kCap = int64_t{1} << 40;
  std::size_t i = 0;
  bool neg = false;
  if (!t.empty() && t[0] == '$') {
    for (i = 1; i < t.size() && IsHex(t[i]); ++i) {
      char c = t[i];
      // Setting bit 0x20 turns A-F into a-f: 'B' becomes 'b', which gives 11.
      int d = IsDigit(c) ? c - '0' : ((c | 0x20) - 'a' + 10);
      x = std::min(kCap, x * 16 + d);
    }
  } else {
    if (!t.empty() && t[0] == '-') {
      neg = true;
      i = 1;
    }
    for (; i < t.size() && IsDigit(t[i]); ++i) x = std::min(kCap, x * 10 + (t[i] - '0'));
  }
  if (exact) *exact = neg ? -x : x;
  return value;
}

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Stricter than the split in TakeNumbers: either "$" and at least one hexadecimal digit, or at
// most one leading sign and at least one decimal digit.
bool ConstantTextOk(std::string_view t) {
  if (t.empty()) return false;
  if (t[0] == '$') {
    if (t.size() < 2) return false;
    for (size_t i = 1; i < t.size(); ++i)
      if (!IsHex(t[i])) return false;
    return true;
  }
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (!IsDigit(t[i])) return false;
  return true;
}

// x must hold the unwrapped values from NumberValue. A required number that is absent fails
// through need, and a surplus one is refused by the has tests.
bool CheckRanges(int kind, const Parts& p, const int64_t x[3]) {
  bool has[3] = {!p.num[0].empty(), !p.num[1].empty(), !p.num[2].empty()};
  auto need = [&](int i, int64_t lo, int64_t hi) { return has[i] && InRange(x[i], lo, hi); };
  switch (kind) {
    case kCfmCall:
    case kCmpCall:
      return need(0, 0, 99) && !has[1] && !has[2];
    case kProgramStatus:
    case kProgram:
      return need(0, 0, 63) && !has[1] && !has[2];
    case kInitialFlag:
    case kErrorWord:
    case kErrorBit:
      return !has[0] && !has[1] && !has[2];
    case kFlagWord:
      return need(0, 0, 9999) && !has[1] && !has[2];
    case kFlag:
      return need(0, 0, 9999) && need(1, 0, 15) && !has[2];
    case kInputWord:
    case kOutputWord:
      // Two forms with different limits: one number runs from 0 to 255, but with a second the
      // first must be 1 to 99. "EW100" is therefore valid and "EW100.3" is not.
      if (has[2]) return false;
      if (!has[1]) return need(0, 0, 255);
      return need(0, 1, 99) && need(1, 0, 15);
    case kInput:
    case kOutput:
      // The short form needs both numbers, so "E0" fails and "E0.0" passes. With three numbers the
      // first starts at 1: "E1.0.0" passes and "E0.0.0" does not.
      if (!has[2]) return need(0, 0, 255) && need(1, 0, 15);
      return need(0, 1, 99) && need(1, 0, 15) && need(2, 0, 15);
    case kConstant:
      // The range joins signed and unsigned 16-bit values, so both -32768 and $FFFF are accepted.
      return ConstantTextOk(p.num[0]) && InRange(x[0], -32768, 65535) && !has[1] && !has[2];
    default:  // counters, timers, registers, function units: n 0-255
      return need(0, 0, 255) && !has[1] && !has[2];
  }
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool StartsWithNoCase(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && EqualsNoCase(s.substr(0, p.size()), p);
}

}  // namespace

int DisplayNotation() { return g_notation.load(std::memory_order_relaxed); }
void SetDisplayNotation(int notation) {
  // Only English or German can be stored; kInternal, like any other value, becomes English.
  g_notation.store(notation == kGerman ? kGerman : kEnglish, std::memory_order_relaxed);
}
int NotationFromMarker(std::string_view marker) {
  return EqualsNoCase(marker, "STL-D") ? kGerman : kEnglish;
}

std::string_view OperandPrefix(int notation, int kind) {
  if (kind < 0 || kind >= kOperandKindCount) return {};
  return kPrefixes[NormNotation(notation)][kind];
}

bool IsBitKind(int kind) {
  switch (kind) {
    case kCounter: case kTimerOn: case kTimerOff: case kTimer: case kInitialFlag:
    case kProgramStatus: case kProgram: case kFlag: case kErrorBit: case kInput: case kOutput:
      return true;
    default:
      return false;
  }
}

unsigned char FoldCase(unsigned char c) { return plat::FoldAnsiLetter(c); }

std::string ToUpperAnsi(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Reads internal notation, where letter case counts. A result of 0 has two meanings: if the text
// does not split, *out is left untouched, but if only a range fails, *out is filled in. Callers
// tell them apart by out->kind, so it should be negative beforehand. "M12.3" in English gives
// "F12.3" with the numbers 12, 3 and -1.
int ParseOperand(std::string_view text, ParsedOperand* out, int notation) {
  std::string_view rest = SkipSpace(text);
  if (rest.empty()) return 0;
  int kind = -1;
  // The first match wins, so column order decides: "MW5" meets "MW" before "M", which would leave
  // "W5" over and fail.
  for (int k = 0; k < kOperandKindCount; ++k) {
    // The first letter rules out most kinds without a compare.
    if (kPrefixes[0][k][0] == rest[0] && StartsWith(rest, kPrefixes[0][k])) {
      kind = k;
      break;
    }
  }
  if (kind < 0) return 0;
  rest.remove_prefix(kPrefixes[0][kind].size());
  Parts p;
  if (!TakeNumbers(rest, kind, p)) return 0;
  // -1 marks an absent number. A constant can have the value -1 as well, so for that kind n1 alone
  // does not show absence.
  int64_t exact[3] = {-1, -1, -1};
  int value[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (!p.num[i].empty()) value[i] = NumberValue(p.num[i], &exact[i]);
  if (out) {
    // text goes along as the source because it may be a view of out->display itself.
    Compose(OperandPrefix(notation == kInternal ? kInternal : notation, kind), p, out->display, text);
    out->n1 = value[0];
    out->n2 = value[1];
    out->n3 = value[2];
    out->kind = kind;
  }
  return CheckRanges(kind, p, exact) ? 1 : 0;
}

std::string ParseOperandToString(std::string_view text, int notation) {
  ParsedOperand op;
  if (!ParseOperand(text, &op, notation)) return {};
  return op.display;
}

// The way back from display to internal notation, ignoring letter case in the prefix. Ranges are
// not checked: "f300.99" in English returns 1 and "M300.99". On failure internal keeps its old
// value. Any notation but German is read as English.
int OperandToInternal(std::string_view text, std::string& internal, int notation) {
  std::string_view rest = SkipSpace(text);
  if (rest.empty()) return 0;
  const int row = notation == kGerman ? kGerman : kEnglish;
  int kind = -1;
  for (int k = 0; k < kOperandKindCount; ++k) {
    if (StartsWithNoCase(rest, kPrefixes[row][k])) {
      kind = k;
      break;
    }
  }
  if (kind < 0) return 0;
  rest.remove_prefix(kPrefixes[row][kind].size());
  // Only these two calls may have space before the number: "CFM 12" gives "g12", while "F 1" fails
  // in TakeNumbers.
  if (kind == kCfmCall || kind == kCmpCall) rest = SkipSpace(rest);
  Parts p;
  if (!TakeNumbers(rest, kind, p)) return 0;
  Compose(kPrefixes[0][kind], p, internal, text);
  return 1;
}

std::string OperandToInternalString(std::string_view text, int notation) {
  std::string r;
  if (!OperandToInternal(text, r, notation)) return {};
  return r;
}

bool IsValidDisplayOperand(std::string_view text, int notation) {
  std::string internal;
  // The order matters: the first call fills internal, and the second adds the range check.
  return OperandToInternal(text, internal, notation) && ParseOperand(internal, nullptr, notation);
}

int IsValidSymbolName(std::string_view text) {
  static constexpr unsigned char kExtra[] = {
      0xD1, 0xF1, 0xFA, 0xF3, 0xED, 0xE1, 0x83, 0xD7, 0xD8, 0xA3, 0xF8, 0xDC, 0xD6,
      0xFF, 0xF9, 0xFB, 0xF2, 0xF6, 0xF4, 0xC6, 0xE6, 0xC9, 0xC5, 0xC4, 0xEC, 0xEE,
      0xEF, 0xE8, 0xEB, 0xEA, 0xE7, 0xE5, 0xE0, 0xE4, 0xE2, 0xE9, 0xFC, 0xC7};
  auto isLetter = [](unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || c == '_') return true;
    for (unsigned char e : kExtra)
      if (c == e) return true;
    return false;
  };
  if (text.empty()) return 0;
  // Upper-casing only matters for a-z: the accented letters are listed in both cases.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    // Digits and dots count only after the first character, so "PUMP.1" is a name and "1PUMP" is
    // not.
    bool ok = isLetter(c) || (i > 0 && (IsDigit(static_cast<char>(c)) || c == '.'));
    if (!ok) return 0;
  }
  return 1;
}

int CompareOperands(const ParsedOperand& a, const ParsedOperand& b) {
  // Higher kinds sort first, so outputs come before inputs. Within a kind the numbers ascend, and
  // an absent one, being -1, comes before 0: "EW5" stands before "EW5.0".
  if (a.kind != b.kind) return a.kind > b.kind ? -1 : 1;
  const int an[3] = {a.n1, a.n2, a.n3};
  const int bn[3] = {b.n1, b.n2, b.n3};
  for (int i = 0; i < 3; ++i)
    if (an[i] != bn[i]) return an[i] < bn[i] ? -1 : 1;
  return 0;
}

}  // namespace editors
