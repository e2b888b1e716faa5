/*
 * Checks where a station's 48 slots are drawn and which labels and pictures they get. The
 * catalogue supplies the grid step, TerminalLayout turns step, picture bounds and window size into
 * slot rectangles and hit tests, and module records yield box texts and bitmap paths. SlotRect and
 * HitTest depend on the window size given to the preceding Calc.
 */
#include "remoteio/graph_layout.h"

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using GraphLayoutTest = CatalogFixture;

TEST_F(GraphLayoutTest, GridFromTheCatalogueOrFortyAcross) {
  EXPECT_EQ(ReadGridStep().x, 12);
  EXPECT_EQ(ReadGridStep().y, 4);
  // Grid=7 lacks the second number, so the step falls back to 40, 0. InitQJVCatalog reads the
  // file, so the file must be written first.
  riotest::Spit(Path("QJV/QJV_GB.INI"), "[System]\nText=No grid\nGrid=7\n");
  ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  EXPECT_EQ(ReadGridStep().x, 40);
  EXPECT_EQ(ReadGridStep().y, 0);
}

TEST(TerminalLayout, AcrossCentredAndHitTested) {
  TerminalLayout l;  // 40, 0: left to right
  EXPECT_EQ(l.SlotArea(), (PixRect{0, 0, 1920, 0}));
  l.Calc({0, -10, 1920, 110}, 2000, 300);
  EXPECT_EQ(l.OriginX(), 40);   // centred: (2000 - 1920) / 2
  EXPECT_EQ(l.OriginY(), 100);  // (300 - 120) / 2, less the top at -10
  EXPECT_EQ(l.TotalWidthForTesting(), 2000);
  EXPECT_EQ(l.SlotRect(2), (PixRect{120, 0, 160, 300}));
  EXPECT_TRUE(l.SlotRect(48).Empty());
  struct Case {
    int x, y, scroll, slot;
  };
  // The slot is (x + scroll - origin) / step, so (50 + 40 - 40) / 40 = 1. A slot owns its left
  // edge but not its right one.
  const Case cases[] = {{40, 5, 0, 0},     {79, 5, 0, 0},  {80, 5, 0, 1},   {39, 5, 0, -1}, {40 + 47 * 40, 5, 0, 47},
                        {40 + 48 * 40, 5, 0, -1}, {-1, 5, 0, -1}, {50, 300, 0, -1}, {50, 5, 40, 1}};
  for (const Case& c : cases) EXPECT_EQ(l.HitTest(c.x, c.y, c.scroll), c.slot) << c.x << "," << c.y;

  // A picture wider than the window starts at its left.
  l.Calc({-5, 0, 1920, 120}, 600, 200);
  EXPECT_EQ(l.OriginX(), 5);
  EXPECT_EQ(l.TotalWidthForTesting(), 1925);
}

TEST(TerminalLayout, DownwardsWithOnlyAYStep) {
  TerminalLayout l({0, 30});
  EXPECT_FALSE(l.Horizontal());
  l.Calc(l.SlotArea(), 200, 100);
  EXPECT_EQ(l.SlotRect(1), (PixRect{0, 30, 200, 60}));
  EXPECT_EQ(l.HitTest(10, 65), 2);
  EXPECT_EQ(l.HitTest(10, 48 * 30), -1);
}

TEST_F(GraphLayoutTest, BoxTextAndPictures) {
  ModulePtr m = NewModuleByCode(10, 8, 1, 0, 0);
  EXPECT_EQ(ModuleBoxText(*m), "[10]");
  m->comment = "left";
  EXPECT_EQ(ModuleBoxText(*m), "left");
  // Variant 1 has no picture of its own: the module's; variant 2 has one.
  EXPECT_EQ(ModuleBitmapPath(m.get()), root + "/QJV/di8.BMP");
  m->variant = 2;
  EXPECT_EQ(ModuleBitmapPath(m.get()), root + "/QJV/di16.BMP");
  EXPECT_EQ(ModuleBitmapPath(nullptr), root + "/QJV/body.BMP");
}

}  // namespace
