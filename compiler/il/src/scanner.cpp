#include "il/charset.h"
#include "il/il.h"

#include <array>
#include <cctype>
#include <cstring>

namespace il {
namespace {

// Pattern mini-language: '9' one or more decimal digits, 'h' one or more hexadecimal digits,
// every other character stands for itself.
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

struct Pattern {
  const char* text;
  Shape shape;
};

// Order matters only for equal lengths, which these patterns never produce.
constexpr Pattern kPatterns[] = {
    {"A9.9.9", Shape::kBit3},   {"E9.9.9", Shape::kBit3},   {"A9.9", Shape::kBit2},
    {"E9.9", Shape::kBit2},     {"M9.9", Shape::kBit2},     {"F9.9", Shape::kBit2},
    {"P9", Shape::kProgram},    {"PS9", Shape::kProgram},   {"F", Shape::kSingleBit},
    {"S", Shape::kSingleBit},   {"AW9.9", Shape::kWord2},   {"EW9.9", Shape::kWord2},
    {"AW9", Shape::kWord1},     {"EW9", Shape::kWord1},     {"MW9", Shape::kWord1},
    {"ZW9", Shape::kWord1},     {"ZV9", Shape::kWord1},     {"FW9", Shape::kWord1},
    {"AV9", Shape::kWord1},     {"EV9", Shape::kWord1},     {"FV9", Shape::kWord1},
    {"MV9", Shape::kWord1},     {"R9", Shape::kWord1},      {"O9", Shape::kWord1},
    {"FW", Shape::kWordAlone},  {"TV9", Shape::kTimerWord}, {"TW9", Shape::kTimerWord},
    {"T9", Shape::kTimer},      {"TA9", Shape::kTimer},     {"TE9", Shape::kTimer},
    {"Z9", Shape::kCounter},    {"#9", Shape::kStep},       {"@9", Shape::kConstDec},
    {"@-9", Shape::kConstNeg},  {"@$h", Shape::kConstHex},  {"9.9", Shape::kTimeConst},
    {"9", Shape::kNumber},
};

constexpr int MostPatternsOfOneFirst() {
  int most = 0;
  for (int c = 0; c < 128; ++c) {
    int n = 0;
    for (const Pattern& p : kPatterns) n += p.text[0] == '9' ? (c >= '0' && c <= '9') : p.text[0] == c;
    most = n > most ? n : most;
  }
  return most;
}

// The patterns that can start with each character, in table order: most characters start none.
struct Candidates {
  const Pattern* list[MostPatternsOfOneFirst()];
  int count = 0;
};
const std::array<Candidates, 128>& PatternsByFirst() {
  static const std::array<Candidates, 128> table = [] {
    std::array<Candidates, 128> t{};
    for (const Pattern& p : kPatterns) {
      for (int c = 0; c < 128; ++c) {
        const bool starts = p.text[0] == '9' ? (c >= '0' && c <= '9') : p.text[0] == c;
        if (starts) t[static_cast<std::size_t>(c)].list[t[static_cast<std::size_t>(c)].count++] = &p;
      }
    }
    return t;
  }();
  return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

std::size_t Match(const char* pat, std::string_view s) {
  std::size_t i = 0;
  for (const char* p = pat; *p; ++p) {
    if (*p == '9' || *p == 'h') {
      std::size_t start = i;
      if (*p == '9')
        while (i < s.size() && IsDigit(s[i])) ++i;
      else
        while (i < s.size() && IsHex(s[i])) ++i;
      if (i == start) return 0;
    } else {
      if (i >= s.size() || s[i] != *p) return 0;
      ++i;
    }
  }
  return i;
}

// The numbers of a matched text in order, read like "%u" (wrapping at 32 bits).
int Numbers(std::string_view s, std::int64_t out[3], bool hex = false) {
  int n = 0;
  std::size_t i = 0;
  auto cls = [hex](char c) { return hex ? IsHex(c) : IsDigit(c); };
  while (i < s.size() && n < 3) {
    if (!cls(s[i])) {
      ++i;
      continue;
    }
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

constexpr CharSet IsCharToken("()*+,-/abcdfgijlmnoqrsuvwx");

// The longest pattern that `rest` (not empty, first character below 128) starts with, and
// its length; null when none.
const Pattern* Longest(std::string_view rest, std::size_t* length) {
  std::size_t best = 0;
  const Pattern* bestPat = nullptr;
  const Candidates& candidates = PatternsByFirst()[static_cast<unsigned char>(rest[0])];
  for (int i = 0; i < candidates.count; ++i) {
    std::size_t n = Match(candidates.list[i]->text, rest);
    if (n > best) {
      best = n;
      bestPat = candidates.list[i];
    }
  }
  *length = best;
  return bestPat;
}

// What the scanner passes over between tokens.
bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || static_cast<unsigned char>(c) >= 128; }

}  // namespace

std::int64_t TimeConstantHundredths(std::string_view text) {
  std::size_t dot = text.find('.');
  std::int64_t v[3] = {0, 0, 0};
  Numbers(text.substr(0, dot), v);
  std::int64_t whole = v[0];
  std::string_view frac = text.substr(dot + 1);
  std::int64_t f[3] = {0, 0, 0};
  Numbers(frac, f);
  std::int64_t part = 0;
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
    if (pos_ >= text_.size()) {
      t.line = line_;
      return;
    }
    char c = text_[pos_];
    unsigned char uc = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\n') {
      if (c == '\n') ++line_;
      ++pos_;
      continue;
    }
    if (uc >= 128) {
      ++pos_;
      continue;
    }
    if (c == 'p') throw ScanFatal(6, "Unknown operation ");

    std::string_view rest(text_.data() + pos_, text_.size() - pos_);
    t.line = line_;

    std::size_t best = 0;
    const Pattern* bestPat = Longest(rest, &best);
    // Relations and word functions.
    std::size_t relLen = 0;
    int relCode = 0;
    if (c == '<') {
      relLen = 1, relCode = kLess;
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
    if (c == 'z' && rest.size() > 1 && rest[1] >= '0' && rest[1] <= '8') {
      t.code = kWordFunction;
      t.text.assign(rest.substr(0, 2));
      t.kind = t.text;
      t.num = rest[1] - '0';
      pos_ += 2;
      return;
    }
    if (!bestPat) {
      ++pos_;
      t.text.assign(1, c);
      t.code = uc;
      if (!IsCharToken(c) && onUnknown) onUnknown(line_, c);
      return;
    }
    if (best > kMaxTokenLength) throw ScanFatal(0, "Token buffer overflow");

    std::string_view m = rest.substr(0, best);
    t.text.assign(m);
    pos_ += best;
    std::int64_t n[3] = {0, 0, 0};
    switch (bestPat->shape) {
      case Shape::kBit3:
        Numbers(m, n);
        t.code = kBitOperand;
        t.kind.assign(1, m[0]);
        t.num = n[1];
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
        t.sub = n[0];
        break;
      case Shape::kWord1: {
        Numbers(m, n);
        t.code = kWordOperand;
        std::size_t letters = IsDigit(m[1]) ? 1 : 2;
        t.kind.assign(m.substr(0, letters));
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
        t.code = bestPat->shape == Shape::kTimerWord ? kTimerWord
                 : bestPat->shape == Shape::kTimer   ? kTimer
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
        t.num = bestPat->shape == Shape::kConstNeg ? -n[0] : n[0];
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

bool IsOperandToken(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSkipped(text[i])) ++i;
  if (i == text.size()) return false;
  std::size_t n = 0;
  const Pattern* p = Longest(text.substr(i), &n);
  if (!p || n > kMaxTokenLength) return false;
  for (std::size_t j = i + n; j < text.size(); ++j)
    if (!IsSkipped(text[j])) return false;
  return p->shape != Shape::kTimeConst && p->shape != Shape::kNumber;
}

bool IsSingleToken(std::string_view text, int code, Token* out) {
  Scanner s{std::string(text)};
  bool unknown = false;
  s.onUnknown = [&](int, char) { unknown = true; };
  try {
    Token t = s.Next();
    if (t.code != code || unknown) return false;
    Token end = s.Next();
    if (end.code != kEnd || unknown) return false;
    if (out) *out = t;
    return true;
  } catch (const ScanFatal&) {
    return false;
  }
}

}  // namespace il
