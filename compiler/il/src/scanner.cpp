/*
 * Cuts an intermediate text into tokens by longest match. LongestShape() looks at the first
 * letters to find which token form fits and how long it is, and Scanner::Next() turns that form
 * into a code, kind and numbers. Relations, word functions and single characters are handled in
 * Next() itself. IsOperandToken() uses the same shape test without building a token, so both agree
 * on what an operand looks like. The scanner's position and line number are its only state and
 * move forward only.
 */
#include "il/charset.h"
#include "il/il.h"

#include <cctype>
#include <cstring>

namespace il {
namespace {

// The token shapes: n stands for one or more decimal digits, h for hexadecimal ones.
enum class Shape {
  kBit3,       // [AE]n.n.n
  kBit2,       // [AEMF]n.n
  kProgram,    // Pn PSn
  kSingleBit,  // F S
  kWord2,      // [AE]Wn.n
  kWord1,      // AWn EWn MWn ZWn ZVn FWn AVn EVn FVn MVn Rn On
  kWordAlone,  // FW
  kTimerWord,  // TVn TWn
  kTimer,      // Tn TAn TEn
  kCounter,    // Zn
  kStep,       // #n
  kConstDec,   // @n
  kConstNeg,   // @-n
  kConstHex,   // @$h
  kTimeConst,  // n.n
  kNumber,     // n
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds upper-case letters onto lower case, so one range test covers both.
bool IsHex(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The numbers of a matched text in order, read like "%u" (wrapping at 32 bits).
int Numbers(std::string_view s, std::int64_t out[3], bool hex = false) {
  int n = 0;
  std::size_t i = 0;
  auto cls = [hex](char c) { return hex ? IsHex(c) : IsDigit(c); };
  while (i < s.size() && n < 3) {
    // Letters, dots and signs merely separate numbers: "A5.6.2" yields 5, 6, 2. A minus sign is
    // lost here and has to be applied by the caller.
    if (!cls(s[i])) {
      ++i;
      continue;
    }
    // Unsigned arithmetic makes the wrap well defined: 4294967296 reads as 0.
    std::uint32_t v = 0;
    while (i < s.size() && cls(s[i])) {
      char c = s[i++];
      unsigned d = IsDigit(c) ? unsigned(c - '0') : unsigned(std::tolower(c) - 'a' + 10);
      v = v * (hex ? 16u : 10u) + d;
    }
    out[n++] = v;
  }
  return n;
}

// Characters that are tokens by themselves. Others without a matching shape are still handed on,
// but reported first.
constexpr CharSet IsCharToken("()*+,-/abcdfgijlmnoqrsuvwx");

// Length of the digit run at i, zero when there is none or i is at or past the end.
std::size_t Digits(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && IsDigit(s[j])) ++j;
  return j - i;
}

// Past "n" from i, and past ".n" when one follows: the end, or i when no digit is there.
std::size_t Number(std::string_view s, std::size_t i, bool dotted) {
  std::size_t j = i + Digits(s, i);
  if (j == i || !dotted || j >= s.size() || s[j] != '.') return j;
  // A dot counts only with a digit behind it: "12.5" ends at 4, but "12." ends at 2 and leaves the
  // dot for the next token.
  std::size_t d = Digits(s, j + 1);
  return d ? j + 1 + d : j;
}

// The shape of the longest token that `rest` (not empty) starts with, and its length; false
// when none. The first letters decide which shapes can follow.
bool LongestShape(std::string_view rest, Shape* shape, std::size_t* length) {
  // Reading past the end gives NUL, which matches no letter or digit, so the cases below need no
  // length checks.
  auto at = [&](std::size_t i) { return i < rest.size() ? rest[i] : '\0'; };
  auto found = [&](Shape s, std::size_t n) {
    *shape = s;
    *length = n;
    return true;
  };
  // A letter pair and a number ("AW12"), when the number is there.
  auto word = [&](Shape s) {
    std::size_t d = Digits(rest, 2);
    return d ? found(s, 2 + d) : false;
  };
  const char c = rest[0], c1 = at(1);
  switch (c) {
    case 'A':
    case 'E':
      if (IsDigit(c1)) {
        std::size_t two = Number(rest, 1, true);
        // Equal ends mean that no ".n" followed, and a bare "A1" is not an operand.
        if (two == Number(rest, 1, false)) return false;  // no "n.n"
        // For "A5.6.2" `two` is 4, the second dot is there and one digit follows, so the length is
        // 6. Without that digit the two-number form is kept.
        std::size_t d = at(two) == '.' ? Digits(rest, two + 1) : 0;
        return d ? found(Shape::kBit3, two + 1 + d) : found(Shape::kBit2, two);
      }
      if (c1 == 'W') {
        std::size_t end = Number(rest, 2, true);
        if (end == 2) return false;
        return found(end == Number(rest, 2, false) ? Shape::kWord1 : Shape::kWord2, end);
      }
      return c1 == 'V' && word(Shape::kWord1);
    case 'M':
    case 'F': {
      // F and FW are tokens without a number, M and MW are not. So "F3" falls back to F and leaves
      // the 3 as a number of its own, while "M3" matches nothing.
      const bool single = c == 'F';
      if (IsDigit(c1)) {
        std::size_t end = Number(rest, 1, true);
        if (end != Number(rest, 1, false)) return found(Shape::kBit2, end);
      } else if (c1 == 'W' || c1 == 'V') {
        if (word(Shape::kWord1)) return true;
        if (single && c1 == 'W') return found(Shape::kWordAlone, 2);
      }
      return single && found(Shape::kSingleBit, 1);
    }
    case 'P':
      if (IsDigit(c1)) return found(Shape::kProgram, 1 + Digits(rest, 1));
      return c1 == 'S' && word(Shape::kProgram);
    case 'S': return found(Shape::kSingleBit, 1);
    case 'Z':
      if (IsDigit(c1)) return found(Shape::kCounter, 1 + Digits(rest, 1));
      return (c1 == 'W' || c1 == 'V') && word(Shape::kWord1);
    case 'R':
    case 'O': return IsDigit(c1) && found(Shape::kWord1, 1 + Digits(rest, 1));
    case 'T':
      if (IsDigit(c1)) return found(Shape::kTimer, 1 + Digits(rest, 1));
      if (c1 == 'V' || c1 == 'W') return word(Shape::kTimerWord);
      return (c1 == 'A' || c1 == 'E') && word(Shape::kTimer);
    case '#': return IsDigit(c1) && found(Shape::kStep, 1 + Digits(rest, 1));
    case '@':
      if (IsDigit(c1)) return found(Shape::kConstDec, 1 + Digits(rest, 1));
      if (c1 == '-') return word(Shape::kConstNeg);
      if (c1 == '$') {
        // Hex digits include a to f, which are also keyword characters, so `@$1d` is one constant.
        // A blank must separate the constant from a following `d`.
        std::size_t j = 2;
        while (j < rest.size() && IsHex(rest[j])) ++j;
        return j > 2 && found(Shape::kConstHex, j);
      }
      return false;
    default:
      if (!IsDigit(c)) return false;
      std::size_t end = Number(rest, 0, true);
      return found(end == Number(rest, 0, false) ? Shape::kNumber : Shape::kTimeConst, end);
  }
}

// What the scanner passes over between tokens.
bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || static_cast<unsigned char>(c) >= 128; }

}  // namespace

// Expects a dot in the text, which the time-constant shape guarantees for calls from the scanner.
std::int64_t TimeConstantHundredths(std::string_view text) {
  std::size_t dot = text.find('.');
  std::int64_t v[3] = {0, 0, 0};
  Numbers(text.substr(0, dot), v);
  std::int64_t whole = v[0];
  std::string_view frac = text.substr(dot + 1);
  std::int64_t f[3] = {0, 0, 0};
  Numbers(frac, f);
  std::int64_t part = 0;
  // The number of digits sets the scale, not the value: "0.5" gives 50, "0.05" gives 5, and
  // "0.125" is cut to 12.
  switch (frac.size()) {
    case 1: part = f[0] * 10; break;
    case 2: part = f[0]; break;
    case 3: part = f[0] / 10; break;
    case 4: part = f[0] / 100; break;
    default: part = 0; break;
  }
  return whole * 100 + part;
}

Scanner::Scanner(std::string text) : text_(std::move(text)) {}

Token Scanner::Next() {
  Token t;
  Next(t);
  return t;
}

void Scanner::Next(Token& t) {
  t.code = kEnd;
  t.kind.clear();
  t.num = 0;
  t.sub = 0;
  t.text.clear();
  for (;;) {
    // The position stays at the end, so further calls keep returning kEnd.
    if (pos_ >= text_.size()) {
      t.line = line_;
      return;
    }
    char c = text_[pos_];
    unsigned char uc = static_cast<unsigned char>(c);
    // A carriage return is not among these, so it would be reported as an unknown character; texts
    // need bare newlines.
    if (c == ' ' || c == '\t' || c == '\n') {
      if (c == '\n') ++line_;
      ++pos_;
      continue;
    }
    if (uc >= 128) {
      ++pos_;
      continue;
    }
    // Thrown before the position moves past the letter, so the scan cannot continue beyond it.
    if (c == 'p') throw ScanFatal(6, "Unknown operation ");

    std::string_view rest(text_.data() + pos_, text_.size() - pos_);
    t.line = line_;

    std::size_t best = 0;
    Shape shape{};
    const bool matched = LongestShape(rest, &shape, &best);
    // Relations and word functions.
    std::size_t relLen = 0;
    int relCode = 0;
    if (c == '<') {
      relLen = 1, relCode = kLess;
      // The two-character relations are tried here so that "<=" does not become "<" followed by
      // "=".
      if (rest.size() > 1 && rest[1] == '>') relLen = 2, relCode = kNotEqual;
      else if (rest.size() > 1 && rest[1] == '=') relLen = 2, relCode = kLessEqual;
    } else if (c == '>') {
      relLen = 1, relCode = kGreater;
      if (rest.size() > 1 && rest[1] == '=') relLen = 2, relCode = kGreaterEqual;
    } else if (c == '=') {
      relLen = 1, relCode = kEqual;
    }
    if (relLen) {
      t.code = relCode;
      t.text.assign(rest.substr(0, relLen));
      pos_ += relLen;
      return;
    }
    // Only z0 to z8 exist. With "z9" the `z` is reported as unknown and the 9 becomes a number.
    if (c == 'z' && rest.size() > 1 && rest[1] >= '0' && rest[1] <= '8') {
      t.code = kWordFunction;
      t.text.assign(rest.substr(0, 2));
      t.kind = t.text;
      t.num = rest[1] - '0';
      pos_ += 2;
      return;
    }
    if (!matched) {
      // Consumes one character whatever it is, so the scan makes progress on bad input. For "A1"
      // the `A` is reported and the next call returns the number 1.
      ++pos_;
      t.text.assign(1, c);
      t.code = uc;
      if (!IsCharToken(c) && onUnknown) onUnknown(line_, c);
      return;
    }
    // A matched token of 99 characters passes and one of 100 ends the scan.
    if (best > kMaxTokenLength) throw ScanFatal(0, "Token buffer overflow");

    std::string_view m = rest.substr(0, best);
    t.text.assign(m);
    pos_ += best;
    std::int64_t n[3] = {0, 0, 0};
    switch (shape) {
      case Shape::kBit3:
        Numbers(m, n);
        t.code = kBitOperand;
        t.kind.assign(1, m[0]);
        t.num = n[1];
        // The module number shares `sub` with the bit: "A5.6.2" gives num 6 and sub 2 + 5 * 256 =
        // 1282. A two-number operand below 256 in its bit part therefore reads as module 0.
        t.sub = n[2] + n[0] * 256;
        break;
      case Shape::kBit2:
        Numbers(m, n);
        t.code = kBitOperand;
        t.kind.assign(1, m[0]);
        t.num = n[0];
        t.sub = n[1];
        break;
      case Shape::kProgram:
        Numbers(m, n);
        t.code = kBitOperand;
        t.kind = m[1] == 'S' ? "PS" : "P";
        // The number goes into `sub`, and `num` stays 0.
        t.sub = n[0];
        break;
      case Shape::kSingleBit:
        t.code = kBitOperand;
        t.kind.assign(1, m[0]);
        break;
      case Shape::kWord2:
        Numbers(m, n);
        t.code = kWordOperand;
        t.kind.assign(m.substr(0, 2));
        t.num = n[1];
        // Unlike the bit form, a word keeps the module number unscaled: "AW5.4" gives num 4 and
        // sub 5.
        t.sub = n[0];
        break;
      case Shape::kWord1: {
        Numbers(m, n);
        t.code = kWordOperand;
        std::size_t letters = IsDigit(m[1]) ? 1 : 2;
        t.kind.assign(m.substr(0, letters));
        // A number after FW is dropped, so "FW3" and "FW" give the same num.
        t.num = t.kind == "FW" ? 0 : n[0];
        break;
      }
      case Shape::kWordAlone:
        t.code = kWordOperand;
        t.kind = "FW";
        break;
      case Shape::kTimerWord:
      case Shape::kTimer:
      case Shape::kCounter: {
        Numbers(m, n);
        t.code = shape == Shape::kTimerWord ? kTimerWord
                 : shape == Shape::kTimer   ? kTimer
                                                     : kCounter;
        std::size_t letters = IsDigit(m[1]) ? 1 : 2;
        t.kind.assign(m.substr(0, letters));
        t.num = n[0];
        break;
      }
      case Shape::kStep:
        Numbers(m, n);
        t.code = kStepLabel;
        t.kind = "#";
        t.num = n[0];
        break;
      case Shape::kConstDec:
      case Shape::kConstNeg:
        Numbers(m, n);
        t.code = kConstant;
        t.kind = "@";
        // Numbers() skipped the minus sign, so the value is negated here; it fits because n is 64
        // bits wide and holds at most 32 bits.
        t.num = shape == Shape::kConstNeg ? -n[0] : n[0];
        break;
      case Shape::kConstHex:
        Numbers(m.substr(2), n, true);
        t.code = kConstant;
        t.kind = "@";
        t.num = n[0];
        break;
      case Shape::kTimeConst:
        t.code = kTimeConstant;
        t.kind = "@";
        t.num = TimeConstantHundredths(m);
        break;
      case Shape::kNumber:
        Numbers(m, n);
        t.code = kNumber;
        t.num = n[0];
        break;
    }
    return;
  }
}

// Works without a Scanner, so unknown characters or an overlong token simply give false, with no
// callback and no exception.
bool IsOperandToken(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSkipped(text[i])) ++i;
  if (i == text.size()) return false;
  std::size_t n = 0;
  Shape shape{};
  if (!LongestShape(text.substr(i), &shape, &n) || n > kMaxTokenLength) return false;
  for (std::size_t j = i + n; j < text.size(); ++j)
    if (!IsSkipped(text[j])) return false;
  // Plain numbers and time constants scan as one token too, but do not count as operands.
  return shape != Shape::kTimeConst && shape != Shape::kNumber;
}

bool IsSingleTokenForTesting(std::string_view text, int code, Token* out) {
  Scanner s{std::string(text)};
  bool unknown = false;
  s.onUnknown = [&](int, char) { unknown = true; };
  try {
    Token t = s.Next();
    if (t.code != code || unknown) return false;
    // A second scan must reach the end, which rejects trailing tokens but allows whitespace. `out`
    // is written only after that, so it keeps its old value on failure.
    Token end = s.Next();
    if (end.code != kEnd || unknown) return false;
    if (out) *out = t;
    return true;
  } catch (const ScanFatal&) {
    return false;
  }
}

}  // namespace il
