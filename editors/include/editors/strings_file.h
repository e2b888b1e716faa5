// The controller strings: a text file with one string per line (line n is string n), in the
// ANSI code page or, with the project's OEM flag, in the OEM code page (CP850), and the
// GUI-free core of its editor.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/rows.h"

namespace editors {

// CP1252 <-> CP850 byte by byte; a character the other page lacks becomes "?".
std::string AnsiToOem(std::string_view ansi);
std::string OemToAnsi(std::string_view oem);

enum class StringsNameStatus { kOk, kEmpty, kNotPlain };
// The strings file of the project: the plain name FILE inside the project folder with ".txt"
// (an existing file is found without regard to case). A name that is empty or not a plain
// name (separator, "..", drive) is refused: it comes from the project file, which may arrive
// from an upload or an archive.
StringsNameStatus StringsFilePath(const std::string& projectDir, std::string_view fileKey,
                                  std::string& path);

// Why the rows do not hold a strings file as it is: carriage returns without a line feed (each
// ends a row, and the rows are written back with CR LF), or a last line without its end (our
// writer ends every line: the file was cut short); empty when they do.
std::string StringsNotWholeReason(std::string_view data);

// Lines of a strings file (CR LF or LF ends; a last line without end counts).
std::vector<std::string> SplitStringLines(std::string_view data);

class CStringsModel {
 public:
  // COUNT empty rows; MEM is only shown.
  void Init(std::size_t count, long mem);

  std::size_t RowCount() const { return rows_.size(); }
  const std::string& Row(std::size_t i) const { return rows_[i]; }
  std::size_t UsedChars() const { return used_; }
  std::string StatusText() const;  // "%d / %d"
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }
  RowSelection& Selection() { return sel_; }
  const RowSelection& Selection() const { return sel_; }

  // Reading keeps at least the rows there are; rows behind the last line are emptied.
  void ReadText(std::string_view data, bool oem);
  // Empty rows in between become empty lines; empty rows at the end are not written.
  std::string WriteText(bool oem) const;
  // The strings window reads its file through its guard (CStringsDoc::Load), which
  // says a file that is there and cannot be read; these two say nothing of it.
  bool LoadForTesting(const std::string& path, bool oem);  // false when the file cannot be read
  // COUNT empty rows, then the file when it exists (a missing file gives the empty rows); the
  // first row selected.
  void OpenForTesting(const std::string& path, std::size_t count, long mem, bool oem);
  bool Save(const std::string& path, bool oem);  // atomic; clears the modified mark

  // Editing. SetRowText ends an in-place edit: a change counts only when the text differs.
  void SetRowText(std::size_t row, std::string text);
  void New();
  void Delete();
  std::string Copy() const;
  std::string Cut();
  void Paste(std::string_view text);
  // Drops the selected rows at dropRow (the row count: behind the last row); copy keeps them.
  // The move goes through clipboard, as the clipboard of the view would.
  void Drop(std::size_t dropRow, bool copy, std::string& clipboard);

  // Find without regard to case; -1 when not found (the view then beeps).
  std::ptrdiff_t Find(std::string_view text, bool down);
  std::ptrdiff_t Replace(std::string_view find, std::string_view replace, bool down);
  // Number of rows changed; 0 means not found.
  std::size_t ReplaceAll(std::string_view find, std::string_view replace);

  PrintText Print(std::string_view fileData, bool oem) const;

 private:
  void InsertRow(std::size_t at, std::string text);
  void EraseRow(std::size_t at);
  bool ReplaceInRow(std::size_t row, std::string_view find, std::string_view replace);

  std::vector<std::string> rows_;
  RowSelection sel_;
  std::size_t used_ = 0;
  long mem_ = 0;
  bool modified_ = false;
};

// The printout of a saved strings file (the print command saves first).
PrintText PrintStrings(std::string_view fileData, bool oem);

}  // namespace editors
