// The network list's vertical scrolling: a list taller than a scroll bar's 16-bit range scrolls
// through a virtual position that a bar of the fixed range 0 to 1024 shows.
#pragma once
#include <cstdint>

namespace ladder {

class Scroller {
 public:
  static constexpr int kBarRange = 1024;
  // The codes of a scroll request.
  enum Code { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumb = 4 };

  // Minimum the smaller, maximum the larger; the position is clamped again (the minimum when
  // they are equal, and the bar is hidden).
  void SetRange(int a, int b);
  void SetPos(int pos);
  int Pos() const { return pos_; }
  int MinForTesting() const { return min_; }
  int MaxForTesting() const { return max_; }
  bool BarShown() const { return min_ != max_; }
  // The bar's range end, 0 while hidden, and the thumb for the position.
  int BarMax() const { return BarShown() ? kBarRange : 0; }
  int BarPos() const;
  // The request: line steps by line, pages by the client height; a thumb request carries the
  // bar position. With snap the wanted position is rounded down to a multiple of line. The
  // distance moved.
  int Scroll(int code, int barPos, int line, bool snap, int clientHeight);

 private:
  int min_ = 0, max_ = 100, pos_ = 0;
};

}  // namespace ladder
