// A rung drawn online by the Qt painter with comments shown: monitored texts wrapped in their
// fields, a box's target and a call's record with their values; saved as
// ladder-online-boxes.png.
#include <gtest/gtest.h>

#include <QPainter>

#include "ladder/flow.h"
#include "ladder/layout.h"
#include "../online_box_rung.h"
#include "view_test_support.h"

using namespace ladder;

TEST(OnlinePicture, MonitoredTextsKeepToTheirFieldsAndBoxTargetsShowValues) {
  viewtest::App();
  const int u = viewtest::InitMetricsAt100();
  laddertest::OnlineBoxRung online;
  Rung& rung = online.rung;

  QImage image(1100, 700, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter qp(&image);
  qp.setFont(viewtest::ViewFont());
  ladderview::QtPainter dc(qp);
  PenStack pens;
  LayoutContext lc{dc, u, 4, true, 1, LibraryMetrics().numberColumn, 900};
  lc.flow = &pens;
  const int x = lc.numberColumn + 1 + RungWidth(rung, lc), top = 2 * u;
  const int rows = RungHeight(rung, lc);
  ASSERT_LE(top + rows * u, image.height());
  DrawRung(rung, lc, x, top);
  qp.end();

  // Nothing dark between the two contacts' fields: neither text runs into its neighbour.
  const Rect a = online.ContactAt(0).body;
  const Rect b = online.ContactAt(1).body;
  ASSERT_LT(a.right, b.left);
  int dark = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int px = a.right; px < b.left; ++px) dark += image.pixelColor(px, y).lightness() < 100;
  EXPECT_EQ(dark, 0);
  // The target's text with its value is wider than the operand alone.
  const Coil& target = online.Target();
  int inked = 0;
  for (int y = target.rect.top; y < target.rect.bottom; ++y)
    for (int px = target.rect.right; px < target.rect.right + 3 * u; ++px) inked += image.pixelColor(px, y).lightness() < 100;
  EXPECT_GT(inked, 5) << "\"=7\" after MW2";
  EXPECT_TRUE(viewtest::SaveArtifact(image.copy(0, 0, x + 3 * u, top + rows * u + u), "ladder-online-boxes.png"));
}
