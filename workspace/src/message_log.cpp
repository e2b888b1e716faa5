/*
 * Keeps the text of the message window as one string, with a list of bold runs and the line of the
 * current error. Lines are worked out from the string on demand, and NextError walks through them
 * with ParseErrorLine to find those that name a known module. The two functions at the end limit
 * the length of message texts.
 */
#include "message_log.h"

#include <cstdarg>
#include <cstdio>

#include "core/project.h"

namespace ws {

std::optional<ErrorTarget> ParseErrorLine(std::string_view line, const ModuleLookup& known) {
  line = line.substr(0, 256);
  std::size_t nameEnd = line.find_first_of(" (");
  std::string_view name = line.substr(0, nameEnd);
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
  // The shape of a padded name, or any name that reads as a module file (an unpadded number).
  const bool shaped = name.size() >= 7 && name.substr(0, 3) == "CZ0" && name[6] == 'V';
  if (!shaped && !core::ParseModuleFileName(name)) return std::nullopt;
  if (!known || !known(name)) return std::nullopt;
  ErrorTarget t;
  t.moduleFile = std::string(name);
  std::size_t blank = line.find(' ');
  // The number is looked for before the first blank only, so in "name (45)" the bracket becomes
  // part of the rest.
  std::string_view token = line.substr(0, blank);
  if (std::size_t paren = token.find('('); paren != std::string_view::npos) {
    for (std::size_t i = paren + 1; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
      t.line = t.line * 10 + (token[i] - '0');
  }
  if (blank != std::string_view::npos) {
    std::string_view rest = line.substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    t.rest = std::string(rest);
  }
  return t;
}

void MessageLog::Append(std::string_view text, bool bold) {
  if (text.empty()) return;
  if (bold) {
    // Bold text that directly follows a bold run extends it: pieces of 5 and 3 characters make one
    // run of 8.
    if (!bold_.empty() && bold_.back().start + bold_.back().length == text_.size())
      bold_.back().length += text.size();
    else
      bold_.push_back({text_.size(), text.size()});
  }
  text_.append(text);
}

void MessageLog::Clear() {
  text_.clear();
  bold_.clear();
  current_ = -1;
}

std::vector<std::size_t> MessageLog::LineStarts() const {
  std::vector<std::size_t> starts;
  if (text_.empty()) return starts;
  starts.push_back(0);
  // A line break at the very end starts no further line, so "a\nb\n" has two starts, 0 and 2.
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n' && i + 1 < text_.size()) starts.push_back(i + 1);
  return starts;
}

std::size_t MessageLog::LineCount() const { return LineStarts().size(); }

std::pair<std::size_t, std::size_t> MessageLog::LineRange(std::size_t index) const {
  auto starts = LineStarts();
  // An index past the end gives an empty range at the end of the text, which Line turns into an
  // empty string.
  if (index >= starts.size()) return {text_.size(), text_.size()};
  std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text_.size();
  return {starts[index], end};
}

std::string MessageLog::Line(std::size_t index) const {
  auto [a, b] = LineRange(index);
  std::string s = text_.substr(a, b - a);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Searches from the current line, stepping over it if it is itself an error. When none is left,
// the position is reset and nothing is returned, so the next call begins at the top.
std::optional<std::size_t> MessageLog::NextError(const ModuleLookup& known) {
  const std::size_t n = LineCount();
  if (n == 0) return std::nullopt;
  std::size_t start = 0;
  if (current_ >= 0) {
    start = static_cast<std::size_t>(current_);
    if (start < n && ParseErrorLine(Line(start), known)) ++start;
  }
  for (std::size_t i = start; i < n; ++i) {
    if (ParseErrorLine(Line(i), known)) {
      current_ = static_cast<long>(i);
      return i;
    }
  }
  current_ = -1;
  return std::nullopt;
}

std::string FormatBounded(std::size_t limit, const char* fmt, va_list ap) {
  std::string out(limit, '\0');
  int n = std::vsnprintf(out.data(), limit, fmt, ap);
  if (n < 0) return {};
  // vsnprintf returns the full length even if it had to cut, and limit includes the final null: a
  // limit of 256 keeps at most 255 characters.
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(n), limit - 1));
  return out;
}

std::string PostedText(std::string_view text) { return std::string(text.substr(0, 254)); }

}  // namespace ws
