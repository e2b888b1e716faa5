/*
 * Looks for a search text in a string, ignoring case unless told otherwise and, on request,
 * accepting whole words only.
 */
#include "ladder/search.h"

#include "editors/operand.h"

namespace ladder {
namespace {

// The underscore is no word character, so a whole-word search for MAX also finds MAX_1.
bool IsWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

bool LDMatchText(std::string_view text, const SearchRequest& request) {
  if (text.empty() || request.find.empty()) return false;
  std::string hay(text), needle(request.find);
  if (!(request.flags & SearchRequest::kMatchCase)) {
    hay = editors::ToUpperAnsi(hay);
    needle = editors::ToUpperAnsi(needle);
  }
  // After a rejected hit the search moves on by one byte, so overlapping hits are tried too.
  for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) {
    if (!(request.flags & SearchRequest::kWholeWord)) return true;
    size_t end = pos + needle.size();
    bool before = pos > 0 && IsWordChar(static_cast<unsigned char>(hay[pos - 1]));
    bool after = end < hay.size() && IsWordChar(static_cast<unsigned char>(hay[end]));
    if (!before && !after) return true;
  }
  return false;
}

}  // namespace ladder
