// Texts compared as the file system and the profile functions compare names: ASCII letters
// without regard to case, every other byte as it is (the same in every locale).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// An empty prefix starts every text.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The text with its letters folded, as a key for lookups that ignore case.
inline std::string FoldedName(std::string_view n) {
  std::string f(n);
  for (char& c : f) c = FoldCase(c);
  return f;
}

// A letter of the code page (1252) in capitals: a to z, the accented small letters and the small
// s, oe, z with caron and y with diaeresis; every other byte as it is.
inline unsigned char FoldAnsiLetter(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Code page texts in the order a list shows them without regard to case (the code page's letters
// folded too, so that "F\xF6rder" and "F\xD6RDER" are one word): below 0, 0 or above 0.
inline int CompareAnsiNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAnsiLetter(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAnsiLetter(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The texts of the files are bytes of the Windows ANSI code page (1252); the desktop around the
// programs (widgets, terminals, command lines) speaks UTF-8. Every byte maps to one character.
char32_t AnsiToUnicode(unsigned char byte);
// The byte of a character, or -1 when the code page lacks it.
int UnicodeToAnsi(char32_t c);
std::string AnsiToUtf8(std::string_view ansi);
// A UTF-8 text in the code page (characters it lacks become "?"); a text that is not UTF-8 is
// taken to be in the code page already and comes back as it is.
std::string Utf8ToAnsi(std::string_view utf8);
// One C string of a table written in UTF-8 in the source, in the code page, kept for the life of
// the process.
const char* Utf8LiteralToAnsi(const char* utf8);
// The system's text for an errno value, in the code page: the C library speaks the desktop's
// locale (UTF-8 on Debian), which a German desktop fills with umlauts.
std::string SystemErrorText(int err);
// A file system path as message text: the file system names files in UTF-8, the messages speak
// the code page. Each name between the slashes is taken on its own, so a project folder named in
// the code page under a UTF-8 home folder shows both right.
std::string PathText(std::string_view path);
// A name the files hold (a project, an archive: code page text) where it becomes a name on the
// file system (UTF-8), and back: the one conversion at that boundary. A name read from the disk
// that is not UTF-8 was made in the code page before and comes back as it is.
std::string NameOnDisk(std::string_view name);
std::string NameFromDisk(std::string_view diskName);
// A string table written in UTF-8 in the source, in the code page: the form every text of the
// program takes once it is loaded.
template <class Map>
Map Utf8TableToAnsi(Map table) {
  for (auto& entry : table) entry.second = Utf8ToAnsi(entry.second);
  return table;
}

}  // namespace plat
