// The drawing units every layout rule of the ladder editor depends on, measured from the
// editor font through a small metrics interface (Qt's font metrics in the program, fixed
// numbers in tests).
#pragma once
#include <string_view>
#include <vector>

namespace ladder {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual int CharHeight() const = 0;
  virtual int TextWidth(std::string_view text) const = 0;
};

struct Metrics {
  int baseUnit = 0;      // the font's character height rounded up to an even number
  int numberColumn = 0;  // the width of " 0000" (or "10000" if wider) plus 2: the network numbers
  int unit = 0;          // the grid unit at the zoom in force
};

// Library-wide, user-interface thread only; printing changes and restores them.
Metrics& LibraryMetrics();
void LDInitMetrics(const FontMetrics& font);
// The grid unit trunc(zoom × 0.01 × (base + 1)); also stored as the unit in force.
int LDSetScale(int base, int zoom);
// The font of a zoom: the percentage the face allows (a scalable face, sizes empty, any; a face
// of fixed sizes, given as pixel heights, the nearest its enumeration finds), rounded so that
// the grid unit lands on whole pixels. The zoom is adjusted in place (a result of 0 keeps it);
// the answer is the font's height for it, trunc(zoom / 100 * height).
int LDCreateZoomFont(int baseUnit, int height, const std::vector<int>& sizes, int& zoom);
// Lines of a comment: 0 when empty, else one more than its CR LF pairs; then raised to
// minRows and cut to maxRows.
int CommentRows(std::string_view comment, int minRows, int maxRows);

}  // namespace ladder
