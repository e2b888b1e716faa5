/*
 * Keeps a scroll position within a range and converts it to and from the bar's scale. Scroll works
 * out the wanted position and SetPos clamps it, so the result is the distance really moved.
 */
#include "ladder/scroller.h"

#include <algorithm>

namespace ladder {

void Scroller::SetRange(int a, int b) {
  min_ = std::min(a, b);
  max_ = std::max(a, b);
  SetPos(min_ == max_ ? min_ : pos_);
}

void Scroller::SetPos(int pos) { pos_ = std::clamp(pos, min_, max_); }

int Scroller::BarPos() const {
  if (!BarShown()) return 0;
  return static_cast<int>(static_cast<int64_t>(pos_) * kBarRange / (max_ - min_));
}

int Scroller::Scroll(int code, int barPos, int line, bool snap, int clientHeight) {
  int want = pos_;
  switch (code) {
    case kLineUp: want = pos_ - line; break;
    case kLineDown: want = pos_ + line; break;
    case kPageUp: want = pos_ - clientHeight; break;
    case kPageDown: want = pos_ + clientHeight; break;
    case kThumb: want = static_cast<int>(static_cast<int64_t>(barPos) * (max_ - min_) / kBarRange); break;
    default: break;
  }
  if (snap && line > 0) want = want >= 0 ? want / line * line : -((-want + line - 1) / line * line);
  const int old = pos_;
  SetPos(want);
  return pos_ - old;
}

}  // namespace ladder
