// The geometry of the terminal picture: the grid step from the catalogue, the slot rectangles,
// the centring layout and the hit test, in pixels of the picture.
#pragma once
#include <string>

#include "remoteio/document.h"

namespace rio {

struct PixRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  // The smallest rectangle holding both; the null rectangle adds nothing.
  PixRect United(const PixRect& o) const;
  bool operator==(const PixRect&) const = default;
};

struct GridStep {
  int x = 40, y = 0;
};
// The catalogue's "Grid"; 40, 0 when it has none.
GridStep ReadGridStep();

class TerminalLayout {
 public:
  explicit TerminalLayout(GridStep step = {}) : step_(step) {}
  GridStep Step() const { return step_; }
  // Slots run left to right with a positive x step, else top to bottom.
  bool Horizontal() const { return step_.x > 0; }
  // (0, 0) to 48 steps along the layout axis.
  PixRect SlotArea() const;
  // Centres a picture smaller than the window; the total size is the larger of both.
  void Calc(const PixRect& bounds, int clientWidth, int clientHeight);
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int TotalWidthForTesting() const { return totalWidth_; }
  int TotalHeight() const { return totalHeight_; }
  // In view coordinates, across the whole total size; empty outside 0-47.
  PixRect SlotRect(int slot) const;
  // The slot under a client point with the view scrolled by (scrollX, scrollY); -1 for none.
  int HitTest(int x, int y, int scrollX = 0, int scrollY = 0) const;

 private:
  GridStep step_;
  int originX_ = 0, originY_ = 0, totalWidth_ = 0, totalHeight_ = 0;
};

// A module without a picture: a grey box with its comment, or "[code]".
std::string ModuleBoxText(const CQJVModule& m);
// The catalogue picture of a module (its variant's, else its own), or of the terminal body for
// none; empty when the catalogue names none.
std::string ModuleBitmapPath(const CQJVModule* m);

}  // namespace rio
