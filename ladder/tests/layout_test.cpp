// Sizes, drawing and hit testing of operands, boxes, jumps and returns at zoom 50/100/200 %,
// drawn into a recording painter whose text is 7 pixels a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ladder/layout.h"
#include "ladder/metrics.h"

using namespace ladder;

namespace {

struct Zoom {
  int zoom, unit;
};
// The base unit of a 16-pixel font.
const Zoom kZooms[] = {{50, 8}, {100, 17}, {200, 34}};

std::unique_ptr<Box> MakeBox(std::string name, std::vector<std::string> pins) {
  auto box = std::make_unique<Box>(std::move(name));
  for (std::string& p : pins)
    box->Pins().push_back(p == "-" ? nullptr : std::make_unique<Operand>(std::move(p)));
  return box;
}

bool HasCall(const RecordingPainter& dc, const std::string& call) {
  const auto& c = dc.CallsForTesting();
  return std::find(c.begin(), c.end(), call) != c.end();
}

}  // namespace

TEST(Layout, UnitsAtEachZoom) {
  for (const Zoom& z : kZooms) EXPECT_EQ(LDSetScale(16, z.zoom), z.unit) << z.zoom;
}

TEST(Layout, OperandSizeDrawingAndHit) {
  RecordingPainter dc;
  struct Case {
    const char* text;
    int width[3];  // at 50, 100, 200 %
  };
  // An empty text still takes one unit, so that it can be clicked.
  for (const Case& c : {Case{"", {9, 18, 35}}, {"E1.0", {29, 29, 29}}, {"???", {22, 22, 22}}}) {
    for (int i = 0; i < 3; ++i) {
      const int u = kZooms[i].unit;
      LayoutContext lc{dc, u};
      Operand op(c.text);
      EXPECT_EQ(OperandWidth(op, lc), c.width[i]) << c.text << " " << kZooms[i].zoom;
      EXPECT_EQ(InnerHeight(&op, lc), 1);
      dc.Clear();
      DrawOperand(op, lc, 200, 3 * u);
      EXPECT_EQ(op.rect, (Rect{200 - c.width[i] + 1, 3 * u, 200, 4 * u}));
      ASSERT_EQ(dc.CallsForTesting().size(), 1u);
      EXPECT_EQ(dc.CallsForTesting()[0], "text " + ToString(op.rect) + " R 000000 \"" + c.text + "\"");
      Hit hit;
      ASSERT_TRUE(HitOperand(op, 199, 3 * u, hit));
      EXPECT_EQ(hit.part, 0);
      EXPECT_TRUE(hit.hasText);
      EXPECT_EQ(hit.text, c.text);
      EXPECT_FALSE(HitOperand(op, 200, 3 * u, hit));      // the right edge is outside
      EXPECT_FALSE(HitOperand(op, 199, 4 * u, hit));      // so is the next row
      EXPECT_FALSE(HitOperand(op, op.rect.left - 1, 3 * u, hit));
    }
  }
}

TEST(Layout, BoxHeightsAndFrames) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17};
  struct Case {
    const char* what;
    std::unique_ptr<Box> box;
    bool enableRow;
    int rows, frameRows;
  };
  Case cases[] = {
      {"two inputs", MakeBox("ADD_MY", {"MW1", "MW2"}), false, 4, 3},
      {"one input", MakeBox("INV", {"MW1"}), false, 3, 2},
      {"no pins", MakeBox("FOO", {}), false, 2, 2},
      {"with enable row", MakeBox("ADD_MY", {"MW1", "MW2"}), true, 5, 4},
      {"empty pin 0", MakeBox("ADD_MY", {"-", "MW2"}), false, 5, 3},
      {"empty pin 0 and enable row", MakeBox("ADD_MY", {"-", "MW2"}), true, 6, 4},
  };
  for (Case& c : cases) {
    c.box->SetStandalone(c.enableRow);
    EXPECT_EQ(BoxHeight(*c.box, lc), c.rows) << c.what;
    EXPECT_EQ(BoxFrameRows(*c.box), c.frameRows) << c.what;
  }
  // A nested box among the pins adds its rows: 3 rows for the inner one-input box, then the
  // outer box's own n + 2 = 4 rows as the minimum.
  auto outer = MakeBox("ADD_MY", {"MW1"});
  outer->Pins().push_back(MakeBox("INV", {"MW3"}));
  EXPECT_EQ(BoxHeight(*outer, lc), 4);
  outer->Pins().push_back(MakeBox("INV", {"MW4"}));
  EXPECT_EQ(BoxHeight(*outer, lc), 6);  // two nested boxes of 3 rows
  // More rows per contact (comments shown) raise an empty pin 0's minimum.
  LayoutContext comments{dc, 17, 3};
  EXPECT_EQ(BoxHeight(*MakeBox("ADD_MY", {"-", "MW2"}), comments), 7);
}

TEST(Layout, BoxWidthsAtEachZoom) {
  RecordingPainter dc;
  struct Case {
    const char* name;
    std::vector<std::string> pins;
    int body[3], width[3];
  };
  const Case cases[] = {
      // Short names take three units; the pins add half a unit and the widest operand + 1.
      {"+", {"MW1", "MW22"}, {24, 51, 102}, {24 + 4 + 29, 51 + 8 + 29, 102 + 17 + 29}},
      // A name of four or more characters takes its width and 6 pixels.
      {"ABCD", {"MW1"}, {34, 34, 34}, {34 + 4 + 22, 34 + 8 + 22, 34 + 17 + 22}},
      {"XYZ", {}, {24, 51, 102}, {28, 59, 119}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      LayoutContext lc{dc, kZooms[i].unit};
      auto box = MakeBox(c.name, c.pins);
      EXPECT_EQ(BoxBodyWidth(*box, lc, nullptr), c.body[i]) << c.name << " " << kZooms[i].zoom;
      EXPECT_EQ(BoxWidth(*box, lc, nullptr), c.width[i]) << c.name << " " << kZooms[i].zoom;
    }
  }
  // A nested pin adds its width and one unit, left of the operand texts.
  LayoutContext lc{dc, 17};
  auto outer = MakeBox("+", {"MW1"});
  outer->Pins().push_back(MakeBox("INV", {"MW3"}));
  const int inner = 51 + 8 + 22;
  EXPECT_EQ(BoxWidth(*outer, lc, nullptr), 51 + inner + 17 + 8 + 22);
}

TEST(Layout, BoxBodyWidthFromDescription) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17};
  VarTable vars(0, "F");
  vars.AddVariable("IN", '$', nullptr);
  vars.AddVariable("LONGNAME", '$', nullptr);  // 56 pixels
  vars.AddVariable("Q", '%', nullptr);
  auto box = MakeBox("F", {"MW1", "MW2"});
  EXPECT_EQ(BoxBodyWidth(*box, lc, &vars), 17 + 2 * 56);
  VarTable narrow(0, "F");
  narrow.AddVariable("A", '$', nullptr);
  EXPECT_EQ(BoxBodyWidth(*box, lc, &narrow), 3 * 17);  // never below three units
  auto longName = MakeBox("AVERYLONGNAMEOFAFUNCTION", {"MW1"});
  EXPECT_EQ(BoxBodyWidth(*longName, lc, &narrow), 24 * 7 + 17);
}

TEST(Layout, BoxHitPartsAtEachZoom) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit, h = u / 2;
    LayoutContext lc{dc, u};
    // Function box: the name row is the name part, the rest of the body part 0, the stubs
    // left of the body the pin parts from 1, the operand texts the pins themselves.
    auto box = MakeBox("ADD_MY", {"MW1", "MW2", "MW3"});
    DrawBox(*box, lc, 400, 2 * u, nullptr);
    const Rect& b = box->body;
    EXPECT_EQ(b, (Rect{400 - 48, 2 * u, 400, 2 * u + 4 * u})) << z.zoom;
    struct Probe {
      int x, y, part, slot;
      const char* text;  // null: no text
    };
    const Probe probes[] = {
        {b.left, b.top, kPartName, -1, "ADD_MY"},
        {b.right - 1, b.top + u - 1, kPartName, -1, "ADD_MY"},
        {b.left, b.top + u, 0, -1, nullptr},
        {b.right - 1, b.bottom - 1, 0, -1, nullptr},
        {b.left - 1, b.top + u, 1, 0, nullptr},
        {b.left - h, b.top + 2 * u + h, 2, 1, nullptr},
        {b.left - 1, b.top + 3 * u + 1, 3, 2, nullptr},  // the third pin's row selects part 3
        {b.left - h - 1, b.top + 3 * u + 1, 0, 2, "MW3"},
        {b.left - h - 21, b.top + u, 0, 0, "MW1"},
    };
    for (const Probe& p : probes) {
      Hit hit;
      ASSERT_TRUE(HitBox(*box, lc, p.x, p.y, hit)) << z.zoom << " " << p.x << "," << p.y;
      EXPECT_EQ(hit.part, p.part) << z.zoom << " " << p.x << "," << p.y;
      EXPECT_EQ(hit.slot, p.slot) << z.zoom << " " << p.x << "," << p.y;
      EXPECT_EQ(hit.hasText, p.text != nullptr);
      if (p.text) {
        EXPECT_EQ(hit.text, p.text);
      }
      EXPECT_EQ(hit.element, p.text && p.part == 0 ? static_cast<const Element*>(
                                                         box->Pins()[size_t(p.slot)].get())
                                                   : box.get());
    }
    Hit miss;
    EXPECT_FALSE(HitBox(*box, lc, b.right, b.top, miss));
    EXPECT_FALSE(HitBox(*box, lc, b.left - h - 22, b.top + u, miss));
    EXPECT_FALSE(HitBox(*box, lc, b.left - 1, b.bottom, miss));  // below the last pin row
  }
  // An instruction box edits its name as part 0.
  LayoutContext lc{dc, 17};
  auto add = MakeBox("+", {"MW1", "MW2"});
  ASSERT_EQ(add->Kind(), kKindBox);
  DrawBox(*add, lc, 300, 0, nullptr);
  Hit hit;
  ASSERT_TRUE(HitBox(*add, lc, 290, 5, hit));
  EXPECT_EQ(hit.part, 0);
  EXPECT_EQ(hit.text, "+");
}

TEST(Layout, BoxDrawing) {
  RecordingPainter dc;
  LayoutContext lc{dc, 16};
  // With the enable row a function box is drawn one row higher and writes "EN" below its name.
  auto box = MakeBox("ADD_MY", {"MW1", "MW2"});
  box->SetStandalone(true);
  box->Pins()[1]->SetNegated(true);
  ASSERT_EQ(box->Kind(), kKindFunctionBox);
  DrawBox(*box, lc, 200, 32, nullptr);
  EXPECT_EQ(box->body, (Rect{152, 16, 200, 16 + 4 * 16}));
  const int areaLeft = 200 - BoxWidth(*box, lc, nullptr);
  const std::vector<std::string> expected = {
      "frame 152,16,200,80",
      "text 152,16,200,32 C 000000 \"ADD_MY\"",
      "line 152,24 " + std::to_string(areaLeft) + ",24",
      "text 154,32,200,48 L 000000 \"EN\"",
      "line 144,56 152,56",                       // pin 0 on the row below "EN"
      "text 123,48,144,64 R 000000 \"MW1\"",
      "ellipse 144,68,152,76",                    // the negated pin 1
      "text 123,64,144,80 R 000000 \"MW2\"",
  };
  EXPECT_EQ(dc.CallsForTesting(), expected);
  // An instruction box writes no "EN".
  dc.Clear();
  auto add = MakeBox("+", {"MW1", "MW2"});
  add->SetStandalone(true);
  DrawBox(*add, lc, 200, 32, nullptr);
  EXPECT_FALSE(HasCall(dc, "text 154,32,200,48 L 000000 \"EN\""));
  EXPECT_EQ(dc.CallsForTesting().size(), 7u);
}

TEST(Layout, JumpSizesDrawingAndHits) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit, h = u / 2;
    LayoutContext lc{dc, u};
    Jump jump;
    jump.label = "END";
    jump.inner = std::make_unique<Operand>("???");
    EXPECT_EQ(JumpHeight(jump, lc), 3);
    EXPECT_EQ(JumpWidth(jump, lc), 21 + 22 + 2 * u) << z.zoom;
    dc.Clear();
    DrawJump(jump, lc, 300, 0, false);
    const int jLeft = 300 - u - 21 - u;
    // The junction is kept one unit right of where it is drawn.
    EXPECT_EQ(jump.junction, (Rect{jLeft + u, u, jLeft + 2 * u, 2 * u})) << z.zoom;
    // At 200 % the label is narrower than a unit and its rectangle is widened to one.
    const int labelRight = std::max(300, jLeft + 3 * u);
    EXPECT_EQ(jump.labelRect, (Rect{jLeft + 2 * u, 2 * u, labelRight, 3 * u})) << z.zoom;
    // A plain operand is drawn one row lower than the junction's row less one.
    const auto& op = static_cast<const Operand&>(*jump.inner);
    EXPECT_EQ(op.rect, (Rect{jLeft - 21, u, jLeft, 2 * u})) << z.zoom;
    EXPECT_TRUE(HasCall(dc, "line " + std::to_string(jLeft) + "," + std::to_string(u + h) +
                                " 300," + std::to_string(u + h)));
    struct Probe {
      int x, y, part;
      const char* text;
      bool inner;
    };
    const Probe probes[] = {
        {jLeft + 2 * u, 2 * u, 0, "END", false},
        {299, 3 * u - 1, 0, "END", false},
        {jLeft + u, u, 1, nullptr, false},
        {jLeft, u, 0, nullptr, false},
        {jLeft + u - 1, 2 * u - 1, 0, nullptr, false},
        {jLeft - 1, u, 0, "???", true},
    };
    for (const Probe& p : probes) {
      Hit hit;
      ASSERT_TRUE(HitJump(jump, lc, p.x, p.y, hit)) << z.zoom << " " << p.x << "," << p.y;
      EXPECT_EQ(hit.part, p.part);
      EXPECT_EQ(hit.hasText, p.text != nullptr);
      if (p.text) {
        EXPECT_EQ(hit.text, p.text);
      }
      EXPECT_EQ(hit.element, p.inner ? jump.inner.get() : static_cast<const Element*>(&jump));
    }
    Hit miss;
    EXPECT_FALSE(HitJump(jump, lc, labelRight, 2 * u, miss));
    EXPECT_FALSE(HitJump(jump, lc, jLeft - 1, 0, miss));
    // With the flag the label sits on the junction's row.
    DrawJump(jump, lc, 300, 0, true);
    EXPECT_EQ(jump.labelRect.top, u);
  }
  // A label narrower than one unit still gets a label rectangle one unit wide.
  LayoutContext lc{dc, 17};
  Jump empty;
  DrawJump(empty, lc, 100, 0, false);
  EXPECT_EQ(empty.labelRect.right - empty.labelRect.left, 17);
  // A negated inner element starts the connection after a circle.
  Jump negated;
  negated.label = "L";
  negated.inner = std::make_unique<Operand>("E1");
  negated.inner->SetNegated(true);
  dc.Clear();
  DrawJump(negated, lc, 200, 0, false);
  const int jLeft = 200 - 17 - 7 - 17;
  EXPECT_TRUE(HasCall(dc, "ellipse " + std::to_string(jLeft) + ",21," + std::to_string(jLeft + 8) +
                              ",29"));
  EXPECT_TRUE(HasCall(dc, "line " + std::to_string(jLeft + 8) + ",25 200,25"));
}

TEST(Layout, ReturnSizesDrawingAndHits) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit;
    LayoutContext lc{dc, u};
    Return ret;
    ret.inner = MakeBox("INV", {"MW1"});
    EXPECT_EQ(ReturnHeight(ret, lc), 3);
    const int boxWidth = 3 * u + u / 2 + 22;
    EXPECT_EQ(ReturnWidth(ret, lc), 42 + u / 2 + boxWidth + 2 * u + 1) << z.zoom;
    DrawReturn(ret, lc, 400, 0, false);
    const int jLeft = 400 - u - (42 + u / 2) - u;
    EXPECT_EQ(ret.junction, (Rect{jLeft + u, u, jLeft + 2 * u, 2 * u})) << z.zoom;
    // A box is drawn on the junction's row less one, left of the junction.
    const auto& box = static_cast<const Box&>(*ret.inner);
    EXPECT_EQ(box.body.right, jLeft);
    EXPECT_EQ(box.body.top, 0);
    Hit hit;
    ASSERT_TRUE(HitReturn(ret, lc, jLeft + u, u, hit));
    EXPECT_EQ(hit.part, 1);
    ASSERT_TRUE(HitReturn(ret, lc, jLeft, u, hit));
    EXPECT_EQ(hit.part, 0);
    EXPECT_FALSE(hit.hasText);
    ASSERT_TRUE(HitReturn(ret, lc, jLeft - 1, 0, hit));
    EXPECT_EQ(hit.element, ret.inner.get());
    EXPECT_EQ(hit.part, 0);  // an instruction box edits its name as part 0
    EXPECT_EQ(hit.text, "INV");
  }
}

TEST(Layout, ContactWidthsAndHeights) {
  RecordingPainter dc;
  struct Case {
    const char* operand;
    int width[3];  // at 50, 100, 200 %: whole multiples of five units
  };
  for (const Case& c : {Case{"E1.0", {40, 85, 170}}, {"", {40, 85, 170}},
                        {"A_LONG_SYMBOL_NAME", {160, 170, 170}}}) {
    for (int i = 0; i < 3; ++i) {
      LayoutContext lc{dc, kZooms[i].unit};
      Contact contact(c.operand);
      EXPECT_EQ(ContactWidth(contact, lc), c.width[i]) << c.operand << " " << kZooms[i].zoom;
      EXPECT_EQ(ContactHeight(contact, lc), 3);
      LayoutContext comments{dc, kZooms[i].unit, 3, true, 1};
      EXPECT_EQ(ContactWidth(contact, comments), 5 * kZooms[i].unit);
      EXPECT_EQ(ContactHeight(contact, comments), 5);
    }
  }
  // A text exactly five units wide takes the next multiple: ten units.
  LayoutContext lc{dc, 14};
  EXPECT_EQ(ContactWidth(Contact("ABCDEFGHIJ"), lc), 140);
}

TEST(Layout, ContactDrawingAndHits) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17};
  Contact contact("E1.0");
  contact.SetNegated(true);
  DrawContact(contact, lc, 300, 0);
  // The body shrinks to the text, centred over the cell.
  EXPECT_EQ(contact.body, (Rect{243, 4, 271, 21}));
  // A square of U + 8 below the text, one pixel taller at its top.
  EXPECT_EQ(SymbolRect(contact.body, 17, false), (Rect{246, 22, 271, 48}));
  const std::vector<std::string> expected = {
      "text 243,4,271,21 C 000000 \"E1.0\"",
      "line 215,34 249,34",
      "line 300,34 266,34",
      "fill 249,26,251,43 000000",
      "fill 266,26,268,43 000000",
      "line 254,41 262,26",
  };
  EXPECT_EQ(dc.CallsForTesting(), expected);
  struct Probe {
    int x, y;
    bool hits;
    const char* text;
  };
  for (const Probe& p : {Probe{243, 4, true, "E1.0"}, {270, 20, true, "E1.0"},
                         {258, 34, true, nullptr}, {246, 47, true, nullptr},
                         {242, 10, false, nullptr}, {271, 30, false, nullptr},
                         {258, 48, false, nullptr}}) {
    Hit hit;
    ASSERT_EQ(HitContact(contact, lc, p.x, p.y, hit), p.hits) << p.x << "," << p.y;
    if (!p.hits) continue;
    EXPECT_EQ(hit.element, &contact);
    EXPECT_EQ(hit.part, 0);
    EXPECT_EQ(hit.hasText, p.text != nullptr) << p.x << "," << p.y;
  }
  // A very short operand still gets a body one unit wide.
  Contact shortOne("A");
  DrawContact(shortOne, lc, 300, 0);
  EXPECT_EQ(shortOne.body.right - shortOne.body.left, 17);
  // With comments shown the comment takes the upper rows and is part 1.
  LayoutContext comments{dc, 17, 3, true, 1};
  Contact commented("E1.0");
  commented.SetComment("motor on");
  DrawContact(commented, comments, 300, 0);
  EXPECT_EQ(commented.commentRect, (Rect{218, 4, 297, 38}));
  EXPECT_EQ(commented.body, (Rect{218, 38, 297, 55}));
  Hit hit;
  ASSERT_TRUE(HitContact(commented, comments, 220, 10, hit));
  EXPECT_EQ(hit.part, 1);
  EXPECT_EQ(hit.text, "motor on");
  ASSERT_TRUE(HitContact(commented, comments, 220, 40, hit));
  EXPECT_EQ(hit.part, 0);
  EXPECT_EQ(hit.text, "E1.0");
  // Without comments shown the comment area is no part.
  Contact plain("E1.0");
  plain.SetComment("motor on");
  DrawContact(plain, lc, 300, 0);
  EXPECT_FALSE(HitContact(plain, lc, 220, 5, hit));
}

// A comment wider than its field is wrapped into the field's rows: at blanks; a word wider
// than the field is broken where it must when asked, else cut; what the rows cannot hold is
// left out.
TEST(Layout, AContactCommentIsWrappedInItsField) {
  RecordingPainter dc;  // 7 pixels a character
  using Lines = std::vector<std::string>;
  EXPECT_EQ(WrapText(dc, "Start push button", 79), (Lines{"Start push", "button"}));
  EXPECT_EQ(WrapText(dc, "Conveyorbelt on", 49), (Lines{"Conveyo", "rbelt", "on"}));
  // A comment breaks between words only: the long word alone, as far as it fits.
  EXPECT_EQ(WrapText(dc, "Motor Verz\xF6gerung an", 49, false), (Lines{"Motor", "Verz\xF6ge", "an"}));
  EXPECT_EQ(WrapText(dc, "Start push button", 79, false), (Lines{"Start push", "button"}));
  EXPECT_EQ(WrapText(dc, "one\r\ntwo  three", 79), (Lines{"one", "two three"}));
  EXPECT_EQ(WrapText(dc, "\xC3\xBC\xC3\xBC\xC3\xBC", 14), (Lines{"\xC3\xBC", "\xC3\xBC", "\xC3\xBC"}))
      << "a character is not cut";
  EXPECT_TRUE(WrapText(dc, "", 79).empty());

  LayoutContext comments{dc, 17, 3, true, 1};
  Contact c("E1.0");
  c.SetComment("Start push button of the main conveyor");
  DrawContact(c, comments, 300, 0);
  ASSERT_EQ(c.commentRect, (Rect{218, 4, 297, 38}));  // two rows of 17
  std::vector<std::string> texts;
  for (const std::string& call : dc.CallsForTesting())
    if (call.rfind("text ", 0) == 0 && call.find(" 008000 ") != std::string::npos) texts.push_back(call);
  // "of" is an IEC keyword: blue and upper-cased after the comment's green.
  EXPECT_EQ(texts, (Lines{"text 218,4,297,21 L 008000 \"Start push\"",
                          "text 218,21,297,38 L 008000 \"button\""}));
  EXPECT_TRUE(std::find(dc.CallsForTesting().begin(), dc.CallsForTesting().end(), "text 260,21,297,38 L FF0000 \" OF\"") !=
              dc.CallsForTesting().end());
  // The drawn comment breaks between words: a word wider than the field is cut there, and the
  // next word starts the next row.
  Contact delay("E1.1");
  delay.SetComment("Einschaltverz\xF6gerung Motor");
  const size_t before = dc.CallsForTesting().size();
  DrawContact(delay, comments, 300, 0);
  texts.clear();
  for (size_t i = before; i < dc.CallsForTesting().size(); ++i)
    if (dc.CallsForTesting()[i].rfind("text ", 0) == 0 && dc.CallsForTesting()[i].find(" 008000 ") != std::string::npos)
      texts.push_back(dc.CallsForTesting()[i]);
  EXPECT_EQ(texts, (Lines{"text 218,4,297,21 L 008000 \"Einschaltve\"", "text 218,21,297,38 L 008000 \"Motor\""}));
}

TEST(Layout, ArrowSymbolRect) {
  EXPECT_EQ(SymbolRect({100, 10, 150, 27}, 17, true), (Rect{83, 10, 91, 27}));
  // A text width that is already a multiple of five units is not widened.
  EXPECT_EQ(SymbolRect({100, 0, 185, 17}, 17, false), (Rect{131, 18, 156, 44}));
}

namespace {
std::unique_ptr<Group> MakeGroup(bool serial, std::vector<ElementPtr> children) {
  std::unique_ptr<Group> g;
  if (serial) g = std::make_unique<Serial>();
  else g = std::make_unique<Parallel>();
  for (ElementPtr& c : children) g->children.push_back(std::move(c));
  return g;
}
template <typename... T>
std::vector<ElementPtr> Elements(T&&... e) {
  std::vector<ElementPtr> v;
  (v.push_back(std::forward<T>(e)), ...);
  return v;
}
ElementPtr C(const char* op) { return std::make_unique<Contact>(op); }
}  // namespace

TEST(Layout, GroupSizesAtEachZoom) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit;
    LayoutContext lc{dc, u};
    const int contact = ContactWidth(Contact("E1.0"), lc);
    auto serial = MakeGroup(true, Elements(C("E1.0"), C("E1.1")));
    EXPECT_EQ(GroupWidth(*serial, lc), 2 * contact) << z.zoom;
    EXPECT_EQ(GroupHeight(*serial, lc), 3);
    auto parallel = MakeGroup(false, Elements(C("E1.0"), C("E1.1"), C("E1.2")));
    EXPECT_EQ(GroupHeight(*parallel, lc), 9);
    EXPECT_EQ(GroupWidth(*parallel, lc), std::max(contact, 5 * u)) << z.zoom;
    // A box in a serial group counts its height plus a contact's rows and half a unit more.
    auto withBox = MakeGroup(true, Elements(C("E1.0"), MakeBox("+", {"MW1", "MW2"})));
    const int boxWidth = 3 * u + u / 2 + 22;
    EXPECT_EQ(GroupWidth(*withBox, lc), contact + boxWidth + u / 2) << z.zoom;
    EXPECT_EQ(GroupHeight(*withBox, lc), 4 + 1);
    // Nested: a parallel group of a serial pair and a contact.
    auto nested = MakeGroup(false, Elements(MakeGroup(true, Elements(C("A"), C("B"))), C("C")));
    EXPECT_EQ(GroupHeight(*nested, lc), 6);
    EXPECT_EQ(GroupWidth(*nested, lc), 2 * contact);
  }
  // The parallel group is never narrower than five units.
  RecordingPainter wide(1);
  LayoutContext lc{wide, 17};
  EXPECT_EQ(GroupWidth(*MakeGroup(false, Elements()), lc), 85);
}

TEST(Layout, GroupDrawingPlacesChildren) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17};
  auto parallel = MakeGroup(false, Elements(MakeGroup(true, Elements(C("A"), C("B"))), C("C")));
  DrawGroup(*parallel, lc, 400, 0);
  auto& pair = static_cast<Group&>(*parallel->children[0]);
  const auto& a = static_cast<const Contact&>(*pair.children[0]);
  const auto& b = static_cast<const Contact&>(*pair.children[1]);
  const auto& c = static_cast<const Contact&>(*parallel->children[1]);
  // Left to right in the serial pair, the contact of the second branch three rows lower.
  EXPECT_LT(a.body.right, b.body.left);
  EXPECT_EQ(c.body.top, a.body.top + 3 * 17);
  EXPECT_EQ(SymbolRect(c.body, 17, false).left, SymbolRect(a.body, 17, false).left);
  // The right bar joins the two connection rows at x.
  EXPECT_TRUE(HasCall(dc, "line 400,85 400,34"));
  EXPECT_TRUE(HasCall(dc, "line 230,34 230,85"));
  // The branch narrower than the group is wired on to x.
  EXPECT_TRUE(HasCall(dc, "line 315,85 400,85"));
  Hit hit;
  ASSERT_TRUE(HitInner(parallel.get(), lc, c.body.left, c.body.top, hit));
  EXPECT_EQ(hit.element, &c);
  EXPECT_EQ(hit.slot, 1);
  ASSERT_TRUE(HitInner(parallel.get(), lc, b.body.left, b.body.top, hit));
  EXPECT_EQ(hit.element, &b);
  EXPECT_EQ(hit.slot, 1);
  EXPECT_FALSE(HitInner(parallel.get(), lc, 0, 0, hit));
}

namespace {
std::unique_ptr<Group> Contacts(int n) {
  auto g = std::make_unique<Serial>();
  for (int i = 0; i < n; ++i) g->children.push_back(C("E1.0"));
  return g;
}
}  // namespace

TEST(Layout, SerialRowsWrapAtTheLimit) {
  RecordingPainter dc;
  struct Case {
    int contacts, limitUnits;  // a limit of 0: no wrapping
    int widthUnits, rows;
  };
  // Contacts are five units wide; every row starts one unit in and ends within limit - 1, and
  // a wrapped group keeps that unit right of its widest row.
  const Case cases[] = {
      {6, 18, 17, 2}, {7, 18, 17, 3}, {6, 0, 30, 1}, {6, 31, 30, 1}, {6, 30, 27, 2},
      {2, 5, 7, 2},   {1, 3, 5, 1},  // a single wide child is not wrapped
  };
  for (const Zoom& z : kZooms) {
    const int u = z.unit;
    for (const Case& c : cases) {
      LayoutContext lc{dc, u};
      lc.limit = c.limitUnits * u;
      auto g = Contacts(c.contacts);
      EXPECT_EQ(GroupWidth(*g, lc), c.widthUnits * u) << c.contacts << "/" << c.limitUnits;
      EXPECT_EQ(SerialRowCountForTesting(*g, lc), c.rows) << c.contacts << "/" << c.limitUnits;
      EXPECT_EQ(GroupHeight(*g, lc), 3 * c.rows) << c.contacts << "/" << c.limitUnits;
    }
  }
  // A parallel group hands the limit to its serial branches.
  LayoutContext lc{dc, 17};
  lc.limit = 18 * 17;
  auto parallel = std::make_unique<Parallel>();
  parallel->children.push_back(Contacts(6));
  parallel->children.push_back(C("E1.1"));
  EXPECT_EQ(GroupHeight(*parallel, lc), 6 + 3);
  EXPECT_EQ(GroupWidth(*parallel, lc), 17 * 17);
}

TEST(Layout, WrappedSerialDrawing) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17};
  lc.limit = 300;
  auto g = Contacts(6);
  DrawGroup(*g, lc, 400, 0);
  // 289 wide: the first row's indent from 111, three contacts to 383, the second row three
  // rows lower.
  EXPECT_TRUE(HasCall(dc, "line 111,34 128,34"));
  const auto& first = static_cast<const Contact&>(*g->children[0]);
  const auto& third = static_cast<const Contact&>(*g->children[2]);
  const auto& fourth = static_cast<const Contact&>(*g->children[3]);
  EXPECT_EQ(fourth.body.top, first.body.top + 51);
  EXPECT_EQ(fourth.body.left, first.body.left);
  EXPECT_LE(third.body.right, 400 - 17);
  // On to the right edge less half a unit, down, back left along the next row's top, down to
  // its connection level; then on to the right edge and up to the first row's level.
  for (const char* call : {"line 383,34 392,34", "line 392,34 392,51", "line 392,51 128,51",
                           "line 128,51 128,85", "line 383,85 400,85", "line 400,85 400,34"})
    EXPECT_TRUE(HasCall(dc, call)) << call;
  // The first row turns down before the right edge: no wire of its level reaches the group's
  // output, which would draw the rows as parallel branches.
  for (const std::string& c : dc.CallsForTesting()) {
    int x1, y1, x2, y2;
    if (std::sscanf(c.c_str(), "line %d,%d %d,%d", &x1, &y1, &x2, &y2) == 4 && y1 == 34 && y2 == 34) {
      EXPECT_LE(std::max(x1, x2), 392) << c;
    }
  }
  const auto polygons = std::count_if(dc.CallsForTesting().begin(), dc.CallsForTesting().end(), [](auto& c) {
    return c.rfind("polygon", 0) == 0;
  });
  EXPECT_EQ(polygons, 3);  // one arrowhead on each wire of the row break
  Hit hit;
  ASSERT_TRUE(HitInner(g.get(), lc, fourth.body.left, fourth.body.top, hit));
  EXPECT_EQ(hit.element, &fourth);
}

TEST(Layout, RungWithLineBreaks) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 600};
  Rung rung;
  rung.input = Contacts(6);
  rung.coils.Add("Q");
  EXPECT_EQ(RungWidth(rung, lc), 680);
  EXPECT_TRUE(rung.overlong);
  EXPECT_EQ(RungHeight(rung, lc), 3);
  // The tree gets 600 - 11 units: four contacts on the first row, two on the second.
  lc.networkBreaks = true;
  EXPECT_EQ(RungWidth(rung, lc), 600);
  EXPECT_FALSE(rung.overlong);
  EXPECT_EQ(RungHeight(rung, lc), 6);
}

TEST(Layout, RungWidthHeightAndOverlong) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 600};
  Rung rung;
  rung.coils.Add("A1.0");
  rung.input = MakeGroup(true, Elements(C("E1.0"), C("E1.1")));
  // 170 of contacts, 10 units of wires, no coil column: widened to the line.
  EXPECT_EQ(RungWidth(rung, lc), 600);
  EXPECT_FALSE(rung.overlong);
  EXPECT_EQ(rung.coilColumn, 0);
  LayoutContext narrow{dc, 17, 1, false, 1, 37, 300};
  EXPECT_EQ(RungWidth(rung, narrow), 340);
  EXPECT_TRUE(rung.overlong);
  LayoutContext exact{dc, 17, 1, false, 1, 37, 340};
  EXPECT_EQ(RungWidth(rung, exact), 340);
  EXPECT_TRUE(rung.overlong);  // not smaller than the line
  // A coil operand wider than five units widens the coil column by whole multiples.
  rung.coils.Add("A_VERY_LONG_OUTPUT");  // 126 pixels
  RungWidth(rung, lc);
  EXPECT_EQ(rung.coilColumn, 85);
  EXPECT_EQ(RungHeight(rung, lc), 6);  // two coils of three rows
  // Further elements add their rows and one more, and widen the column by a unit.
  auto assign = std::make_unique<Assign>();
  assign->inner = MakeBox("+", {"MW1", "MW2"});
  assign->coils.Add("MW3");
  const int assignWidth = AssignWidth(*assign, lc);
  rung.further.push_back(std::move(assign));
  EXPECT_EQ(RungHeight(rung, lc), 6 + 4 + 1);
  RungWidth(rung, lc);
  EXPECT_EQ(rung.coilColumn, std::max(85, assignWidth) + 17);
  // An empty rung is one contact high and as wide as its margin.
  Rung empty;
  EXPECT_EQ(RungHeight(empty, lc), 3);
  LayoutContext none{dc, 17, 1, false, 1, 37, 0};
  EXPECT_EQ(RungWidth(empty, none), 11 * 17);
  // A tall input tree decides the height.
  Rung tall;
  tall.input = MakeGroup(false, Elements(C("A"), C("B"), C("C")));
  tall.coils.Add("A1.0");
  EXPECT_EQ(RungHeight(tall, lc), 9);
}

TEST(Layout, RungDrawingAndHits) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 600};
  // Without an input tree the wire runs from the left rail straight to the coil bus.
  Rung rung;
  rung.coils.Add("A1.0");
  const int x = 37 + 1 + RungWidth(rung, lc);
  DrawRung(rung, lc, x, 0);
  const int bus = x - 85;
  EXPECT_TRUE(HasCall(dc, "line 54,34 " + std::to_string(bus) + ",34"));
  EXPECT_EQ(rung.body, (Rect{x - 170, 25, bus, 42}));
  const Coil& coil = *rung.coils.At(0);
  EXPECT_EQ(coil.rect, (Rect{bus + 28, 4, bus + 56, 21}));
  // The brackets stand two units in from the cell's sides on the connection row.
  EXPECT_TRUE(HasCall(dc, "fill " + std::to_string(bus + 34) + ",26," + std::to_string(bus + 36) +
                              ",43 000000"));
  Hit hit;
  ASSERT_TRUE(HitRung(rung, lc, x - 100, 30, hit));
  EXPECT_EQ(hit.part, 0);
  EXPECT_EQ(hit.element, &rung);
  ASSERT_TRUE(HitRung(rung, lc, bus + 30, 10, hit));
  EXPECT_EQ(hit.part, 1);
  EXPECT_EQ(hit.text, "A1.0");
  ASSERT_TRUE(HitRung(rung, lc, bus + 42, 34, hit));  // the coil symbol
  EXPECT_EQ(hit.part, 1);
  EXPECT_FALSE(hit.hasText);
  // An input tree's contact is hit through the rung.
  rung.input = C("E1.0");
  DrawRung(rung, lc, x, 0);
  const auto& contact = static_cast<const Contact&>(*rung.input);
  EXPECT_EQ(contact.body.right - contact.body.left, 28);
  EXPECT_EQ(contact.body.left, 54 + 28);
  ASSERT_TRUE(HitRung(rung, lc, contact.body.left, contact.body.top, hit));
  EXPECT_EQ(hit.element, &contact);
  EXPECT_EQ(hit.text, "E1.0");
}

TEST(Layout, JumpAndReturnCoilsShowArrowsNotBrackets) {
  RecordingPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 600};
  for (uint32_t flag : {Coil::kJump, Coil::kReturn}) {
    Rung rung;
    rung.coils.Add("L1").SetFlags(flag, true);
    dc.Clear();
    const int x = 37 + 1 + RungWidth(rung, lc);
    DrawRung(rung, lc, x, 0);
    int polygons = 0, fills = 0;
    for (const std::string& call : dc.CallsForTesting()) {
      polygons += call.rfind("polygon", 0) == 0;
      fills += call.rfind("fill", 0) == 0;
    }
    EXPECT_EQ(polygons, flag == Coil::kJump ? 1 : 2);
    EXPECT_EQ(fills, 2);  // the two rails only
    const std::string text = flag == Coil::kJump ? "\"L1\"" : "\"Return\"";
    EXPECT_TRUE(std::any_of(dc.CallsForTesting().begin(), dc.CallsForTesting().end(), [&](const std::string& c) {
      return c.rfind("text", 0) == 0 && c.find(text) != std::string::npos;
    }));
    Hit hit;
    const Coil& coil = *rung.coils.At(0);
    ASSERT_TRUE(HitRung(rung, lc, coil.rect.left, coil.rect.top, hit));
    EXPECT_EQ(hit.part, 1);
  }
}

// A jump's label of up to nine characters and the return's text with its arrows end left of
// the right rail, negated or not, at every zoom.
TEST(Layout, JumpLabelsAndTheReturnStayLeftOfTheRail) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit, h = u / 2;
    LayoutContext lc{dc, u, 1, false, 1, 37, 600};
    for (const char* label : {"L", "LOOP", "NINECHARS", "Return"})
      for (bool negated : {false, true}) {
        SCOPED_TRACE(std::string(label) + (negated ? " negated" : "") + " at " + std::to_string(z.zoom));
        const bool isReturn = std::string(label) == "Return";
        Rung rung;
        Coil& coil = rung.coils.Add(isReturn ? "" : label);
        coil.SetFlags(isReturn ? Coil::kReturn : Coil::kJump, true);
        coil.SetNegated(negated);
        const int x = 37 + 1 + RungWidth(rung, lc);
        DrawRung(rung, lc, x, 0);
        const int end = coil.rect.right + (isReturn ? h : 0);  // the return's second arrowhead
        EXPECT_EQ(coil.rect.right - coil.rect.left, std::max(dc.TextWidth(label), u));
        EXPECT_LE(end, x - h / 2) << "its end " << end << ", the rail at " << x;
        EXPECT_GT(coil.rect.left, x - 5 * u - rung.coilColumn) << "right of the coil bus";
      }
  }
}

TEST(Layout, AssignmentSizesAndHits) {
  RecordingPainter dc;
  for (const Zoom& z : kZooms) {
    const int u = z.unit;
    LayoutContext lc{dc, u};
    Assign a;
    a.inner = std::make_unique<Operand>("MW1");
    a.coils.Add("MW2");
    a.coils.Add("MW3");
    EXPECT_EQ(AssignHeight(a, lc), 5);
    const int column = std::max(u, 22) + u / 2;
    EXPECT_EQ(AssignWidth(a, lc), column + 22 + 2 * u) << z.zoom;
    DrawAssign(a, lc, 400, 0, false);
    EXPECT_EQ(a.junction, (Rect{400 - column - 2 * u, u, 400 - column - u, 2 * u}));
    Hit hit;
    ASSERT_TRUE(HitAssign(a, lc, a.junction.left, a.junction.top, hit));
    EXPECT_EQ(hit.part, 0);
    ASSERT_TRUE(HitAssign(a, lc, 399, 3 * u, hit));  // the second target, one row lower
    EXPECT_EQ(hit.part, 2);
    EXPECT_EQ(hit.text, "MW3");
    ASSERT_TRUE(HitAssign(a, lc, a.junction.right, a.junction.top, hit));
    EXPECT_EQ(hit.part, -1);
    ASSERT_TRUE(HitAssign(a, lc, a.junction.left - 1, a.junction.top, hit));
    EXPECT_EQ(hit.element, a.inner.get());
  }
}
