// A rung drawn online: every wire in the pen of the power it carries, operands with their
// monitored values and the background of their state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ladder/layout.h"
#include "online_box_rung.h"

using namespace ladder;

namespace {

constexpr Colour kFlowColour = 0x00FF00, kUnknownColour = 0xAAAAAA;
constexpr int kUnit = 20, kRow = 2 * kUnit;  // the connection row of a rung at the top

// Keeps the lines with the pen they were drawn in, and the texts and fills.
class PenPainter : public Painter {
 public:
  int TextWidth(std::string_view text) const override { return static_cast<int>(text.size()) * 7; }
  void SetPen(Colour colour) override { pen_ = colour; }
  void SetPenWidth(int width) override { width_ = width; }
  void Line(Point from, Point to) override { lines.push_back({from, to, pen_, width_}); }
  void Frame(const Rect&) override {}
  void Fill(const Rect& r, Colour colour) override { fills.push_back({r, colour}); }
  void Ellipse(const Rect&) override {}
  void Polygon(const std::vector<Point>&) override {}
  void Text(const Rect&, std::string_view text, Align, Colour) override { texts.emplace_back(text); }

  struct Drawn {
    Point from, to;
    Colour pen;
    int width;
  };
  std::vector<Drawn> lines;
  std::vector<std::pair<Rect, Colour>> fills;
  std::vector<std::string> texts;
  // The pens of the wires on a row wholly left (or right) of x.
  std::vector<Colour> PensOnRow(int y, int x, bool left) const {
    std::vector<Colour> pens;
    for (const Drawn& d : lines) {
      if (d.from.y != y || d.to.y != y) continue;
      if (left ? std::max(d.from.x, d.to.x) <= x : std::min(d.from.x, d.to.x) >= x) pens.push_back(d.pen);
    }
    return pens;
  }
  bool Filled(Colour c) const {
    return std::any_of(fills.begin(), fills.end(), [c](const auto& f) { return f.second == c; });
  }

 private:
  Colour pen_ = kBlack;
  int width_ = 1;
};

struct Items {
  std::vector<std::unique_ptr<WatchItem>> all;
  // value -1: not read yet
  WatchItem* Watch(const std::string& operand, int value) {
    auto item = LDCreateWatchItem(LDCreateType(0), operand);
    if (value >= 0) {
      const uint8_t v = static_cast<uint8_t>(value);
      item->SetValue(&v, true);
      item->SetValueText(value ? "ON" : "OFF");
    }
    all.push_back(std::move(item));
    return all.back().get();
  }
  std::unique_ptr<Contact> Make(const std::string& operand, int value, bool negated = false) {
    auto c = std::make_unique<Contact>(operand);
    c->SetNegated(negated);
    c->monitor = Watch(operand, value);
    return c;
  }
};

// Rung: a series of two contacts (the second negated) before the coil A2.0.
struct SeriesRung {
  SeriesRung(int first, int second) {
    auto series = std::make_unique<Serial>();
    series->children.push_back(items.Make("E2.0", first));
    series->children.push_back(items.Make("E2.1", second, true));
    rung.input = std::move(series);
    rung.coils.Add("A2.0").monitor = items.Watch("A2.0", 0);
  }
  const Contact& At(int i) const {
    return static_cast<const Contact&>(*static_cast<const Group&>(*rung.input).children[static_cast<size_t>(i)]);
  }
  Items items;
  Rung rung;
};

int Mid(const Contact& c) { return (c.body.left + c.body.right) / 2; }

void Draw(Rung& rung, PenPainter& dc, PenStack* pens) {
  LayoutContext lc{dc, kUnit, 1, false, 1, 40, 600};
  lc.flow = pens;
  lc.flowColour = kFlowColour;
  lc.unknownColour = kUnknownColour;
  DrawRung(rung, lc, 41 + RungWidth(rung, lc), 0);
}

std::vector<Colour> All(std::size_t n, Colour c) { return std::vector<Colour>(n, c); }

TEST(OnlineDrawing, SeriesWiresCarryThePowerThatReachesThem) {
  struct Case {
    int first, second;   // E2.0 and E2.1 (negated); -1 not read
    Colour afterFirst;   // the wires between the contacts
    Colour afterSecond;  // the wires from the second contact to the coil
  };
  const Case cases[] = {
      {1, 0, kFlowColour, kFlowColour},
      {1, 1, kFlowColour, kBlack},
      {0, 0, kBlack, kBlack},
      {-1, 0, kUnknownColour, kUnknownColour},
      {1, -1, kFlowColour, kUnknownColour},
  };
  for (const Case& c : cases) {
    SeriesRung r(c.first, c.second);
    PenPainter dc;
    PenStack pens;
    Draw(r.rung, dc, &pens);
    const std::string what = std::to_string(c.first) + "," + std::to_string(c.second);
    const auto before = dc.PensOnRow(kRow, Mid(r.At(0)), true);
    ASSERT_FALSE(before.empty()) << what;
    EXPECT_EQ(before, All(before.size(), kFlowColour)) << "power leaves the left rail " << what;
    std::vector<Colour> between;
    for (const auto& d : dc.lines)
      if (d.from.y == kRow && d.to.y == kRow && std::min(d.from.x, d.to.x) >= Mid(r.At(0)) &&
          std::max(d.from.x, d.to.x) <= Mid(r.At(1)))
        between.push_back(d.pen);
    ASSERT_FALSE(between.empty()) << what;
    EXPECT_EQ(between, All(between.size(), c.afterFirst)) << what;
    const auto after = dc.PensOnRow(kRow, Mid(r.At(1)), false);
    ASSERT_FALSE(after.empty()) << what;
    EXPECT_EQ(after, All(after.size(), c.afterSecond)) << "up to the coil and the right rail " << what;
    EXPECT_TRUE(dc.Filled(kFlowColour)) << "the left rail";
  }
}

TEST(OnlineDrawing, ParallelBranchesJoinIntoTheirStrongestPower) {
  Items items;
  Rung rung;
  auto parallel = std::make_unique<Parallel>();
  parallel->children.push_back(items.Make("E1.0", 0));
  parallel->children.push_back(items.Make("E1.1", 1));
  const Contact& off = static_cast<const Contact&>(*parallel->children[0]);
  rung.input = std::move(parallel);
  rung.coils.Add("A1.0");
  PenPainter dc;
  PenStack pens;
  Draw(rung, dc, &pens);
  // The upper branch carries nothing past its contact, the coil gets the lower branch's power.
  const auto upper = dc.PensOnRow(kRow, Mid(off), false);
  ASSERT_GE(upper.size(), 2u);
  EXPECT_EQ(upper.front(), kBlack);
  EXPECT_EQ(upper.back(), kFlowColour) << "the wire to the coil";
  EXPECT_EQ(pens.Depth(), 1) << "the rail's power and what reached the coil bus";
}

TEST(OnlineDrawing, OperandsShowTheirValuesOnlineOnly) {
  SeriesRung online(1, -1);
  PenPainter dc;
  PenStack pens;
  Draw(online.rung, dc, &pens);
  for (const char* t : {"E2.0=ON", "E2.1=", "A2.0=OFF"})
    EXPECT_NE(std::find(dc.texts.begin(), dc.texts.end(), t), dc.texts.end()) << t;
  EXPECT_TRUE(dc.Filled(0x7F7F7F)) << "a value not read yet";
  EXPECT_TRUE(dc.Filled(0xFFFFFF)) << "the coil's OFF";
  for (const auto& d : dc.lines) {
    EXPECT_EQ(d.width, d.pen == kBlack ? 1 : 2);
  }

  SeriesRung editing(1, -1);
  PenPainter plain;
  Draw(editing.rung, plain, nullptr);
  for (const char* t : {"E2.0", "E2.1", "A2.0"})
    EXPECT_NE(std::find(plain.texts.begin(), plain.texts.end(), t), plain.texts.end()) << t;
  for (const auto& d : plain.lines) {
    EXPECT_EQ(d.pen, kBlack);
    EXPECT_EQ(d.width, 1);
  }
  EXPECT_FALSE(plain.Filled(kFlowColour));
}

}  // namespace

// A monitored operand whose text and value are wider than its field starts at the field's left
// edge, so that it never runs over the left rail; one that fits stays centred.
TEST(OnlineDrawing, AWideMonitoredTextKeepsRightOfTheRail) {
  struct Placed : PenPainter {
    void Text(const Rect& r, std::string_view text, Align align, Colour colour) override {
      PenPainter::Text(r, text, align, colour);
      placed.push_back({std::string(text), r.left + (align == Align::kLeft ? 0
                                                    : align == Align::kCentre ? (r.right - r.left - TextWidth(text)) / 2
                                                                              : r.right - r.left - TextWidth(text)),
                        r.top});
    }
    struct Item {
      std::string text;
      int left, top;  // the text's left edge, its line's top
    };
    std::vector<Item> placed;
  };
  for (bool comments : {false, true})
  for (const char* operand : {"StartButton", "E2"}) {
    SCOPED_TRACE(std::string(operand) + (comments ? " with comments" : ""));
    Items items;
    Rung rung;
    rung.input = items.Make(operand, 0);
    static_cast<Contact&>(*rung.input).SetComment("Line start");
    const std::string coilOperand = std::string(operand) + "Out";
    rung.coils.Add(coilOperand).monitor = items.Watch(coilOperand, 0);
    Placed dc;
    PenStack pens;
    LayoutContext lc{dc, kUnit, comments ? 4 : 1, comments, 1, 40, 600};
    lc.flow = &pens;
    DrawRung(rung, lc, 41 + RungWidth(rung, lc), 0);
    const std::string shown = std::string(operand) + "=OFF";
    const auto& c = static_cast<const Contact&>(*rung.input);
    const bool fits = dc.TextWidth(shown) <= c.body.right - c.body.left;
    // The lines drawn in the operand's field.
    std::vector<Placed::Item> lines;
    for (const auto& p : dc.placed)
      if (p.top >= c.body.top && p.top < c.body.bottom && p.left >= c.body.left - 1 && p.left < c.body.right &&
          !p.text.empty())
        lines.push_back(p);
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (const auto& p : lines) {
      joined += p.text;
      if (joined.back() == ' ') joined.pop_back();
      EXPECT_GE(p.left, c.body.left) << p.text;
      EXPECT_GT(p.left, 40 + kUnit) << p.text << ": right of the left rail";
      if (fits) {
        EXPECT_EQ(p.left, c.body.left + (c.body.right - c.body.left - dc.TextWidth(shown)) / 2) << "centred";
      }
    }
    if (fits || !comments) {
      EXPECT_EQ(joined, shown) << "one line";
    } else {
      // Wrapped on rows taken from the comment: the whole operand and the value, each row
      // inside the field.
      EXPECT_EQ(joined, shown);
      EXPECT_GT(lines.size(), 1u);
      for (const auto& p : lines) EXPECT_LE(dc.TextWidth(p.text), c.body.right - c.body.left) << p.text;
      EXPECT_GT(c.body.top, c.commentRect.top) << "the comment keeps a row";
    }
    // The coil's operand and value stand whole in its field, wrapped when they must be.
    const Coil& coil = *rung.coils.At(0);
    std::string coilText;
    for (const auto& p : dc.placed)
      if (p.top >= coil.rect.top && p.top < coil.rect.bottom && p.left >= coil.rect.left - 1 && p.left < coil.rect.right)
        coilText += p.text;
    while (coilText.find(' ') != std::string::npos) coilText.erase(coilText.find(' '), 1);
    EXPECT_EQ(coilText, coilOperand + "=OFF");
    // Nothing of the value is drawn over the comment's rows.
    if (comments) {
      for (const auto& p : dc.placed)
        if (p.top < c.body.top) {
          EXPECT_EQ(shown.find(p.text), std::string::npos) << p.text << " over the comment";
        }
    }
  }
}

// Online, with comments shown: neighbouring contacts keep their "operand=value" texts inside
// their own fields (wrapped), a box's target shows its value, and an unused output record
// shows neither a bare "=" nor a state block.
TEST(OnlineDrawing, TextsKeepToTheirFieldsAndBoxTargetsShowTheirValues) {
  struct Placed : PenPainter {
    void Text(const Rect& r, std::string_view text, Align align, Colour colour) override {
      PenPainter::Text(r, text, align, colour);
      const int w = TextWidth(text);
      const int left = align == Align::kLeft ? r.left : align == Align::kCentre ? r.left + (r.right - r.left - w) / 2
                                                                               : r.right - w;
      placed.push_back({std::string(text), left, left + w});
    }
    struct Item {
      std::string text;
      int left, right;
    };
    std::vector<Item> placed;
  };
  laddertest::OnlineBoxRung online;
  Rung& rung = online.rung;
  Placed dc;
  PenStack pens;
  LayoutContext lc{dc, kUnit, 4, true, 1, 40, 600};
  lc.flow = &pens;
  DrawRung(rung, lc, 41 + RungWidth(rung, lc), 0);
  for (size_t i = 0; i < 2; ++i) {
    const Contact& c = online.ContactAt(i);
    std::string shown;
    for (const auto& p : dc.placed) {
      if (p.text.rfind(c.Operand(), 0) != 0 && shown.empty()) continue;
      if (shown.size() >= c.Operand().size() + 4) break;
      shown += p.text;
      EXPECT_GE(p.left, c.body.left) << p.text;
      EXPECT_LE(p.right, c.body.right) << p.text << ": inside its field";
    }
    EXPECT_NE(shown.find("OFF"), std::string::npos) << c.Operand() << ": the value is shown";
  }
  auto shownText = [&](const std::string& t) {
    return std::any_of(dc.placed.begin(), dc.placed.end(), [&](const auto& p) { return p.text == t; });
  };
  EXPECT_TRUE(shownText("MW2=7")) << "the box's target";
  EXPECT_TRUE(shownText("MW20=42")) << "the call's record";
  for (const auto& p : dc.placed) EXPECT_TRUE(p.text.empty() || p.text.front() != '=') << "a bare value mark: " << p.text;
  EXPECT_FALSE(dc.Filled(0x7F7F7F)) << "every item here has a value: no state block of an unknown one";
}

// Online, a click selects the monitor item of what it hits: a contact's, a coil's, a box pin's,
// an assignment target's and a function block's output record's; a box's frame has none.
TEST(OnlineDrawing, EveryMonitoredFieldGivesItsItemToAClick) {
  laddertest::OnlineBoxRung online;
  Rung& rung = online.rung;
  auto& plus = static_cast<Box&>(*static_cast<Assign&>(*rung.further[0]).inner);
  auto& call = static_cast<Box&>(*rung.further[1]);
  auto& pin = static_cast<Operand&>(*plus.Pins()[1]);
  pin.monitor = online.Watch("MW1", 3, 5, "5");
  auto& callPin = static_cast<Operand&>(*call.Pins()[0]);
  callPin.monitor = online.Watch("MW3", 3, 9, "9");
  PenPainter dc;
  PenStack pens;
  LayoutContext lc{dc, kUnit, 1, false, 1, 40, 600};
  lc.flow = &pens;
  DrawRung(rung, lc, 41 + RungWidth(rung, lc), 0);
  auto centre = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  struct Case {
    const char* what;
    Rect at;
    const WatchItem* item;
  };
  const Case cases[] = {
      {"contact", online.ContactAt(0).body, online.ContactAt(0).monitor},
      {"coil", rung.coils.At(0)->rect, rung.coils.At(0)->monitor},
      {"box pin", pin.rect, pin.monitor},
      {"module call's pin", callPin.rect, callPin.monitor},
      {"assignment target", online.Target().rect, online.Target().monitor},
      {"output record", call.Outputs().At(0)->rect, call.Outputs().At(0)->monitor},
      {"box frame", plus.body, nullptr},
  };
  for (const Case& c : cases) {
    const Point p = centre(c.at);
    Hit hit;
    ASSERT_TRUE(HitRung(rung, lc, p.x, p.y, hit)) << c.what;
    EXPECT_EQ(WatchItemOf(hit), c.item) << c.what;
  }
  EXPECT_EQ(WatchItemOf(Hit{}), nullptr);
}
