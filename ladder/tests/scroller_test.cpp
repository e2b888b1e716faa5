// The virtual vertical scroll range on a bar of 0 to 1024.
#include <gtest/gtest.h>

#include "ladder/scroller.h"

namespace ladder {
namespace {

TEST(Scroller, RangeIsOrderedAndAnEqualOneHidesTheBar) {
  Scroller s;
  s.SetRange(500, 100);
  EXPECT_EQ(s.MinForTesting(), 100);
  EXPECT_EQ(s.MaxForTesting(), 500);
  EXPECT_EQ(s.Pos(), 100) << "clamped into the new range";
  EXPECT_EQ(s.BarMax(), 1024);
  // With both ends equal the position is forced to 7, while the bar's own maximum and position
  // read 0.
  s.SetRange(7, 7);
  EXPECT_FALSE(s.BarShown());
  EXPECT_EQ(s.Pos(), 7);
  EXPECT_EQ(s.BarMax(), 0);
  EXPECT_EQ(s.BarPos(), 0);
}

TEST(Scroller, RequestsMoveTheVirtualPosition) {
  // A list of a million pixels: far beyond a 16-bit bar.
  struct Case {
    const char* what;
    int start, code, barPos, line;
    bool snap;
    // The expected virtual position and the signed change, which is 0 when the request runs into
    // an end of the range.
    int pos, moved;
  };
  // Snapping rounds the target down to a whole line, not the step: 100 + 600 = 700 becomes 43 x 16
  // = 688, a move of 588. A thumb request scales the bar position: 512 x 1000000 / 1024 = 500000.
  const Case cases[] = {
      {"line down", 0, Scroller::kLineDown, 0, 16, false, 16, 16},
      {"line up at the top", 0, Scroller::kLineUp, 0, 16, false, 0, 0},
      {"line down at the maximum", 1000000, Scroller::kLineDown, 0, 16, false, 1000000, 0},
      {"page down", 100, Scroller::kPageDown, 0, 16, false, 700, 600},
      {"page up", 1000, Scroller::kPageUp, 0, 16, false, 400, -600},
      {"page down snapped to lines", 100, Scroller::kPageDown, 0, 16, true, 688, 588},
      {"thumb at the middle", 0, Scroller::kThumb, 512, 16, false, 500000, 500000},
      {"thumb at the end", 0, Scroller::kThumb, 1024, 16, false, 1000000, 1000000},
      {"an unknown code keeps it", 300, 8, 0, 16, false, 300, 0},
  };
  for (const Case& c : cases) {
    Scroller s;
    // The range has to come first because SetPos clamps to it.
    s.SetRange(0, 1000000);
    s.SetPos(c.start);
    EXPECT_EQ(s.Scroll(c.code, c.barPos, c.line, c.snap, 600), c.moved) << c.what;
    EXPECT_EQ(s.Pos(), c.pos) << c.what;
  }
}

TEST(Scroller, TheBarShowsThePositionInItsRange) {
  Scroller s;
  s.SetRange(0, 2000000);
  s.SetPos(1000000);
  // The position is scaled to the bar: 1000000 x 1024 / 2000000 = 512.
  EXPECT_EQ(s.BarPos(), 512);
  s.SetPos(2000000);
  EXPECT_EQ(s.BarPos(), 1024);
  s.SetPos(-5);
  EXPECT_EQ(s.Pos(), 0);
}

}  // namespace
}  // namespace ladder
