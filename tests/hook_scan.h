// Finds where the program's own sources use a function named ...ForTesting. Such a function exists
// for the tests; the program declares and defines it, and only tests, fuzz targets, benchmarks and
// the tests' support libraries may call it.
#pragma once
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_sources.h"

namespace hookscan {

struct Use {
  std::string file;  // relative to the folder scanned
  int line = 0;
  std::string name;
};

struct Token {
  std::string text;
  int line;
  bool ident;
};

inline bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Identifiers, numbers and punctuation, without comments, string and character literals.
inline std::vector<Token> Tokens(std::string_view s) {
  std::vector<Token> out;
  int line = 1;
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto skipTo = [&](std::size_t end) {
    for (; i < end && i < n; ++i)
      if (s[i] == '\n') ++line;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      skipTo(end == std::string_view::npos ? n : end + 2);
    } else if (c == 'R' && i + 1 < n && s[i + 1] == '"' && (i == 0 || !IdentChar(s[i - 1]))) {
      // A raw string: R"delim( ... )delim"
      const std::size_t open = s.find('(', i + 2);
      if (open == std::string_view::npos) {
        skipTo(n);
        break;
      }
      const std::string close = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = s.find(close, open + 1);
      skipTo(end == std::string_view::npos ? n : end + close.size());
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < n && s[i] != c && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
      ++i;
    } else if (IdentStart(c)) {
      const std::size_t start = i;
      while (i < n && IdentChar(s[i])) ++i;
      out.push_back({std::string(s.substr(start, i - start)), line, true});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Digit separators (1'000) belong to the number.
      while (i < n && (IdentChar(s[i]) || s[i] == '.' || (s[i] == '\'' && i + 1 < n && IdentChar(s[i + 1])))) ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      std::size_t len = 1;
      for (std::string_view two : {"::", "->", "&&", "||"})
        if (s.substr(i, 2) == two) len = 2;
      out.push_back({std::string(s.substr(i, len)), line, false});
      i += len;
    }
  }
  return out;
}

inline bool EndsWithForTesting(const std::string& id) {
  static constexpr std::string_view kSuffix = "ForTesting";
  return id.size() > kSuffix.size() && id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Words after which a name is used, not declared.
inline bool UseKeyword(const std::string& id) {
  for (std::string_view k : {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do",
                             "new", "delete", "sizeof", "alignof", "typeid", "decltype", "noexcept", "not",
                             "and", "or", "using", "goto"})
    if (id == k) return true;
  return false;
}

// The uses of ...ForTesting names in one text: every occurrence but a declaration or definition,
// that is a name (qualified or not) with its parameter list right after a type.
inline std::vector<Use> UsesIn(std::string_view text, const std::string& file = {}) {
  const std::vector<Token> t = Tokens(text);
  std::vector<Use> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!t[i].ident || !EndsWithForTesting(t[i].text)) continue;
    std::size_t first = i;  // start of the qualified name
    while (first >= 2 && t[first - 1].text == "::" && t[first - 2].ident) first -= 2;
    const Token* prev = first > 0 ? &t[first - 1] : nullptr;
    const bool opens = i + 1 < t.size() && (t[i + 1].text == "(" || t[i + 1].text == "<");
    const bool afterType = prev && ((prev->ident && !UseKeyword(prev->text)) || prev->text == "*" ||
                                    prev->text == "&" || prev->text == ">");
    if (opens && afterType) continue;
    out.push_back({file, t[i].line, t[i].text});
  }
  return out;
}

// Test code: tests, fuzz targets, benchmarks and the libraries the tests share.
// Every use in the program's sources under root. files counts the program's sources read.
inline std::vector<Use> ProgramUses(const std::filesystem::path& root, int& files) {
  std::vector<Use> out;
  files = progsrc::ForEachProgramSource(root, [&](const std::filesystem::path& rel, const std::string& text) {
    for (Use& u : UsesIn(text, rel.generic_string())) out.push_back(std::move(u));
  });
  return out;
}

}  // namespace hookscan
