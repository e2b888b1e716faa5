/*
 * Works out the pen for ladder wiring from monitored values, and decides where a dragged element
 * may be dropped. ElementFlow walks an element tree, handing the pen that leaves one element to
 * the next and leaving contacts and boxes to ContactFlow and BoxFlow. These read values through
 * monitor pointers stored in the elements, which ForgetMonitorItems clears. Dragging is separate:
 * DrawInsertMark and LDMayDropAt both depend on the phase, network and part held in DragState.
 */
#include "ladder/flow.h"

#include <algorithm>

namespace ladder {

// Only a smaller depth has an effect. Cutting to depth 2 keeps three pens, and -1 or less empties
// the stack, the lower bound stopping a negative size from wrapping.
void PenStack::SetDepth(int depth) {
  if (depth < Depth()) pens_.resize(static_cast<size_t>(std::max(depth + 1, 0)));
}

namespace {
// False means there is no usable value, and nonZero is then left alone. One set byte anywhere
// makes the value nonzero; a valid but empty value counts as zero.
bool ValueOf(const WatchItem* item, bool& nonZero) {
  if (!item) return false;
  bool valid = false, forced = false;
  const std::vector<uint8_t>* v = item->GetValue(&valid, &forced);
  if (!valid || !v) return false;
  nonZero = std::any_of(v->begin(), v->end(), [](uint8_t b) { return b != 0; });
  return true;
}
}  // namespace

Pen OperandPen(const WatchItem* item, bool negated) {
  bool nonZero = false;
  if (!ValueOf(item, nonZero)) return Pen::kUnknown;
  return nonZero != negated ? Pen::kFlow : Pen::kNormal;
}

// Without a value, a dead wire stays dead whichever way the contact stands, while any other pen
// becomes unknown. A closed contact hands on the incoming pen, even an unknown one.
Pen ContactFlow(const Contact& c, Pen incoming) {
  bool nonZero = false;
  if (!ValueOf(c.monitor, nonZero)) return incoming == Pen::kNormal ? Pen::kNormal : Pen::kUnknown;
  return nonZero != c.IsNegated() ? incoming : Pen::kNormal;
}

namespace {
// A monitored word as an unsigned number of its width: the controller's compare is unsigned,
// and the flow shown must be what it computes.
bool WordOf(const WatchItem* item, long& value) {
  if (!item) return false;
  bool valid = false;
  const std::vector<uint8_t>* v = item->GetValue(&valid, nullptr);
  if (!valid || !v || v->empty()) return false;
  // Low byte first: bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give 65535 rather than -1.
  if (v->size() >= 2) value = static_cast<uint16_t>((*v)[0] | ((*v)[1] << 8));
  else value = (*v)[0];
  return true;
}
}  // namespace

Pen BoxFlow(const Box& box, Pen incoming) {
  // Instruction and function boxes carry no power of their own.
  if (box.Kind() != kKindModuleBox && !box.IsCompare()) return Pen::kNormal;
  // A dead input settles the result before any monitor is read.
  if (incoming == Pen::kNormal) return Pen::kNormal;
  const bool neutral = box.Pins().empty() || box.Pins()[0] != nullptr;
  // A compare box gets past this line only if it has pins and the first one is empty.
  if (neutral && box.IsCompare()) return Pen::kUnknown;
  if (!box.IsCompare() || !box.monitors[1] || !box.monitors[2]) {
    // Other function blocks: the state of the first output, as far as it has been read.
    bool valid = false;
    const std::vector<uint8_t>* v = box.monitors[0] ? box.monitors[0]->GetValue(&valid, nullptr) : nullptr;
    if (!valid || !v || v->empty()) return Pen::kUnknown;
    return ((*v)[0] != 0) != box.IsNegated() ? incoming : Pen::kNormal;
  }
  long a = 0, b = 0;
  if (!WordOf(box.monitors[1], a) || !WordOf(box.monitors[2], b)) return Pen::kUnknown;
  const std::string& n = box.Name();
  bool holds;
  // Names match exactly, as sign or mnemonic. With 5 and 3 in monitors 1 and 2, GT hands on the
  // incoming pen and LT gives kNormal; an unlisted name stays unknown.
  if (n == ">" || n == "GT") holds = a > b;
  else if (n == ">=" || n == "GE") holds = a >= b;
  else if (n == "<" || n == "LT") holds = a < b;
  else if (n == "<=" || n == "LE") holds = a <= b;
  else if (n == "=" || n == "EQ") holds = a == b;
  else if (n == "<>" || n == "NE") holds = a != b;
  else return Pen::kUnknown;
  return holds ? incoming : Pen::kNormal;
}

Pen ElementFlow(const Element* e, Pen incoming) {
  if (!e) return incoming;
  if (e->IsContact()) return ContactFlow(static_cast<const Contact&>(*e), incoming);
  if (e->IsBox()) return BoxFlow(static_cast<const Box&>(*e), incoming);
  // In series each child's result feeds the next, so an empty group returns the incoming pen.
  if (e->Kind() == kKindSerial) {
    Pen p = incoming;
    for (const ElementPtr& c : static_cast<const Group&>(*e).children)
      if (c) p = ElementFlow(c.get(), p);
    return p;
  }
  // Each branch starts from the same incoming pen. One flowing branch decides at once; otherwise
  // unknown outranks normal, so kNormal beside kUnknown gives kUnknown.
  if (e->Kind() == kKindParallel) {
    bool unknown = false;
    for (const ElementPtr& c : static_cast<const Group&>(*e).children) {
      if (!c) continue;
      Pen p = ElementFlow(c.get(), incoming);
      if (p == Pen::kFlow) return Pen::kFlow;
      unknown = unknown || p == Pen::kUnknown;
    }
    return unknown ? Pen::kUnknown : Pen::kNormal;
  }
  return incoming;
}

void ForgetMonitorItems(CoilList& coils) {
  for (size_t i = 0; i < coils.Size(); ++i)
    if (Coil* c = coils.At(i)) c->monitor = nullptr;
}

// Clears the pointers without deleting the items. A new element kind that holds children or a
// monitor needs its own branch here, or its old pointers would stay in place for the flow
// functions to follow.
void ForgetMonitorItems(Element* e) {
  if (!e) return;
  if (e->IsContact()) {
    static_cast<Contact&>(*e).monitor = nullptr;
  } else if (e->IsOperand()) {
    static_cast<Operand&>(*e).monitor = nullptr;
  } else if (e->IsBox()) {
    auto& box = static_cast<Box&>(*e);
    // The reference matters: a plain pointer variable would clear only a copy of the slot.
    for (WatchItem*& m : box.monitors) m = nullptr;
    for (ElementPtr& pin : box.Pins()) ForgetMonitorItems(pin.get());
    ForgetMonitorItems(box.Outputs());
  } else if (e->Kind() == kKindSerial || e->Kind() == kKindParallel) {
    for (ElementPtr& c : static_cast<Group&>(*e).children) ForgetMonitorItems(c.get());
  } else if (e->Kind() == kKindRung) {
    auto& rung = static_cast<Rung&>(*e);
    ForgetMonitorItems(rung.input.get());
    for (ElementPtr& f : rung.further) ForgetMonitorItems(f.get());
    ForgetMonitorItems(rung.coils);
  } else if (e->Kind() == kKindAssign) {
    auto& a = static_cast<Assign&>(*e);
    ForgetMonitorItems(a.inner.get());
    ForgetMonitorItems(a.coils);
  } else if (e->Kind() == kKindJump) {
    ForgetMonitorItems(static_cast<Jump&>(*e).inner.get());
  } else if (e->Kind() == kKindReturn) {
    ForgetMonitorItems(static_cast<Return&>(*e).inner.get());
  }
}

bool DrawInsertMark(Painter& dc, const DragState& drag, const void* network, int x, int y) {
  if (drag.phase != 2 || network != drag.network) return false;
  const Rect mark{x - 4, y - 7, x + 4, y + 7};
  // The sensitive area reaches three units beyond the mark, with right and bottom edges excluded.
  // For x = 100 the mark spans 96 to 104 and the mouse counts from 93 to 106.
  const Rect near{mark.left - 3, mark.top - 3, mark.right + 3, mark.bottom + 3};
  const bool hovered = drag.mouseX >= near.left && drag.mouseX < near.right &&
                       drag.mouseY >= near.top && drag.mouseY < near.bottom;
  dc.Fill(mark, hovered ? kDropMark : kButtonFace);
  return hovered;
}

// Compares addresses, not contents, and looks inside groups and box input pins.
bool TreeContains(const Element* tree, const Element* e) {
  if (!tree || !e) return false;
  if (tree == e) return true;
  if (tree->Kind() == kKindSerial || tree->Kind() == kKindParallel) {
    for (const ElementPtr& c : static_cast<const Group&>(*tree).children)
      if (TreeContains(c.get(), e)) return true;
  }
  if (tree->IsBox()) {
    for (const ElementPtr& p : static_cast<const Box&>(*tree).Pins())
      if (TreeContains(p.get(), e)) return true;
  }
  return false;
}

bool LDMayDropAt(const DragState& drag, const Element& target, const void* network, int part) {
  const Element* dragged = drag.element;
  if (!dragged) return false;
  const int kind = dragged->Kind();
  const bool isTreePart = kind == kKindSerial || kind == kKindParallel || kind == kKindContact;
  // Only a move within the same network can drop an element into itself, so copies and other
  // networks skip these checks.
  if (drag.phase == 2 && network == drag.network && !drag.copy) {
    if (kind == kKindRung) {
      // A coil does not land at the mark just below itself.
      if (&target == dragged && part + 1 == drag.part) return false;
    } else if (kind == kKindSerial || kind == kKindParallel) {
      const auto& kids = static_cast<const Group&>(*dragged).children;
      // For a group, part packs a range of children as last * 128 + first: 386 means children 2 to
      // 3. None of them may contain the target.
      const int first = drag.part % 128, last = drag.part / 128;
      for (int i = first; i <= last && i < static_cast<int>(kids.size()); ++i)
        if (TreeContains(kids[static_cast<size_t>(i)].get(), &target)) return false;
    } else if (&target == dragged) {
      return false;
    }
  }
  // Contacts and groups go into input trees (or onto the wire of a rung without one), coils
  // and boxes to a rung.
  if (isTreePart && target.Kind() == kKindRung) return part == 0 && !static_cast<const Rung&>(target).input;
  // Tree parts accept any target that is not a rung; everything else needs a rung.
  return isTreePart || target.Kind() == kKindRung;
}

}  // namespace ladder
