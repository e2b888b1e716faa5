// Shared pieces of the list editors: row selection, the find rule over rows, text replace,
// and the text of a printout that the page engine lays out.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editors {

// Selected rows and the focused row of a list.
class RowSelection {
 public:
  void Resize(std::size_t count) { selected_.resize(count, false); }
  std::size_t Size() const { return selected_.size(); }
  bool IsSelectedForTesting(std::size_t row) const { return row < selected_.size() && selected_[row]; }
  void Select(std::size_t row, bool on = true);
  void SelectOnly(std::size_t row);
  void SelectAll();
  void Clear();
  std::size_t Count() const;
  // First selected row, or -1.
  std::ptrdiff_t First() const;
  std::vector<std::size_t> Rows() const;
  void Insert(std::size_t row);  // a new unselected row before row
  void Erase(std::size_t row);
  std::ptrdiff_t focus = -1;

 private:
  std::vector<bool> selected_;
};

// The find rule of the list editors. Down: from the selected row, or the one after it when
// exactly one row is selected and it already matches, or row 0. Up: from the row before the
// selected one, or the last row. No wrap-around. The hit is selected alone and focused; when
// nothing matches the selection is cleared. Returns the hit or -1.
std::ptrdiff_t FindRow(RowSelection& sel, bool down, const std::function<bool(std::size_t)>& matches);

// Text search over the bytes of the ANSI code page.
bool ContainsText(std::string_view text, std::string_view find, bool matchCase);
// Replaces every occurrence; scanning goes on behind the inserted text, so a replacement that
// contains the find text is not found again. An empty find text changes nothing.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replace,
                        bool matchCase);

// Text of a printout: the page engine adds the page title, the two header lines and breaks.
struct PrintText {
  std::string title;
  std::string header1;
  std::string header2;
  std::vector<std::string> lines;
};

// Moving the find dialog off a hit: when the dialog covers the point (the top left corner of
// the hit's text cell), up so that its bottom is 20 pixels above the point when it fits there,
// else down so that its top is 40 pixels below it when it then fits on the screen. nullopt:
// the dialog stays where it is.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};
std::optional<Rect> PlaceFindDialog(const Rect& dialog, int x, int y, const Rect& screen);

// Pads with blanks or cuts to width.
std::string PadTo(std::string s, std::size_t width);

}  // namespace editors
