// Pass 1 of the statement-list compiler: checks a program in the internal notation of the .AWL
// file, resolves symbols and step labels and produces the intermediate text (.INT) and the cross
// reference (.XREF). Pass 1a collects the step labels, pass 1b parses and writes.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editors/alloclist.h"

namespace stl {

// Where pass 1 reports: the compile job's log file and the message window.
class Pass1Sink {
 public:
  virtual ~Pass1Sink() = default;
  virtual void Log(std::string_view text) = 0;
  virtual void Message(std::string_view text, bool bold) = 0;
  // True once a write has failed: pass 1 then stops at once.
  virtual bool Failed() const { return false; }
};

struct Pass1Options {
  std::string moduleName;     // 8-character base name in upper case, e.g. CZ0P01V1
  std::string projectFolder;  // where CR.CFG is looked for
  const editors::CAllocList* allocList = nullptr;  // none: every symbol is unknown
  int notation = editors::kEnglish;                // display form of operands in messages
  // Ladder programs: the letter-code text of a ladder file, networks instead of sentences.
  bool ladder = false;
  // The 0-based network whose text holds a 0-based line; none: network 0 for every line.
  std::function<int(int line)> networkOfLine;
};

inline constexpr std::size_t kMaxLineLength = 499;
inline constexpr std::size_t kMaxTokenLength = 255;
inline constexpr std::size_t kMaxLabelLength = 9;
inline constexpr int kMaxSteps = 255;
inline constexpr int kMaxBracketDepth = 16;

// The source text as the compile job hands it to pass 1: CR LF line ends become LF.
std::string NormalizeLineEnds(std::string_view text);

class Pass1 {
 public:
  // source: the whole program text with LF line ends.
  Pass1(std::string_view source, Pass1Options options, Pass1Sink* sink);
  ~Pass1();
  Pass1(const Pass1&) = delete;
  Pass1& operator=(const Pass1&) = delete;

  // Each returns the number of errors it reported.
  int RunA();
  int RunB();

  // The last line number reached by the last sweep.
  int LineCount() const;
  // Results of pass 1b: line n of the intermediate text is line n of the source.
  const std::string& Intermediate() const;
  const std::string& CrossReference() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stl
