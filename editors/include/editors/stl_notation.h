// Statement-list notation: the keyword table, the decoder from the internal notation of the
// .AWL file to aligned display lines and the encoder from display text back.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/alloclist.h"

namespace editors {

inline constexpr int kStlKeywordCount = 30;
enum StlKeyword : int {
  kKwDeb = 0, kKwBid, kKwCpl, kKwInv, kKwRor, kKwRol, kKwShr, kKwShl, kKwSwap, kKwExor, kKwIf,
  kKwShift, kKwAnd, kKwSet, kKwReset, kKwTo, kKwOr, kKwN, kKwWith, kKwLoad, kKwDec, kKwInc,
  kKwCfm, kKwOthrw, kKwThen, kKwCmp, kKwJmp, kKwNop, kKwStep, kKwElse
};
inline constexpr int kStlBlockClass = 1000;

// Internal code (row 0), English (1) or German (2) text of a keyword as stored in the table.
std::string_view StlKeywordText(int row, int index);
// The text a keyword shows with: entries 23 and 29 trade texts while elseOthrw is set.
std::string_view StlKeywordDisplay(int notation, int index, bool elseOthrw);

// Display columns of the items that are not keywords.
inline constexpr std::size_t kColOperator = 9, kColBracketOpen = 17, kColOperand = 22,
                             kColBracketClose = 32, kColComment = 37;

struct StlLineInfo {
  int kind = -1;
  std::string operand;  // internal notation
  std::string symbol;
  std::string jumpLabel;
  std::string stepLabel;  // a single blank for a STEP without label
};

// Module comment for the automatic comment of CFM and CMP lines.
struct StlModuleRef {
  bool selected = false;  // linked for download
  std::string comment;
};
// cfm: true for a function module (CFM), false for a program module (CMP).
using StlModuleFinder =
    std::function<std::optional<StlModuleRef>(bool cfm, int number, int version)>;

struct StlOptions {
  int notation = kEnglish;       // 1 English, 2 German
  bool elseOthrw = false;        // STL_ELSE_OTHRW: code "f" shows as ELSE
  bool autoHwComment = false;    // AUTO_HW_COMMENT: automatic comments name the other form
  const CAllocList* allocList = nullptr;  // none without an open project
  StlModuleFinder findModule;             // none without an open project
};
// The preference STL_ELSE_OTHRW as the main frame applies it (at creation and whenever the
// preferences change); code "f" then shows as ELSE.
void SetStlElseOthrw(bool on);
bool StlElseOthrw();
// Options with the process-wide display notation and ELSE/OTHRW choice.
StlOptions DefaultStlOptions();

// The mark a decoded line shows before the rest the decoder could not read. Encoding takes the
// rest behind it back as it stands.
inline constexpr std::string_view kStlUnreadMark = "?????";

// Decodes one line from the start of src. consumed gets the characters used, line end
// included; 0 only at the end of the text. Returns 1 when the whole line was understood.
int DecodeStlLine(std::string_view src, std::string& out, std::size_t& consumed,
                  std::string_view commentSpacer, std::string_view lineEnd, StlLineInfo* info,
                  const StlOptions& opt);

// Encodes display text into internal lines separated by CR LF. 1 when every line was
// encoded; a rejected line is stored as "?" and the line as typed, and errorPos gets the
// offset of the first rejected word (line ends not counted).
int EncodeStlText(std::string_view text, std::string& out, std::size_t* errorPos,
                  const StlOptions& opt);

// Where the automatic comment of a display line starts: its first apostrophe, when no double
// quote comes before it; npos when the line has none.
std::size_t AutoCommentStart(std::string_view line);
// Blanks out the automatic comment of a display line before Enter is processed.
std::string StripAutoComment(std::string_view line);

// Decodes a whole text with lineEnd after every line; badLines gets the 1-based numbers of
// the lines that did not decode fully.
std::string DecodeStlText(std::string_view src, std::string_view lineEnd, const StlOptions& opt,
                          std::vector<std::size_t>* badLines = nullptr);

}  // namespace editors
