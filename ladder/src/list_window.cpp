/*
 * Measures, draws, scrolls and hit-tests a vertical list of networks. NetworkHeight caches each
 * network's body rows and width, and ResetHeights sums the heights into tops_, which NetworkAtY
 * searches to turn a y into a network index. Painting, hit-testing and cell building subtract the
 * scroll offsets to get window coordinates. After SetList, ResetHeights has to run before
 * positions mean anything, and a changed network needs ResetHeight so that the tops below it move
 * too.
 */
#include "ladder/list_window.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "ladder/metrics.h"

namespace ladder {

namespace {
int CommentRowsOf(const Network& n, const WindowOptions& o) {
  return CommentRows(n.comment, o.minCommentRows, o.maxCommentRows);
}

Rung* RungOf(const Network& n) {
  return n.root && n.root->Kind() == kKindRung ? static_cast<Rung*>(n.root.get()) : nullptr;
}

// Measuring and drawing a rung must both use a context with the same breaks, or the drawn rung
// would not fit the rows and width reserved for it.
LayoutContext WithBreaks(const LayoutContext& lc, const WindowOptions& o) {
  LayoutContext c = lc;
  c.networkBreaks = o.networkBreaks;
  return c;
}

// The comment's lines, each cut at its line end.
std::vector<std::string> CommentLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // A CR LF pair counts as one line end; without this skip it would add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A final line end adds no extra line, yet empty text still gives one: "a\n" yields {"a"} and ""
  // yields {""}.
  if (!line.empty() || text.empty()) lines.push_back(line);
  return lines;
}
}  // namespace

// Returns pixels. A negative bodyRows means not yet measured, and only then are width and bodyRows
// computed; comment rows are worked out on every call. With unit 16, one comment row and three
// body rows the height is (1 + 3) * 16 + 1 = 65.
int NetworkHeight(Network& n, const LayoutContext& lc, const WindowOptions& o) {
  if (n.bodyRows < 0) {
    int rows = 0;
    n.width = lc.numberColumn + 1;
    if (Rung* rung = RungOf(n)) {
      const LayoutContext c = WithBreaks(lc, o);
      n.width += RungWidth(*rung, c) + 2;
      rows = RungHeight(*rung, c);
    } else if (n.root) {
      n.width += InnerWidth(n.root.get(), lc);
      rows = InnerHeight(n.root.get(), lc);
    }
    // A body takes at least three rows, even with no root. The upper test keeps rows + 2 from
    // overflowing.
    n.bodyRows = rows <= 0 || rows > INT_MAX - 2 ? 3 : rows + 2;
  }
  return (CommentRowsOf(n, o) + n.bodyRows) * lc.unit + 1;
}

// top is in window coordinates, already less the vertical scroll. Row 0 holds the label, the
// comment rows follow, and the body starts at row comments + 2.
void DrawNetwork(Network& n, int index, const LayoutContext& lc0, const WindowOptions& o,
                 int top, const std::string& labelPlaceholder) {
  LayoutContext lc = WithBreaks(lc0, o);
  lc.network = &n;
  // x is where the number column starts: the window's left edge less the horizontal scroll.
  const int u = lc.unit, x = lc.left, nc = x + lc.numberColumn;
  const int h = NetworkHeight(n, lc, o);
  Painter& dc = lc.dc;
  // The number cell, raised on screen.
  const Rect cell{x + 1, top + 1, nc - 1, top + h - 1};
  if (o.printing) {
    dc.SetPen(kBlack);
    dc.Frame(cell);
  } else {
    dc.Fill(cell, o.numberBack);
    dc.SetPen(0xFFFFFF);
    dc.Line({cell.left, cell.top}, {cell.right, cell.top});
    dc.SetPen(kBlack);
    dc.Line({cell.right, cell.top}, {cell.right, cell.bottom});
    dc.Line({cell.left, cell.bottom}, {cell.right, cell.bottom});
  }
  char number[16];
  // index counts from zero, the shown number from one: index 0 prints as 0001.
  std::snprintf(number, sizeof number, "%04d", index + 1);
  dc.Text({cell.left, top + 1, cell.right, top + 1 + u}, number, Align::kCentre, kBlack);

  Rung* rung = RungOf(n);
  const int d = rung ? u : 0;
  const int comments = CommentRowsOf(n, o);
  const std::string& label = n.label.empty() ? labelPlaceholder : n.label;
  if (!label.empty())
    dc.Text({nc + d + 1, top, 20 * u, top + u}, label, Align::kLeft, kBlack);
  // In the colours of its IEC words, coloured as a whole so that a comment may span lines. Each
  // line runs on from its start, past the rung, clipped only by the window.
  const std::vector<ColouredRun> runs = ColourIecText(n.comment, o.printing ? kBlack : kCommentText, true);
  std::string shown;
  for (const ColouredRun& run : runs) shown += run.text;
  const std::vector<std::string> lines = CommentLines(shown);
  // Keeps only the lines that fit the comment rows. A negative count is raised to 0 first, as it
  // would turn into a huge size_t.
  const std::vector<std::string> heads(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), std::max(comments, 0)));
  const std::vector<std::vector<ColouredRun>> coloured = RunsOfLines(runs, heads);
  for (size_t i = 0; i < coloured.size(); ++i)
    DrawColouredRuns(dc, {nc + d + 1, top + (static_cast<int>(i) + 1) * u, 32767, top + (static_cast<int>(i) + 2) * u},
                     coloured[i], Align::kLeft);
  // A small downward triangle beside the last comment row marks text that is cut off, for example
  // five lines in three rows.
  if (comments > 0 && static_cast<int>(lines.size()) > comments) {
    const int y = top + comments * u + u / 4;
    dc.Polygon({{nc + d - u / 2, y}, {nc + d, y}, {nc + d - u / 4, y + u / 2}});
  }
  const int bodyTop = top + (comments + 2) * u;
  if (rung) {
    // The x handed on is the body's right end: its left end at nc + 1 plus its own width.
    const int w = RungWidth(*rung, lc);
    DrawRung(*rung, lc, nc + 1 + w, bodyTop);
  } else if (n.root) {
    DrawInner(n.root.get(), lc, nc + 1 + InnerWidth(n.root.get(), lc), bodyTop);
  }
}

// Keeps the pointer without copying the list, so the list must outlive its use here. The
// horizontal scroll stays until ResetHeights clamps it.
void NetworkListWindow::SetList(NetworkList* list) {
  list_ = list;
  tops_.assign(1, 0);
  anchor_ = current_ = 0;
  scrollY_ = 0;
}

// tops_ gets one entry more than there are networks, the last being the total height: heights 65
// and 81 give {0, 65, 146}.
void NetworkListWindow::ResetHeights(const LayoutContext& lc) {
  const int n = list_ ? list_->GetSize() : 0;
  tops_.assign(static_cast<size_t>(n) + 1, 0);
  width_ = 0;
  for (int i = 0; i < n; ++i) {
    Network& net = *list_->GetAt(i);
    net.bodyRows = -1;
    tops_[static_cast<size_t>(i) + 1] = tops_[static_cast<size_t>(i)] + NetworkHeight(net, lc, options_);
    width_ = std::max(width_, net.width);
  }
  // The inner max keeps the upper bound from falling below 0 on an empty list, which std::clamp
  // does not allow.
  anchor_ = std::clamp(anchor_, 0, std::max(n - 1, 0));
  current_ = std::clamp(current_, 0, std::max(n - 1, 0));
  // Scrolling to the present offsets looks idle but clamps them to the new extent.
  ScrollTo(scrollY_);
  ScrollXTo(scrollX_);
}

void NetworkListWindow::ResetHeight(int index, const LayoutContext& lc) {
  if (!list_ || index < 0 || index >= Count()) return;
  Network& net = *list_->GetAt(index);
  net.bodyRows = -1;
  // Height must still give the old height here, so this comes before tops_ is shifted. Growing
  // from 65 to 81 moves every later top by 16.
  const int delta = NetworkHeight(net, lc, options_) - Height(index);
  for (size_t i = static_cast<size_t>(index) + 1; i < tops_.size(); ++i) tops_[i] += delta;
  // The widest network may be the one that just shrank, so the maximum is taken afresh.
  width_ = 0;
  for (int i = 0; i < Count(); ++i) width_ = std::max(width_, list_->GetAt(i)->width);
  ScrollTo(scrollY_);
  ScrollXTo(scrollX_);
}

// Finds the first top beyond y and steps back one. With tops {0, 65, 146}, y 64 gives 0, y 65
// gives 1 and y 146 gives -1.
int NetworkListWindow::NetworkAtY(int y) const {
  if (y < 0 || y >= TotalHeight()) return -1;
  auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  return static_cast<int>(it - tops_.begin()) - 1;
}

void NetworkListWindow::SetViewportHeight(int h) {
  viewport_ = std::max(h, 0);
  ScrollTo(scrollY_);
}

int NetworkListWindow::MaxScroll() const { return std::max(TotalHeight() - viewport_, 0); }

void NetworkListWindow::ScrollTo(int y) { scrollY_ = std::clamp(y, 0, MaxScroll()); }

void NetworkListWindow::SetViewportWidth(int w) {
  viewportWidth_ = std::max(w, 0);
  ScrollXTo(scrollX_);
}

int NetworkListWindow::MaxScrollX() const { return std::max(width_ - viewportWidth_, 0); }

void NetworkListWindow::ScrollXTo(int x) { scrollX_ = std::clamp(x, 0, MaxScrollX()); }

LayoutContext NetworkListWindow::Scrolled(const LayoutContext& lc) const {
  LayoutContext c = lc;
  c.left = -scrollX_;
  return c;
}

// Does nothing when the network is already wholly in view. For one taller than the viewport the
// min favours its top: spanning 200 to 500 with a viewport of 100, it scrolls to 200, not 400.
void NetworkListWindow::MakeVisible(int index) {
  if (index < 0 || index >= Count()) return;
  if (Top(index) < scrollY_) ScrollTo(Top(index));
  else if (Top(index + 1) > scrollY_ + viewport_)
    ScrollTo(std::min(Top(index), Top(index + 1) - viewport_));
}

// The index is clamped, so callers may pass one past either end. With extend the anchor stays put
// and the selection stretches from it to the current network.
void NetworkListWindow::Select(int index, bool extend, bool show) {
  if (Count() == 0) return;
  current_ = std::clamp(index, 0, Count() - 1);
  if (!extend) anchor_ = current_;
  if (show) MakeVisible(current_);
}

// Returns whether the selection changed; a page key that merely scrolls gives false.
bool NetworkListWindow::Key(NavKey key, bool extend) {
  const int before = current_, beforeAnchor = anchor_;
  int target = current_;
  switch (key) {
    case NavKey::kUp: target = current_ - 1; break;
    case NavKey::kDown: target = current_ + 1; break;
    case NavKey::kHome: target = 0; break;
    case NavKey::kEnd: target = Count() - 1; break;
    case NavKey::kPageUp:
    case NavKey::kPageDown: {
      // A page further, at least one network.
      const int dy = key == NavKey::kPageDown ? viewport_ : -viewport_;
      int at = NetworkAtY(std::clamp(Top(current_) + dy, 0, std::max(TotalHeight() - 1, 0)));
      if (at < 0) at = key == NavKey::kPageDown ? Count() - 1 : 0;
      // A network taller than the page would otherwise hold the selection in place.
      if (at == current_) at += key == NavKey::kPageDown ? 1 : -1;
      target = at;
      ScrollTo(scrollY_ + dy);
      break;
    }
  }
  Select(target, extend);
  return current_ != before || anchor_ != beforeAnchor;
}

std::string NetworkListWindow::StatusText() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Rung %u of %u", static_cast<unsigned>(current_ + 1),
                static_cast<unsigned>(std::max(Count(), 0)));
  return buf;
}

void NetworkListWindow::Paint(const LayoutContext& lc0, const std::string& labelPlaceholder) {
  if (!list_ || Count() == 0) return;
  const LayoutContext lc = Scrolled(lc0);
  // Starts at the network under the window's top edge; the loop ends at the first one that begins
  // below the viewport.
  const int first = std::max(NetworkAtY(scrollY_), 0);
  for (int i = first; i < Count() && Top(i) < scrollY_ + viewport_; ++i) {
    DrawNetwork(*list_->GetAt(i), i, lc, options_, Top(i) - scrollY_, labelPlaceholder);
    // Drawn after the network, whose number cell is filled on screen and would cover the frame.
    if (i >= First() && i <= Last()) {
      lc.dc.SetPen(kBlack);
      lc.dc.Frame({lc.left + 2, Top(i) - scrollY_ + 2, lc.left + lc.numberColumn - 2, Top(i + 1) - scrollY_ - 2});
    }
  }
}

// True means that some network lies at y, even if nothing in it was hit; hit then tells whether it
// was an element, the label (part 0) or the comment (part 1).
bool NetworkListWindow::HitTest(const LayoutContext& lc, int x, int y, int& network,
                                Hit& hit) const {
  network = NetworkAtY(y + scrollY_);
  if (network < 0) return false;
  hit = Hit{};
  const Network& n = *list_->GetAt(network);
  if (const Rung* rung = RungOf(n)) HitRung(*rung, lc, x, y, hit);
  // An element wins over label and comment.
  if (hit.element) return true;
  // The label in the first row, the comment in the rows below it.
  const int u = lc.unit, nc = lc.numberColumn - scrollX_;
  const int d = RungOf(n) ? u : 0;
  const int top = Top(network) - scrollY_;
  const int comments = CommentRowsOf(n, options_);
  if (x > nc + d && x < nc + d + 20 * u + 2 && y >= top && y < top + u) {
    hit.part = 0;
    hit.hasText = true;
    hit.text = n.label;
    hit.rect = {nc + d + 1, top, nc + d + 20 * u + 2, top + u};
  } else if (comments > 0 && x > nc + d && y >= top + u && y < top + (comments + 1) * u) {
    hit.part = 1;
    hit.hasText = true;
    hit.text = n.comment;
    // Practically no right limit, while leaving room for adding to it without overflow.
    hit.rect = {nc + d + 1, top + u, INT_MAX / 2, top + (comments + 1) * u};
  }
  return true;
}

void NetworkListWindow::CellRects(const LayoutContext& lc, int network, RectList& cells,
                                  bool readOnly) const {
  if (!list_ || network < 0 || network >= Count()) return;
  const Network& n = *list_->GetAt(network);
  const int u = lc.unit, nc = lc.numberColumn - scrollX_;
  const int d = RungOf(n) ? u : 0;
  const int top = Top(network) - scrollY_;
  // Read-only lists offer no label or comment cell, and an empty comment gets none either way.
  if (!readOnly) {
    cells.AddRect({nc + d + 1, top, nc + d + 20 * u + 2, top + u});
    const int comments = CommentRowsOf(n, options_);
    // The comment runs to the window's edge: its cell ends at the line, so that its centre
    // is a place in view.
    if (!n.comment.empty() && comments > 0)
      cells.AddRect({nc + d + 1, top + u, std::max(nc + lc.lineWidth, nc + d + 2), top + (comments + 1) * u});
  }
  if (const Rung* rung = RungOf(n)) AddUpdateRects(rung, lc, cells, readOnly);
  else AddUpdateRects(n.root.get(), lc, cells, readOnly);
}

// Gives the centre of the neighbouring cell, or of ref itself when there is none. Leaving an
// element gives the window's left edge at ref's mid height: ref {10, 20, 50, 40} yields (0, 30).
// Other commands return false and leave x and y untouched.
bool CellMovePoint(const RectList& cells, const Rect& ref, int command, int& x, int& y) {
  const Rect inner{ref.left + 1, ref.top + 1, ref.right - 1, ref.bottom - 1};
  const Rect* to = nullptr;
  switch (command) {
    case kCmdCellUp: to = cells.FindAboveRect(inner); break;
    case kCmdCellDown: to = cells.FindBelowRect(inner); break;
    case kCmdCellLeft: to = cells.FindLeftRect(inner); break;
    case kCmdCellRight: to = cells.FindRightRect(inner); break;
    case kCmdLeaveElement: {
      x = 0;
      y = (ref.top + ref.bottom) / 2;
      return true;
    }
    default: return false;
  }
  const Rect& r = to ? *to : ref;
  x = (r.left + r.right) / 2;
  y = (r.top + r.bottom) / 2;
  return true;
}

}  // namespace ladder
