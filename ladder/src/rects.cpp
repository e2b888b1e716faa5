/*
 * Finds, in a list of rectangles, the neighbour of a reference rectangle on one of four sides.
 * Find ranks the candidates and the four named methods only choose the side; the answer is an
 * index, or -1 when nothing suitable lies there.
 */
#include "ladder/rects.h"

#include <algorithm>

namespace ladder {

int RectList::Find(const Rect& ref, Side side) const {
  int best = -1;
  int64_t bestScore = -32767, bestDistance = 32767;
  for (int i = 0; i < GetSize(); ++i) {
    const Rect& r = items_[static_cast<size_t>(i)].rect;
    int64_t distance;
    int64_t a1, a2, b1, b2;  // the cross ranges of the item and the reference
    switch (side) {
      case kLeft: distance = int64_t{ref.left} - r.right; break;
      case kRight: distance = int64_t{r.left} - ref.right; break;
      case kAbove: distance = int64_t{ref.top} - r.bottom; break;
      default: distance = int64_t{r.top} - ref.bottom; break;
    }
    if (distance < 0) continue;  // not entirely on that side
    if (side == kLeft || side == kRight) a1 = r.top, a2 = r.bottom, b1 = ref.top, b2 = ref.bottom;
    else a1 = r.left, a2 = r.right, b1 = ref.left, b2 = ref.right;
    // The gap is positive when the two cross ranges are apart: an item from 0 to 10 against a
    // reference from 25 to 40 gives 15 and scores -15. Ranges that overlap or touch score 0, and
    // between equal scores the smaller distance decides.
    int64_t gap = std::max(b1 - a2, a1 - b2);
    int64_t score = gap > 0 ? -gap : 0;
    if (score <= -32767 || distance >= 32767) continue;  // too far to be meant
    if (score > bestScore || (score == bestScore && distance < bestDistance)) {
      best = i;
      bestScore = score;
      bestDistance = distance;
    }
  }
  return best;
}

int RectList::FindLeft(const Rect& ref) const { return Find(ref, kLeft); }
int RectList::FindRight(const Rect& ref) const { return Find(ref, kRight); }
int RectList::FindAbove(const Rect& ref) const { return Find(ref, kAbove); }
int RectList::FindBelow(const Rect& ref) const { return Find(ref, kBelow); }

}  // namespace ladder
