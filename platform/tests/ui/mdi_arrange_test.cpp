// The arrangements of the Window menu and its list of windows, as plain geometry.
#include <gtest/gtest.h>

#include "platui/mdi.h"

namespace {

struct TileCase {
  int count;
  bool horizontal;
  std::vector<QRect> rects;
};

class Tile : public ::testing::TestWithParam<TileCase> {};

TEST_P(Tile, FillsTheClientInColumnsFromTheLeft) {
  const TileCase& c = GetParam();
  EXPECT_EQ(platui::TileRects(QSize(600, 400), c.count, c.horizontal), c.rects);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Tile,
    ::testing::Values(
        TileCase{1, true, {QRect(0, 0, 600, 400)}}, TileCase{1, false, {QRect(0, 0, 600, 400)}},
        // Two windows: one above the other, or side by side.
        TileCase{2, true, {QRect(0, 0, 600, 200), QRect(0, 200, 600, 200)}},
        TileCase{2, false, {QRect(0, 0, 300, 400), QRect(300, 0, 300, 400)}},
        TileCase{3, true, {QRect(0, 0, 600, 133), QRect(0, 133, 600, 133), QRect(0, 266, 600, 133)}},
        TileCase{3, false, {QRect(0, 0, 200, 400), QRect(200, 0, 200, 400), QRect(400, 0, 200, 400)}},
        TileCase{4, true, {QRect(0, 0, 300, 200), QRect(0, 200, 300, 200), QRect(300, 0, 300, 200), QRect(300, 200, 300, 200)}},
        // Five: the last column takes the three that are left.
        TileCase{5, false,
                 {QRect(0, 0, 300, 200), QRect(0, 200, 300, 200), QRect(300, 0, 300, 133), QRect(300, 133, 300, 133),
                  QRect(300, 266, 300, 133)}},
        TileCase{0, true, {}}));

TEST(Tile, LeavesTheIconRowFree) {
  const auto rects = platui::TileRects(QSize(600, 400), 2, false, 40);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], QRect(0, 0, 300, 360));
}

TEST(Cascade, LargeWindowsOneTitleBarApart) {
  // 400 high, 20 a step: a stagger of 6, so every window is the client less 120.
  const auto rects = platui::CascadeRects(QSize(600, 400), 3, 20);
  ASSERT_EQ(rects.size(), 3u);
  for (const QRect& r : rects) EXPECT_EQ(r.size(), QSize(480, 280));
  // The active window, first in z-order, lies furthest in; the bottom one at the corner.
  EXPECT_EQ(rects[2].topLeft(), QPoint(0, 0));
  EXPECT_EQ(rects[1].topLeft(), QPoint(20, 20));
  EXPECT_EQ(rects[0].topLeft(), QPoint(40, 40));
  // More windows than steps start again at the corner.
  const auto many = platui::CascadeRects(QSize(600, 400), 9, 20);
  EXPECT_EQ(many[8].topLeft(), QPoint(0, 0));
  EXPECT_EQ(many[2].topLeft(), QPoint(120, 120));
  EXPECT_EQ(many[1].topLeft(), QPoint(0, 0));
  EXPECT_TRUE(platui::CascadeRects(QSize(600, 400), 0, 20).empty());
}

TEST(ArrangeIcons, RowsFromTheBottomLeft) {
  const std::vector<QSize> icons(5, QSize(160, 30));
  const auto rects = platui::IconRects(QSize(500, 400), icons);
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[0], QRect(0, 370, 160, 30));
  EXPECT_EQ(rects[2], QRect(320, 370, 160, 30));
  // The fourth does not fit beside the third: a row above.
  EXPECT_EQ(rects[3], QRect(0, 340, 160, 30));
  EXPECT_EQ(platui::IconRowsHeight(QSize(500, 400), icons), 60);
  EXPECT_EQ(platui::IconRowsHeight(QSize(500, 400), {}), 0);
}

TEST(WindowList, NineNumberedThenMoreWindows) {
  auto entries = platui::WindowListEntries({"Project", "CZ0P00V0.awl"}, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "&1 Project");
  EXPECT_FALSE(entries[0].checked);
  EXPECT_EQ(entries[1].text, "&2 CZ0P00V0.awl");
  EXPECT_TRUE(entries[1].checked);
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("W" + std::to_string(i));
  entries = platui::WindowListEntries(ten, 9);
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[8].text, "&9 W8");
  EXPECT_EQ(entries[9].text, "&More Windows...");
  EXPECT_EQ(entries[9].window, -1);
  for (const auto& e : entries) EXPECT_FALSE(e.checked) << e.text;  // the active tenth is not listed
  EXPECT_TRUE(platui::WindowListEntries({}, -1).empty());
}

}  // namespace
