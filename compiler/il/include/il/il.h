// The intermediate language between pass 1 and the back end: tokens, the scanner that reads an
// intermediate text and the writer that pass 1 uses to produce one.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace il {

// Token codes. Character tokens (keyword characters, brackets, operators) are their own code.
enum TokenCode : int {
  kEnd = 0,
  kBitOperand = 257,  // A E M F P PS S (KIND), NUM, SUB
  kWordOperand,       // AW EW MW ZW ZV FW R O, and the rejected AV EV FV MV
  kTimerWord,         // TV TW
  kTimer,             // T TA TE
  kCounter,           // Z
  kStepLabel,         // #n
  kConstant,          // @n @-n @$h
  kTimeConstant,      // i.f, KIND "@", NUM in hundredths
  kNumber,            // n
  kWordFunction,      // z0 .. z8, NUM = the function number
  kLess = 275,
  kGreater = 276,
  kNotEqual = 277,
  kLessEqual = 278,
  kEqual = 279,
  kGreaterEqual = 280,
};

// Word functions in the order of their digit after `z`.
enum WordFunction : int { kSwap, kShl, kShr, kRol, kRor, kInv, kCpl, kBid, kDeb };

struct Token {
  int code = kEnd;
  std::string kind;  // operand letters ("@" for constants, "#" for step labels, "z0".. for functions)
  std::int64_t num = 0;
  std::int64_t sub = 0;
  int line = 1;      // line of the token's first character
  std::string text;  // the characters matched
};

// Ends a scan: `number` is the back end's numbered fatal error (6 for `p`), or 0 for a token
// longer than the scanner keeps ("Token buffer overflow").
class ScanFatal : public std::runtime_error {
 public:
  ScanFatal(int number, const std::string& what) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

inline constexpr std::size_t kMaxTokenLength = 99;

// Longest-match scanner over an intermediate text. Characters that start no token are reported
// through onUnknown and handed on as themselves; bytes from 128 up are skipped.
class Scanner {
 public:
  explicit Scanner(std::string text);
  Token Next();
  // The same into `t`, whose strings keep their storage from token to token.
  void Next(Token& t);
  int line() const { return line_; }
  // Called with the line and the character for every "Unknown operation ".
  std::function<void(int line, char c)> onUnknown;

 private:
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Scans `text` alone; true when it is exactly one token of `code` (whitespace around allowed).
bool IsSingleTokenForTesting(std::string_view text, int code, Token* out = nullptr);

// True when `text` scans as exactly one operand, constant or step-label token (whitespace
// around allowed), without building the token.
bool IsOperandToken(std::string_view text);

// Value of a time constant "i.f" in hundredths (fractions of five or more digits are dropped).
std::int64_t TimeConstantHundredths(std::string_view text);

// Builds an intermediate text. Tokens are always separated by a blank, and line numbers follow
// the source so that back-end messages name the source line.
class Writer {
 public:
  // Moves to source line n (1-based) by writing newlines; never goes back.
  void Line(int n);
  // A keyword character (`a` .. `x`) or a bracket/operator character.
  void Char(char c);
  // An operand token in internal letters (E1.2, AW3, T4, @-5, #2 ...); false when `text` does
  // not scan as exactly one operand or constant token, and nothing is written.
  bool Operand(std::string_view text);
  // A token the caller has already seen Operand() accept (pass 1 checks each distinct text once).
  void Verbatim(std::string_view token) { Put(token); }
  void Number(unsigned n);
  void TimeConstant(unsigned whole, std::string_view fraction);
  void Relation(int code);
  void Function(WordFunction f);
  const std::string& text() const { return text_; }
  int line() const { return line_; }

 private:
  void Put(std::string_view token);
  std::string text_;
  int line_ = 1;
  bool lineEmpty_ = true;
};

}  // namespace il
