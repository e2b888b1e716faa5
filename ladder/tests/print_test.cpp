// The ladder printout's pages on a recording target: networks kept whole on a page, a network
// taller than a page alone and clipped, columns of pages for wide rungs without network
// breaks, and the look on paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ladder/print.h"

using namespace ladder;

namespace {

// Screen 96 dpi, printer 192: a page of 800 x 600 printer units is 400 x 300 on the screen.
constexpr int kPageW = 400, kPageH = 300;

struct Page {
  Rect rect;
  int x = 0, y = 0;
  RecordingPainter dc;
};

class Target : public PrintTarget {
 public:
  explicit Target(int pagesLeft = 1000) : left_(pagesLeft) {}
  Rect NewPage() override {
    if (left_-- <= 0) return {};
    return {100, 200, 100 + 2 * kPageW, 200 + 2 * kPageH};
  }
  Painter& BeginDrawing(const Rect& page, int x, int y) override {
    pages.push_back(std::make_unique<Page>());
    pages.back()->rect = page;
    pages.back()->x = x;
    pages.back()->y = y;
    return pages.back()->dc;
  }
  void EndDrawing() override { ++ended; }
  // The pages that draw the text, by index.
  std::vector<int> PagesWith(const std::string& text) const {
    std::vector<int> out;
    for (size_t i = 0; i < pages.size(); ++i)
      for (const std::string& c : pages[i]->dc.CallsForTesting())
        if (c.rfind("text ", 0) == 0 && c.size() > text.size() + 2 &&
            c.compare(c.size() - text.size() - 2, text.size() + 2, "\"" + text + "\"") == 0) {
          out.push_back(static_cast<int>(i));
          break;
        }
    return out;
  }
  // The pages whose visible width holds the text's left edge.
  std::vector<int> VisibleOn(const std::string& text) const {
    std::vector<int> out;
    for (size_t i = 0; i < pages.size(); ++i)
      for (const std::string& c : pages[i]->dc.CallsForTesting()) {
        int l, top, r, b;
        if (c.find(" \"" + text + "\"") == std::string::npos ||
            std::sscanf(c.c_str(), "text %d,%d,%d,%d", &l, &top, &r, &b) != 4)
          continue;
        if (l >= pages[i]->x && l < pages[i]->x + kPageW) out.push_back(static_cast<int>(i));
        break;
      }
    return out;
  }
  std::vector<std::unique_ptr<Page>> pages;
  int ended = 0;

 private:
  int left_;
};

PrintSetup PageSetup(bool breaks = true) {
  PrintSetup s;
  s.screenX = s.screenY = 96;
  s.printerX = s.printerY = 192;
  s.baseUnit = 15;  // a unit of 16 at 100 %
  s.numberColumn = 40;
  s.options.networkBreaks = breaks;
  return s;
}

std::unique_ptr<Network> Rung_(std::vector<std::string> contacts, std::string comment = {}) {
  auto rung = std::make_unique<Rung>();
  auto serial = std::make_unique<Serial>();
  for (const std::string& c : contacts) serial->children.push_back(std::make_unique<Contact>(c));
  if (!contacts.empty()) rung->input = std::move(serial);
  rung->coils.Add("Q" + std::to_string(contacts.size()));
  return std::make_unique<Network>(std::move(rung), std::move(comment));
}

void Add(NetworkList& list, std::unique_ptr<Network> n) { ASSERT_TRUE(list.Add(n)); }

// The right end of everything drawn: lines' points and rectangles' right edges.
int RightMost(const RecordingPainter& dc) {
  int right = 0;
  for (const std::string& c : dc.CallsForTesting()) {
    int a, b, x, y;
    if (std::sscanf(c.c_str(), "line %d,%d %d,%d", &a, &b, &x, &y) == 4) right = std::max({right, a, x});
    else if (std::sscanf(c.c_str(), "%*s %d,%d,%d,%d", &a, &b, &x, &y) == 4) right = std::max(right, x);
  }
  return right;
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "\r\n" : "") + std::string("note ") + std::to_string(i);
  return s;
}

}  // namespace

TEST(LadderPrint, PagesRunDownwardsAndKeepNetworksWhole) {
  NetworkList list;
  // Three short networks fill most of a page; a fourth with a long comment is taller than a
  // page; a fifth follows it.
  for (int i = 0; i < 3; ++i) Add(list, Rung_({"I" + std::to_string(i)}));
  Add(list, Rung_({"TALL"}, Lines(20)));
  Add(list, Rung_({"LAST"}));
  Target t;
  EXPECT_EQ(PrintNetworkList(list, t, PageSetup()), 3);
  ASSERT_EQ(t.pages.size(), 3u);
  EXPECT_EQ(t.ended, 3);
  EXPECT_EQ(t.PagesWith("0001"), std::vector<int>{0});
  EXPECT_EQ(t.PagesWith("0003"), std::vector<int>{0});
  EXPECT_EQ(t.PagesWith("0004"), std::vector<int>{1});
  EXPECT_EQ(t.PagesWith("0005"), std::vector<int>{2});
  // Each page begins with its first network; the tall one is printed alone and the next page
  // begins after it, not inside it.
  const int shortH = t.pages[1]->y / 3;
  EXPECT_GT(3 * shortH + shortH, kPageH);
  EXPECT_EQ(t.pages[0]->y, 0);
  EXPECT_GT(t.pages[2]->y - t.pages[1]->y, kPageH);
  for (const auto& p : t.pages) EXPECT_EQ(p->x, 0);
  // The whole comment prints, whatever the editor shows of it.
  EXPECT_EQ(t.PagesWith("note 20"), std::vector<int>{1});
  // The page rectangle is handed back to the target as it came.
  EXPECT_EQ(t.pages[0]->rect, (Rect{100, 200, 100 + 2 * kPageW, 200 + 2 * kPageH}));
}

TEST(LadderPrint, WideRungsWrapWithBreaksAndPrintInColumnsWithout) {
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("C" + std::to_string(i));
  auto build = [&](NetworkList& list) {
    Add(list, Rung_(many));
    for (int i = 0; i < 4; ++i) Add(list, Rung_({"NARROW"}));
  };
  {
    // With network breaks the row wraps at the line width: nothing lies right of the page.
    NetworkList list;
    build(list);
    Target t;
    PrintNetworkList(list, t, PageSetup(true));
    ASSERT_FALSE(t.pages.empty());
    for (const auto& p : t.pages) {
      EXPECT_EQ(p->x, 0);
      for (const std::string& c : p->dc.CallsForTesting()) {
        if (c.rfind("text ", 0) != 0) continue;
        int l, top, r, b;
        ASSERT_EQ(std::sscanf(c.c_str(), "text %d,%d,%d,%d", &l, &top, &r, &b), 4) << c;
        if (c.find("\"C") != std::string::npos) {
          EXPECT_LE(r, kPageW) << c;
        }
      }
    }
    EXPECT_EQ(t.PagesWith("C11").size(), 1u);
  }
  {
    // Without them the rung stays one row, printed left to right over pages, then downwards.
    NetworkList list;
    build(list);
    Target t;
    PrintNetworkList(list, t, PageSetup(false));
    ASSERT_GE(t.pages.size(), 3u);
    EXPECT_EQ(t.pages[0]->x, 0);
    EXPECT_EQ(t.pages[1]->x, kPageW);
    EXPECT_EQ(t.pages[1]->y, t.pages[0]->y);
    // The first contact shows on the first column, the last on a later one of the same band.
    EXPECT_EQ(t.VisibleOn("C0"), std::vector<int>{0});
    const std::vector<int> last = t.VisibleOn("C11");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_GT(t.pages[static_cast<size_t>(last[0])]->x, 0);
    EXPECT_EQ(t.pages[static_cast<size_t>(last[0])]->y, 0);
    // As many columns as the drawing is wide, none blank; the next band starts at the left.
    size_t col = 1;
    while (col < t.pages.size() && t.pages[col]->y == 0) ++col;
    ASSERT_LT(col, t.pages.size());
    EXPECT_EQ(t.pages[col]->x, 0);
    const int right = RightMost(t.pages[0]->dc);
    const int lastX = t.pages[col - 1]->x;
    EXPECT_LT(lastX, right);
    EXPECT_LE(right, lastX + kPageW);
  }
}

TEST(LadderPrint, OnPaperTheNumberCellIsPlainAndNoPlaceholderShows) {
  NetworkList list;
  Add(list, Rung_({"START"}, "Motor on"));
  Target t;
  PrintNetworkList(list, t, PageSetup());
  ASSERT_EQ(t.pages.size(), 1u);
  const auto& calls = t.pages[0]->dc.CallsForTesting();
  auto has = [&](const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("frame 1,1,39,"));  // the number cell
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.find("C0C0C0") != std::string::npos; }));
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("text ", 0) == 0 && c.find(" 000000 \"Motor on\"") != std::string::npos;
  }));
  EXPECT_TRUE(t.PagesWith("<Label>").empty());
  EXPECT_EQ(t.PagesWith("START"), std::vector<int>{0});
}

TEST(LadderPrint, AnEmptyProgramPrintsOnePageAndACancelledJobNone) {
  NetworkList empty;
  Target t;
  EXPECT_EQ(PrintNetworkList(empty, t, PageSetup()), 1);
  EXPECT_EQ(t.pages.size(), 1u);

  NetworkList list;
  for (int i = 0; i < 10; ++i) Add(list, Rung_({"I" + std::to_string(i)}));
  Target cancelled(2);  // the job ends after two pages
  EXPECT_EQ(PrintNetworkList(list, cancelled, PageSetup()), 2);
  EXPECT_EQ(cancelled.ended, 2);
  Target none(0);
  EXPECT_EQ(PrintNetworkList(list, none, PageSetup()), 0);
  EXPECT_TRUE(none.pages.empty());
}

// Element comments print where the window shows them: a contact's, a coil's and a module
// call's.
TEST(LadderPrint, ElementCommentsArePrinted) {
  NetworkList list;
  auto net = Rung_({"START"});
  auto& rung = static_cast<Rung&>(*net->root);
  static_cast<Contact&>(*static_cast<Serial&>(*rung.input).children[0]).SetComment("Lamp test");
  rung.coils.At(0)->SetComment("Main drive");
  auto call = std::make_unique<Box>("CMP5", true);
  call->Pins().push_back(std::make_unique<Operand>("MW1"));
  call->SetComment("Mix");  // the area is as wide as the box
  call->SetStandalone(true);
  rung.further.push_back(std::move(call));
  Add(list, std::move(net));
  Target t;
  PrintSetup setup = PageSetup();
  setup.contactsWithComments = true;
  PrintNetworkList(list, t, setup);
  for (const char* text : {"Lamp test", "Main drive", "Mix"})
    EXPECT_EQ(t.PagesWith(text), std::vector<int>{0}) << text;
}
