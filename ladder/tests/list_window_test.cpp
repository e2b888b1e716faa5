// The network list window's geometry, scrolling, selection keys and drawing of the networks in
// view, on a recording painter.
#include <gtest/gtest.h>

#include <algorithm>

#include "ladder/list_window.h"

using namespace ladder;

namespace {
constexpr int kU = 17;

std::unique_ptr<NetworkList> Program(int n) {
  auto list = std::make_unique<NetworkList>();
  for (int i = 0; i < n; ++i) {
    auto net = std::make_unique<Network>(std::make_unique<Rung>());
    list->Add(net);
  }
  return list;
}

int TextCalls(const RecordingPainter& dc, const std::string& text) {
  return static_cast<int>(std::count_if(dc.CallsForTesting().begin(), dc.CallsForTesting().end(), [&](auto& c) {
    return c.rfind("text ", 0) == 0 && c.find("\"" + text + "\"") != std::string::npos;
  }));
}
}  // namespace

TEST(ListWindow, NetworkHeights) {
  RecordingPainter dc;
  LayoutContext lc{dc, kU, 1, false, 1, 37, 600};
  struct Case {
    const char* comment;
    int minRows, maxRows;
    int rows;  // comment rows + body rows
  };
  // An empty rung has 3 rows, and the body two more.
  const Case cases[] = {{"", 0, 4, 0 + 5},
                        {"one\r\ntwo", 0, 4, 2 + 5},
                        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", 0, 4, 4 + 5},
                        {"", 2, 4, 2 + 5}};
  for (const Case& c : cases) {
    Network n(std::make_unique<Rung>(), c.comment);
    WindowOptions o;
    o.minCommentRows = c.minRows;
    o.maxCommentRows = c.maxRows;
    EXPECT_EQ(NetworkHeight(n, lc, o), c.rows * kU + 1) << c.comment;
  }
  // A rung of four coils is 12 rows high.
  auto rung = std::make_unique<Rung>();
  for (const char* q : {"A1.0", "A1.1", "A1.2", "A1.3"}) rung->coils.Add(q);
  Network four(std::move(rung));
  EXPECT_EQ(NetworkHeight(four, lc, {}), (12 + 2) * kU + 1);
}

TEST(ListWindow, ScrollingAndSelectionKeys) {
  RecordingPainter dc;
  LayoutContext lc{dc, kU, 1, false, 1, 37, 600};
  auto list = Program(10);
  NetworkListWindow w(list.get());
  w.ResetHeights(lc);
  w.SetViewportHeight(200);
  const int h = 5 * kU + 1;
  ASSERT_EQ(w.Count(), 10);
  EXPECT_EQ(w.TotalHeight(), 10 * h);
  EXPECT_EQ(w.NetworkAtY(h - 1), 0);
  EXPECT_EQ(w.NetworkAtY(h), 1);
  EXPECT_EQ(w.NetworkAtY(10 * h), -1);
  EXPECT_EQ(w.StatusText(), "Rung 1 of 10");

  struct Step {
    NavKey key;
    bool extend;
    int current, anchor, scroll;
  };
  const Step steps[] = {
      {NavKey::kDown, false, 1, 1, 0},
      {NavKey::kEnd, false, 9, 9, 10 * h - 200},  // the last network in view at the bottom
      {NavKey::kUp, true, 8, 9, 10 * h - 200},
      {NavKey::kHome, false, 0, 0, 0},
      {NavKey::kPageDown, false, 2, 2, 2 * h},  // the network a page below, at the top
      {NavKey::kPageUp, false, 0, 0, 0},
      {NavKey::kUp, false, 0, 0, 0},  // nothing above the first
  };
  for (const Step& s : steps) {
    w.Key(s.key, s.extend);
    EXPECT_EQ(w.Current(), s.current) << static_cast<int>(s.key);
    EXPECT_EQ(w.Anchor(), s.anchor) << static_cast<int>(s.key);
    EXPECT_EQ(w.ScrollY(), s.scroll) << static_cast<int>(s.key);
  }
  w.Select(4, false);
  EXPECT_EQ(w.StatusText(), "Rung 5 of 10");
  w.ScrollTo(-5);
  EXPECT_EQ(w.ScrollY(), 0);
  w.ScrollTo(1 << 30);
  EXPECT_EQ(w.ScrollY(), w.MaxScroll());
}

TEST(ListWindow, PaintDrawsOnlyTheNetworksInView) {
  RecordingPainter dc;
  LayoutContext lc{dc, kU, 1, false, 1, 37, 600};
  auto list = Program(10);
  list->GetAt(8)->label = "LOOP";
  NetworkListWindow w(list.get());
  w.ResetHeights(lc);
  w.SetViewportHeight(200);
  w.Select(9, false);
  dc.Clear();
  w.Paint(lc, "<Label>");
  // 86 pixels each: from 602 on, networks 8 to 10 meet the viewport at 660.
  for (const char* n : {"0008", "0009", "0010"}) EXPECT_EQ(TextCalls(dc, n), 1) << n;
  for (const char* n : {"0001", "0007"}) EXPECT_EQ(TextCalls(dc, n), 0) << n;
  EXPECT_EQ(TextCalls(dc, "LOOP"), 1);
  EXPECT_EQ(TextCalls(dc, "<Label>"), 2);
  // The selected network's number cell is framed where it is drawn.
  const int top = w.Top(9) - w.ScrollY();
  EXPECT_NE(std::find(dc.CallsForTesting().begin(), dc.CallsForTesting().end(),
                      "frame 2," + std::to_string(top + 2) + ",35," + std::to_string(top + 86 - 2)),
            dc.CallsForTesting().end());
  // A click on the rung's body hits the network and the rung.
  const auto& rung = static_cast<const Rung&>(*list->GetAt(9)->root);
  int net = -1;
  Hit hit;
  ASSERT_TRUE(w.HitTest(lc, rung.body.left + 1, rung.body.top + 1, net, hit));
  EXPECT_EQ(net, 9);
  EXPECT_EQ(hit.element, &rung);
}

namespace {
ElementPtr Serial2(const char* a, const char* b) {
  auto s = std::make_unique<Serial>();
  s->children.push_back(std::make_unique<Contact>(a));
  s->children.push_back(std::make_unique<Contact>(b));
  return s;
}
Rect Centred(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0}; }
}  // namespace

// The cell moves of the keys, on a painted network "A B -> LAMP" with a label and a comment:
// each goes to the nearest place on its side, and stays when there is none.
TEST(ListWindow, CellMovesGoToTheNearestPlaceOnTheirSide) {
  RecordingPainter dc;
  LayoutContext lc{dc, kU, 1, false, 1, 37, 600};
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  rung->input = Serial2("A", "B");
  rung->coils.Add("LAMP");
  auto net = std::make_unique<Network>(std::move(rung), "Lamp while A and B");
  net->label = "L1";
  list.Add(net);
  NetworkListWindow w(&list);
  w.ResetHeights(lc);
  w.SetViewportHeight(400);
  w.Paint(lc, "<Label>");
  const auto& r = static_cast<const Rung&>(*list.GetAt(0)->root);
  const auto& s = static_cast<const Serial&>(*r.input);
  const auto& a = static_cast<const Contact&>(*s.children[0]);
  const auto& b = static_cast<const Contact&>(*s.children[1]);
  const Coil& lamp = *r.coils.At(0);
  RectList cells;
  w.CellRects(lc, 0, cells, false);
  const Rect label{lc.numberColumn + kU + 1, 0, lc.numberColumn + 21 * kU + 2, kU};
  const Rect aSym = SymbolRect(a.body, kU, false), bSym = SymbolRect(b.body, kU, false);
  const struct {
    const char* what;
    Rect from;
    int command;
    Rect to;  // the place whose centre is clicked
  } cases[] = {
      {"right of A's operand", a.body, kCmdCellRight, b.body},
      {"left of B's operand", b.body, kCmdCellLeft, a.body},
      {"below A's operand: its symbol", a.body, kCmdCellDown, aSym},
      {"above B's symbol: its operand", bSym, kCmdCellUp, b.body},
      {"right of B's operand: the coil's", b.body, kCmdCellRight, lamp.rect},
      {"right of the coil: nothing, it stays", lamp.rect, kCmdCellRight, lamp.rect},
      {"right of the number column: the label", {0, 0, lc.numberColumn, w.Height(0)}, kCmdCellRight, label},
  };
  for (const auto& c : cases) {
    int x = -1, y = -1;
    ASSERT_TRUE(CellMovePoint(cells, c.from, c.command, x, y)) << c.what;
    EXPECT_EQ((Rect{x, y, 0, 0}), Centred(c.to)) << c.what;
    int network = -1;
    Hit hit;
    ASSERT_TRUE(w.HitTest(lc, x, y, network, hit)) << c.what;
    EXPECT_EQ(hit.rect, c.to) << c.what << ": the click finds the place";
  }
  // Leaving the element clicks the number column, where no element is.
  int x = -1, y = -1, network = -1;
  ASSERT_TRUE(CellMovePoint(cells, b.body, kCmdLeaveElement, x, y));
  EXPECT_EQ(x, 0);
  Hit hit;
  ASSERT_TRUE(w.HitTest(lc, x, y, network, hit));
  EXPECT_EQ(hit.element, nullptr);
  EXPECT_FALSE(hit.hasText);
  EXPECT_FALSE(CellMovePoint(cells, b.body, 45051, x, y));
  // Read-only (online): no texts, so the operands are not among the cells.
  RectList symbols;
  w.CellRects(lc, 0, symbols, true);
  for (int i = 0; i < symbols.GetSize(); ++i) {
    EXPECT_NE(*symbols.GetRect(i), a.body);
    EXPECT_NE(*symbols.GetRect(i), label);
  }
  EXPECT_LT(symbols.GetSize(), cells.GetSize());
}
