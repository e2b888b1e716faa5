// GUI-free core of the allocation list editor: rows in sort order, the checks of the entry
// dialog, insert/edit/delete, clipboard lines, find and replace, and the printout text.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/alloclist.h"
#include "editors/rows.h"

namespace editors {

// Sort state: column 0 operand order, 1 symbol, 2 comment (both without regard to case).
struct AllocSortState {
  int column = 0;
  bool ascending = true;
  void HeaderClick(int col);
};
// Shared by every allocation list window and the printout.
AllocSortState& AllocViewSortState();
// The operand picker keeps its own.
AllocSortState& AllocPickerSortState();
// true when a sorts before b.
bool AllocLess(const AllocEntry& a, const AllocEntry& b, const AllocSortState& s);

// Texts of the entry dialog: operand in the display notation, symbol, comment.
struct AllocTexts {
  std::string display;
  std::string symbol;
  std::string comment;
};

enum AllocField { kFieldOperand = 0, kFieldSymbol = 1, kFieldComment = 2, kFieldNone = -1 };

struct AllocCheck {
  enum Code {
    kOk = 0,
    kTooLong,         // the dialog framework's length message (limit in `limit`)
    kInvalidOperand,  // string 8800
    kOperandUsed,     // 8801
    kInvalidSymbol,   // 8802
    kSymbolUsed,      // 8803
  } code = kOk;
  AllocField field = kFieldNone;  // where the focus goes
  std::size_t limit = 0;
  bool ok() const { return code == kOk; }
  std::string Message() const;  // the system's text, empty for kOk and kTooLong
};

// The checks of the entry dialog on OK, in their order. The list's entry under edit is
// skipped by the duplicate tests.
AllocCheck CheckAllocTexts(const CAllocList& list, const AllocTexts& t, int notation);

class CAllocEditorModel {
 public:
  // save: called after every change (default: the list's own Save). It returns false on
  // failure; the model keeps that for the view to report.
  explicit CAllocEditorModel(CAllocList& list, AllocSortState& sort = AllocViewSortState());

  void Refill();  // rows in list order, then sorted
  void Sort();
  void HeaderClick(int column);

  std::size_t RowCount() const { return rows_.size(); }
  const AllocEntry* RowEntry(std::size_t row) const { return rows_[row]; }
  std::string CellText(std::size_t row, int column) const;
  static int ImageIndex(const AllocEntry& e);  // 1 inputs, 2 outputs, 0 others
  std::string StatusText() const;              // "%u Entries"
  RowSelection& Selection() { return sel_; }
  const RowSelection& Selection() const { return sel_; }
  std::ptrdiff_t RowOf(const AllocEntry* e) const;

  // Insert: checks the texts; on success appends, saves and sorts, and selects the new row.
  AllocCheck Insert(const AllocTexts& t);
  // Properties: checks with the entry as entry under edit, then changes it (no new sort).
  AllocCheck Edit(std::size_t row, const AllocTexts& t);
  void Delete();
  std::string Copy() const;
  // Clipboard lines to entry texts: leading white space and empty lines skipped, at most 255
  // characters of a line, split at its first two tabs.
  static std::vector<AllocTexts> PasteLines(std::string_view text);
  // The entry dialog: shows the texts (with the message of the check that failed on the last
  // OK, or none), lets the user correct them; false on Cancel.
  using Confirm = std::function<bool(AllocTexts& texts, const AllocCheck* failed)>;
  // Each line goes to confirm until it passes the checks; Cancel stops the paste and drops
  // that line. Returns the number of entries added.
  std::size_t Paste(std::string_view text, const Confirm& confirm);

  std::ptrdiff_t Find(std::string_view text, bool down, bool matchCase);
  // Replace acts on the comment only, cut to 36 characters, and resumes behind the inserted
  // text. After it the rows are refilled, so the search that follows starts at row 0.
  std::ptrdiff_t Replace(std::string_view find, std::string_view replace, bool down,
                         bool matchCase);
  std::size_t ReplaceAll(std::string_view find, std::string_view replace, bool matchCase);

  // False when the last save failed; the view tells the user.
  bool LastSaveOkForTesting() const { return lastSaveOk_; }
  CAllocList& List() const { return list_; }
  void SetSaverForTesting(std::function<bool(CAllocList&)> saver) { saver_ = std::move(saver); }

 private:
  bool Matches(std::size_t row, std::string_view text, bool matchCase) const;
  bool ReplaceInRow(std::size_t row, std::string_view find, std::string_view replace,
                    bool matchCase);
  void SaveList();

  CAllocList& list_;
  AllocSortState& sort_;
  std::vector<const AllocEntry*> rows_;
  RowSelection sel_;
  std::function<bool(CAllocList&)> saver_;
  bool lastSaveOk_ = true;
};

// The text the operand picker hands back for an entry: its symbol, or its display operand.
std::string AllocPickerText(const AllocEntry& e);

// The printout: title (the first part of the template string), the headers, one line per
// entry sorted by operand order in the direction of the view's sort state.
PrintText PrintAllocList(const CAllocList& list, const AllocSortState& sort = AllocViewSortState());

}  // namespace editors
