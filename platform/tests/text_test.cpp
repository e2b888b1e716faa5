#include "plat/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_literals;

struct Case {
  std::string_view a, b;
  bool equal, aStartsWithB;
};

// Only ASCII letters fold: bytes 0x20 apart that are not letters, and Latin-1 letters, stay apart;
// an embedded NUL is a byte like any other.
const Case kCases[] = {
    {"", "", true, true},
    {"QXWX", "qxwx", true, true},
    {"TQ1Y", "tq1y", true, true},
    {"Project.ZQ4", "PROJECT.zq4", true, true},
    {"abc", "abd", false, false},
    {"abc", "ab", false, true},
    {"ab", "abc", false, false},
    {"COM1", "com", false, true},
    {"anything", "", false, true},
    {"", "x", false, false},
    {"@", "`", false, false},
    {"[", "{", false, false},
    {"^", "~", false, false},
    {"\xE4", "\xC4", false, false},
    {"z", "Z", true, true},
    {"a", "A", true, true},
    {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true, true},
    {std::string_view("a\0b", 3), "a", false, true},
    {"a", std::string_view("a\0", 2), false, false},
};

TEST(NoCase, EqualAndStartsWith) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(plat::EqualNoCase(c.a, c.b), c.equal);
    EXPECT_EQ(plat::EqualNoCase(c.b, c.a), c.equal);
    EXPECT_EQ(plat::StartsWithNoCase(c.a, c.b), c.aStartsWithB);
  }
}

TEST(NoCase, FoldsOnlyAsciiLetters) {
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const char expect = (i >= 'a' && i <= 'z') ? static_cast<char>(i - 32) : c;
    EXPECT_EQ(plat::FoldCase(c), expect) << i;
  }
}

}  // namespace

// The code page both ways: every byte comes back from UTF-8, the 0x80-0x9F row has its own
// characters, and a text that is not UTF-8 (already in the code page) is left as it is.
TEST(CodePage, AnsiAndUtf8BothWays) {
  const struct {
    std::string ansi, utf8;
  } kPairs[] = {
      {"", ""},
      {"F\xf6rderband", "F\xc3\xb6rderband"},
      {"\x80 \x9f \xa0 \xff", "\xe2\x82\xac \xc5\xb8 \xc2\xa0 \xc3\xbf"},
      {"\x81\x8d", "\xc2\x81\xc2\x8d"},  // bytes the code page leaves free stand for themselves
      {"\x84" "Anf\xfchrung\x93", "\xe2\x80\x9e" "Anf\xc3\xbchrung\xe2\x80\x9c"},
  };
  for (const auto& p : kPairs) {
    EXPECT_EQ(plat::AnsiToUtf8(p.ansi), p.utf8);
    EXPECT_EQ(plat::Utf8ToAnsi(p.utf8), p.ansi);
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(plat::Utf8ToAnsi(plat::AnsiToUtf8(one)), one) << b;
  }
  EXPECT_EQ(plat::Utf8ToAnsi("\xe2\x86\x92 \xf0\x9f\x98\x80"), "? ?");  // characters the page lacks
  for (const char* notUtf8 : {"F\xf6rderband", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "ab\xe2\x82"})
    EXPECT_EQ(plat::Utf8ToAnsi(notUtf8), notUtf8);
}

// A path in a message: each name between the slashes in UTF-8 shows in the code page, a name the
// file system holds in the code page stays as it is, and characters the page lacks show as "?".
TEST(CodePage, PathText) {
  const struct {
    std::string path, shown;
  } kCases[] = {
      {"", ""},
      {"/home/anna/Projekte/Band/Project.ZQ4", "/home/anna/Projekte/Band/Project.ZQ4"},
      {"/home/j\xc3\xbcrgen/Gr\xc3\xb6\xc3\x9f" "e/", "/home/j\xfcrgen/Gr\xf6\xdf" "e/"},
      {"/home/anna/F\xf6rderband/Project.ZQ4", "/home/anna/F\xf6rderband/Project.ZQ4"},
      {"/home/j\xc3\xbcrgen/F\xf6rderband/\xc3\x9c" "bung", "/home/j\xfcrgen/F\xf6rderband/\xdc" "bung"},
      {"/srv/\xe2\x82\xac \xe2\x80\x9e" "a\xe2\x80\x9c/x", "/srv/\x80 \x84" "a\x93/x"},
      {"/srv/\xe2\x86\x92\xf0\x9f\x98\x80/\xd0\x96", "/srv/?" "?/?"},
      {"//a\xc3//", "//a\xc3//"},
      {"rel/\xc3\xa4", "rel/\xe4"},
  };
  for (const auto& c : kCases) EXPECT_EQ(plat::PathText(c.path), c.shown) << c.path;
}
