#include "ladder/metrics.h"

#include <algorithm>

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
