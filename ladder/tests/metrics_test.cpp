// Drawing units from the font and the rows a comment takes.
#include <gtest/gtest.h>

#include "ladder/metrics.h"

using namespace ladder;

namespace {
struct FixedFont : FontMetrics {
  int height, charWidth;
  FixedFont(int h, int w) : height(h), charWidth(w) {}
  int CharHeight() const override { return height; }
  int TextWidth(std::string_view t) const override {
    return static_cast<int>(t.size()) * charWidth;
  }
};
}  // namespace

TEST(Metrics, BaseUnitNumberColumnAndScale) {
  LDInitMetrics(FixedFont(15, 7));
  EXPECT_EQ(LibraryMetrics().baseUnit, 16);
  EXPECT_EQ(LibraryMetrics().numberColumn, 5 * 7 + 2);
  LDInitMetrics(FixedFont(16, 8));
  EXPECT_EQ(LibraryMetrics().baseUnit, 16);
  struct Case {
    int base, zoom, unit;
  };
  for (const Case& c : {Case{16, 100, 17}, {16, 50, 8}, {16, 150, 25}, {16, 10, 1}, {0, 500, 5}})
    EXPECT_EQ(LDSetScale(c.base, c.zoom), c.unit) << c.base << " " << c.zoom;
  EXPECT_EQ(LibraryMetrics().unit, 5);
}

TEST(Metrics, CommentRows) {
  EXPECT_EQ(CommentRows("", 0, 4), 0);
  EXPECT_EQ(CommentRows("", 1, 4), 1);
  EXPECT_EQ(CommentRows("a\r\nb", 0, 4), 2);
  EXPECT_EQ(CommentRows("a\nb", 0, 4), 1);  // a lone line feed is no line break here
  EXPECT_EQ(CommentRows("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", 0, 4), 4);
}

// The zoom font: any percentage on a scalable face, the nearest size of a face of fixed sizes,
// then rounded so that the unit lands on whole pixels; the font's height follows the zoom.
TEST(Metrics, ZoomFontForTesting) {
  struct Case {
    std::vector<int> sizes;
    int zoom, zoomAfter, height;
  };
  const Case cases[] = {
      {{}, 100, 100, 13},
      {{}, 30, 30, 3},
      {{}, 200, 200, 26},
      {{}, 33, 36, 4},  // 17 x 33 % is 5.61 pixels: 6 whole ones first at 36 %
      {{8, 10, 12, 16, 20}, 100, 95, 12},  // 12 px is 92 %, and 16 px no nearer
      {{8, 10, 12, 16, 20}, 150, 153, 19},  // 20 px (153 %) is the nearest to 150 %
  };
  for (const Case& c : cases) {
    int zoom = c.zoom;
    EXPECT_EQ(LDCreateZoomFont(16, 13, c.sizes, zoom), c.height) << c.zoom << " " << c.sizes.size();
    EXPECT_EQ(zoom, c.zoomAfter) << c.zoom << " " << c.sizes.size();
  }
}
