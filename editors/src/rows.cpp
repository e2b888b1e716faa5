/*
 * Holds a selection flag per row together with a focus row, and adds search helpers for the lists
 * and text that use it. FindRow takes its start from the selection and leaves its hit there, so
 * repeated calls walk from match to match and start over after a miss. Text search and replace
 * share one finder, which handles letter case.
 */
#include "editors/rows.h"

#include <algorithm>

#include "editors/operand.h"

namespace editors {

void RowSelection::Select(std::size_t row, bool on) {
  if (row < selected_.size()) selected_[row] = on;
}

void RowSelection::SelectOnly(std::size_t row) {
  Clear();
  Select(row);
  if (row < selected_.size()) focus = static_cast<std::ptrdiff_t>(row);
}

void RowSelection::SelectAll() { std::fill(selected_.begin(), selected_.end(), true); }
void RowSelection::Clear() { std::fill(selected_.begin(), selected_.end(), false); }

std::size_t RowSelection::Count() const {
  return static_cast<std::size_t>(std::count(selected_.begin(), selected_.end(), true));
}

std::ptrdiff_t RowSelection::First() const {
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

std::vector<std::size_t> RowSelection::Rows() const {
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) r.push_back(i);
  return r;
}

void RowSelection::Insert(std::size_t row) {
  // A row past the end is clamped, so it appends. A focus at or behind the new row moves along:
  // focus 3 with an insert at 3 becomes 4.
  row = std::min(row, selected_.size());
  selected_.insert(selected_.begin() + static_cast<std::ptrdiff_t>(row), false);
  if (focus >= static_cast<std::ptrdiff_t>(row)) ++focus;
}

void RowSelection::Erase(std::size_t row) {
  if (row >= selected_.size()) return;
  selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(row));
  if (focus == static_cast<std::ptrdiff_t>(row)) focus = -1;
  else if (focus > static_cast<std::ptrdiff_t>(row)) --focus;
}

std::ptrdiff_t FindRow(RowSelection& sel, bool down,
                       const std::function<bool(std::size_t)>& matches) {
  const auto count = static_cast<std::ptrdiff_t>(sel.Size());
  const std::ptrdiff_t first = sel.First();
  std::ptrdiff_t start;
  if (down) {
    start = first < 0 ? 0 : first;
    // Only a single selected row that matches is stepped over. With row 4 alone selected and
    // matching, the search starts at 5; otherwise the first selected row is tested too.
    if (first >= 0 && sel.Count() == 1 && matches(static_cast<std::size_t>(first))) ++start;
  } else {
    start = first < 0 ? count - 1 : first - 1;
  }
  const std::ptrdiff_t step = down ? 1 : -1;
  for (std::ptrdiff_t r = start; r >= 0 && r < count; r += step) {
    if (matches(static_cast<std::size_t>(r))) {
      sel.SelectOnly(static_cast<std::size_t>(r));
      return r;
    }
  }
  sel.Clear();
  return -1;
}

namespace {
std::size_t FindFrom(std::string_view text, std::string_view find, std::size_t from,
                     bool matchCase) {
  // Refusing an empty search text also keeps ReplaceText from looping forever, since its position
  // would not advance.
  if (find.empty() || find.size() > text.size()) return std::string_view::npos;
  if (matchCase) return text.find(find, from);
  for (std::size_t i = from; i + find.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, find.size()), find)) return i;
  return std::string_view::npos;
}
}  // namespace

bool ContainsText(std::string_view text, std::string_view find, bool matchCase) {
  return FindFrom(text, find, 0, matchCase) != std::string_view::npos;
}

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replace,
                        bool matchCase) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = FindFrom(text, find, pos, matchCase);
    if (hit == std::string_view::npos) break;
    out += text.substr(pos, hit - pos);
    out += replace;
    // Continues behind the hit in the source, so inserted text is not searched again: "a" to "aa"
    // turns "ab" into "aab".
    pos = hit + find.size();
  }
  out += text.substr(pos);
  return out;
}

std::optional<Rect> PlaceFindDialog(const Rect& dialog, int x, int y, const Rect& screen) {
  if (x < dialog.left || x >= dialog.right || y < dialog.top || y >= dialog.bottom)
    return std::nullopt;
  const int h = dialog.bottom - dialog.top;
  Rect r = dialog;
  // Above the point is tried first: height 100, y 300 and screen top 0 give top 180 and bottom
  // 280. No value means either that the point is outside the dialog or that neither place has
  // room.
  if (y - 20 - h >= screen.top) {
    r.bottom = y - 20;
    r.top = r.bottom - h;
    return r;
  }
  if (y + 40 + h <= screen.bottom) {
    r.top = y + 40;
    r.bottom = r.top + h;
    return r;
  }
  return std::nullopt;
}

std::string PadTo(std::string s, std::size_t width) {
  // Longer text is cut to the width as well.
  s.resize(width, ' ');
  return s;
}

}  // namespace editors
