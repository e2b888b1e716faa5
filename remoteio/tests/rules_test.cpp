/*
 * Feeds lists of module codes to the CheckConfiguration function and compares the rule number it
 * returns, then checks the texts behind some of these numbers. Slots turns a short list into the
 * slot array, so a case reads from left to right as the modules stand. A return of 0 means that no
 * rule is broken.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "remoteio/document.h"

namespace {

using namespace rio;

// Codes from slot 0 on; -1 leaves a slot empty.
SlotCodes Slots(std::initializer_list<int> codes) {
  SlotCodes s;
  std::size_t n = 0;
  for (int c : codes) {
    // The position advances for -1 as well, which is what creates a gap: {208, -1, 10} fills slots
    // 0 and 2.
    if (c != -1) s[n] = c;
    ++n;
  }
  return s;
}

// Several cases break two rules at once and fix which one is reported: {208, -1, 208} has a gap
// and two masters, and the gap wins. The master counts as an electrical module, so 208 with nine
// more makes the permitted ten, and 208 with ten more gives 4082. The pairs around 201/202,
// 245/246 and 127/128 pin the ends of the code ranges.
TEST(RulesCheck, SlotCodeCases) {
  struct Case {
    const char* what;
    SlotCodes slots;
    int want;
  } cases[] = {
      {"empty", Slots({}), 4084},
      {"master alone", Slots({208}), 0},
      {"master range low and high", Slots({202, 10}), 0},
      {"gap", Slots({208, -1, 10}), 4077},
      {"a module behind the interface", Slots({208, 70, 10}), 4079},
      {"a second interface", Slots({208, 70, 70}), 4078},
      {"interface last", Slots({208, 10, 100, 70}), 0},
      {"two masters", Slots({208, 10, 245}), 4080},
      {"electrical behind pneumatic", Slots({208, 100, 10}), 4081},
      {"master behind pneumatic", Slots({100, 208}), 4081},
      {"eleven electrical", Slots({208, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 4082},
      {"ten electrical and pneumatic", Slots({208, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 70}), 0},
      {"no master", Slots({10, 20}), 4083},
      {"pneumatic only", Slots({100, 70}), 4083},
      {"slot 0 empty", Slots({-1, 208}), 4077},
      {"gap before a second master: the gap", Slots({208, -1, 208}), 4077},
      {"interface then master: the interface rule", Slots({70, 208}), 4079},
      {"code 201 is no master", Slots({201}), 4083},
      {"code 246 is no master", Slots({246}), 4083},
      {"code 127 is pneumatic, 128 electrical", Slots({208, 127, 128}), 4081},
      {"interface 64 and 79", Slots({208, 64, 79}), 4078},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckConfiguration(c.slots), c.want) << c.what;
}

// The text for a good configuration has a number of its own, 4085, although the check returns 0. A
// number without a text gives an empty string.
TEST(RulesCheck, MessageTexts) {
  EXPECT_EQ(RuleText(4077), "The configuration may not contain any gaps.");
  EXPECT_EQ(RuleText(4082), "No more than 10 electrical modules are allowed.");
  EXPECT_EQ(RuleText(4085), "The configuration is ok.");
  EXPECT_EQ(RuleText(4076), "");
}

}  // namespace
