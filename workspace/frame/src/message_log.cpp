/*
 * Keeps the message window's text in a QTextDocument and finds the lines in it that name a module
 * with an error. Append adds the text and lets Track note, in candidates_, the finished lines that
 * begin like a module name, so NextError need not read the whole log. lines_, openLine_ and
 * candidates_ describe the document's content, so text must enter through Append and leave through
 * Clear. ParseErrorLine has the final word on a candidate, since only it asks whether the module
 * is known.
 */
#include "wsframe/message_log.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/project.h"
#include "platui/ansi.h"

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
  std::string_view token = line.substr(0, blank);
  // The number is sought only before the first blank; in "CZ0001V1 (12)" the bracket belongs to
  // the rest and sets no line.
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

MessageLog::MessageLog() : doc_(std::make_unique<QTextDocument>()) {
  doc_->setUndoRedoEnabled(false);
}

MessageLog::~MessageLog() = default;

void MessageLog::Append(std::string_view text, bool bold) {
  if (text.empty()) return;
  // Lines end in "\n"; a "\r" shows nothing, also when "\r\n" comes in two pieces.
  std::string shown;
  shown.reserve(text.size());
  for (char c : text)
    if (c != '\r') shown += c;
  if (shown.empty()) return;
  QTextCursor c(doc_.get());
  c.movePosition(QTextCursor::End);
  QTextCharFormat f;
  f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  c.insertText(platui::AnsiToQString(shown), f);
  // Track gets the text without "\r", exactly as it was inserted, or its line numbers would drift
  // from the document's blocks.
  Track(shown);
}

namespace {

// The module name's letters on the line itself: most lines are passed over by these alone.
bool MayBeErrorLine(std::string_view line) { return line.size() >= 7 && line.substr(0, 3) == "CZ0" && line[6] == 'V'; }

}  // namespace

// Line ends as the document makes them: "\n" and the paragraph separator.
void MessageLog::Track(std::string_view text) {
  // Numbers are added as lines end, so candidates_ stays sorted, which the binary search in
  // NextError needs.
  auto endLine = [this] {
    if (MayBeErrorLine(openLine_)) candidates_.push_back(lines_);
    ++lines_;
    openLine_.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\n') {
      endLine();
    } else if (ch == '\xE2' && text.substr(i, 3) == "\xE2\x80\xA9") {
      // The separator takes three bytes in UTF-8; the loop steps over the third.
      i += 2;
      endLine();
    } else if (openLine_.size() < 7) {
      // Seven characters are enough for the test, and they outlast the call: "CZ00" followed by
      // "01V1 x\n" in a second piece still makes a candidate.
      openLine_ += ch;
    }
  }
}

// A last line without its end is not in candidates_ yet, so it is tested on its own.
bool MessageLog::LastLineMayBeError() const { return MayBeErrorLine(openLine_); }

void MessageLog::Clear() {
  doc_->clear();
  candidates_.clear();
  lines_ = 0;
  openLine_.clear();
  current_ = -1;
}

std::string MessageLog::Text() const { return platui::QStringToAnsi(doc_->toPlainText()); }

// Bold text that runs across a line end counts as one run: "ab\ncd" all in bold gives start 0 and
// length 5.
std::vector<BoldRun> MessageLog::BoldRunsForTesting() const {
  std::vector<BoldRun> runs;
  // Where a run may go on: right after the last bold character, or after the line end that
  // follows it.
  std::size_t joinAt = static_cast<std::size_t>(-1), joinAfterLineEnd = static_cast<std::size_t>(-1);
  for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid() || frag.charFormat().fontWeight() <= QFont::Normal) continue;
      const auto start = static_cast<std::size_t>(frag.position());
      const auto length = static_cast<std::size_t>(frag.length());
      if (!runs.empty() && (start == joinAt || start == joinAfterLineEnd))
        runs.back().length = start + length - runs.back().start;
      else
        runs.push_back({start, length});
      joinAt = start + length;
      const auto blockEnd = static_cast<std::size_t>(b.position() + b.length() - 1);
      joinAfterLineEnd = joinAt == blockEnd ? joinAt + 1 : static_cast<std::size_t>(-1);
    }
  }
  return runs;
}

// Text that ends in "\n" leaves an empty last block, which is no line: "a\nb\n" has three blocks
// but counts 2.
std::size_t MessageLog::LineCount() const {
  if (doc_->isEmpty()) return 0;
  const auto blocks = static_cast<std::size_t>(doc_->blockCount());
  return doc_->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

std::string MessageLog::Line(std::size_t index) const {
  if (index >= LineCount()) return {};
  return platui::QStringToAnsi(doc_->findBlockByNumber(static_cast<int>(index)).text());
}

// Goes on after the current error. When nothing more is found, current_ returns to -1, so the
// following call starts again at the top.
std::optional<std::size_t> MessageLog::NextError(const ModuleLookup& known) {
  const std::size_t n = LineCount();
  if (n == 0) return std::nullopt;
  std::size_t start = 0;
  if (current_ >= 0) {
    start = static_cast<std::size_t>(current_);
    if (start < n && ParseErrorLine(Line(start), known)) ++start;
  }
  // Only the lines whose first characters can name a module are read.
  auto it = std::lower_bound(candidates_.begin(), candidates_.end(), start);
  QTextBlock b;
  std::size_t at = 0;
  for (; it != candidates_.end(); ++it) {
    // Near candidates are reached by walking the lines, far ones by the document's index.
    if (!b.isValid() || *it - at > 32) {
      b = doc_->findBlockByNumber(static_cast<int>(*it));
      at = *it;
    }
    while (at < *it && b.isValid()) {
      b = b.next();
      ++at;
    }
    if (!b.isValid()) break;
    if (ParseErrorLine(platui::QStringToAnsi(b.text().left(256)), known)) {
      current_ = static_cast<long>(*it);
      return *it;
    }
  }
  // The open last line has the number lines_; it is tried last because it lies below all
  // candidates.
  if (lines_ >= start && lines_ < n && LastLineMayBeError() && ParseErrorLine(Line(lines_), known)) {
    current_ = static_cast<long>(lines_);
    return lines_;
  }
  current_ = -1;
  return std::nullopt;
}

std::string FormatBounded(std::size_t limit, const char* fmt, va_list ap) {
  std::string out(limit, '\0');
  int n = std::vsnprintf(out.data(), limit, fmt, ap);
  if (n < 0) return {};
  // vsnprintf returns the full length even when it cut the text: with a limit of 10 and 15
  // characters to write, n is 15 and 9 are kept. The limit must be at least 1.
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(n), limit - 1));
  return out;
}

// Post() hands this text over as an atom, and atom names are limited in length, so longer lines
// are cut to 254 bytes.
std::string PostedText(std::string_view text) { return std::string(text.substr(0, 254)); }

}  // namespace ws
