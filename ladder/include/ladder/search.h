// The text match of searches and replaces.
#pragma once
#include <string>
#include <string_view>

namespace ladder {

// The fields of a find request.
struct SearchRequest {
  enum Flag : unsigned { kDown = 1, kWholeWord = 2, kMatchCase = 4, kReplace = 16, kReplaceAll = 32 };
  unsigned flags = 0;
  std::string find;
  std::string replace;
};

// Whether text contains the find text. Whole words: an occurrence counts when no letter or
// digit stands right before or after it; every occurrence is tried, so "PUMP2 PUMP" holds PUMP.
bool LDMatchText(std::string_view text, const SearchRequest& request);

}  // namespace ladder
