// The modify dialogs' rules and the checks of typed values.
#include <gtest/gtest.h>

#include "onlinedisplay/modify.h"

namespace {

using namespace onlinedisplay;

// Checks the rules between a typed text and a command: WordValue and HundredthsOf parse the text,
// and the dialog structs decide which buttons are enabled and what they accept. The parsing tests
// are tables with one typed text to a case, where nullptr or -1 marks a refusal. The dialogs are
// filled and asked directly, without a page or an owner.
TEST(TypedValues, WordValues) {
  const struct {
    const char* typed;
    // With release allowed the letter N passes beside the numbers, and a small n comes back as N.
    bool release;
    const char* value;  // nullptr: refused
  } kCases[] = {{"5", false, "5"},          {"  -12\t", false, "-12"}, {"65535", false, "65535"},
                {"-32768", false, "-32768"}, {"65536", false, nullptr}, {"-32769", false, nullptr},
                {"$0", false, "$0"},        {"$FfFf", false, "$FfFf"}, {"$10000", false, nullptr},
                {"$", false, nullptr},      {"-", false, nullptr},     {"", false, nullptr},
                {"5;Y!", false, nullptr},   {"5 6", false, nullptr},   {"N", false, nullptr},
                {"N", true, "N"},           {" n ", true, "N"},        {"5\r", false, nullptr},
                {"5\nY!", false, nullptr},  {"0x10", false, nullptr},  {"1e3", false, nullptr},
                {"$-1", false, nullptr},    {"+5", false, nullptr},    {"000000001", false, nullptr}};
  for (const auto& c : kCases) {
    const auto v = WordValue(c.typed, c.release);
    if (c.value) {
      // This must be an ASSERT, as the next line dereferences v.
      ASSERT_TRUE(v) << c.typed;
      EXPECT_EQ(*v, c.value);
    } else {
      EXPECT_FALSE(v) << c.typed;
    }
  }
}

TEST(TypedValues, SecondsToHundredths) {
  // 0.29 has to give 29, where a double product cut to an int gives 28. 655.35 is the largest text
  // taken, as 65535 fills a 16-bit word.
  const struct {
    const char* typed;
    int hundredths;  // -1: refused
  } kCases[] = {{"0", 0},        {"655.35", 65535}, {"655.36", -1}, {"1.005", 100}, {"0.29", 29},
                {"2.5", 250},    {" 3 ", 300},      {".5", 50},     {"5.", 500},    {"abc", -1},
                {"", -1},        {"-1", -1},        {"1.2.3", -1},  {"1,5", -1},    {"99999999999", -1}};
  for (const auto& c : kCases) {
    const auto h = HundredthsOf(c.typed);
    EXPECT_EQ(h ? *h : -1, c.hundredths) << c.typed;
    TimerWordDialog d;
    d.newValue = c.typed;
    // Accept must agree with HundredthsOf on the same text, and then leave the value in
    // hundredths.
    EXPECT_EQ(d.Accept(), c.hundredths >= 0) << c.typed;
    if (c.hundredths >= 0) {
      EXPECT_EQ(d.hundredths, c.hundredths);
    }
  }
}

TEST(Dialogs, BitDialogOffersReleaseOnlyWithForce) {
  BitDialog d;
  EXPECT_FALSE(d.ForceEnabled());
  EXPECT_FALSE(d.ReleaseEnabled());
  d.forceAllowed = true;
  EXPECT_TRUE(d.ForceEnabled());
  EXPECT_TRUE(d.ReleaseEnabled());
  // Choice 2 is the release, which goes with force, so the plain modify is disabled for it alone.
  for (int choice : {-1, 0, 1, 2}) {
    d.choice = choice;
    EXPECT_EQ(d.ModifyEnabled(), choice != 2) << choice;
  }
}

TEST(Dialogs, OperandTimerAndStringDialogs) {
  OperandDialog o;
  EXPECT_FALSE(o.HintEnabled());
  o.forceAllowed = true;
  EXPECT_TRUE(o.ForceEnabled() && o.HintEnabled());
  TimerDialog t;
  // -1 means that no mode is chosen yet.
  t.mode = -1;
  EXPECT_FALSE(t.StartEnabled());
  for (int mode : {0, 1, 2}) {
    t.mode = mode;
    EXPECT_TRUE(t.StartEnabled());
  }
  StringDialog s;
  // 200 characters are more than kMaxStringValue, so Exchanged cuts the text; a shorter one stays
  // as it is.
  s.newValue = std::string(200, 'x');
  s.Exchanged();
  EXPECT_EQ(s.newValue.size(), kMaxStringValue);
  s.newValue = "short";
  s.Exchanged();
  EXPECT_EQ(s.newValue, "short");
}

}  // namespace
