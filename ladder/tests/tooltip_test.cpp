// The tool tips' relay on a fake clock and cursor, the tip's size with tabs and line breaks,
// and its place near the desktop's edges.
#include <gtest/gtest.h>

#include "editors/alloclist.h"
#include "editors/operand.h"
#include "editors/stl_notation.h"
#include "ladder/tooltip.h"

using namespace ladder;

namespace {

struct Fake {
  Point cursor{100, 100};
  int asked = 0, shown = 0, hidden = 0, timers = 0;
  void* askedWindow = nullptr;
  std::string answer = "M0.1\r\nMotor on";
  ToolTipRelay relay{ToolTipRelay::Env{
      [this](void*, int period) {
        ++timers;
        EXPECT_EQ(period, 200);
      },
      [this] { return cursor; },
      [this](void* w, Point, std::string& text) {
        ++asked;
        askedWindow = w;
        text = answer;
        return !answer.empty();
      },
      [this](const std::string&, Point) { ++shown; },
      [this] { ++hidden; }}};
};

int window1, window2;

}  // namespace

TEST(ToolTips, ShownOnTheThirdTickOfARestAndGoneWithTheNextMove) {
  Fake f;
  f.relay.OnMouseMove(&window1, 1000);
  f.relay.OnTimer(&window1, 1000);  // sees the cursor where it came to
  f.relay.OnTimer(&window1, 1200);
  f.relay.OnTimer(&window1, 1400);
  EXPECT_EQ(f.asked, 0);
  f.relay.OnTimer(&window1, 1600);
  EXPECT_EQ(f.asked, 1);
  EXPECT_EQ(f.askedWindow, &window1);
  ASSERT_TRUE(f.relay.Shown());
  EXPECT_EQ(f.relay.Text(), "M0.1\r\nMotor on");
  // Resting on asks nothing more; a move hides it; the timer started once.
  f.relay.OnTimer(&window1, 1800);
  f.relay.OnMouseMove(&window1, 1850);
  EXPECT_TRUE(f.relay.Shown()) << "a move message without a movement";
  f.cursor = {101, 100};
  f.relay.OnMouseMove(&window1, 1900);
  EXPECT_FALSE(f.relay.Shown());
  EXPECT_EQ(f.hidden, 1);
  EXPECT_EQ(f.asked, 1);
  EXPECT_EQ(f.timers, 1);
}

TEST(ToolTips, AMoveBeforeTheRestEndsShowsNothingAndNoTextNoWindow) {
  Fake f;
  f.relay.OnMouseMove(&window1, 0);
  f.relay.OnTimer(&window1, 0);
  f.relay.OnTimer(&window1, 400);
  f.cursor = {140, 90};
  f.relay.OnMouseMove(&window2, 450);
  f.relay.OnTimer(&window1, 600);  // the move is seen here: the rest starts again
  f.relay.OnTimer(&window1, 800);
  f.relay.OnTimer(&window1, 1000);
  EXPECT_EQ(f.asked, 0);
  f.relay.OnTimer(&window1, 1200);
  EXPECT_EQ(f.asked, 1);
  EXPECT_EQ(f.askedWindow, &window2) << "the window the mouse moved over last";
  // A window that went away is not asked.
  Fake gone;
  gone.relay.OnMouseMove(&window1, 0);
  gone.relay.ForgetWindow(&window1);
  for (uint32_t t = 0; t <= 1000; t += 200) gone.relay.OnTimer(&window1, t);
  EXPECT_EQ(gone.asked, 0);
  // Without a text no window shows, and the window is asked once per rest.
  Fake none;
  none.answer.clear();
  none.relay.OnMouseMove(&window1, 0);
  for (uint32_t t = 0; t <= 3000; t += 200) none.relay.OnTimer(&window1, t);
  EXPECT_EQ(none.asked, 1);
  EXPECT_EQ(none.shown, 0);
  EXPECT_FALSE(none.relay.Shown());
}

TEST(ToolTips, SizeWithTabsAndLineBreaks) {
  auto width = [](std::string_view s) { return static_cast<int>(s.size()) * 6; };  // 6 a letter
  EXPECT_EQ(TipLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TipLines("one\ntwo\n"), (std::vector<std::string>{"one", "two"}));
  // Tab stops every four average widths (here 4 x 5 = 20).
  struct Case {
    const char* line;
    int width;
  } const cases[] = {{"ab", 12}, {"\tx", 26}, {"abcd\tx", 46}, {"a\t\tb", 46}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(TipLineWidth(c.line, width, 5), c.width) << c.line;
  EXPECT_EQ(TipSize("a\r\nb", width, 13, 5), (Size{6 + 3, 2 * 13 + 3}));
  EXPECT_EQ(TipSize("abc\nx\tyz", width, 13, 5), (Size{20 + 12 + 3, 2 * 13 + 3}));
}

TEST(ToolTips, PlacedBesideTheCursorAndKeptOnTheDesktop) {
  const Size desktop{1024, 768}, tip{100, 40};
  struct Case {
    Point cursor, at;
  } const cases[] = {
      {{100, 100}, {120, 120}},
      {{950, 100}, {950 + 20 - 140, 120}},        // right edge: to the cursor's left
      {{100, 720}, {120, 720 + 20 - 80}},         // near the bottom: above it
      {{950, 720}, {950 + 20 - 140, 720 + 20 - 80}},
      {{904, 683}, {924, 703}},                   // just fits: 1024 wide, 768 - 25 high
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceTip(c.cursor, tip, desktop), c.at) << c.cursor.x << "," << c.cursor.y;
}

namespace {

// The allocation list of the tips: an input with its symbol and comment, an output without.
class TipHost : public Host {
 public:
  TipHost() {
    editors::SetDisplayNotation(editors::kEnglish);
    list.Add(editors::MakeAllocEntry(editors::OperandToInternalString("I0.1", editors::kEnglish), "Start",
                                     "Start button", editors::kEnglish));
    list.Add(editors::MakeAllocEntry(editors::OperandToInternalString("O0.1", editors::kEnglish), "Lamp", "",
                                     editors::kEnglish));
  }
  const editors::CAllocList* AllocList() const override { return &list; }
  editors::CAllocList list{editors::kEnglish};
};

Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

TEST(ToolTips, TheNetworkTipNamesTheOperandsEntryAndNothingElse) {
  TipHost host;
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  auto serial = std::make_unique<Serial>();
  for (const char* op : {"I0.1", "Start", "Nowhere"}) serial->children.push_back(std::make_unique<Contact>(op));
  auto* first = static_cast<Contact*>(serial->children[0].get());
  auto* symbol = static_cast<Contact*>(serial->children[1].get());
  auto* unknown = static_cast<Contact*>(serial->children[2].get());
  rung->input = std::move(serial);
  rung->coils.Add("O0.1");
  auto jump = std::make_unique<Jump>();
  jump->label = "END";
  Jump* j = jump.get();
  rung->further.push_back(std::move(jump));
  Rung* r = rung.get();
  auto net = std::make_unique<Network>(std::move(rung));
  ASSERT_TRUE(list.Add(net));

  RecordingPainter dc;
  LayoutContext lc{dc, 16, 1, false, 1, 40, 600};
  NetworkListWindow w(&list);
  w.ResetHeights(lc);
  w.SetViewportHeight(1000);
  w.Paint(lc, "<Label>");  // places the elements

  struct Case {
    const char* what;
    Rect rect;
    bool has;
    std::string text;
  } const cases[] = {
      {"absolute operand", first->body, true, "Start\r\nStart button"},
      {"symbol", symbol->body, true, "I0.1\r\nStart button"},
      {"operand without entry", unknown->body, false, ""},
      {"coil without comment", r->coils.At(0)->rect, true, "Lamp"},
      {"rung body", r->body, false, ""},
      {"jump label", j->labelRect, false, ""},
      {"jump without inner element", j->junction, false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.rect.left, c.rect.right) << c.what << " was not drawn";
    const Point p = Centre(c.rect);
    std::string text = "old";
    EXPECT_EQ(NetworkTipText(w, lc, p.x, p.y, host, nullptr, text), c.has) << c.what;
    if (c.has) {
      EXPECT_EQ(text, c.text) << c.what;
    }
  }
  // Below the networks there is nothing to tell.
  std::string text;
  EXPECT_FALSE(NetworkTipText(w, lc, 100, w.TotalHeight() + 5, host, nullptr, text));
}
