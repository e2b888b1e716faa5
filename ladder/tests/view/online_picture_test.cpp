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

// Texts at the right rail, drawn by the Qt painter with comments shown and online: a jump's
// nine-character label and the return's text with both arrows end before the rail, and a
// monitored value that wraps keeps to its field below the yellow comment; saved as
// ladder-rail-texts.png.
TEST(OnlinePicture, TextsAtTheRailKeepLeftOfItAndValuesBelowTheComments) {
  viewtest::App();
  const int u = viewtest::InitMetricsAt100();
  std::vector<std::unique_ptr<WatchItem>> items;
  auto watch = [&](const std::string& operand, int value) {
    items.push_back(LDCreateWatchItem(LDCreateType(0), operand));
    const uint8_t v = static_cast<uint8_t>(value);
    items.back()->SetValue(&v, true);
    items.back()->SetValueText(value ? "ON" : "OFF");
    return items.back().get();
  };
  std::vector<Rung> rungs(3);
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<Contact>(i == 2 ? "StartButtonLeft" : "E2");
    c->SetComment(i == 2 ? "Start button of the left line" : "Input");
    c->monitor = watch(c->Operand(), 1);
    rungs[static_cast<size_t>(i)].input = std::move(c);
  }
  rungs[0].coils.Add("NINECHARS").SetFlags(Coil::kJump, true);
  rungs[1].coils.Add("").SetFlags(Coil::kReturn, true);
  rungs[2].coils.Add("A2.0").monitor = watch("A2.0", 1);

  QImage image(1000, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter qp(&image);
  qp.setFont(viewtest::ViewFont());
  ladderview::QtPainter dc(qp);
  PenStack pens;
  LayoutContext lc{dc, u, 4, true, 1, LibraryMetrics().numberColumn, 600};
  lc.flow = &pens;
  lc.flowColour = 0xFF0000;
  std::vector<int> rails;
  int top = u;
  for (Rung& rung : rungs) {
    const int x = lc.numberColumn + 1 + RungWidth(rung, lc);
    rails.push_back(x);
    DrawRung(rung, lc, x, top);
    top += (RungHeight(rung, lc) + 1) * u;
  }
  qp.end();
  ASSERT_LE(top, image.height());

  auto ink = [&](const Rect& r, auto&& is) {
    int n = 0;
    for (int y = std::max(r.top, 0); y < r.bottom && y < image.height(); ++y)
      for (int x = std::max(r.left, 0); x < r.right && x < image.width(); ++x) n += is(image.pixelColor(x, y));
    return n;
  };
  auto dark = [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
  for (int i = 0; i < 2; ++i) {
    const Coil& coil = *rungs[static_cast<size_t>(i)].coils.At(0);
    const int x = rails[static_cast<size_t>(i)];
    EXPECT_GT(ink(coil.rect, dark), 10) << i << ": the label is drawn";
    EXPECT_LT(coil.rect.right + (i == 1 ? u / 2 : 0), x) << i << ": it ends before the rail";
    // Nothing but the rail's own two pixels on the label's row right of it.
    EXPECT_EQ(ink({x + 2, coil.rect.top, x + 3 * u, coil.rect.bottom}, dark), 0) << i;
  }
  // The wrapped value: nothing black in the comment's rows, the value's ink in the field.
  const auto& start = static_cast<const Contact&>(*rungs[2].input);
  ASSERT_GT(start.commentRect.bottom, start.commentRect.top);
  EXPECT_EQ(ink(start.commentRect, dark), 0) << "the comment rows stay the comment's";
  EXPECT_GT(ink(start.body, dark), 10) << "the value in its field";
  EXPECT_TRUE(viewtest::SaveArtifact(image.copy(0, 0, rails[0] + 3 * u, top), "ladder-rail-texts.png"));
}
