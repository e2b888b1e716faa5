/*
 * Turns a text file of strings into rows that can be edited and turns the rows back into file
 * text. SplitStringLines cuts file data, pasted text and print data alike; WriteText joins the
 * rows again with "\r\n". The model keeps three things in step: the rows, a selection with one
 * slot per row, and used_, the sum of the row lengths. The editing commands therefore change rows
 * through InsertRow, EraseRow and SetRowText rather than directly. With the oem flag set, text is
 * converted while it is read and again while it is written, so rows in memory are ANSI. Init must
 * come before ReadText, which fills the rows it finds.
 */
#include "editors/strings_file.h"

#include <cstdio>

#include "core/runtime.h"
#include "editor_strings.h"
#include "editors/operand.h"
#include "plat/files.h"

namespace editors {

std::string AnsiToOem(std::string_view ansi) { return core::AnsiToOem(ansi); }
std::string OemToAnsi(std::string_view oem) { return core::OemToAnsi(oem); }

// Sets path on kOk and leaves it alone otherwise, so a caller must look at the status first.
StringsNameStatus StringsFilePath(const std::string& projectDir, std::string_view fileKey,
                                  std::string& path) {
  if (fileKey.empty()) return StringsNameStatus::kEmpty;
  if (!plat::IsPlainName(fileKey)) return StringsNameStatus::kNotPlain;
  const std::string name = std::string(fileKey) + ".txt";
  // Checked again with the extension on, because this longer name is the one that goes into the
  // path.
  if (!plat::IsPlainName(name)) return StringsNameStatus::kNotPlain;
  path = plat::InDir(projectDir, name);
  return StringsNameStatus::kOk;
}

// Returns an empty text when neither condition is met, which includes empty data. For "a\rb" both
// are met: one lone carriage return, and a last line without an end, so the two sentences come
// back joined by ".\n".
std::string StringsNotWholeReason(std::string_view data) {
  std::size_t loneCr = 0;
  // A carriage return as the very last byte has nothing after it and so counts as lone.
  for (std::size_t i = 0; i < data.size(); ++i)
    if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) ++loneCr;
  std::string why;
  if (loneCr)
    why = "The file holds " + std::to_string(loneCr) +
          " carriage returns without a line feed: each ends a row, so the rows do not hold the file as it is";
  if (!data.empty() && data.back() != '\n' && data.back() != '\r') {
    if (!why.empty()) why += ".\n";
    why += "The last line has no line end: the file may have been cut short";
  }
  return why;
}

// "\r\n", a lone "\r" and a lone "\n" each end one row. A line end that closes the data opens no
// further row: "a\r\n" gives one row, "a\r\n\r\nb" gives "a", "" and "b", and empty data gives
// none.
std::vector<std::string> SplitStringLines(std::string_view data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t eol = data.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) {
      lines.emplace_back(data.substr(pos));
      break;
    }
    lines.emplace_back(data.substr(pos, eol - pos));
    pos = eol;
    // Stepping over "\r" first and then "\n" takes a pair as one end. "\n\r" is two ends with an
    // empty row between them.
    if (data[pos] == '\r') ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  return lines;
}

void CStringsModel::Init(std::size_t count, long mem) {
  rows_.assign(count, std::string());
  sel_ = RowSelection();
  sel_.Resize(count);
  used_ = 0;
  mem_ = mem;
  modified_ = false;
}

std::string CStringsModel::StatusText() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d / %d", static_cast<int>(used_), static_cast<int>(mem_));
  return buf;
}

void CStringsModel::ReadText(std::string_view data, bool oem) {
  std::vector<std::string> lines = SplitStringLines(data);
  // Counted afresh from the converted rows, without line ends.
  used_ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string s = oem ? OemToAnsi(lines[i]) : std::move(lines[i]);
    used_ += s.size();
    // The count given to Init is a minimum: 5 lines read into 3 rows make 5 rows, and the
    // selection has to grow with them.
    if (i < rows_.size()) {
      rows_[i] = std::move(s);
    } else {
      rows_.push_back(std::move(s));
      sel_.Resize(rows_.size());
    }
  }
  // Rows beyond the data are emptied, not removed, so nothing of an earlier text stays behind and
  // the row count holds.
  for (std::size_t i = lines.size(); i < rows_.size(); ++i) rows_[i].clear();
}

// Empty rows are held back until a filled one follows, so empty rows at the end are not written.
// Rows "a", "", "b", "" become "a\r\n\r\nb\r\n", and a model with nothing but empty rows writes an
// empty file.
std::string CStringsModel::WriteText(bool oem) const {
  std::string out;
  std::size_t empty = 0;
  for (const std::string& s : rows_) {
    if (s.empty()) {
      ++empty;
      continue;
    }
    for (; empty > 0; --empty) out += "\r\n";
    out += oem ? AnsiToOem(s) : s;
    out += "\r\n";
  }
  return out;
}

bool CStringsModel::LoadForTesting(const std::string& path, bool oem) {
  // file-io: CStringsModel::LoadForTesting
  std::optional<std::string> data = plat::ReadFile(path);
  if (!data) return false;
  ReadText(*data, oem);
  return true;
}

// If the file cannot be read, the model stays with the empty rows from Init. The caller is not
// told.
void CStringsModel::OpenForTesting(const std::string& path, std::size_t count, long mem, bool oem) {
  Init(count, mem);
  // file-io: CStringsModel::OpenForTesting
  if (std::optional<std::string> data = plat::ReadFile(path)) ReadText(*data, oem);
  if (!rows_.empty()) sel_.SelectOnly(0);
}

bool CStringsModel::Save(const std::string& path, bool oem) {
  // file-io: CStringsModel::Save
  if (!plat::WriteFileAtomic(path, WriteText(oem))) return false;
  // Cleared after the write has succeeded, so a failed save still leaves the text marked as
  // changed.
  modified_ = false;
  return true;
}

// A position past the end appends. Neither this nor EraseRow sets modified_; the commands that
// call them do.
void CStringsModel::InsertRow(std::size_t at, std::string text) {
  at = std::min(at, rows_.size());
  // Has to come before the move below, which takes the text away.
  used_ += text.size();
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(text));
  sel_.Insert(at);
}

// The row must exist; there is no range check here.
void CStringsModel::EraseRow(std::size_t at) {
  used_ -= rows_[at].size();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  sel_.Erase(at);
}

void CStringsModel::SetRowText(std::size_t row, std::string text) {
  // An unchanged text returns early, so that confirming a row without an edit does not mark the
  // model as modified.
  if (row >= rows_.size() || rows_[row] == text) return;
  used_ = used_ - rows_[row].size() + text.size();
  rows_[row] = std::move(text);
  modified_ = true;
}

void CStringsModel::New() {
  std::ptrdiff_t first = sel_.First();
  std::size_t at = first < 0 ? rows_.size() : static_cast<std::size_t>(first);
  InsertRow(at, {});
  sel_.SelectOnly(at);
  modified_ = true;
}

void CStringsModel::Delete() {
  std::ptrdiff_t last = -1;
  // Each erase shifts the rows below it, so the first selected row is asked for again every time.
  // With rows 1 and 3 of five selected, row 1 goes, the old row 3 is now row 2 and goes too, and
  // last ends as 2. Three rows remain and row 2, the former row 4, is selected.
  for (std::ptrdiff_t r = sel_.First(); r >= 0; r = sel_.First()) {
    EraseRow(static_cast<std::size_t>(r));
    last = r;
  }
  if (last < 0) return;
  if (!rows_.empty()) {
    std::size_t at = std::min(static_cast<std::size_t>(last), rows_.size() - 1);
    sel_.SelectOnly(at);
  }
  modified_ = true;
}

std::string CStringsModel::Copy() const {
  std::string out;
  for (std::size_t r : sel_.Rows()) out += rows_[r] + "\r\n";
  return out;
}

std::string CStringsModel::Cut() {
  std::string text = Copy();
  Delete();
  return text;
}

// Inserts above the first selected row, or at the end without a selection. The pasted rows end up
// selected, with the focus on the first of them.
void CStringsModel::Paste(std::string_view text) {
  std::ptrdiff_t first = sel_.First();
  std::size_t at = first < 0 ? rows_.size() : static_cast<std::size_t>(first);
  sel_.Clear();
  bool firstLine = true;
  for (std::string& line : SplitStringLines(text)) {
    InsertRow(at, std::move(line));
    sel_.Select(at);
    if (firstLine) sel_.focus = static_cast<std::ptrdiff_t>(at);
    firstLine = false;
    // An empty row at the end makes room, so that the row count stays.
    if (rows_.size() - 1 != at && rows_.back().empty()) EraseRow(rows_.size() - 1);
    ++at;
  }
  modified_ = true;
}

void CStringsModel::Drop(std::size_t dropRow, bool copy, std::string& clipboard) {
  if (sel_.Count() == 0) return;
  dropRow = std::min(dropRow, rows_.size());
  if (copy) {
    clipboard = Copy();
  } else {
    for (std::size_t r : sel_.Rows())
      if (r < dropRow) --dropRow;
    clipboard = Cut();
  }
  // Delete leaves a row selected, and Paste inserts above the first selected row. The selection is
  // therefore set to the drop row, or left empty so that Paste appends.
  sel_.Clear();
  if (dropRow < rows_.size()) sel_.SelectOnly(dropRow);
  Paste(clipboard);
}

std::ptrdiff_t CStringsModel::Find(std::string_view text, bool down) {
  return FindRow(sel_, down, [&](std::size_t r) { return ContainsText(rows_[r], text, false); });
}

bool CStringsModel::ReplaceInRow(std::size_t row, std::string_view find,
                                 std::string_view replace) {
  std::string next = ReplaceText(rows_[row], find, replace, false);
  if (next == rows_[row]) return false;
  SetRowText(row, std::move(next));
  return true;
}

// Changes text if exactly one row is selected and that row holds the search text. Otherwise the
// call just moves to the next match, so a first call finds and a second one replaces.
std::ptrdiff_t CStringsModel::Replace(std::string_view find, std::string_view replace,
                                      bool down) {
  std::ptrdiff_t first = sel_.First();
  if (sel_.Count() == 1 && ContainsText(rows_[static_cast<std::size_t>(first)], find, false))
    ReplaceInRow(static_cast<std::size_t>(first), find, replace);
  return Find(find, down);
}

// Starts at the first selected row if it matches, else at what Find gives, and then goes down to
// the last row without wrapping. The result counts changed rows, not occurrences, and a
// replacement equal to the text found counts as no change.
std::size_t CStringsModel::ReplaceAll(std::string_view find, std::string_view replace) {
  std::ptrdiff_t first = sel_.First();
  std::ptrdiff_t row = first;
  if (first < 0 || !ContainsText(rows_[static_cast<std::size_t>(first)], find, false)) {
    row = Find(find, true);
    if (row < 0) return 0;
  }
  std::size_t changed = 0;
  while (row >= 0) {
    if (ReplaceInRow(static_cast<std::size_t>(row), find, replace)) ++changed;
    sel_.SelectOnly(static_cast<std::size_t>(row));
    // Searching goes on below the row just replaced, whatever the replacement holds.
    std::ptrdiff_t next = -1;
    for (std::size_t r = static_cast<std::size_t>(row) + 1; r < rows_.size(); ++r) {
      if (ContainsText(rows_[r], find, false)) {
        next = static_cast<std::ptrdiff_t>(r);
        break;
      }
    }
    row = next;
  }
  return changed;
}

PrintText PrintStrings(std::string_view fileData, bool oem) {
  PrintText p;
  p.title = detail::FirstPart(detail::EditorString(detail::kStrStringsTemplate));
  p.header1 = PadTo("#", 8) + "String";
  p.header2 = std::string(1, '-');
  std::size_t n = 0;
  for (const std::string& line : SplitStringLines(fileData)) {
    char num[24];
    // Row numbers start at 0.
    std::snprintf(num, sizeof num, "%2d", static_cast<int>(n++));
    p.lines.push_back(PadTo(num, 8) + (oem ? OemToAnsi(line) : line));
  }
  return p;
}

// Prints the data handed in, not rows_, so edits in the model appear only if the caller passes
// them.
PrintText CStringsModel::Print(std::string_view fileData, bool oem) const {
  return PrintStrings(fileData, oem);
}

}  // namespace editors
