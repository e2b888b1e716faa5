// The text of the message window with its bold runs and the current error line, and the rule
// that makes a line an error or tag line. No widgets: the bar mirrors this model.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace ws {

// A line names a module of the project when this says so (CProject::FindModuleByFile).
using ModuleLookup = std::function<bool(std::string_view name)>;

// Where an error or tag line leads.
struct ErrorTarget {
  std::string moduleFile;  // the first token's module name (before a blank or "(")
  int line = 0;            // the number in parentheses, 0 when none
  std::string rest;        // the text after the first blank, leading blanks stripped
};

// The module name rule: begins with "CZ0" and has "V" at index 6, and the project knows it.
std::optional<ErrorTarget> ParseErrorLine(std::string_view line, const ModuleLookup& known);

struct BoldRun {
  std::size_t start = 0, length = 0;
};

// The text of the message window, kept once: the edit control shows this document. Lines end
// in "\n" (a "\r" is dropped); the document keeps where each line starts, so the line of an
// index is found without a scan of the text.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  void Append(std::string_view text, bool bold);
  void Clear();
  std::string Text() const;
  // The bold stretches of Text(), neighbours joined.
  // The bold runs of the log.
  std::vector<BoldRun> BoldRunsForTesting() const;
  // The text after the last line end is a line too when not empty.
  std::size_t LineCount() const;
  std::string Line(std::size_t index) const;
  long CurrentErrorForTesting() const { return current_; }
  void SetCurrentError(long line) { current_ = line; }

  // The search of F4: the next error line from the current one (no wrap). none: the current
  // error line becomes -1.
  std::optional<std::size_t> NextError(const ModuleLookup& known);

  QTextDocument* Document() const { return doc_.get(); }

 private:
  void Track(std::string_view text);
  bool LastLineMayBeError() const;
  std::unique_ptr<QTextDocument> doc_;
  // The lines that may be error lines by their first seven characters, in order, and the start
  // of the line still open at the end; the rest of the text is only in the document.
  std::vector<std::size_t> candidates_;
  std::size_t lines_ = 0;  // line ends so far
  std::string openLine_;   // first characters of the open line
  long current_ = -1;
};

// Classic printf into a bounded buffer: at most limit - 1 characters.
std::string FormatBounded(std::size_t limit, const char* fmt, va_list ap);
// The text a worker hands over: its first 254 characters at most.
std::string PostedText(std::string_view text);

}  // namespace ws
