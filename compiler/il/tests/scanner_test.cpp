/*
 * Checks the scanner on single tokens and whole texts, then the writer by scanning its output
 * again. The table cases go through a one-token helper; most other tests use ScanAll, which
 * gathers tokens and reported characters until kEnd. Where an exception is expected, the test
 * calls Next directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "il/il.h"

namespace {

// One text and the token expected from it. Which number lands in num and which in sub depends on
// the kind: A1.2 gives 1 and 2, P7 gives 0 and 7.
struct TokenCase {
  const char* text;
  int code;
  const char* kind;
  std::int64_t num;
  std::int64_t sub;
};

class OneToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(OneToken, CarriesKindNumAndSub) {
  const TokenCase& c = GetParam();
  il::Token t;
  // ASSERT ends the case here, so t is compared only once the text was accepted as one token.
  ASSERT_TRUE(il::IsSingleTokenForTesting(c.text, c.code, &t)) << c.text;
  EXPECT_EQ(t.kind, c.kind) << c.text;
  EXPECT_EQ(t.num, c.num) << c.text;
  EXPECT_EQ(t.sub, c.sub) << c.text;
}

// With three numbers the first shares sub with the last: E3.1.5 gives num 1 and sub 3 * 256 + 5 =
// 773. In EW5.3 the leading 5 is sub and the 3 is num. FW drops its number, so FW9 equals FW. Time
// constants count hundredths and cut further digits: 2.125 gives 212. Five fraction digits no
// longer count at all, so 3.12345 gives 300, not 312.
INSTANTIATE_TEST_SUITE_P(
    Table, OneToken,
    ::testing::Values(
        TokenCase{"E3.1.5", il::kBitOperand, "E", 1, 773}, TokenCase{"A1.2", il::kBitOperand, "A", 1, 2},
        TokenCase{"M9999.15", il::kBitOperand, "M", 9999, 15}, TokenCase{"F3.4", il::kBitOperand, "F", 3, 4},
        TokenCase{"F", il::kBitOperand, "F", 0, 0}, TokenCase{"S", il::kBitOperand, "S", 0, 0},
        TokenCase{"P7", il::kBitOperand, "P", 0, 7}, TokenCase{"PS12", il::kBitOperand, "PS", 0, 12},
        TokenCase{"EW5.3", il::kWordOperand, "EW", 3, 5}, TokenCase{"AW17", il::kWordOperand, "AW", 17, 0},
        TokenCase{"MW100", il::kWordOperand, "MW", 100, 0}, TokenCase{"ZW4", il::kWordOperand, "ZW", 4, 0},
        TokenCase{"ZV4", il::kWordOperand, "ZV", 4, 0}, TokenCase{"FW9", il::kWordOperand, "FW", 0, 0},
        TokenCase{"FW", il::kWordOperand, "FW", 0, 0}, TokenCase{"R255", il::kWordOperand, "R", 255, 0},
        TokenCase{"O33", il::kWordOperand, "O", 33, 0}, TokenCase{"MV2", il::kWordOperand, "MV", 2, 0},
        TokenCase{"TV3", il::kTimerWord, "TV", 3, 0}, TokenCase{"TW3", il::kTimerWord, "TW", 3, 0},
        TokenCase{"T3", il::kTimer, "T", 3, 0}, TokenCase{"TA3", il::kTimer, "TA", 3, 0},
        TokenCase{"TE3", il::kTimer, "TE", 3, 0}, TokenCase{"Z8", il::kCounter, "Z", 8, 0},
        TokenCase{"#12", il::kStepLabel, "#", 12, 0}, TokenCase{"@42", il::kConstant, "@", 42, 0},
        TokenCase{"@-5", il::kConstant, "@", -5, 0}, TokenCase{"@$1Fa", il::kConstant, "@", 0x1FA, 0},
        TokenCase{"1.5", il::kTimeConstant, "@", 150, 0}, TokenCase{"0.05", il::kTimeConstant, "@", 5, 0},
        TokenCase{"2.125", il::kTimeConstant, "@", 212, 0}, TokenCase{"3.1234", il::kTimeConstant, "@", 312, 0},
        TokenCase{"3.12345", il::kTimeConstant, "@", 300, 0}, TokenCase{"77", il::kNumber, "", 77, 0},
        TokenCase{"z7", il::kWordFunction, "z7", 7, 0}, TokenCase{"<>", il::kNotEqual, "", 0, 0},
        TokenCase{"<=", il::kLessEqual, "", 0, 0}, TokenCase{">=", il::kGreaterEqual, "", 0, 0},
        TokenCase{"=", il::kEqual, "", 0, 0}));

struct Scanned {
  std::vector<il::Token> tokens;
  // Line and character of each onUnknown call, in the order reported.
  std::vector<std::pair<int, char>> unknown;
};

// The kEnd token is not stored, so token counts in the tests cover real tokens only. A ScanFatal
// from Next passes through to the caller.
Scanned ScanAll(const std::string& text) {
  Scanned r;
  il::Scanner s(text);
  s.onUnknown = [&](int line, char c) { r.unknown.emplace_back(line, c); };
  for (;;) {
    il::Token t = s.Next();
    if (t.code == il::kEnd) break;
    r.tokens.push_back(t);
  }
  return r;
}

std::vector<int> Codes(const Scanned& s) {
  std::vector<int> v;
  for (auto& t : s.tokens) v.push_back(t.code);
  return v;
}

TEST(Scanner, KeywordsNeedNoBlankButOperandsDo) {
  Scanned s = ScanAll("wA1.2uE0.3dsA2.0");
  EXPECT_EQ(Codes(s), (std::vector<int>{'w', il::kBitOperand, 'u', il::kBitOperand, 'd', 's', il::kBitOperand}));
  // Two numbers without a blank join into one.
  Scanned j = ScanAll("c 12 34");
  EXPECT_EQ(Codes(j), (std::vector<int>{'c', il::kNumber, il::kNumber}));
}

// The d is itself a hex digit, so the constant becomes 0x1FD and no separate 'd' token is left.
TEST(Scanner, LowerCaseHexSwallowsAFollowingThen) {
  // The writer puts a blank between tokens for exactly this reason.
  Scanned s = ScanAll("@$1Fd");
  ASSERT_EQ(s.tokens.size(), 1u);
  EXPECT_EQ(s.tokens[0].num, 0x1FD);
}

TEST(Scanner, LinesCountNewlines) {
  Scanned s = ScanAll("w A1.0\n\n d s A2.0\n");
  ASSERT_EQ(s.tokens.size(), 5u);
  EXPECT_EQ(s.tokens[0].line, 1);
  EXPECT_EQ(s.tokens[2].line, 3);
}

TEST(Scanner, UnknownCharactersAreReportedAndPassedOn) {
  // A alone, T alone, @ alone, z9, B, CR: each one "Unknown operation ".
  Scanned s = ScanAll("A T @ z9 B\r");
  std::vector<char> chars;
  for (auto& u : s.unknown) chars.push_back(u.second);
  // An unknown character is both reported and returned as a token with its own code, which is why
  // z and 9 stand at indexes 3 and 4 below.
  EXPECT_EQ(chars, (std::vector<char>{'A', 'T', '@', 'z', 'B', '\r'}));
  // z9: the z is unknown, the 9 is a number.
  EXPECT_EQ(s.tokens[3].code, 'z');
  EXPECT_EQ(s.tokens[4].code, il::kNumber);
  // Bytes from 128 up vanish silently.
  Scanned hi = ScanAll("\xC4 d a");
  // The blank after \xC4 also ends the escape in the C++ literal; without it the d would be read
  // as another hex digit.
  EXPECT_TRUE(hi.unknown.empty());
  EXPECT_EQ(Codes(hi), (std::vector<int>{'d', 'a'}));
}

TEST(Scanner, FollowedByVOrWOrNothing) {
  Scanned s = ScanAll("FV FW FW3");
  // FV splits into the operand F and an unknown V, while FW is one word operand with or without a
  // number.
  EXPECT_EQ(Codes(s), (std::vector<int>{il::kBitOperand, 'V', il::kWordOperand, il::kWordOperand}));
  EXPECT_EQ(s.unknown.size(), 1u);
}

TEST(Scanner, PEndsAtOnceAndLongTokensOverflow) {
  il::Scanner p("d p");
  EXPECT_EQ(p.Next().code, 'd');
  try {
    p.Next();
    // Reached only if p did not throw; the d before it must still come out as a normal token.
    FAIL();
  } catch (const il::ScanFatal& e) {
    EXPECT_EQ(e.number(), 6);
  }
  il::Scanner longNum(std::string(100, '7'));
  EXPECT_THROW(longNum.Next(), il::ScanFatal);
  // The limit lies between the two lengths: 99 characters still scan, 100 throw.
  il::Scanner ok(std::string(99, '7'));
  EXPECT_EQ(ok.Next().code, il::kNumber);
}

TEST(Writer, SeparatesTokensKeepsLinesAndRefusesNonOperands) {
  il::Writer w;
  w.Line(2);
  w.Char('w');
  EXPECT_TRUE(w.Operand("A1.0"));
  w.Char('u');
  EXPECT_TRUE(w.Operand("@$1F"));
  // A refused operand must add nothing, which the exact text below proves: no trace of A1.0d or A.
  EXPECT_FALSE(w.Operand("A1.0d"));
  EXPECT_FALSE(w.Operand("A"));
  w.Line(4);
  w.Char('d');
  w.Char('s');
  w.Operand("T3");
  w.Char('m');
  w.TimeConstant(0, "5");
  w.Function(il::kBid);
  w.Relation(il::kNotEqual);
  EXPECT_EQ(w.text(), "\nw A1.0 u @$1F\n\nd s T3 m 0.5 z7 <>");
  Scanned s = ScanAll(w.text());
  ASSERT_EQ(s.tokens.size(), 11u);
  EXPECT_EQ(s.tokens[3].num, 0x1F);
  EXPECT_EQ(s.tokens[4].line, 4);
  // 0.5 was written from 0 and "5" and comes back as 50 hundredths.
  EXPECT_EQ(s.tokens[8].num, 50);
}

}  // namespace
