/*
 * Holds the widget-free logic of the STL frame: change detection for the online fields, the online
 * title and scroll mapping.
 */
#include "editorsui/stl_frame_model.h"

#include <algorithm>

namespace ws {

bool StlOnlineFields::Set(Field f, std::string_view text) {
  if (texts_[f] == text) return false;
  texts_[f] = std::string(text);
  return true;
}

std::string StlOnlineTitle(std::string_view title, std::string_view onlineFormat, std::string_view connection) {
  std::string t(title);
  if (t.find("[ONLINE") != std::string::npos) return t;
  std::string mark(onlineFormat);
  if (auto p = mark.find("%s"); p != std::string::npos) mark.replace(p, 2, connection);
  return t + " - " + mark;
}

int MapScrollPosition(int pos, int fromRange, int toRange) {
  if (fromRange <= 0 || toRange <= 0 || pos <= 0) return 0;
  // Position 50 of 200 maps to 50 * 80 / 200 = 20 of 80; the wide type keeps the product from
  // overflowing.
  const long long mapped = static_cast<long long>(pos) * toRange / fromRange;
  return static_cast<int>(std::min<long long>(mapped, toRange));
}

}  // namespace ws
