// The power flow of the online display and the drop rules of drag and drop: which pen a wire
// leaving an element is drawn with, the stack of pens a rung drawing passes along, the drop
// marks and whether a dragged element may land at one.
#pragma once
#include <vector>

#include "ladder/element.h"
#include "ladder/painter.h"

namespace ladder {

// Flow: power known to be present; normal: no power; unknown: a value not yet read.
enum class Pen { kNormal, kFlow, kUnknown };

class PenStack {
 public:
  void Clear() { pens_.clear(); }
  void Push(Pen p) { pens_.push_back(p); }
  Pen Top() const { return pens_.empty() ? Pen::kNormal : pens_.back(); }
  // The index of the top (-1 when empty); SetDepth drops everything above a saved depth.
  int Depth() const { return static_cast<int>(pens_.size()) - 1; }
  void SetDepth(int depth);

 private:
  std::vector<Pen> pens_;
};

// The pen of an operand's own value: unknown without a valid value, flow for a bit that
// conducts (non-zero and not negated, or zero and negated), else normal.
Pen OperandPen(const WatchItem* item, bool negated);
// The pen leaving a contact, given the pen coming in: power passes only where it comes in.
Pen ContactFlow(const Contact& c, Pen incoming);
// A box: a compare box with valid values of pins 1 and 2 passes the power coming in while its
// comparison holds (unsigned words, as the controller compares); with pin 0 present, without
// those values, or as another function block the power is unknown; instruction and function
// boxes pass none.
Pen BoxFlow(const Box& box, Pen incoming);
// Serial: each child in turn; parallel: flow when any branch flows, else unknown when any
// branch is unknown.
Pen ElementFlow(const Element* e, Pen incoming);

// Leaving monitor mode: the element and everything below it forget their monitor items, so
// that none points into a list that is gone.
void ForgetMonitorItems(Element* e);
void ForgetMonitorItems(CoilList& coils);

// What is being dragged and where the mouse is.
struct DragState {
  const Element* element = nullptr;
  int part = 0;
  int phase = 0;  // 2 while moving inside one network list
  const void* network = nullptr;  // the network under the mouse
  int mouseX = 0, mouseY = 0;
  bool copy = false;  // Ctrl held
};

inline constexpr Colour kDropMark = 0x00FF00, kButtonFace = 0xF0F0F0;

// Draws the drop mark at (x, y) while moving inside the network under the mouse; true when
// the mouse is over it (its rectangle grown by 3 pixels).
bool DrawInsertMark(Painter& dc, const DragState& drag, const void* network, int x, int y);
// Whether the dragged element may be dropped at the mark of the target's part in network.
bool LDMayDropAt(const DragState& drag, const Element& target, const void* network, int part);
// Whether e is tree or lies inside it.
bool TreeContains(const Element* tree, const Element* e);

}  // namespace ladder
