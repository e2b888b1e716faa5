// Fixed columns of the printed chapters: a text padded with blanks to a column, and cut there.
#pragma once
#include <cstddef>
#include <string>

namespace make {

inline std::string PadColumn(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace make
