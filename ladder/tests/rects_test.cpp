// The nearest clickable place in a direction.
#include <gtest/gtest.h>

#include "ladder/rects.h"

using namespace ladder;

TEST(RectLists, NearestInEachDirection) {
  RectList list;
  const Rect ref{100, 100, 140, 120};
  list.AddRect({100, 200, 140, 220});  // 0: directly below, far
  list.AddRect({300, 130, 340, 150});  // 1: below and nearer, but offset sideways
  list.AddRect({20, 100, 60, 120});    // 2: left, level
  list.AddRect({0, 300, 40, 320});     // 3: left, far below
  list.AddRect({160, 60, 200, 80});    // 4: right, above the band; above, offset
  list.AddRect({200, 100, 240, 120});  // 5: right, level, further
  list.AddRect({100, 20, 140, 40});    // 6: directly above
  EXPECT_EQ(list.FindBelow(ref), 0);   // overlap beats distance
  EXPECT_EQ(list.FindLeft(ref), 2);
  EXPECT_EQ(list.FindRight(ref), 5);
  EXPECT_EQ(list.FindAbove(ref), 6);
  EXPECT_EQ(*list.FindAboveRect(ref), (Rect{100, 20, 140, 40}));
  EXPECT_EQ(list.FindLeftRect(Rect{0, 0, 10, 10}), nullptr);

  // Equal scores: the smaller distance, and among equals the first in list order.
  RectList ties;
  ties.AddRect({0, 50, 10, 60});
  ties.AddRect({0, 30, 10, 40});
  ties.AddRect({20, 30, 30, 40});
  EXPECT_EQ(ties.FindBelow(Rect{0, 0, 30, 10}), 1);
  RectList same;
  same.AddRect({0, 30, 10, 40});
  same.AddRect({20, 30, 30, 40});
  EXPECT_EQ(same.FindBelow(Rect{0, 0, 30, 10}), 0);
  // A gap of 32767 or more is never taken.
  RectList far;
  far.AddRect({40000, 30, 40010, 40});
  EXPECT_EQ(far.FindBelow(Rect{0, 0, 10, 10}), -1);
  EXPECT_EQ(far.GetRect(5), nullptr);
}
