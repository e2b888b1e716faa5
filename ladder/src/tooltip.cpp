/*
 * Finds the text of a tooltip, measures and places it, and decides when it appears. NetworkTipText
 * turns a mouse position into text through a hit test, asking the host about operands and the
 * description list about boxes. ToolTipRelay is driven by timer ticks and mouse moves: once the
 * cursor has rested long enough it asks its env_ callbacks for a text and shows it, and a later
 * change of position hides it.
 */
#include "ladder/tooltip.h"

#include <algorithm>

#include "ladder/pou_list.h"

namespace ladder {

// A line break at the end adds no empty line, but one in the middle does: "a\r\n\nb" gives "a", ""
// and "b". Empty text gives no lines.
std::vector<std::string> TipLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int TipLineWidth(std::string_view line, const std::function<int(std::string_view)>& width,
                 int aveCharWidth) {
  // At least 1, so the division below is never by zero.
  const int stop = std::max(4 * aveCharWidth, 1);
  int x = 0;
  while (true) {
    const size_t tab = line.find('\t');
    x += width(line.substr(0, tab));
    if (tab == std::string_view::npos) return x;
    // A tab moves on even from a stop itself: with stops every 24, x 10 goes to 24 and x 24 goes
    // to 48.
    x = (x / stop + 1) * stop;
    line.remove_prefix(tab + 1);
  }
}

Size TipSize(std::string_view text, const std::function<int(std::string_view)>& width,
             int lineHeight, int aveCharWidth) {
  Size s;
  const std::vector<std::string> lines = TipLines(text);
  for (const std::string& line : lines)
    s.width = std::max(s.width, TipLineWidth(line, width, aveCharWidth));
  s.width += 3;
  s.height = static_cast<int>(lines.size()) * lineHeight + 3;
  return s;
}

Point PlaceTip(Point cursor, Size tip, Size desktop) {
  Point at{cursor.x + 20, cursor.y + 20};
  // When flipped, the tip ends 20 short of the cursor: cursor 780, width 100 and desktop 800 give
  // 800 first, then 660 to 760.
  if (at.x + tip.width > desktop.width) at.x -= tip.width + 40;
  if (at.y + tip.height > desktop.height - 25) at.y -= tip.height + 40;
  return at;
}

namespace {

bool AllocationTip(std::string_view operand, const Host& host, std::string& text) {
  std::string other, comment;
  if (!host.LookupOperand(operand, other, comment)) return false;
  text = comment.empty() ? other : other + "\r\n" + comment;
  return !text.empty();
}

bool BoxDescription(const Box& box, PouDescriptionList* pous, std::string& text) {
  if (!pous) return false;
  // The info text comes first; the comment of the description is the fallback.
  if (pous->InfoText(box.Name(), true, text) && !text.empty()) return true;
  const PouDescription* d = pous->Find(box.Name());
  if (!d || d->comment.empty()) return false;
  text = d->comment;
  return true;
}

}  // namespace

bool NetworkTipText(const NetworkListWindow& window, const LayoutContext& lc, int x, int y,
                    const Host& host, PouDescriptionList* pous, std::string& text) {
  int network = -1;
  Hit hit;
  if (!window.HitTest(lc, x, y, network, hit) || !hit.element) return false;
  const Element* e = hit.element;
  switch (e->Kind()) {
    case kKindJump:
    case kKindReturn: {
      if (e->Kind() == kKindJump && hit.hasText) return false;  // the label
      // The box behind the coil, through any jumps, returns and assignments.
      const Element* inner = e;
      while (inner && (inner->Kind() == kKindJump || inner->Kind() == kKindReturn ||
                       inner->Kind() == kKindAssign)) {
        if (inner->Kind() == kKindJump) inner = static_cast<const Jump*>(inner)->inner.get();
        else if (inner->Kind() == kKindReturn) inner = static_cast<const Return*>(inner)->inner.get();
        else inner = static_cast<const Assign*>(inner)->inner.get();
      }
      return inner && inner->IsBox() && BoxDescription(static_cast<const Box&>(*inner), pous, text);
    }
    case kKindBox:
      return hit.hasText && BoxDescription(static_cast<const Box&>(*e), pous, text);
    case kKindFunctionBox:
    case kKindModuleBox:
      if (!hit.hasText) return false;
      // A name without a description is looked up as an operand, like the other texts of the box.
      if (hit.part == kPartName && BoxDescription(static_cast<const Box&>(*e), pous, text)) return true;
      return AllocationTip(hit.text, host, text);
    case kKindOperand:
    case kKindAssign:
    case kKindRung:
    case kKindContact:
      return hit.hasText && AllocationTip(hit.text, host, text);
    default:
      return false;
  }
}

void ToolTipRelay::Start(void* window) {
  // One timer serves the relay, started for whichever window comes first.
  if (timerStarted_) return;
  timerStarted_ = true;
  if (env_.startTimer) env_.startTimer(window, kPeriodMs);
}

void ToolTipRelay::Hide() {
  shown_ = false;
  haveCursor_ = false;  // the next tick starts a new rest
  if (env_.hide) env_.hide();
}

void ToolTipRelay::OnMouseMove(void* window, uint32_t) {
  Start(window);
  if (!shown_) {
    window_ = window;
    return;
  }
  // A move message with the cursor still in place leaves the tip up.
  if (!(env_.cursor() == shownAt_)) Hide();
}

void ToolTipRelay::OnTimer(void* window, uint32_t time) {
  Start(window);
  const Point at = env_.cursor();
  if (shown_) {
    if (!(at == shownAt_)) Hide();
    return;
  }
  if (!haveCursor_ || !(at == cursor_)) {
    cursor_ = at;
    haveCursor_ = haveTime_ = true;
    // The rest is measured as an unsigned difference from this value, which stays right when the
    // tick count wraps.
    time_ = time;
    asked_ = false;
    return;
  }
  if (!haveTime_) {
    haveTime_ = true;
    time_ = time;
  }
  // Once per rest, and only when it has lasted.
  if (asked_ || time - time_ < static_cast<uint32_t>(kRestMs) || !window_) return;
  // Set before asking, so that an empty answer is not asked for again at each tick of the same
  // rest.
  asked_ = true;
  std::string text;
  if (!env_.ask || !env_.ask(window_, at, text)) return;
  text_ = text;
  shownAt_ = at;
  shown_ = true;
  if (env_.show) env_.show(text_, at);
}

}  // namespace ladder
