// A set of characters asked about once per character of a text: a table, not a search.
#pragma once
#include <array>

namespace il {

class CharSet {
 public:
  constexpr explicit CharSet(const char* members) {
    for (const char* p = members; *p; ++p) has_[static_cast<unsigned char>(*p)] = true;
  }
  // The NUL character is never a member.
  constexpr bool operator()(char c) const { return has_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> has_{};
};

}  // namespace il
