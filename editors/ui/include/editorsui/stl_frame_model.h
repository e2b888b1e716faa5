// What the statement-list editor frame decides without a window: the texts of its online bar,
// the title while online, and where the other view scrolls to on a switch.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace ws {

// The online bar's fields: status, error, step and mode.
class StlOnlineFields {
 public:
  enum Field { kStatus = 0, kError = 1, kStep = 2, kMode = 3 };
  // true when the text changed (only then does the window text change).
  bool Set(Field f, std::string_view text);
  const std::string& Text(Field f) const { return texts_[f]; }
  // The step and mode bands show only while they have a text; the others always.
  bool BandVisible(Field f) const { return (f != kStep && f != kMode) || !texts_[f].empty(); }

 private:
  std::array<std::string, 4> texts_;
};

// The frame title while the online view is active: " - " and the online mark with the link's
// connection text, unless the title already has one.
std::string StlOnlineTitle(std::string_view title, std::string_view onlineFormat, std::string_view connection);

// The same relative position in the other view: pos of range, in a view of toRange.
int MapScrollPosition(int pos, int fromRange, int toRange);

}  // namespace ws
