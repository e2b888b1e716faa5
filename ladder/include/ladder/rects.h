// Rectangles of the clickable places of a network list, with the search for the nearest one
// in a direction that keyboard movement uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ladder {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

class RectList {
 public:
  void AddRect(const Rect& rect, void* data = nullptr) { items_.push_back({rect, data}); }
  int GetSize() const { return static_cast<int>(items_.size()); }
  const Rect* GetRect(int i) const {
    return i >= 0 && i < GetSize() ? &items_[static_cast<std::size_t>(i)].rect : nullptr;
  }
  void Clear() { items_.clear(); }
  // The index of the nearest item entirely on that side of the reference, or -1: the best
  // overlap across first (overlapping scores 0, else minus the gap), then the smallest distance.
  int FindLeft(const Rect& ref) const;
  int FindRight(const Rect& ref) const;
  int FindAbove(const Rect& ref) const;
  int FindBelow(const Rect& ref) const;
  const Rect* FindLeftRect(const Rect& ref) const { return GetRect(FindLeft(ref)); }
  const Rect* FindRightRect(const Rect& ref) const { return GetRect(FindRight(ref)); }
  const Rect* FindAboveRect(const Rect& ref) const { return GetRect(FindAbove(ref)); }
  const Rect* FindBelowRect(const Rect& ref) const { return GetRect(FindBelow(ref)); }

 private:
  enum Side { kLeft, kRight, kAbove, kBelow };
  int Find(const Rect& ref, Side side) const;
  struct Item {
    Rect rect;
    void* data;
  };
  std::vector<Item> items_;
};

}  // namespace ladder
