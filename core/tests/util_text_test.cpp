/*
 * Checks core::Cut with a table of texts and byte limits: a limit past the end returns the whole
 * text, and an embedded NUL counts like other bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util.h"

namespace {

TEST(Cut, KeepsAtMostTheFirstBytes) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string expect;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"", 5, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 4, "abc"},
      {std::string("a\0bc", 4), 3, std::string("a\0b", 3)},
      {"\xC3\xA4x", 1, "\xC3"},  // bytes, not characters
  };
  for (const Case& c : cases) EXPECT_EQ(core::Cut(c.text, c.n), c.expect) << c.text << " " << c.n;
}

}  // namespace
