/*
 * Converts between a single-byte code page and UTF-8, for text, file names and paths. Both
 * directions go through Unicode code points: bytes 0x80-0x9F use the kHigh table and all others
 * equal their code point. Since every byte has its own character, text taken to UTF-8 and back
 * returns unchanged, while UTF-8 characters outside the code page become '?'.
 */
#include "plat/text.h"

#include <cstring>

#include <map>
#include <mutex>
#include <optional>

namespace plat {

namespace {

// 0x80-0x9F; the five bytes the code page leaves free stand for themselves.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough for everything AnsiToUnicode returns: 0x20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters of a strict UTF-8 text (no overlong forms, no surrogates); nullopt otherwise.
std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // n counts the continuation bytes still to come, and c starts with the payload bits of the
    // lead byte.
    int n = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      n = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
      n = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
      n = 3, c = b & 0x07;
    } else {
      return std::nullopt;
    }
    // Rejects a sequence cut off by the end of the text before its continuation bytes are read.
    if (i + static_cast<std::size_t>(n) >= s.size()) return std::nullopt;
    for (int k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    // Two-byte overlong forms are already excluded by the 0xC2 lower bound; this catches the
    // longer ones, surrogates and values past the Unicode range.
    if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000))
      return std::nullopt;
    out += c;
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

}  // namespace

char32_t AnsiToUnicode(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

// Returns -1 if the code page lacks the character. Table hits give their position plus 0x80, so
// 0x20AC at index 0 gives 0x80.
int UnicodeToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) AppendUtf8(out, AnsiToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  const std::optional<std::u32string> chars = DecodeUtf8(utf8);
  // Input that is not valid UTF-8 is passed through untouched, as text already in the code page.
  if (!chars) return std::string(utf8);
  std::string out;
  out.reserve(chars->size());
  for (char32_t c : *chars) {
    const int b = UnicodeToAnsi(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

const char* Utf8LiteralToAnsi(const char* utf8) {
  static std::mutex m;
  // Keyed by address, not content, so pass only strings that stay in place unchanged, such as
  // literals. Map nodes do not move and the map is never deleted, so returned pointers stay valid
  // until the process ends, even during static destruction.
  static std::map<const char*, std::string>* held = new std::map<const char*, std::string>;
  std::lock_guard<std::mutex> g(m);
  auto it = held->find(utf8);
  if (it == held->end()) it = held->emplace(utf8, Utf8ToAnsi(utf8)).first;
  return it->second.c_str();
}

std::string SystemErrorText(int err) { return Utf8ToAnsi(std::strerror(err)); }

std::string NameOnDisk(std::string_view name) { return AnsiToUtf8(name); }

std::string NameFromDisk(std::string_view diskName) { return Utf8ToAnsi(diskName); }

// Converts each path component on its own, so one name that is not valid UTF-8 stays raw without
// keeping the others from being converted.
std::string PathText(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    out += Utf8ToAnsi(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

}  // namespace plat
