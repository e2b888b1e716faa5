// The in-place editor's number and time forms.
#include <gtest/gtest.h>

#include "ladder/edit_text.h"

using namespace ladder;

TEST(EditText, NumbersBecomeConstantsAndTimes) {
  struct Case {
    const char* typed;
    const char* prefix;
    bool jump;
    const char* stored;
  };
  const Case cases[] = {
      {"10", "V", false, "V10"},
      {"10", "K", false, "K10"},
      {"2.5", "V", false, "2.50s"},
      {"3s", "V", false, "3s"},
      {"1.5S", "V", false, "1.50s"},
      {"$1F", "V", false, "V$1F"},
      {"16#FF", "V", false, "V255"},
      {"2147483647", "V", false, "V2147483647"},
      // Not exact numbers: left for the operand check as typed.
      {"10ms", "V", false, "10ms"},
      {"5sec", "V", false, "5sec"},
      {"3 s x", "V", false, "3 s x"},
      {"4000000000", "V", false, "4000000000"},
      {"12x", "V", false, "12x"},
      {"E1.0", "V", false, "E1.0"},
      {"START", "V", false, "START"},
      {"s", "V", false, "s"},
      {"", "V", false, ""},
      // A jump label is no operand.
      {"10", "V", true, "10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeTypedText(c.typed, c.prefix, c.jump), c.stored) << c.typed;
}
