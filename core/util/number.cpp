/*
 * Parses decimal and $-prefixed hexadecimal numbers from the start of a text and sums the bytes of
 * a buffer. Both ParseNumber forms share Parse and report where it stopped, one as a pointer, the
 * other as a count. Text without a number gives 0 rather than an error.
 */
#include <cstdint>
#include <cstring>

#include "core/util.h"

namespace core {

namespace {

// Unsigned arithmetic: overflow wraps as the 32-bit original does, without undefined behaviour.
std::size_t Parse(std::int32_t& value, const char* p, std::size_t n) {
  std::uint32_t v = 0;
  std::size_t i = 0;
  if (n > 0 && p[0] == '$') {
    i = 1;
    for (; i < n; ++i) {
      char c = p[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else break;
      // "$1F" gives 1 * 16 + 15 = 31 with three characters used.
      v = v * 16u + d;
    }
  } else {
    bool negative = false;
    if (n > 0 && p[0] == '-') {
      negative = true;
      i = 1;
    }
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10u + static_cast<unsigned>(p[i] - '0');
    // "-12ab" gives -12 and stops at the "a"; a lone "-" gives 0 with one character used.
    if (negative) v = 0u - v;
  }
  value = static_cast<std::int32_t>(v);
  return i;
}

}  // namespace

const char* ParseNumber(std::int32_t& value, const char* text) {
  if (text == nullptr) {
    value = 0;
    return text;
  }
  return text + Parse(value, text, std::strlen(text));
}

std::size_t ParseNumber(std::int32_t& value, std::string_view text) {
  return Parse(value, text.data(), text.size());
}

std::int32_t ByteSum(const void* buffer, std::size_t length) {
  const auto* p = static_cast<const signed char*>(buffer);
  std::uint32_t sum = 0;
  // Bytes count as signed: FF and 02 add up to 1, not 257.
  for (std::size_t i = 0; i < length; ++i) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(p[i]));
  return static_cast<std::int32_t>(sum);
}

}  // namespace core
