/*
 * Drives the allocation list editor without its window: a sorted table of pointers into the list,
 * with a selection kept by row number beside it. Insert, Edit and Paste pass the typed texts
 * through CheckAllocTexts before the list changes, then save; replacing touches comments alone and
 * skips that check. Rows and selection must stay the same length, so each added or removed row is
 * matched in the selection before Sort runs. Sort carries the selection over by entry address,
 * since row numbers change. The printout builds its own order from the list and leaves the table
 * alone.
 */
#include "editors/alloc_editor.h"

#include <algorithm>
#include <cstdio>

#include "editor_strings.h"
#include "plat/text.h"

namespace editors {
namespace {

int CompareNoCase(std::string_view a, std::string_view b) { return plat::CompareAnsiNoCase(a, b); }

// Copies the numbers already stored in the entry, so sorting compares operands without parsing
// text again.
ParsedOperand AsParsed(const AllocEntry& e) {
  ParsedOperand p;
  p.kind = e.kind;
  p.n1 = e.n1;
  p.n2 = e.n2;
  p.n3 = e.n3;
  return p;
}

// Falls back to the text as typed when it does not convert; after a passed CheckAllocTexts with
// the same notation the conversion has already succeeded once.
AllocEntry EntryFromTexts(const AllocTexts& t, int notation) {
  std::string internal;
  if (!OperandToInternal(t.display, internal, notation)) internal = t.display;
  return MakeAllocEntry(internal, t.symbol, t.comment, notation);
}

}  // namespace

// Clicking column 1 twice and then column 0 gives ascending, descending, ascending: a new column
// does not inherit the direction.
void AllocSortState::HeaderClick(int col) {
  if (col == column) {
    ascending = !ascending;
  } else {
    column = col;
    ascending = true;
  }
}

// One state for the whole process, handed out by reference, so the order chosen outlives the view
// that set it.
AllocSortState& AllocViewSortState() {
  static AllocSortState s;
  return s;
}
AllocSortState& AllocPickerSortState() {
  static AllocSortState s;
  return s;
}

// Descending tests c > 0 instead of negating the ascending result: equal entries must compare
// false both ways, or std::stable_sort would lose its strict ordering.
bool AllocLess(const AllocEntry& a, const AllocEntry& b, const AllocSortState& s) {
  int c;
  switch (s.column) {
    case 1: c = CompareNoCase(a.symbol, b.symbol); break;
    case 2: c = CompareNoCase(a.comment, b.comment); break;
    default: c = CompareOperands(AsParsed(a), AsParsed(b)); break;
  }
  return s.ascending ? c < 0 : c > 0;
}

// A text that is too long yields an empty message here; the field and limit in the check describe
// that case.
std::string AllocCheck::Message() const {
  switch (code) {
    case kInvalidOperand: return detail::EditorString(detail::kStrInvalidOperand);
    case kOperandUsed: return detail::EditorString(detail::kStrOperandUsed);
    case kInvalidSymbol: return detail::EditorString(detail::kStrInvalidSymbol);
    case kSymbolUsed: return detail::EditorString(detail::kStrSymbolUsed);
    default: return {};
  }
}

// Stops at the first failure, in the order lengths, operand, symbol, so one field is reported at a
// time. An empty symbol is accepted and is not tested for duplicates.
AllocCheck CheckAllocTexts(const CAllocList& list, const AllocTexts& t, int notation) {
  AllocCheck r;
  const struct {
    const std::string& text;
    std::size_t limit;
    AllocField field;
  } limits[] = {{t.display, kAllocOperandWidth, kFieldOperand},
                {t.symbol, kAllocSymbolWidth, kFieldSymbol},
                {t.comment, kAllocCommentWidth, kFieldComment}};
  for (const auto& l : limits) {
    if (l.text.size() > l.limit) {
      r.code = AllocCheck::kTooLong;
      r.field = l.field;
      r.limit = l.limit;
      return r;
    }
  }
  std::string internal;
  if (!OperandToInternal(t.display, internal, notation) ||
      !ParseOperand(internal, nullptr, notation)) {
    r.code = AllocCheck::kInvalidOperand;
    r.field = kFieldOperand;
    return r;
  }
  if (list.FindOperand(internal)) {
    r.code = AllocCheck::kOperandUsed;
    r.field = kFieldOperand;
    return r;
  }
  if (t.symbol.empty()) return r;
  // A name that also reads as an operand in this notation is refused, because a text typed later
  // could then mean either.
  if (!IsValidSymbolName(t.symbol) || IsValidDisplayOperand(t.symbol, notation)) {
    r.code = AllocCheck::kInvalidSymbol;
    r.field = kFieldSymbol;
    return r;
  }
  if (list.FindSymbol(t.symbol)) {
    r.code = AllocCheck::kSymbolUsed;
    r.field = kFieldSymbol;
  }
  return r;
}

CAllocEditorModel::CAllocEditorModel(CAllocList& list, AllocSortState& sort)
    : list_(list), sort_(sort), saver_([](CAllocList& l) { return l.Save() == 1; }) {
  Refill();
}

// Skips records that could not be read, so a row number is not a list index: with the second of
// three records unread, the third becomes row 1 before sorting. The old selection and focus are
// dropped.
void CAllocEditorModel::Refill() {
  rows_.clear();
  for (std::size_t i = 0; i < list_.GetCount(); ++i) {
    const AllocEntry* e = list_.GetAt(static_cast<std::ptrdiff_t>(i));
    if (!CAllocList::IsUnreadRecord(*e)) rows_.push_back(e);
  }
  sel_ = RowSelection();
  sel_.Resize(rows_.size());
  Sort();
}

// Remembers selected and focused entries by address, sorts, then looks up their new rows. If the
// entry in row 0 moves to row 4, row 4 ends up selected.
void CAllocEditorModel::Sort() {
  std::vector<const AllocEntry*> selected;
  for (std::size_t r : sel_.Rows()) selected.push_back(rows_[r]);
  const AllocEntry* focused =
      sel_.focus >= 0 && static_cast<std::size_t>(sel_.focus) < rows_.size() ? rows_[static_cast<std::size_t>(sel_.focus)] : nullptr;
  std::stable_sort(rows_.begin(), rows_.end(), [this](const AllocEntry* a, const AllocEntry* b) {
    return AllocLess(*a, *b, sort_);
  });
  sel_.Clear();
  sel_.focus = -1;
  for (const AllocEntry* e : selected) sel_.Select(static_cast<std::size_t>(RowOf(e)));
  if (focused) sel_.focus = RowOf(focused);
}

void CAllocEditorModel::HeaderClick(int column) {
  sort_.HeaderClick(column);
  Sort();
}

std::ptrdiff_t CAllocEditorModel::RowOf(const AllocEntry* e) const {
  auto it = std::find(rows_.begin(), rows_.end(), e);
  return it == rows_.end() ? -1 : it - rows_.begin();
}

std::string CAllocEditorModel::CellText(std::size_t row, int column) const {
  const AllocEntry& e = *rows_[row];
  switch (column) {
    case 0: return e.display;
    case 1: return e.symbol;
    default: return e.comment;
  }
}

// Tests the internal operand, so the image does not depend on the display notation.
int CAllocEditorModel::ImageIndex(const AllocEntry& e) {
  if (!e.operand.empty() && e.operand[0] == 'E') return 1;
  if (!e.operand.empty() && e.operand[0] == 'A') return 2;
  return 0;
}

std::string CAllocEditorModel::StatusText() const {
  return detail::Substitute(detail::EditorString(detail::kStrEntries),
                            {std::to_string(rows_.size())});
}

// A failed save is recorded but the change stays in the list.
void CAllocEditorModel::SaveList() { lastSaveOk_ = saver_(list_); }

AllocCheck CAllocEditorModel::Insert(const AllocTexts& t) {
  AllocCheck c = CheckAllocTexts(list_, t, list_.Notation());
  if (!c.ok()) return c;
  const AllocEntry* e = list_.Add(EntryFromTexts(t, list_.Notation()));
  SaveList();
  rows_.push_back(e);
  // The selection must grow before Sort, which selects by the new row numbers.
  sel_.Resize(rows_.size());
  Sort();
  sel_.SelectOnly(static_cast<std::size_t>(RowOf(e)));
  return c;
}

AllocCheck CAllocEditorModel::Edit(std::size_t row, const AllocTexts& t) {
  const AllocEntry* e = rows_[row];
  // The mark covers just the check and is cleared before the result is examined, so a rejected
  // edit does not leave it set.
  list_.SetEntryUnderEdit(e);
  AllocCheck c = CheckAllocTexts(list_, t, list_.Notation());
  list_.SetEntryUnderEdit(nullptr);
  if (!c.ok()) return c;
  AllocEntry made = EntryFromTexts(t, list_.Notation());
  // The row keeps its place even if its sort key changed; nothing is sorted here.
  list_.Update(e, made.operand, made.symbol, made.comment);
  SaveList();
  return c;
}

// Takes the first selected row until none is left, then saves once. Deleting rows 1 and 3 of five
// removes row 1, then the other at its shifted place 2; three rows remain and row 2, formerly 4,
// is selected.
void CAllocEditorModel::Delete() {
  std::ptrdiff_t last = -1;
  for (std::ptrdiff_t r = sel_.First(); r >= 0; r = sel_.First()) {
    const AllocEntry* e = rows_[static_cast<std::size_t>(r)];
    rows_.erase(rows_.begin() + r);
    sel_.Erase(static_cast<std::size_t>(r));
    list_.Remove(e);
    last = r;
  }
  if (last < 0) return;
  SaveList();
  if (!rows_.empty())
    sel_.SelectOnly(std::min(static_cast<std::size_t>(last), rows_.size() - 1));
}

std::string CAllocEditorModel::Copy() const {
  std::string out;
  for (std::size_t r : sel_.Rows()) {
    const AllocEntry& e = *rows_[r];
    out += e.display + "\t" + e.symbol + "\t" + e.comment + "\r\n";
  }
  return out;
}

// Reads the format Copy writes. Runs of line ends count as one, blank lines vanish, and tabs after
// the second stay in the comment: "A", "B", "C", "D" joined by tabs give comment "C", tab, "D".
std::vector<AllocTexts> CAllocEditorModel::PasteLines(std::string_view text) {
  std::vector<AllocTexts> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol;
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    std::size_t lead = line.find_first_not_of(" \t\v\f");
    if (lead == std::string_view::npos) continue;
    // The limit of 255 characters counts from the first non-blank one.
    line = line.substr(lead).substr(0, 255);
    AllocTexts t;
    std::size_t tab1 = line.find('\t');
    t.display = std::string(line.substr(0, tab1));
    if (tab1 != std::string_view::npos) {
      std::string_view rest = line.substr(tab1 + 1);
      std::size_t tab2 = rest.find('\t');
      t.symbol = std::string(rest.substr(0, tab2));
      if (tab2 != std::string_view::npos) t.comment = std::string(rest.substr(tab2 + 1));
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Each accepted entry joins the list at once, so later lines are checked against it. Declining one
// ends the paste, but entries already added stay and are saved.
std::size_t CAllocEditorModel::Paste(std::string_view text, const Confirm& confirm) {
  std::size_t added = 0;
  for (AllocTexts& t : PasteLines(text)) {
    bool ok = false;
    AllocCheck check;
    // The first question carries no failure; repeats point to the latest check, and the texts are
    // checked again after each confirmation.
    for (const AllocCheck* failed = nullptr; confirm(t, failed); failed = &check) {
      check = CheckAllocTexts(list_, t, list_.Notation());
      if ((ok = check.ok())) break;
    }
    if (!ok) break;
    rows_.push_back(list_.Add(EntryFromTexts(t, list_.Notation())));
    sel_.Resize(rows_.size());
    ++added;
  }
  if (added) {
    SaveList();
    Sort();
  }
  return added;
}

bool CAllocEditorModel::Matches(std::size_t row, std::string_view text, bool matchCase) const {
  const AllocEntry& e = *rows_[row];
  return ContainsText(e.display, text, matchCase) || ContainsText(e.symbol, text, matchCase) ||
         ContainsText(e.comment, text, matchCase);
}

std::ptrdiff_t CAllocEditorModel::Find(std::string_view text, bool down, bool matchCase) {
  return FindRow(sel_, down, [&](std::size_t r) { return Matches(r, text, matchCase); });
}

bool CAllocEditorModel::ReplaceInRow(std::size_t row, std::string_view find,
                                     std::string_view replace, bool matchCase) {
  const AllocEntry* e = rows_[row];
  std::string comment = ReplaceText(e->comment, find, replace, matchCase);
  // Cut before comparing, so a replacement whose effect lies wholly beyond the width counts as no
  // change.
  if (comment.size() > kAllocCommentWidth) comment.resize(kAllocCommentWidth);
  if (comment == e->comment) return false;
  list_.Update(e, e->operand, e->symbol, comment);
  return true;
}

std::ptrdiff_t CAllocEditorModel::Replace(std::string_view find, std::string_view replace,
                                          bool down, bool matchCase) {
  std::ptrdiff_t first = sel_.First();
  // The count test comes first because without a selection the row is -1.
  if (sel_.Count() == 1 && Matches(static_cast<std::size_t>(first), find, matchCase)) {
    ReplaceInRow(static_cast<std::size_t>(first), find, replace, matchCase);
    SaveList();
    // Refill empties the selection, so the Find below starts at row 0 going down or at the last
    // row going up.
    Refill();
  }
  return Find(find, down, matchCase);
}

// Works downwards from the selected row if it matches, else from the next hit, without wrapping.
// With matches in rows 2, 5 and 7 and row 5 selected, 5 and 7 are visited. Rows matching just by
// operand or symbol are passed over uncounted.
std::size_t CAllocEditorModel::ReplaceAll(std::string_view find, std::string_view replace,
                                          bool matchCase) {
  std::ptrdiff_t row = sel_.First();
  if (row < 0 || !Matches(static_cast<std::size_t>(row), find, matchCase)) {
    row = Find(find, true, matchCase);
    if (row < 0) return 0;
  }
  std::size_t changed = 0;
  while (row >= 0) {
    if (ReplaceInRow(static_cast<std::size_t>(row), find, replace, matchCase)) ++changed;
    std::ptrdiff_t next = -1;
    for (std::size_t r = static_cast<std::size_t>(row) + 1; r < rows_.size(); ++r) {
      if (Matches(r, find, matchCase)) {
        next = static_cast<std::ptrdiff_t>(r);
        break;
      }
    }
    row = next;
  }
  SaveList();
  // Sorting waits until the walk is over; moving rows earlier could skip or repeat some.
  Refill();
  return changed;
}

std::string AllocPickerText(const AllocEntry& e) {
  return e.symbol.empty() ? e.display : e.symbol;
}

PrintText PrintAllocList(const CAllocList& list, const AllocSortState& sort) {
  PrintText p;
  p.title = detail::FirstPart(detail::EditorString(detail::kStrAllocTemplate));
  p.header1 = PadTo(PadTo(detail::EditorString(detail::kStrColOperand), 15) +
                        detail::EditorString(detail::kStrColSymbol),
                    30) +
              detail::EditorString(detail::kStrColComment);
  p.header2 = "-";
  std::vector<const AllocEntry*> entries;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    const AllocEntry* e = list.GetAt(static_cast<std::ptrdiff_t>(i));
    if (!CAllocList::IsUnreadRecord(*e)) entries.push_back(e);
  }
  // Takes just the direction from the view: the printout is ordered by operand whichever column is
  // sorted on screen.
  AllocSortState byOperand{0, sort.ascending};
  std::stable_sort(entries.begin(), entries.end(), [&](const AllocEntry* a, const AllocEntry* b) {
    return AllocLess(*a, *b, byOperand);
  });
  // PadTo also cuts, so a 20-character symbol prints its first 15 and the comment still starts at
  // column 30, counted from 0.
  for (const AllocEntry* e : entries)
    p.lines.push_back(PadTo(PadTo(e->display, 15) + e->symbol, 30) + e->comment);
  return p;
}

}  // namespace editors
