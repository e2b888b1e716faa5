/*
 * Lays out a terminal's slots as equal strips, side by side or stacked according to the catalog's
 * grid step, and maps a point back to its slot. Calc has to run first, because SlotRect and
 * HitTest use the origin and total size it stores.
 */
#include "remoteio/graph_layout.h"

#include <algorithm>

#include <core/services.h>

#include "remoteio/catalog.h"

namespace rio {

PixRect PixRect::United(const PixRect& o) const {
  // A line (the slot area of a one-row picture) still counts; only the null rectangle does not.
  if (*this == PixRect{}) return o;
  if (o == PixRect{}) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

GridStep ReadGridStep() {
  GridStep g;
  if (auto grid = GetCatalogGrid()) g = {grid->first, grid->second};
  return g;
}

PixRect TerminalLayout::SlotArea() const {
  return {0, 0, kSlots * std::max(step_.x, 0), kSlots * std::max(step_.y, 0)};
}

// Centres a picture smaller than the client area and cancels the offset of its bounds. Bounds from
// 100 to 300 in a client width of 400 give an origin of 100 - 100 = 0.
void TerminalLayout::Calc(const PixRect& bounds, int clientWidth, int clientHeight) {
  const int w = bounds.Width(), h = bounds.Height();
  originX_ = (w < clientWidth ? (clientWidth - w) / 2 : 0) - bounds.left;
  originY_ = (h < clientHeight ? (clientHeight - h) / 2 : 0) - bounds.top;
  totalWidth_ = std::max(w, clientWidth);
  totalHeight_ = std::max(h, clientHeight);
}

PixRect TerminalLayout::SlotRect(int slot) const {
  if (slot < 0 || slot >= kSlots) return {};
  if (Horizontal()) return {slot * step_.x + originX_, 0, (slot + 1) * step_.x + originX_, totalHeight_};
  if (step_.y > 0) return {0, slot * step_.y + originY_, totalWidth_, (slot + 1) * step_.y + originY_};
  return {};
}

int TerminalLayout::HitTest(int x, int y, int scrollX, int scrollY) const {
  if (x < 0 || y < 0 || x >= totalWidth_ || y >= totalHeight_) return -1;
  const int step = Horizontal() ? step_.x : step_.y;
  if (step <= 0) return -1;
  const int p = Horizontal() ? x + scrollX - originX_ : y + scrollY - originY_;
  // Tested before dividing, since a small negative p would round to slot 0. With step 50, origin
  // 20 and scroll 30, x = 100 gives p = 110 and slot 2.
  if (p < 0 || p >= kSlots * step) return -1;
  return p / step;
}

std::string ModuleBoxText(const CQJVModule& m) {
  return m.comment.empty() ? core::Format("[%d]", m.code) : m.comment;
}

std::string ModuleBitmapPath(const CQJVModule* m) {
  return m ? GetModuleBitmap(m->catIndex, m->variant) : GetCatalogBitmap();
}

}  // namespace rio
