// Names compared as the file system and the profile functions compare them: ASCII letters
// without regard to case, every other byte as it is.
#pragma once
#include <string>
#include <string_view>

namespace plat::detail {

inline char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The name with its letters folded, as a key for lookups that ignore case.
inline std::string FoldedName(std::string_view n) {
  std::string f(n);
  for (char& c : f) c = Fold(c);
  return f;
}

}  // namespace plat::detail
