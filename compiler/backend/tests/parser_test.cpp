// Trees of the intermediate language: priorities, construction rules, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/parser.h"

namespace {

// What a parse left behind. `result` starts at -1, a value the tests do not expect, and `units`
// holds the dumped trees in the order the parser delivered them.
struct Parsed {
  int result = -1;
  int errors = 0;
  bool steps = false;
  std::vector<std::string> units;
};

// Runs scanner and parser without the driver, so no files or code generation are involved. The
// hooks capture p and diag by reference, which works because they are called only while this
// function is running.
Parsed Parse(const std::string& text) {
  Parsed p;
  backend::Diag diag(nullptr, nullptr, "T.AWL");
  il::Scanner scanner(text);
  // Unknown characters count as errors here, so a test that expects exactly one error also shows
  // that the scanner had no complaint of its own.
  scanner.onUnknown = [&](int, char) { diag.Error("Unknown operation "); };
  backend::ParseHooks hooks;
  hooks.stepProgram = [&] { p.steps = true; };
  // Stores the dump instead of the node, so the tests compare plain strings and hold no trees.
  hooks.unit = [&](backend::NodePtr n) { p.units.push_back(backend::Dump(n.get())); };
  p.result = backend::ParseIntermediate(scanner, diag, hooks);
  p.errors = diag.errors;
  return p;
}

struct TreeCase {
  const char* text;
  // In the dump a missing child is `-` and a sub-number of zero is left out: A1.2 prints as A1:2
  // and A1.0 as A1. Times appear in hundredths, so `m 2` becomes @200 and `m 0.5` becomes @50.
  const char* tree;  // the first unit
};

class Trees : public ::testing::TestWithParam<TreeCase> {};

// The result is checked for the whole text even though only the first unit is compared, so later
// sentences must parse too. The nesting shows the priorities: `u` binds tighter than `o`, `o`
// tighter than `x`, and a run of `-` groups from the left, (- (- AW1 AW2) AW3).
TEST_P(Trees, Shape) {
  Parsed p = Parse(GetParam().text);
  ASSERT_EQ(p.result, 0) << GetParam().text;
  ASSERT_FALSE(p.units.empty());
  EXPECT_EQ(p.units[0], GetParam().tree) << GetParam().text;
}

// Sentence: (! (w cond -) (w then otherwise)); a list is (! earlier next).
INSTANTIATE_TEST_SUITE_P(
    Table, Trees,
    ::testing::Values(
        TreeCase{"w A1.2 u E0.3 o M5.0 d s A2.0", "(! (w (o (u A1:2 E0:3) M5) -) (w (s A2 -) -))"},
        TreeCase{"w A1.0 x A1.1 o A1.2 d s A2.0", "(! (w (x A1 (o A1:1 A1:2)) -) (w (s A2 -) -))"},
        TreeCase{"w n A1.0 u A1.1 d s A2.0", "(! (w (u (n A1 -) A1:1) -) (w (s A2 -) -))"},
        TreeCase{"w l A1.0 d s A2.0 f r A2.0", "(! (w A1 -) (w (s A2 -) (r A2 -)))"},
        TreeCase{"w a u A1.0 d s a s A2.0", "(! (w A1 -) (w (s A2 -) -))"},
        TreeCase{"d l AW1 + AW2 * AW3 q AW4", "(! - (w (L (+ AW1 (* AW2 AW3)) (q AW4 -)) -))"},
        TreeCase{"d l AW1 - AW2 - AW3 q AW4", "(! - (w (L (- (- AW1 AW2) AW3) (q AW4 -)) -))"},
        TreeCase{"d l AW1 x AW2 o AW3 u AW4 + AW5 q AW6", "(! - (w (L (x AW1 (o AW2 (u AW3 (+ AW4 AW5)))) (q AW6 -)) -))"},
        TreeCase{"d l AW1 z0 z7 q AW2 z1 q AW3", "(! - (w (L (L AW1 (! z00 z77)) (! (! (q AW2 -) z11) (q AW3 -))) -))"},
        TreeCase{"w ( AW1 < AW2 ) u A1.0 d s A2.0", "(! (w (u (< AW1 AW2) A1) -) (w (s A2 -) -))"},
        TreeCase{"d l A1.0 q A2.0 v A2.1", "(! - (w (l - (! (! A1 (q A2 -)) (v A2:1 -))) -))"},
        TreeCase{"d l AW1 > @5 q n A2.0", "(! - (w (L (> AW1 @5) (q (n A2 -) -)) -))"},
        TreeCase{"d s T3 m 2", "(! - (w (s T3 @200) -))"},
        TreeCase{"d s T3 m 0.5", "(! - (w (s T3 @50) -))"},
        TreeCase{"d s TE3 m MW4", "(! - (w (s TE3 MW4) -))"},
        TreeCase{"d a", "(! - (w - -))"},
        TreeCase{"d c 12 m AW1 m @-3", "(! - (w (c c12 (! AW1 @-3)) -))"},
        TreeCase{"#1 d s A1.0 w A2.0 d b 2", "(# #1 (w (s A1 -) (! (w A2 -) (w b2 -))))"},
        TreeCase{"s A1.0 r A1.1", "(s A1 -)"},
        TreeCase{"w ( ( A1.0 ) ) d s A2.0 f a", "(! (w A1 -) (w (s A2 -) NOP))"}));

struct RefusedCase {
  const char* text;
};
class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Exactly one error is expected, so the parser has to stop at the first syntax error instead of
// recovering and reporting more.
TEST_P(Refused, IsOneSyntaxError) {
  Parsed p = Parse(GetParam().text);
  EXPECT_EQ(p.result, 1) << GetParam().text;
  EXPECT_EQ(p.errors, 1) << GetParam().text;
}

// Several rows are near misses of accepted trees above. A comparison joined with `u` needs its
// brackets, and `q n` is accepted after a comparison but not after a plain bit. A word alone is no
// condition, and a comparison cannot be chained.
INSTANTIATE_TEST_SUITE_P(Table, Refused,
                         ::testing::Values(RefusedCase{""}, RefusedCase{"w AW1 < AW2 u A1.0 d s A2.0"},
                                           RefusedCase{"d l A1.0 q n A2.0"}, RefusedCase{"w A1.0 d s A2.0 d s A3.0"},
                                           RefusedCase{"d s A1.0 w A1.0 d s A2.0"},  // THEN first, then IF
                                           RefusedCase{"w AW1 < AW2 < AW3 d s A1.0"},
                                           RefusedCase{"d l AW1 q AW2 + AW3 q AW4"},
                                           RefusedCase{"d l ( AW1 q AW2 ) * AW3 q AW4"},
                                           RefusedCase{"w A1.0 + A1.1 d s A2.0"}, RefusedCase{"w AW1 d s A2.0"},
                                           RefusedCase{"d l AW1"}, RefusedCase{"#1"}, RefusedCase{"w A1.0 d a s A2.0"}));

// The step hook fires for a text with `#n` labels and stays silent for plain sentences. In both
// kinds of program each sentence arrives as a unit of its own.
TEST(Parser, StepProgramIsAnnouncedBeforeItsFirstStep) {
  Parsed p = Parse("#1 w A1.0 d s A2.0\n#2 w A1.1 d b 1\n");
  ASSERT_EQ(p.result, 0);
  EXPECT_TRUE(p.steps);
  EXPECT_EQ(p.units.size(), 2u);
  Parsed q = Parse("w A1.0 d s A2.0 w A1.1 d r A2.0");
  EXPECT_FALSE(q.steps);
  EXPECT_EQ(q.units.size(), 2u);
}

// The nesting limit lies somewhere between 40 and 160 brackets. Beyond it the parser must return 1
// like any refused text.
TEST(Parser, DeepBracketsOverflowTheStack) {
  std::string deep = "w " + std::string(160, '(') + "A1.0" + std::string(160, ')') + " d s A2.0";
  Parsed p = Parse(deep);
  EXPECT_EQ(p.result, 1);
  std::string ok = "w " + std::string(40, '(') + "A1.0" + std::string(40, ')') + " d s A2.0";
  EXPECT_EQ(Parse(ok).result, 0);
  // a long run of negations must not exhaust the parser's own stack either
  std::string negations = "w ";
  // 200000 nested negations would cost a recursive parser that many stack frames; the expected
  // outcome is an ordinary refusal, not a crash.
  for (int i = 0; i < 200000; ++i) negations += "n ";
  EXPECT_EQ(Parse(negations + "A1.0 d s A2.0").result, 1);
}

}  // namespace
