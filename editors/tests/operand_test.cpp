/*
 * Checks the conversion of operand texts between three spellings: the internal one, the English
 * one and the German one. ParseOperand reads internal text and gives a kind, up to three numbers
 * and a display text, while OperandToInternal turns typed text back into the internal form. The
 * parse table drives two tests, its own and the round trip, so a valid row added there must also
 * survive the way back in both notations. The remaining tests cover symbol names, the sort order
 * of parsed operands and the choice of notation from a marker.
 */
#include "editors/operand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace editors {
namespace {

// A row with valid 0 can still expect a full result: "g100" is refused for its range, yet kind, n1
// = 100 and the display "CFM100" are written. Only rows with kind -1 expect the output to stay
// untouched.
struct ParseCase {
  const char* internal;
  int valid;
  int kind;  // -1: nothing written
  // -1 marks a number that the text does not have, as n2 and n3 in "g0". Constants can be negative
  // themselves, so "@-32768" expects n1 = -32768.
  int n1, n2, n3;
  // The display keeps the digits as written while the numbers are converted: "M007.01" gives n1 =
  // 7 and n2 = 1 but shows "F007.01".
  const char* english;
  const char* german;
};

// Every kind with its number forms, the boundaries of the ranges and the refused forms.
const ParseCase kParseCases[] = {
    {"g0", 1, kCfmCall, 0, -1, -1, "CFM0", "BAF0"},
    {"g99", 1, kCfmCall, 99, -1, -1, "CFM99", "BAF99"},
    {"g100", 0, kCfmCall, 100, -1, -1, "CFM100", "BAF100"},
    {"g", 0, kCfmCall, -1, -1, -1, "CFM", "BAF"},
    {"c12", 1, kCmpCall, 12, -1, -1, "CMP12", "BAP12"},
    {"ZW255", 1, kCounterWord, 255, -1, -1, "CW255", "ZW255"},
    {"ZW256", 0, kCounterWord, 256, -1, -1, "CW256", "ZW256"},
    {"ZV3", 1, kCounterPreselect, 3, -1, -1, "CP3", "ZV3"},
    {"Z7", 1, kCounter, 7, -1, -1, "C7", "Z7"},
    {"TW1", 1, kTimerWord, 1, -1, -1, "TW1", "TW1"},
    {"TV2", 1, kTimerPreselect, 2, -1, -1, "TP2", "TV2"},
    {"TE4", 1, kTimerOn, 4, -1, -1, "TON4", "TE4"},
    {"TA5", 1, kTimerOff, 5, -1, -1, "TOFF5", "TA5"},
    {"T9", 1, kTimer, 9, -1, -1, "T9", "T9"},
    {"T9.1", 0, kTimer, 9, 1, -1, "T9.1", "T9.1"},
    {"S", 1, kInitialFlag, -1, -1, -1, "FI", "MI"},
    {"S.", 1, kInitialFlag, -1, -1, -1, "FI", "MI"},
    {"S1", 0, kInitialFlag, 1, -1, -1, "FI1", "MI1"},
    {"R0", 1, kRegister, 0, -1, -1, "R0", "R0"},
    {"PS63", 1, kProgramStatus, 63, -1, -1, "PS63", "PS63"},
    {"PS64", 0, kProgramStatus, 64, -1, -1, "PS64", "PS64"},
    {"P1", 1, kProgram, 1, -1, -1, "P1", "P1"},
    {"O5", 1, kFunctionUnit, 5, -1, -1, "FU5", "FE5"},
    {"MW9999", 1, kFlagWord, 9999, -1, -1, "FW9999", "MW9999"},
    {"MW10000", 0, kFlagWord, 10000, -1, -1, "FW10000", "MW10000"},
    {"M1.5", 1, kFlag, 1, 5, -1, "F1.5", "M1.5"},
    {"M007.01", 1, kFlag, 7, 1, -1, "F007.01", "M007.01"},
    {"M1", 0, kFlag, 1, -1, -1, "F1", "M1"},
    {"M1.16", 0, kFlag, 1, 16, -1, "F1.16", "M1.16"},
    {"M10000.0", 0, kFlag, 10000, 0, -1, "F10000.0", "M10000.0"},
    {"FW", 1, kErrorWord, -1, -1, -1, "EW", "FW"},
    {"F", 1, kErrorBit, -1, -1, -1, "E", "F"},
    {"EW7", 1, kInputWord, 7, -1, -1, "IW7", "EW7"},
    {"EW7.15", 1, kInputWord, 7, 15, -1, "IW7.15", "EW7.15"},
    {"EW0.3", 0, kInputWord, 0, 3, -1, "IW0.3", "EW0.3"},
    {"EW256", 0, kInputWord, 256, -1, -1, "IW256", "EW256"},
    {"E0.0", 1, kInput, 0, 0, -1, "I0.0", "E0.0"},
    {"E300.1", 0, kInput, 300, 1, -1, "I300.1", "E300.1"},
    {"E1.2.3", 1, kInput, 1, 2, 3, "I1.2.3", "E1.2.3"},
    {"E0.2.3", 0, kInput, 0, 2, 3, "I0.2.3", "E0.2.3"},
    {"E100.2.3", 0, kInput, 100, 2, 3, "I100.2.3", "E100.2.3"},
    {"E1..3", 0, kInput, 1, -1, 3, "I1..3", "E1..3"},
    {"AW1", 1, kOutputWord, 1, -1, -1, "OW1", "AW1"},
    {"A5.2.3", 1, kOutput, 5, 2, 3, "O5.2.3", "A5.2.3"},
    {"A0.16", 0, kOutput, 0, 16, -1, "O0.16", "A0.16"},
    {"@$FFFF", 1, kConstant, 65535, -1, -1, "V$FFFF", "K$FFFF"},
    {"@$1f", 1, kConstant, 31, -1, -1, "V$1F", "K$1F"},
    {"@$10000", 0, kConstant, 65536, -1, -1, "V$10000", "K$10000"},
    {"@-32768", 1, kConstant, -32768, -1, -1, "V-32768", "K-32768"},
    {"@-32769", 0, kConstant, -32769, -1, -1, "V-32769", "K-32769"},
    {"@+70000", 0, kConstant, 70000, -1, -1, "V+70000", "K+70000"},
    {"@+5", 1, kConstant, 5, -1, -1, "V+5", "K+5"},
    {"@5.3", 0, kConstant, 5, 3, -1, "V5.3", "K5.3"},
    {"@", 0, kConstant, -1, -1, -1, "V", "K"},
    {"@$", 0, kConstant, 0, -1, -1, "V$", "K$"},
    {"@+", 0, kConstant, 0, -1, -1, "V+", "K+"},
    {"@4294967296", 0, kConstant, 0, -1, -1, "V4294967296", "K4294967296"},  // no 32-bit wrap
    {"M4294967297.1", 0, kFlag, 1, 1, -1, "F4294967297.1", "M4294967297.1"},
    {"  \tM1.2", 1, kFlag, 1, 2, -1, "F1.2", "M1.2"},
    // Syntax failures write nothing.
    {"", 0, -1, 0, 0, 0, "", ""},
    {"   ", 0, -1, 0, 0, 0, "", ""},
    {"m1.2", 0, -1, 0, 0, 0, "", ""},
    {"M1.2x", 0, -1, 0, 0, 0, "", ""},
    {"M 1.2", 0, -1, 0, 0, 0, "", ""},
    {"M1.2.3.4", 0, -1, 0, 0, 0, "", ""},
    {"X1", 0, -1, 0, 0, 0, "", ""},
};

// Each row runs once per notation against the same kind and numbers, because the notation may
// change nothing but the display text.
TEST(ParseOperand, TableInBothNotations) {
  for (const ParseCase& c : kParseCases) {
    for (int notation : {kEnglish, kGerman}) {
      SCOPED_TRACE(std::string(c.internal) + " notation " + std::to_string(notation));
      ParsedOperand op;
      // No row expects -7 or "untouched", so these start values reveal any write made by a parse
      // that fails on syntax.
      op.kind = -7;
      op.display = "untouched";
      EXPECT_EQ(ParseOperand(c.internal, &op, notation), c.valid);
      // The zeros in n1 to n3 of these rows are fillers and are not compared; the continue leaves
      // before the number checks.
      if (c.kind < 0) {
        EXPECT_EQ(op.kind, -7);
        EXPECT_EQ(op.display, "untouched");
        continue;
      }
      EXPECT_EQ(op.kind, c.kind);
      EXPECT_EQ(op.n1, c.n1);
      EXPECT_EQ(op.n2, c.n2);
      EXPECT_EQ(op.n3, c.n3);
      EXPECT_EQ(op.display, notation == kEnglish ? c.english : c.german);
      // The string form gives text for valid operands only. For "g100" op.display holds "CFM100",
      // but the expected string is empty.
      EXPECT_EQ(ParseOperandToString(c.internal, notation),
                c.valid ? op.display : std::string());
    }
  }
}

// The range applies to the value and not to the count of digits: eight digits with the value 99
// pass, and the display keeps all the zeros.
TEST(ParseOperand, LongTextsAreNotCut) {
  ParsedOperand op;
  ASSERT_EQ(ParseOperand("g00000099", &op, kEnglish), 1);
  EXPECT_EQ(op.display, "CFM00000099");
  EXPECT_EQ(op.n1, 99);
}

// The output may be the very string that is read: converting a text in place.
TEST(ParseOperand, TheTextMayBeTheOutputItself) {
  ParsedOperand op;
  // The input refers to the same string that receives the result, so the parser must not overwrite
  // it while it still needs to read from it. With kInternal the text stays in its own spelling,
  // but hex digits become capitals.
  op.display = "@$1f";
  ASSERT_EQ(ParseOperand(op.display, &op, kInternal), 1);
  EXPECT_EQ(op.display, "@$1F");
  op.display = "g5";
  ASSERT_EQ(ParseOperand(op.display, &op, kEnglish), 1);
  EXPECT_EQ(op.display, "CFM5");
  op.display = "E12.3.4";
  ASSERT_EQ(ParseOperand(op.display, &op, kGerman), 1);
  EXPECT_EQ(op.display, "E12.3.4");
  std::string text = "cfm 5";
  ASSERT_EQ(OperandToInternal(text, text, kEnglish), 1);
  EXPECT_EQ(text, "g5");
  // The twenty digits exceed a signed 64-bit integer and still come back unchanged, so this
  // direction must carry digits over as text and not through a number.
  text = "FW12345678901234567890";  // longer than a short string keeps inline
  ASSERT_EQ(OperandToInternal(text, text, kEnglish), 1);
  EXPECT_EQ(text, "MW12345678901234567890");
}

struct ToInternalCase {
  int notation;
  const char* typed;
  const char* internal;  // nullptr: refused
};

// The same letters can mean different operands, so a row is only meaningful with its notation:
// "FW5" in English becomes "MW5", while "FW" in German stays "FW". Small letters are accepted, and
// blanks may stand before the number after CFM or BAF, but "T 7" is refused.
const ToInternalCase kToInternal[] = {
    {kEnglish, "i1.3", "E1.3"},
    {kEnglish, "I0.0", "E0.0"},
    {kEnglish, "cfm 5", "g5"},
    {kEnglish, "CFM  7", "g7"},
    {kEnglish, "CMP12", "c12"},
    {kEnglish, "T 7", nullptr},
    {kEnglish, "v$1f", "@$1F"},
    {kEnglish, "V-5", "@-5"},
    {kEnglish, "TOFF3", "TA3"},
    {kEnglish, "TON3", "TE3"},
    {kEnglish, "TP3", "TV3"},
    {kEnglish, "TW3", "TW3"},
    {kEnglish, "T3", "T3"},
    {kEnglish, "FU5", "O5"},
    {kEnglish, "FW5", "MW5"},
    {kEnglish, "FI", "S"},
    {kEnglish, "f1.2", "M1.2"},
    {kEnglish, "E", "F"},
    {kEnglish, "EW", "FW"},
    {kEnglish, "IW3", "EW3"},
    {kEnglish, "iw5.2", "EW5.2"},
    {kEnglish, "O5.2.3", "A5.2.3"},
    {kEnglish, "OW1", "AW1"},
    {kEnglish, "CW1", "ZW1"},
    {kEnglish, "CP1", "ZV1"},
    {kEnglish, "C1", "Z1"},
    {kEnglish, "PS2", "PS2"},
    {kEnglish, "P2", "P2"},
    {kEnglish, "R9", "R9"},
    {kEnglish, "I300.1", "E300.1"},  // syntax only, no range test
    {kEnglish, "  I1.2", "E1.2"},
    {kEnglish, "I1.2x", nullptr},
    {kEnglish, "", nullptr},
    {kEnglish, "Motor", nullptr},
    {kEnglish, "K5", nullptr},  // German constant prefix
    {kGerman, "K-5", "@-5"},
    {kGerman, "k$ff", "@$FF"},
    {kGerman, "MI", "S"},
    {kGerman, "MW5", "MW5"},
    {kGerman, "M1.2", "M1.2"},
    {kGerman, "FE5", "O5"},
    {kGerman, "FW", "FW"},
    {kGerman, "F", "F"},
    {kGerman, "E1.2", "E1.2"},
    {kGerman, "A1.2", "A1.2"},
    {kGerman, "BAF 3", "g3"},
    {kGerman, "BAP3", "c3"},
    {kGerman, "TE1", "TE1"},
    {kGerman, "TA1", "TA1"},
    {kGerman, "TV1", "TV1"},
    {kGerman, "ZV1", "ZV1"},
    {kGerman, "ZW1", "ZW1"},
    {kGerman, "Z1", "Z1"},
    {kGerman, "V5", nullptr},
    {kGerman, "I1.2", nullptr},
};

TEST(OperandToInternal, Table) {
  for (const ToInternalCase& c : kToInternal) {
    SCOPED_TRACE(std::string(c.typed) + " notation " + std::to_string(c.notation));
    // No row expects "x", so a call that reports success without writing its result fails the
    // comparison below.
    std::string internal = "x";
    int ok = OperandToInternal(c.typed, internal, c.notation);
    EXPECT_EQ(ok, c.internal ? 1 : 0);
    if (c.internal) {
      EXPECT_EQ(internal, c.internal);
    }
    // The string form has no return code; an empty result stands for a refusal.
    EXPECT_EQ(OperandToInternalString(c.typed, c.notation), c.internal ? c.internal : "");
  }
}

TEST(OperandToInternal, RoundTripsEveryKindThroughBothNotations) {
  for (const ParseCase& c : kParseCases) {
    // Refused rows have no display text to convert back, since ParseOperandToString returns an
    // empty string for them.
    if (!c.valid) continue;
    for (int notation : {kEnglish, kGerman}) {
      std::string shown = ParseOperandToString(c.internal, notation);
      std::string back;
      ASSERT_EQ(OperandToInternal(shown, back, notation), 1) << shown;
      std::string expect(c.internal);
      // The way back gives a normal form, so the expected text is adjusted for what the display
      // drops: leading blanks, the point of "S." (shown as FI or MI) and small hex digits. Leading
      // zeros are not adjusted, because "M007.01" must return exactly so.
      expect.erase(0, expect.find_first_not_of(" \t"));
      if (expect == "S.") expect = "S";
      if (expect == "@$1f") expect = "@$1F";
      EXPECT_EQ(back, expect) << shown;
    }
  }
}

TEST(SymbolName, Rules) {
  // The escapes are single bytes that are letters with umlaut or sharp s in Latin-1, and they
  // count as letters even in first place. The literal "\xDF" "a" is split because a is a hex digit
  // and would otherwise be read as part of the escape.
  struct {
    const char* text;
    int valid;
  } cases[] = {
      {"_Motor.1", 1}, {"Motor", 1},   {"motor_2", 1}, {"1Motor", 0}, {".Motor", 0},
      {"Motor-1", 0},  {"", 0},        {"M\xE4hne", 1}, {"\xC4rger", 1}, {"A B", 0},
      {"x", 1},        {"\xDF" "a", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidSymbolName(c.text), c.valid) << c.text;
}

// Prefixes sort by character code, which puts capitals before small letters: "ZW1" comes before
// "c1" and "g1". Within one prefix the numbers decide, and "E1.2" comes before "E1.2.3".
TEST(OperandOrder, ConstantFirstThenInternalPrefixes) {
  std::vector<std::string> texts = {"g1", "c1", "ZW1", "M1.2", "M1.1", "M0.5", "E0.1", "EW3",
                                    "E1.2.3", "E1.2", "A0.0", "AW1", "@5", "S", "F", "FW"};
  std::vector<ParsedOperand> ops;
  for (const auto& t : texts) {
    ParsedOperand op;
    ASSERT_EQ(ParseOperand(t, &op, kInternal), 1) << t;
    // The source text is kept in the display so that the sorted operands can be read back and
    // compared as texts.
    op.display = t;
    ops.push_back(op);
  }
  std::stable_sort(ops.begin(), ops.end(), [](const ParsedOperand& a, const ParsedOperand& b) {
    return CompareOperands(a, b) < 0;
  });
  std::vector<std::string> order;
  for (const auto& op : ops) order.push_back(op.display);
  const std::vector<std::string> expected = {"@5",   "A0.0",   "AW1", "E0.1", "E1.2", "E1.2.3",
                                             "EW3",  "F",      "FW",  "M0.5", "M1.1", "M1.2",
                                             "S",    "ZW1",    "c1",  "g1"};
  EXPECT_EQ(order, expected);
  ParsedOperand a, b;
  ParseOperand("M1.2", &a, kInternal);
  // Equality goes by the numbers: "M01.02" and "M1.2" are spelled differently but compare as 0.
  ParseOperand("M01.02", &b, kInternal);
  EXPECT_EQ(CompareOperands(a, b), 0);
}

// The marker is matched without regard to case, and an empty marker falls back to English.
TEST(Notation, MarkerSelectsGerman) {
  EXPECT_EQ(NotationFromMarker("STL-D"), kGerman);
  EXPECT_EQ(NotationFromMarker("stl-d"), kGerman);
  EXPECT_EQ(NotationFromMarker("STL-E"), kEnglish);
  EXPECT_EQ(NotationFromMarker(""), kEnglish);
}

}  // namespace
}  // namespace editors
