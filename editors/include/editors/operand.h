// Operands of controller programs: kinds, the three notations, parse and convert.
// Texts are byte strings in the Windows ANSI code page (CP1252), as the files hold them.
#pragma once
#include <string>
#include <string_view>

namespace editors {

// Notation 0 is the internal one; 1 English and 2 German are the display notations.
enum Notation : int { kInternal = 0, kEnglish = 1, kGerman = 2 };

// Process-wide display notation (set once at start-up). Values other than 1 and 2 select English.
int DisplayNotation();
void SetDisplayNotation(int notation);
// German when the language marker text (string 6005) is "STL-D" without regard to case.
int NotationFromMarker(std::string_view marker);

enum OperandKind : int {
  kCfmCall = 0, kCmpCall, kCounterWord, kCounterPreselect, kCounter, kTimerWord, kTimerPreselect,
  kTimerOn, kTimerOff, kTimer, kInitialFlag, kRegister, kProgramStatus, kProgram, kFunctionUnit,
  kFlagWord, kFlag, kErrorWord, kErrorBit, kInputWord, kInput, kOutputWord, kOutput, kConstant,
  kOperandKindCount
};

// Prefix of a kind in a notation (0, 1 or 2); empty for an index out of range.
std::string_view OperandPrefix(int notation, int kind);
bool IsBitKind(int kind);

struct ParsedOperand {
  int kind = -1;
  int n1 = -1, n2 = -1, n3 = -1;  // -1 when absent or empty
  std::string display;            // the operand in the chosen display notation
};

// Internal text to kind, numbers and display text; 1 when valid, else 0.
// On a syntax failure out is left untouched; on a range failure kind, numbers and display are
// still written (callers such as the decoder show the display form of a bad operand).
int ParseOperand(std::string_view text, ParsedOperand* out, int notation);
inline int ParseOperand(std::string_view text, ParsedOperand* out) {
  return ParseOperand(text, out, DisplayNotation());
}
// The display text of a valid operand; empty when invalid.
std::string ParseOperandToString(std::string_view text, int notation);
inline std::string ParseOperandToString(std::string_view text) {
  return ParseOperandToString(text, DisplayNotation());
}

// Display text (any case) to internal text; checks the syntax only, no ranges.
int OperandToInternal(std::string_view text, std::string& internal, int notation);
inline int OperandToInternal(std::string_view text, std::string& internal) {
  return OperandToInternal(text, internal, DisplayNotation());
}
// Empty when the text has no operand syntax.
std::string OperandToInternalString(std::string_view text, int notation);
inline std::string OperandToInternalString(std::string_view text) {
  return OperandToInternalString(text, DisplayNotation());
}
// True when the display text converts and the result is a valid operand.
bool IsValidDisplayOperand(std::string_view text, int notation);

int IsValidSymbolName(std::string_view text);

// Operand order: the higher kind first, then numbers 1-3 ascending. <0, 0, >0.
int CompareOperands(const ParsedOperand& a, const ParsedOperand& b);

// Comparison without regard to case of the letters of the ANSI code page (CP1252).
bool EqualsNoCase(std::string_view a, std::string_view b);
unsigned char FoldCase(unsigned char c);  // to upper case
std::string ToUpperAnsi(std::string_view s);

}  // namespace editors
