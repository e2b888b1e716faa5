// The control panel's readings of "L?", "DF" and "LM".
#include <gtest/gtest.h>

#include "panel/control_panel.h"

namespace {

// A reply reads only if each of its four fields is ended by a comma.
// "QXW2,$0016,DEMO,B:\PROJECT.RUN" has all four texts and is still refused, since the last comma
// is missing. A $ makes the flags hexadecimal ($0016 is 0x16), while 22 without it is decimal.
TEST(ControllerInfo, FourFieldsEachEndedByAComma) {
  struct Case {
    const char* reply;
    bool reads;
    std::int32_t flags;
    const char* project;
    bool runFileEmpty;
  } cases[] = {
      {"QXW2,$0016,DEMO,B:\\PROJECT.RUN,", true, 0x16, "DEMO", false},
      {"QXW2,$0002,DEMO,,", true, 0x2, "DEMO", true},
      {"TQ1Y,22,,,", true, 22, "", true},
      {"QXW2,$0016,DEMO,B:\\PROJECT.RUN", false, 0, "", false},  // the run file not ended
      {"QXW2,$0016,DEMO", false, 0, "", false},
      {"", false, 0, "", false},
  };
  for (const Case& c : cases) {
    const auto info = panel::ParseControllerInfo(c.reply);
    ASSERT_EQ(info.has_value(), c.reads) << c.reply;
    // A refused reply leaves the optional empty, so the fields below must not be read through it.
    if (!info) continue;
    EXPECT_EQ(info->flags, c.flags) << c.reply;
    EXPECT_EQ(info->project, c.project) << c.reply;
    EXPECT_EQ(info->runFileEmpty, c.runFileEmpty) << c.reply;
  }
}

TEST(Triple, ThreeNumbersAfterTheEqualsSignEachFollowedByAComma) {
  using T = std::array<std::int32_t, 3>;
  struct Case {
    const char* reply;
    std::optional<T> value;
  } cases[] = {
      {"=65536,0,1024,", T{65536, 0, 1024}},
      {"=-1,0,0,", T{-1, 0, 0}},
      {"=$10,2,3,", T{16, 2, 3}},
      {"=12,0,0,trailing", T{12, 0, 0}},
      {"=12,0,0", std::nullopt},
      {"=12,,0,", std::nullopt},
      {"12,0,0,", std::nullopt},
      {"=-,0,0,", std::nullopt},
      {"=$,0,0,", std::nullopt},
      {"", std::nullopt},
  };
  // Text after the third comma is ignored, but an empty field, a lone "-" or a lone "$" refuses
  // the whole reply.
  for (const Case& c : cases) EXPECT_EQ(panel::ParseTriple(c.reply), c.value) << c.reply;
}

}  // namespace
