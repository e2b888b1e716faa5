/*
 * Brings typed operand text into stored form: a lone integer gets the constant prefix, a lone real
 * or a number ending in s becomes text with an s, and a leading $ gets the prefix.
 */
#include "ladder/edit_text.h"

#include <cstdint>
#include <cstdio>

#include "ladder/iec.h"

namespace ladder {

namespace {
// The text as one number and nothing else: its class (integer or real), else -1.
int SingleNumber(std::string_view text, uint32_t& integer, double& real) {
  const std::string copy(text);
  IecScanner scan(copy);
  const int cls = scan.NextToken();
  // A start other than 0 means something stands before the number, so the text is not a number
  // alone.
  if ((cls != kTokInteger && cls != kTokReal) || scan.GetTokenStart() != 0) return -1;
  integer = scan.GetInteger();
  real = scan.GetReal();
  if (scan.NextToken() != kTokEnd) return -1;
  return cls;
}

std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

std::string NormalizeTypedText(std::string_view text, std::string_view constantPrefix,
                               bool isJumpLabel) {
  std::string out(text);
  if (isJumpLabel || text.empty()) return out;
  uint32_t integer = 0;
  double real = 0;
  const char last = text.back();
  if (last == 's' || last == 'S') {
    // "2.5S" loses its last letter, scans as a real and becomes "2.50s"; "10s" stays "10s".
    const int cls = SingleNumber(text.substr(0, text.size() - 1), integer, real);
    if (cls == kTokInteger && integer <= INT32_MAX) return std::to_string(integer) + "s";
    if (cls == kTokReal) return Fixed2(real) + "s";
    return out;
  }
  const int cls = SingleNumber(text, integer, real);
  // An integer above INT32_MAX comes back as typed, without the prefix.
  if (cls == kTokInteger)
    return integer <= INT32_MAX ? std::string(constantPrefix) + std::to_string(integer) : out;
  if (cls == kTokReal) return Fixed2(real) + "s";
  if (text.front() == '$') return std::string(constantPrefix) + out;
  return out;
}

}  // namespace ladder
