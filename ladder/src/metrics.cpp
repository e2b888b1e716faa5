#include "ladder/metrics.h"

#include <algorithm>
#include <cstdlib>

#include "ladder/options.h"

namespace ladder {

Metrics& LibraryMetrics() {
  static Metrics m;
  return m;
}

void LDInitMetrics(const FontMetrics& font) {
  Metrics& m = LibraryMetrics();
  m.baseUnit = LDBaseUnitFor(font.CharHeight());
  // The cell holds " 0000" and the highest number a list holds, 10000, whose five digits are
  // wider than a blank and four.
  m.numberColumn = std::max(font.TextWidth(" 0000"), font.TextWidth("10000")) + 2;
}

int LDSetScale(int base, int zoom) {
  int u = static_cast<int>(zoom * 0.01 * (base + 1));
  LibraryMetrics().unit = u;
  return u;
}

int LDCreateZoomFont(int baseUnit, int height, const std::vector<int>& sizes, int& zoom) {
  int percent = zoom;
  if (!sizes.empty() && height > 0) {
    // The enumeration stops at the first size that comes no nearer than the best so far.
    int best = -1;
    for (int size : sizes) {
      const int p = std::abs(static_cast<int>(static_cast<long>(size) * 100 / height));
      if (best >= 0 && std::abs(p - zoom) >= std::abs(best - zoom)) break;
      best = p;
    }
    if (best > 0) percent = best;
  }
  zoom = LDRoundZoom(baseUnit, percent, zoom);
  return static_cast<int>(zoom / 100.0 * height);
}

int CommentRows(std::string_view comment, int minRows, int maxRows) {
  int rows = 0;
  if (!comment.empty()) {
    rows = 1;
    for (size_t i = 0; i + 1 < comment.size(); ++i)
      if (comment[i] == '\r' && comment[i + 1] == '\n') ++rows;
  }
  rows = std::max(rows, minRows);
  return std::min(rows, maxRows);
}

}  // namespace ladder
