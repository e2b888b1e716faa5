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
  return static_cast<int>(std::count_if(dc.Calls().begin(), dc.Calls().end(), [&](auto& c) {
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
  EXPECT_NE(std::find(dc.Calls().begin(), dc.Calls().end(),
                      "frame 2," + std::to_string(top + 2) + ",35," + std::to_string(top + 86 - 2)),
            dc.Calls().end());
  // A click on the rung's body hits the network and the rung.
  const auto& rung = static_cast<const Rung&>(*list->GetAt(9)->root);
  int net = -1;
  Hit hit;
  ASSERT_TRUE(w.HitTest(lc, rung.body.left + 1, rung.body.top + 1, net, hit));
  EXPECT_EQ(net, 9);
  EXPECT_EQ(hit.element, &rung);
}
