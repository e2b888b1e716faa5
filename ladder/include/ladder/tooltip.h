// The ladder editor's tool tips without a window system: when the cursor rests over a network
// the relay asks the window under it for a text and shows it in a small window near the
// cursor, kept on the desktop. The view feeds the relay its mouse moves and timer ticks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/host.h"
#include "ladder/list_window.h"
#include "ladder/painter.h"

namespace ladder {

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// The tip's lines: each ends at a line feed, a carriage return before it dropped.
std::vector<std::string> TipLines(std::string_view text);
// A line's width with its tabs stopping at multiples of four average character widths.
int TipLineWidth(std::string_view line, const std::function<int(std::string_view)>& width,
                 int aveCharWidth);
// The tip window: the widest line and the lines' heights, each with 3 pixels more.
Size TipSize(std::string_view text, const std::function<int(std::string_view)>& width,
             int lineHeight, int aveCharWidth);
// The tip's top left corner for the cursor (screen coordinates): 20 pixels right of and below
// it; moved to the cursor's left when it would pass the desktop's right edge, above it when it
// would come within 25 pixels of its bottom.
Point PlaceTip(Point cursor, Size tip, Size desktop);

class PouDescriptionList;

// The network list window's tip for a point of its viewport: an operand's allocation entry
// (the other form, and the comment on a second line), a box's description, for a jump or
// return the description of the box behind it; false when the place has none.
bool NetworkTipText(const NetworkListWindow& window, const LayoutContext& lc, int x, int y,
                    const Host& host, PouDescriptionList* pous, std::string& text);

class ToolTipRelay {
 public:
  static constexpr int kTimerId = 5, kPeriodMs = 200, kRestMs = 501;
  // What the relay asks of the window system. window: the window a message came to.
  struct Env {
    std::function<void(void* window, int periodMs)> startTimer;
    std::function<Point()> cursor;  // screen coordinates
    // The window's tip text for the cursor; false when it has none there.
    std::function<bool(void* window, Point cursor, std::string& text)> ask;
    std::function<void(const std::string& text, Point cursor)> show;
    std::function<void()> hide;
  };
  explicit ToolTipRelay(Env env) : env_(std::move(env)) {}
  // Message times in milliseconds, as the messages carry them.
  void OnMouseMove(void* window, uint32_t time);
  void OnTimer(void* window, uint32_t time);
  // A window that goes away is asked nothing more.
  void ForgetWindow(void* window) {
    if (window_ == window) window_ = nullptr;
  }
  bool Shown() const { return shown_; }
  const std::string& Text() const { return text_; }

 private:
  void Start(void* window);
  void Hide();
  Env env_;
  bool timerStarted_ = false, shown_ = false, haveCursor_ = false, haveTime_ = false,
       asked_ = false;
  void* window_ = nullptr;
  Point cursor_, shownAt_;
  uint32_t time_ = 0;
  std::string text_;
};

}  // namespace ladder
