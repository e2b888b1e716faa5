// A rung drawn online by the Qt painter with comments shown: monitored texts wrapped in their
// fields, a box's target and a call's record with their values; saved as
// ladder-online-boxes.png.
#include <gtest/gtest.h>

#include <QPainter>

#include "ladder/flow.h"
#include "ladder/layout.h"
#include "view_test_support.h"

using namespace ladder;

TEST(OnlinePicture, MonitoredTextsKeepToTheirFieldsAndBoxTargetsShowValues) {
  viewtest::App();
  const int u = viewtest::InitMetricsAt100();
  std::vector<std::unique_ptr<WatchItem>> items;
  auto watch = [&](const std::string& operand, int type, int value, const std::string& text) {
    items.push_back(LDCreateWatchItem(LDCreateType(type), operand));
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), 0};
    items.back()->SetValue(bytes, true);
    items.back()->SetValueText(text);
    return items.back().get();
  };
  Rung rung;
  auto series = std::make_unique<Serial>();
  for (const char* name : {"StartBtn", "StopBtn"}) {
    auto c = std::make_unique<Contact>(name);
    c->SetComment(name[1] == 't' && name[2] == 'a' ? "Start button" : "Stop button");
    c->monitor = watch(name, 0, 0, "OFF");
    series->children.push_back(std::move(c));
  }
  rung.input = std::move(series);
  rung.coils.Add("MotorOn").monitor = watch("MotorOn", 0, 0, "OFF");
  auto plus = std::make_unique<Box>("+");
  plus->Pins().push_back(std::make_unique<Operand>("MW0"));
  plus->Pins().push_back(std::make_unique<Operand>("MW1"));
  plus->SetStandalone(true);
  auto sum = std::make_unique<Assign>();
  sum->inner = std::move(plus);
  sum->coils.Add("MW2").monitor = watch("MW2", 3, 7, "7");
  rung.further.push_back(std::move(sum));
  auto call = std::make_unique<Box>("CMP5", true);
  call->Pins().push_back(std::make_unique<Operand>("MW3"));
  call->Outputs().Add("MW20").monitor = watch("MW20", 3, 42, "42");
  call->Outputs().Add("");
  call->SetStandalone(true);
  rung.further.push_back(std::move(call));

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
  const auto& group = static_cast<const Group&>(*rung.input);
  const Rect a = static_cast<const Contact&>(*group.children[0]).body;
  const Rect b = static_cast<const Contact&>(*group.children[1]).body;
  ASSERT_LT(a.right, b.left);
  int dark = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int px = a.right; px < b.left; ++px) dark += image.pixelColor(px, y).lightness() < 100;
  EXPECT_EQ(dark, 0);
  // The target's text with its value is wider than the operand alone.
  const Coil& target = *static_cast<const Assign&>(*rung.further[0]).coils.At(0);
  int inked = 0;
  for (int y = target.rect.top; y < target.rect.bottom; ++y)
    for (int px = target.rect.right; px < target.rect.right + 3 * u; ++px) inked += image.pixelColor(px, y).lightness() < 100;
  EXPECT_GT(inked, 5) << "\"=7\" after MW2";
  EXPECT_TRUE(viewtest::SaveArtifact(image.copy(0, 0, x + 3 * u, top + rows * u + u), "ladder-online-boxes.png"));
}
