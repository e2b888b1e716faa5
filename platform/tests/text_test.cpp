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
