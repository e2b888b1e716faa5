// GUI-free core of the statement-list document and source editor: the module text in the
// internal notation, the conversion to and from the editor's display text, the reformatting of
// a line the user leaves, the search in one file and the text of its printout.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_guard.h"
#include "editors/alloc_editor.h"
#include "editors/stl_notation.h"

namespace editors {

class CSTLDocument {
 public:
  // A new program: a single CR LF.
  static constexpr std::string_view kNewText = "\r\n";
  CSTLDocument() : text_(kNewText) {}

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }

  // The file byte for byte; an empty file gives the new-document text. False for a missing
  // file and for one that is there but cannot be read (that one said with the reason, and held:
  // nothing writes over it).
  bool Load(const std::string& path);
  // The editor's verdict on the text just loaded: the 1-based lines it could not decode. A text
  // not taken whole (bad lines, or a last line without its end: a file cut short) is said once,
  // in one message for the whole file, and the file is replaced only after asking.
  void CheckDecoded(const std::vector<std::size_t>& badLines);
  // The file was read and decoded whole (or the document was saved since).
  bool ReadWhole() const { return readWhole_; }
  bool Save(const std::string& path);  // atomic; clears the modified mark
  // Saving as the module document does: with currentSource (the source of the document's own
  // module; empty when it belongs to none) that file is copied to its ".BAK"; when the
  // target is the source of another module, the current module's ".XREF", ".LOG", ".MFU" and
  // ".BMP" files are copied to the target's names (missing ones skipped); then the text is
  // written to target. The ".BAK" is replaced only together with the source: a save that fails
  // leaves both as they were, and a source not read whole (kept on its own when the user agrees
  // to replace it) never replaces the ".BAK".
  bool SaveModule(const std::string& currentSource, const std::string& target,
                  bool targetIsOtherModule);
  // After a failed SaveModule: the user was asked (and said No) or already told; nothing more
  // is to be said.
  bool FailureSaid() const { return failureSaid_; }

 private:
  std::string text_;
  bool modified_ = false;
  bool readWhole_ = true;
  bool cutShort_ = false;
  bool failureSaid_ = false;
  core::FileGuard guard_;
};

// Why a loaded statement-list text is not whole: the first undecodable line and how many there
// are of how many, and a last line without its end; empty when it is whole.
std::string StlNotWholeReason(std::string_view text, const std::vector<std::size_t>& badLines,
                              bool cutShort);
// A text whose last line has no line end (0x1A end marks aside): our writer ends every line, so
// such a file was cut short.
bool StlEndsInsideALine(std::string_view text);

// "Invalid file format (Line %d)."
std::string InvalidFileFormatMessage(std::size_t line);
// "'%s'\n\nUnknown instruction"
std::string UnknownInstructionMessage(std::string_view fromError);
// "Line %u of %u" for the status bar: the 1-based caret line and the number of lines.
std::string StlLineStatus(std::size_t line, std::size_t lines);

// Editor saving: the display text encoded; rejected lines are kept with their "?" mark.
std::string StlDisplayToText(std::string_view display, const StlOptions& opt);

// The editor's lines of a text as loaded: each display line without its end and, for a line
// the decoder could not read whole, the text the file holds for it (without its line end).
struct StlShownLine {
  std::string display;
  std::optional<std::string> original;
};
std::vector<StlShownLine> StlTextToLines(std::string_view internal, const StlOptions& opt,
                                         std::vector<std::size_t>* badLines);
// Editor saving line by line: a line given its original (one not read, still as it was shown)
// is written back as it stood; every other line is encoded. Every line ends with CR LF.
struct StlEditedLine {
  std::string text;
  const std::string* original = nullptr;
};
std::string StlLinesToText(const std::vector<StlEditedLine>& lines, const StlOptions& opt);

enum class StlSound { kNone, kWave253, kWave252, kAsterisk };
// The sound played before a line is reformatted: the first of five words the lower-cased
// line contains.
StlSound StlLineSound(std::string_view line);

struct StlReformat {
  std::string display;          // the new text of the line (lines joined by CR LF)
  bool ok = true;               // false when a word was rejected
  std::string error;            // the message for a rejected word
  StlSound sound = StlSound::kNone;
  bool listChanged = false;     // an entry was declared and the list saved
  bool saveFailed = false;      // the list could not be saved after a declaration
};

// Offers a new allocation entry with the focus on the given field (the entry dialog, with the
// message of the check that failed on the last OK, or none); true on OK, with the texts
// possibly corrected. It is asked again until the texts pass the checks or it cancels.
using StlDeclare =
    std::function<bool(AllocTexts& texts, AllocField focus, const AllocCheck* failed)>;

// Offers the texts as a new allocation entry until they pass the checks or the offer is
// cancelled; on OK the entry is added and the list saved (saveFailed when that failed). True
// when the entry was added.
bool DeclareAllocEntry(CAllocList& list, AllocTexts& texts, AllocField focus,
                       const StlDeclare& declare, bool& saveFailed);

// Reformats one display line: encode, decode again, and with autoAllocList offer the symbols
// and operands the list does not know. list may be null (no project).
StlReformat ReformatStlLine(std::string_view line, const StlOptions& opt, bool autoAllocList,
                            CAllocList* list, const StlDeclare& declare);

// The entry a search by operand looks for: the allocation entry of the operand (display
// notation) or of the symbol, else an entry holding only the operand or only the symbol.
AllocEntry StlFindProbe(std::string_view text, const StlOptions& opt);
// Whether a line's information names the entry's symbol or operand (neither case-sensitive).
bool StlLineNamesEntry(const StlLineInfo& info, const AllocEntry& entry);

// Search in one statement-list text. byOperand: the text is an operand in the display
// notation or a symbol, matched through the allocation list against the line information.
// Each hit is "%s(%d) " with the file name and the 1-based line, the display line and CR LF.
// The search stops at the first line that cannot be decoded.
std::vector<std::string> FindInStlText(std::string_view fileName, std::string_view internal,
                                       std::string_view text, bool matchCase, bool byOperand,
                                       const StlOptions& opt);

// The printed lines, "%04u %s" with line numbers; printing stops at the first line that
// cannot be decoded.
std::vector<std::string> PrintStlText(std::string_view internal, bool lineNumbers,
                                      const StlOptions& opt);

// The text a shortcut command (32916-32950) puts in place of the selection: a blank, the
// keyword of the current language (JMP with the TO word) or the character, and a blank.
std::optional<std::string> StlShortcutText(int command, int notation, bool elseOthrw);
// The word for help: the selection, or else the word at the caret (tabs, apostrophes and
// double quotes count as blanks).
std::string StlHelpWord(std::string_view line, std::size_t caret, std::string_view selection);

// Find and replace in the editor's text (lines separated by LF, one byte per character, so
// offsets are the editor's positions).
struct TextSpan {
  std::size_t start = 0, end = 0;
  bool operator==(const TextSpan&) const = default;
};
struct FindFlags {
  bool down = true;
  bool matchCase = false;
  bool wholeWord = false;
};
// True when the span holds exactly the searched text (a whole word when asked).
bool IsTextHit(std::string_view text, TextSpan span, std::string_view what, const FindFlags& f);
// The next hit after the selection (down) or before it (up), to the end or the start of the
// text; a selection that already is a hit is stepped over. None for an empty text to find.
std::optional<TextSpan> FindTextHit(std::string_view text, TextSpan sel, std::string_view what,
                                    const FindFlags& f);
// Replace All: the selection when it is a hit, then every following hit down to the end, in
// order and not overlapping, so that a replacement is never searched again.
std::vector<TextSpan> ReplaceAllSpans(std::string_view text, TextSpan sel, std::string_view what,
                                      const FindFlags& f);

// The text an insertion puts in place of the selection: a blank, the word and a blank.
std::string StlInsertionText(std::string_view word);

// The same over a file: hits named by the file name without folder. A missing file gives
// nothing; one that is there and cannot be read gives nothing and, in unreadable, the file and why.
std::vector<std::string> FindInStlFile(const std::string& path, std::string_view text,
                                       bool matchCase, bool byOperand, const StlOptions& opt,
                                       std::string* unreadable = nullptr);
std::vector<std::string> PrintStlSource(const std::string& path, bool lineNumbers,
                                        const StlOptions& opt, std::string* unreadable = nullptr);
// "'<path>' cannot be read: <why>", as the readers above say it.
std::string CannotBeReadText(const std::string& path, int err);

// The module name the compiler gets: the file name without folder, cut to 8 characters.
std::string StlModuleBaseName(std::string_view path);

}  // namespace editors
