// The network list window without a window system: the networks' heights and places in the
// list, the vertical scroll position, the selected range of networks, the navigation keys and
// the drawing of the networks in view. A view on top forwards its input and paints through a
// painter.
#pragma once
#include <string>
#include <vector>

#include "ladder/layout.h"
#include "ladder/network.h"

namespace ladder {

struct WindowOptions {
  int minCommentRows = 0;
  int maxCommentRows = 4;
  bool networkBreaks = true;
  Colour numberBack = 0xC0C0C0;  // ColorNumbers
  bool printing = false;  // on paper: a plain number cell and the comment in black
};

inline constexpr Colour kCommentText = 0x7F7F7F;

// A network's height in pixels: its comment rows and body rows (the rung's rows and two more;
// three when the rung has none) times the unit, and one pixel.
int NetworkHeight(Network& n, const LayoutContext& lc, const WindowOptions& o);
// Draws the network with its top at top: the number cell, the label (or the placeholder when
// asked), the comment lines and the rung.
void DrawNetwork(Network& n, int index, const LayoutContext& lc, const WindowOptions& o, int top,
                 const std::string& labelPlaceholder);

enum class NavKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

// The moves between the cells of a network: to the nearest place above, below, left or right
// of the reference, or out of the element to the network's number cell.
enum CellCommand : int {
  kCmdCellUp = 12010,
  kCmdCellDown = 12011,
  kCmdCellLeft = 12012,
  kCmdCellRight = 12013,
  kCmdLeaveElement = 12014,
};
// Where the move clicks: the centre of the nearest rectangle on that side of the reference
// (shrunk by one pixel on every side), or of the reference itself when there is none; the
// number column (x = 0) for leaving the element. False for any other command.
bool CellMovePoint(const RectList& cells, const Rect& ref, int command, int& x, int& y);

class NetworkListWindow {
 public:
  explicit NetworkListWindow(NetworkList* list = nullptr, WindowOptions o = {})
      : list_(list), options_(o) {}
  void SetList(NetworkList* list);
  NetworkList* List() const { return list_; }
  WindowOptions& Options() { return options_; }

  // Measures every network again (a zoom or option change, an edit).
  void ResetHeights(const LayoutContext& lc);
  // Measures one network again after it changed.
  void ResetHeight(int index, const LayoutContext& lc);
  int Count() const { return static_cast<int>(tops_.size()) - 1; }
  int Top(int i) const { return tops_[static_cast<size_t>(i)]; }
  int Height(int i) const { return Top(i + 1) - Top(i); }
  int TotalHeight() const { return tops_.back(); }
  // The network at y in list coordinates; -1 outside the list.
  int NetworkAtY(int y) const;

  void SetViewportHeight(int h);
  int ViewportHeight() const { return viewport_; }
  int ScrollY() const { return scrollY_; }
  int MaxScroll() const;
  void ScrollTo(int y);
  void MakeVisible(int index);
  // Horizontally: the widest network (from the window's left edge to its right rail, as last
  // measured) scrolls within the viewport's width; nothing scrolls while all fit.
  int Width() const { return width_; }
  void SetViewportWidth(int w);
  int ScrollX() const { return scrollX_; }
  int MaxScrollX() const;
  void ScrollXTo(int x);
  // The context a paint of the window draws in: shifted left by the horizontal scroll.
  LayoutContext Scrolled(const LayoutContext& lc) const;

  int Current() const { return current_; }
  int Anchor() const { return anchor_; }
  int First() const { return std::min(anchor_, current_); }
  int Last() const { return std::max(anchor_, current_); }
  // With extend the anchor stays and the range grows to the network; with show the network is
  // scrolled into view.
  void Select(int index, bool extend, bool show = true);
  // Moves the current network (page keys by the viewport); true when the selection changed.
  bool Key(NavKey key, bool extend);
  // The status pane's text, "Rung %u of %u".
  std::string StatusText() const;

  // Draws the networks that meet the viewport, the list's y shifted by the scroll position,
  // and frames the number cells of the selected networks.
  void Paint(const LayoutContext& lc, const std::string& labelPlaceholder);
  // The network and element under a point of the viewport; off the elements, the network's
  // label (part 0) or comment rows (part 1) as a text without element.
  bool HitTest(const LayoutContext& lc, int x, int y, int& network, Hit& hit) const;
  // The clickable places of a network in the viewport, from the last paint: unless readOnly
  // its label and its comment when it has one, then its elements' parts.
  void CellRects(const LayoutContext& lc, int network, RectList& cells, bool readOnly) const;

 private:
  NetworkList* list_;
  WindowOptions options_;
  std::vector<int> tops_{0};
  int viewport_ = 0, scrollY_ = 0;
  int width_ = 0, viewportWidth_ = 0, scrollX_ = 0;
  int anchor_ = 0, current_ = 0;
};

}  // namespace ladder
