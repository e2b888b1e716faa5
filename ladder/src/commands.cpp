/*
 * Carries out editing commands on ladder elements, moving them between the program tree and the
 * clipboard. A test function says whether a command applies to the selected part, and the executor
 * runs the same test before it changes anything, so a command the test refuses leaves tree and
 * clipboard alone. The meaning of sel.part differs between the kinds of element. An executor that
 * takes a slot may replace or empty it, so callers must read the slot again afterwards. Many
 * executors leave a plain pointer to the new element in clip.select, which is good only while the
 * tree owns that element.
 */
#include "ladder/commands.h"

#include <algorithm>

#include "ladder/iec.h"
#include "ladder/pou_list.h"

namespace ladder {

// Keeps the first line only, and at most 79 characters of it. Without a line break the search
// gives npos, which min turns into the full length.
void Clipboard::SetInsertName(std::string_view text) {
  text = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
  insertName = std::string(text.substr(0, 79));
}

ElementPtr LDCreateElement(int command, ElementPtr input, std::string name, const Host& host) {
  if (name.empty()) name = "???";
  switch (command) {
    case kCmdInsertBox: {
      auto box = std::make_unique<Box>(name);
      box->Pins().push_back(std::move(input));
      if (const PouDescription* d = box->GetPou(host); d && d->table) {
        while (box->Pins().size() < static_cast<size_t>(d->table->InputCount()))
          box->Pins().push_back(std::make_unique<Operand>("???"));
      } else if (IECStartsWithOperator(name)) {
        box->ApplyText(name, host);
      } else {
        box->Pins().push_back(std::make_unique<Operand>("???"));
      }
      return box;
    }
    case kCmdAssign: {
      auto a = std::make_unique<Assign>();
      a->inner = std::move(input);
      // An assignment starts with one target, because AssignExecute dissolves one that has none
      // left.
      a->coils.Add("???");
      return a;
    }
    case kCmdJump: {
      auto j = std::make_unique<Jump>();
      j->label = "???";
      j->inner = std::move(input);
      return j;
    }
    case kCmdReturn: {
      auto r = std::make_unique<Return>();
      r->inner = std::move(input);
      return r;
    }
    default: return nullptr;
  }
}

// --- contact ---------------------------------------------------------------------------------

namespace {
bool IsPaste(int command) {
  return command == kCmdPaste || command == kCmdPasteAfter || command == kCmdPasteBelow ||
         command == kCmdPasteAbove;
}

bool FunctionBlockOnClipboard(const Clipboard& clip) {
  return clip.element && clip.element->Kind() == kKindModuleBox;
}

// Must hold before PastePart is called, which dereferences clip.tree when there is no
// function-block box.
bool HasPastePart(const Clipboard& clip) { return clip.tree || FunctionBlockOnClipboard(clip); }

// A copy of a copied function-block box given an empty pin 0, or of the clipboard's tree part.
ElementPtr PastePart(const Clipboard& clip) {
  if (!FunctionBlockOnClipboard(clip)) return clip.tree->Clone();
  ElementPtr box = clip.element->Clone();
  auto& pins = static_cast<Box&>(*box).Pins();
  // BoxExecute takes the first pin out of a box it puts in clip.element. The null pin put back in
  // front returns the other pins to their old positions.
  pins.insert(pins.begin(), nullptr);
  return box;
}

// A new box of the insert name for the input tree, its pin 0 left empty.
ElementPtr TreeBox(Clipboard& clip, const Host& host) {
  ElementPtr e = LDCreateElement(kCmdInsertBox, nullptr, clip.insertName, host);
  auto& box = static_cast<Box&>(*e);
  box.ApplyText(box.Name(), host);
  if (box.IsModuleCall() && box.Instance().empty()) box.SetInstance("???");
  return e;
}

// The order of the children matters: in a Serial the first stands in front, in a Parallel it is
// the upper branch.
template <typename G>
ElementPtr Pair(ElementPtr first, ElementPtr second) {
  auto g = std::make_unique<G>();
  g->children.push_back(std::move(first));
  g->children.push_back(std::move(second));
  return g;
}
}  // namespace

bool ContactCanExecute(const Contact& contact, int command, const Selection& sel,
                       const Clipboard& clip) {
  if (sel.onText) return false;
  switch (command) {
    case kCmdCutElement: case kCmdCopyElement: case kCmdDelete: case kCmdContact:
    case kCmdParallelContact: case kCmdBox: case kCmdNegate:
      return true;
    default: return IsPaste(command) && HasPastePart(clip);
  }
}

// The slot ends up with a new group around the old contact, or null after a cut or delete, so the
// caller must be ready for an empty slot.
bool ContactExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                    const Host& host) {
  if (!slot || !slot->IsContact() ||
      !ContactCanExecute(static_cast<const Contact&>(*slot), command, sel, clip))
    return false;
  switch (command) {
    case kCmdCutElement:
    case kCmdCopyElement: {
      clip.Clear();
      // Wrapped in a series of one, so that clip.tree holds a group here just as it does after a
      // group selection is cut or copied.
      auto serial = std::make_unique<Serial>();
      serial->children.push_back(slot->Clone());
      clip.tree = std::move(serial);
      if (command == kCmdCutElement) slot.reset();
      return true;
    }
    case kCmdDelete: slot.reset(); return true;
    case kCmdNegate: slot->SetNegated(!slot->IsNegated()); return true;
    case kCmdContact:
    case kCmdParallelContact: {
      auto fresh = std::make_unique<Contact>("???");
      // Moving the unique_ptr into the pair does not move the contact itself, so this pointer
      // stays valid.
      clip.select = fresh.get();
      clip.editSelected = true;
      slot = command == kCmdContact ? Pair<Serial>(std::move(fresh), std::move(slot))
                                    : Pair<Parallel>(std::move(slot), std::move(fresh));
      return true;
    }
    case kCmdBox: {
      ElementPtr box = TreeBox(clip, host);
      clip.select = box.get();
      clip.editSelected = true;
      slot = Pair<Serial>(std::move(box), std::move(slot));
      return true;
    }
    default: break;
  }
  // Only the four paste commands get this far, as every other command the test admits has returned
  // above. The default below is therefore kCmdPasteAbove.
  ElementPtr part = PastePart(clip);
  clip.select = part.get();
  clip.editSelected = false;
  switch (command) {
    case kCmdPaste: slot = Pair<Serial>(std::move(part), std::move(slot)); break;
    case kCmdPasteAfter: slot = Pair<Serial>(std::move(slot), std::move(part)); break;
    case kCmdPasteBelow: slot = Pair<Parallel>(std::move(slot), std::move(part)); break;
    default: slot = Pair<Parallel>(std::move(part), std::move(slot)); break;
  }
  return true;
}

// --- jump and return -------------------------------------------------------------------------

namespace {
// Relies on the command numbers from kCmdInsertBox to kCmdReturn forming one unbroken range.
bool IsFactoryCommand(int command) { return command >= kCmdInsertBox && command <= kCmdReturn; }

// These are the kinds AdoptInput has a place for. Given another kind it would destroy the input
// handed to it.
bool CanAdopt(const Element& e) {
  return e.IsBox() || e.Kind() == kKindAssign || e.Kind() == kKindJump ||
         e.Kind() == kKindReturn;
}

// The element takes the given one as its input: a box as pin 0, the others as inner element.
void AdoptInput(Element& e, ElementPtr input) {
  if (e.IsBox()) {
    auto& pins = static_cast<Box&>(e).Pins();
    pins.insert(pins.begin(), std::move(input));
  } else if (e.Kind() == kKindAssign) {
    static_cast<Assign&>(e).inner = std::move(input);
  } else if (e.Kind() == kKindJump) {
    static_cast<Jump&>(e).inner = std::move(input);
  } else if (e.Kind() == kKindReturn) {
    static_cast<Return&>(e).inner = std::move(input);
  }
}

// For jumps and returns only: whatever is not a jump is cast to Return.
ElementPtr& InnerOf(Element& e) {
  return e.Kind() == kKindJump ? static_cast<Jump&>(e).inner : static_cast<Return&>(e).inner;
}
}  // namespace

bool TransferCanExecute(const Element& e, int command, const Selection& sel,
                        const Clipboard& clip) {
  if (sel.onText) return false;
  switch (command) {
    case kCmdAddInput: case kCmdRemoveInput: case kCmdElementHelp: return false;
    // A copied pin can replace the condition as it is, but a copied element must be able to take
    // the old condition as its input.
    case kCmdPasteElement: return clip.pin || (clip.element && CanAdopt(*clip.element));
    case kCmdCutElement: case kCmdCopyElement: case kCmdDeleteElement: case kCmdNegate:
      return true;
    // Only the insert commands make an element to take the condition.
    default: return IsFactoryCommand(command);
  }
}

// Part 0 is the condition in front of the jump or return, and another part means the element
// itself. This differs from a box, where part 0 is the body.
bool TransferExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip) {
  if (!slot || (slot->Kind() != kKindJump && slot->Kind() != kKindReturn) ||
      !TransferCanExecute(*slot, command, sel, clip))
    return false;
  ElementPtr& inner = InnerOf(*slot);
  const int p = sel.part;
  switch (command) {
    case kCmdCutElement:
      clip.Clear();
      if (p != 0) {
        // The condition takes the element's place; the element goes to the clipboard bare.
        ElementPtr rest = std::move(inner);
        // inner refers into the object that slot owns, so the condition has to be moved out before
        // slot changes hands.
        clip.element = std::move(slot);
        slot = std::move(rest);
      } else {
        clip.pin = std::move(inner);
        inner = std::make_unique<Operand>("???");
      }
      return true;
    case kCmdCopyElement:
      clip.Clear();
      if (p != 0) {
        ElementPtr copy = slot->Clone();
        // The copy loses its condition, so that a later paste can give it a new one through
        // AdoptInput.
        InnerOf(*copy).reset();
        clip.element = std::move(copy);
      } else if (inner) {
        clip.pin = inner->Clone();
      }
      return true;
    case kCmdPasteElement:
      // A copied pin replaces the condition, which is destroyed. A copied element takes the
      // condition as its input and stands between it and the jump or return. Both are cloned, so
      // the same clipboard can be pasted again.
      if (clip.pin) {
        inner = clip.pin->Clone();
      } else {
        ElementPtr copy = clip.element->Clone();
        AdoptInput(*copy, std::move(inner));
        inner = std::move(copy);
      }
      return true;
    case kCmdDeleteElement:
      if (p != 0) {
        ElementPtr rest = std::move(inner);
        slot = std::move(rest);
      } else {
        inner = std::make_unique<Operand>("???");
      }
      return true;
    case kCmdNegate:
      if (inner) inner->SetNegated(!inner->IsNegated());
      return true;
    default:
      inner = LDCreateElement(command, std::move(inner), {});
      return true;
  }
}

// --- box -----------------------------------------------------------------------------------

namespace {
ElementPtr Unknown() { return std::make_unique<Operand>("???"); }

// A negative minimum is raised to 0 first, since the cast to size_t would turn it into a huge
// number.
size_t Arity(const Box& box) {
  return static_cast<size_t>(std::max(0, IECTextMinInputs(box.Name())));
}

// Part p is pin p - 1, so part 1 is the first pin. A null pin counts as missing.
bool HasPin(const Box& box, int p) {
  return p > 0 && static_cast<size_t>(p - 1) < box.Pins().size() && box.Pins()[p - 1];
}

bool HasPin0(const Box& box) { return !box.Pins().empty() && box.Pins()[0]; }

// An instruction box gives up an operand pin only above its operator's number of inputs.
bool InstructionMayLosePin(const Box& box, int p) {
  return HasPin(box, p) &&
         (!box.Pins()[p - 1]->IsOperand() || box.Pins().size() > Arity(box));
}

bool InRange(int command, int first, int last) { return command >= first && command <= last; }

// Commands for the input tree and coils, which no box takes itself.
bool TreeOrCoilCommand(int command) {
  return InRange(command, kCmdContact, kCmdBox) || InRange(command, kCmdPasteAfter, kCmdOutputBox);
}

// The box leaves its slot without pin 0, which takes its place (or "???" without one).
ElementPtr TakePin0(Box& box) {
  // The first pin is erased even when it is null, so the remaining pins move down by one and the
  // former part 2 becomes part 1.
  auto& pins = box.Pins();
  ElementPtr first;
  if (!pins.empty()) {
    first = std::move(pins.front());
    pins.erase(pins.begin());
  }
  return first ? std::move(first) : Unknown();
}

// Outputs are counted downwards from -2: part -2 is output 0 and part -4 is output 2. Part -1 is
// no output.
Coil* OutputAt(const Box& box, int p) {
  return p <= -2 ? box.Outputs().At(static_cast<size_t>(-(p + 2))) : nullptr;
}
}  // namespace

// Part 0 is the body, positive parts are pins, and parts from -2 downwards are outputs. The rules
// differ by kind because an instruction box can gain and lose pins, while function and
// function-block boxes keep their number.
bool BoxCanExecute(const Box& box, int command, const Selection& sel, const Clipboard& clip) {
  if (sel.onText) return false;
  const int p = sel.part;
  const bool pinInRange = p > 0 && static_cast<size_t>(p - 1) < box.Pins().size();
  const bool pasteable = clip.pin || clip.element;
  if (command == kCmdElementHelp) return true;
  switch (box.Kind()) {
    case kKindBox:
      switch (command) {
        case kCmdCutElement:
          return (p == 0 && !box.IsStandalone()) || InstructionMayLosePin(box, p);
        case kCmdDeleteElement: return p == 0 || InstructionMayLosePin(box, p);
        case kCmdCopyElement: return p == 0 || pinInRange;
        case kCmdPasteElement: return pinInRange && pasteable;
        case kCmdAddInput: return IECTextIsExtensible(box.Name()) != 0;
        case kCmdNegate: return false;
        default: return pinInRange && IsFactoryCommand(command);
      }
    case kKindFunctionBox:
      switch (command) {
        case kCmdCutElement: case kCmdCopyElement: case kCmdDeleteElement:
          return p == 0 || pinInRange;
        case kCmdPasteElement: return pinInRange && pasteable;
        case kCmdNegate: return pinInRange || (p == 0 && HasPin0(box));
        case kCmdAddInput: case kCmdRemoveInput: return false;
        default: return !TreeOrCoilCommand(command) && pinInRange && IsFactoryCommand(command);
      }
    default: {  // function-block box
      // TreeBox and PastePart leave the first pin of a box in the input tree null. Part 1 then has
      // nothing to cut, copy or wrap.
      const bool pin1Ok = p != 1 || HasPin0(box);
      switch (command) {
        case kCmdCutElement: return ((p > 0 && pinInRange) || (p == 0 && !box.IsStandalone())) && pin1Ok;
        case kCmdCopyElement:
          return p >= 0 ? (p == 0 || pinInRange) && pin1Ok : OutputAt(box, p) != nullptr;
        case kCmdDeleteElement: return (p == 0 || pinInRange) && pin1Ok;
        case kCmdPasteElement:
          // A paste on a pin needs the first pin filled, whichever pin is selected. A paste on an
          // output needs a copied coil.
          return (pinInRange && HasPin0(box) && pasteable) ||
                 (OutputAt(box, p) && clip.coil);
        case kCmdAddInput: case kCmdRemoveInput: case kCmdNegate: return false;
        case kCmdInsertBox: case kCmdAssign: return pinInRange && pin1Ok;
        default: return !TreeOrCoilCommand(command) && pinInRange && IsFactoryCommand(command);
      }
    }
  }
}

// holder is the assignment around a standalone box, or null when there is none; it is read only
// when the body is copied. The branches go from help to outputs, body and pins, and the pin code
// relies on the earlier returns because it indexes with p - 1.
bool BoxExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                const Assign* holder) {
  if (!slot || !slot->IsBox() ||
      !BoxCanExecute(static_cast<const Box&>(*slot), command, sel, clip))
    return false;
  auto& box = static_cast<Box&>(*slot);
  auto& pins = box.Pins();
  const int p = sel.part;
  if (command == kCmdElementHelp) {
    clip.help = box.Name();
    return true;
  }
  if (p <= -2) {
    const size_t k = static_cast<size_t>(-(p + 2));
    if (command == kCmdCopyElement) {
      clip.Clear();
      clip.coil = std::make_unique<Coil>(*box.Outputs().At(k));
    } else {
      // A pasted coil replaces output k. Taking the old one out first and inserting at the same
      // index leaves the later outputs in their places.
      box.Outputs().Take(k);
      box.Outputs().Insert(k, std::make_unique<Coil>(*clip.coil));
    }
    return true;
  }
  if (p == 0) {
    switch (command) {
      case kCmdCutElement: {
        clip.Clear();
        // box stays valid after slot is moved, since only its ownership passes to the clipboard.
        // For an AND with pins A and B, the slot ends up holding A and the clipboard an AND with B
        // alone.
        ElementPtr first = TakePin0(box);
        clip.element = std::move(slot);
        slot = std::move(first);
        return true;
      }
      case kCmdCopyElement:
        clip.Clear();
        // A standalone box is copied with its first pin, and with its assignment if it has one,
        // into clip.assign, which a rung pastes as a further output. Another box is copied without
        // its first pin, which is supplied at the place it is pasted into.
        if (box.IsStandalone()) {
          clip.assign = holder ? holder->Clone() : box.Clone();
        } else {
          ElementPtr copy = box.Clone();
          TakePin0(static_cast<Box&>(*copy));
          clip.element = std::move(copy);
        }
        return true;
      // TakePin0 has finished before the assignment destroys the old box, so the first pin
      // survives it.
      case kCmdDeleteElement: slot = TakePin0(box); return true;
      case kCmdNegate: box.SetNegated(!box.IsNegated()); return true;
      case kCmdAddInput: pins.push_back(Unknown()); return true;  // on the body: a last input
      default: return false;  // kCmdInsertBox is refused at part 0 by every class
    }
  }
  if (command == kCmdAddInput) {
    // The new operand goes before the selected pin: part 2 gives index 1. Part -1 wraps to a huge
    // index, which min brings back to the end.
    const size_t at = std::min(static_cast<size_t>(p - 1), pins.size());
    pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(at), Unknown());
    return true;
  }
  ElementPtr& pin = pins[static_cast<size_t>(p - 1)];
  switch (command) {
    case kCmdCutElement:
    case kCmdDeleteElement: {
      ElementPtr taken = std::move(pin);
      if (box.Kind() == kKindBox && taken && taken->IsOperand())
        pins.erase(pins.begin() + (p - 1));
      else
        pin = Unknown();
      if (command == kCmdCutElement) {
        clip.Clear();
        clip.pin = std::move(taken);
      }
      return true;
    }
    case kCmdCopyElement:
      clip.Clear();
      if (pin) clip.pin = pin->Clone();
      return true;
    case kCmdPasteElement:
      if (clip.pin) {
        pin = clip.pin->Clone();
      } else {
        ElementPtr copy = clip.element->Clone();
        AdoptInput(*copy, std::move(pin));
        pin = std::move(copy);
      }
      return true;
    case kCmdNegate:
      pin->SetNegated(!pin->IsNegated());
      return true;
    default:
      pin = LDCreateElement(command, std::move(pin), {});
      clip.select = pin.get();
      return true;
  }
}

// --- assignment ------------------------------------------------------------------------------

namespace {
// The inner element is a box drawn with the enable row: only its own commands apply.
bool InnerHasEnableRow(const Assign& a) { return a.inner && a.inner->IsBox() && a.inner->IsStandalone(); }

const Coil* TargetAt(const Assign& a, int p) {
  return p > 0 ? a.coils.At(static_cast<size_t>(p - 1)) : nullptr;
}
}  // namespace

// Part 0 is the inner element, a part p above 0 is target p - 1, and a negative part is the whole
// assignment.
bool AssignCanExecute(const Assign& a, int command, const Selection& sel, const Clipboard& clip) {
  if (sel.onText) return false;
  const int p = sel.part;
  const bool b = InnerHasEnableRow(a);
  const bool targetOk = p <= 0 || TargetAt(a, p);
  switch (command) {
    case kCmdCutElement:
    case kCmdDeleteElement:
      // Around a box with the enable row only targets can go: those from the second on, and the
      // first only if the box is a module box. Another kind of box keeps its first target.
      return targetOk && (p > 1 || !b || (p == 1 && a.inner->Kind() == kKindModuleBox));
    case kCmdCopyElement: return targetOk && !b;
    case kCmdPasteElement:
      // An element can be pasted around a box with the enable row, since the box becomes its
      // input, but a copied pin may not replace that box.
      return (p == 0 && clip.pin && !b) || (p == 0 && clip.element) ||
             (p > 0 && targetOk && clip.coil);
    case kCmdRemoveInput: return targetOk;  // adds a target
    case kCmdSetReset: case kCmdAddInput: case kCmdNegate: case kCmdElementHelp: return false;
    default: return p == 0 && !b && IsFactoryCommand(command);
  }
}

bool AssignExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip) {
  if (!slot || !slot->IsAssign() ||
      !AssignCanExecute(static_cast<const Assign&>(*slot), command, sel, clip))
    return false;
  auto& a = static_cast<Assign&>(*slot);
  const int p = sel.part;
  // Without targets the assignment gives way to its inner element.
  auto dissolveIfEmpty = [&] {
    if (a.coils.Size() > 0) return;
    // The inner element is moved out first because assigning slot destroys the assignment. After
    // that neither a nor anything in it may be used.
    ElementPtr inner = std::move(a.inner);
    clip.select = inner.get();
    slot = std::move(inner);
  };
  switch (command) {
    case kCmdCutElement:
    case kCmdDeleteElement:
      if (command == kCmdCutElement) clip.Clear();
      if (p == 0) {
        if (command == kCmdCutElement) clip.pin = std::move(a.inner);
        a.inner = Unknown();
      } else if (p > 0) {
        // With targets X and Y, taking part 1 leaves Y as the new part 1. Taking the last one puts
        // the inner element in the slot.
        auto target = a.coils.Take(static_cast<size_t>(p - 1));
        if (command == kCmdCutElement) clip.coil = std::move(target);
        dissolveIfEmpty();
      } else {
        ElementPtr inner = std::move(a.inner);
        // The clipboard gets the assignment with its targets but without an input, the form that
        // AdoptInput fills again on a paste.
        if (command == kCmdCutElement) clip.element = std::move(slot);
        slot = std::move(inner);
      }
      return true;
    case kCmdCopyElement:
      clip.Clear();
      if (p == 0) {
        if (a.inner) clip.pin = a.inner->Clone();
      } else if (p > 0) {
        clip.coil = std::make_unique<Coil>(*TargetAt(a, p));
      } else {
        ElementPtr copy = a.Clone();
        static_cast<Assign&>(*copy).inner.reset();
        clip.element = std::move(copy);
      }
      return true;
    case kCmdPasteElement:
      if (p > 0) {
        // Inserted before the selected target, which stays and moves on by one. On a box output
        // the same command replaces the coil.
        a.coils.Insert(static_cast<size_t>(p - 1), std::make_unique<Coil>(*clip.coil));
      } else if (clip.pin && !InnerHasEnableRow(a)) {
        a.inner = clip.pin->Clone();
      } else {
        // clip.element is set here: either no pin was copied, or the inner box has the enable row
        // and the test then asked for an element.
        ElementPtr copy = clip.element->Clone();
        AdoptInput(*copy, std::move(a.inner));
        a.inner = std::move(copy);
      }
      return true;
    case kCmdRemoveInput: {
      // The new target goes before the selected one, or last when the inner element or the whole
      // assignment is selected.
      const size_t at = p > 0 ? static_cast<size_t>(p - 1) : a.coils.Size();
      a.coils.Insert(at, std::make_unique<Coil>("???"));
      clip.select = &a;
      clip.selectCoil = a.coils.At(at);
      return true;
    }
    default:
      a.inner = LDCreateElement(command, std::move(a.inner), {});
      clip.select = a.inner.get();
      return true;
  }
}

// --- rung ------------------------------------------------------------------------------------

namespace {
// Coil parts are counted from 1, and a part of 0 or less means that no coil is selected.
Coil* SelectedCoil(const Rung& rung, int p) {
  return p > 0 ? rung.coils.At(static_cast<size_t>(p - 1)) : nullptr;
}

bool IsTransferCoil(const Coil* c) { return c && c->HasFlags(Coil::kJump | Coil::kReturn); }

// Before the selected coil; without one before a final jump or return coil, else at the end.
size_t CoilInsertPlace(const Rung& rung, int p) {
  // With coils A, B and a jump and none selected, the place is 2, just before the jump. With part
  // 2 selected it is 1, before B.
  if (SelectedCoil(rung, p)) return static_cast<size_t>(p - 1);
  const size_t n = rung.coils.Size();
  return n && IsTransferCoil(rung.coils.At(n - 1)) ? n - 1 : n;
}

// The rung's input tree takes the element in series after it, or in parallel below it.
void JoinTree(ElementPtr& tree, ElementPtr e, bool parallel) {
  // An empty tree becomes the element itself, without a group of one around it.
  if (!tree) tree = std::move(e);
  else if (parallel) tree = Pair<Parallel>(std::move(tree), std::move(e));
  else tree = Pair<Serial>(std::move(tree), std::move(e));
}
}  // namespace

bool RungCanExecute(const Rung& rung, int command, const Selection& sel, const Clipboard& clip) {
  if (sel.onText) return false;
  const Coil* coil = SelectedCoil(rung, sel.part);
  switch (command) {
    case kCmdCutElement: case kCmdCopyElement: case kCmdDelete: case kCmdSetReset:
    case kCmdNegate:
      return coil != nullptr;
    case kCmdPaste:
      // A copied tree belongs to the input side and is refused while a coil is selected, whereas a
      // function-block box is accepted either way.
      return clip.coil || (clip.tree && !coil) || FunctionBlockOnClipboard(clip) || clip.assign;
    case kCmdContact: case kCmdParallelContact: case kCmdCoil: case kCmdBox:
    case kCmdJumpCoil: case kCmdReturnCoil: case kCmdOutputBox:
      return true;
    default: return false;
  }
}

bool RungExecute(Rung& rung, int command, const Selection& sel, Clipboard& clip,
                 const Host& host) {
  if (!RungCanExecute(rung, command, sel, clip)) return false;
  const int p = sel.part;
  Coil* coil = SelectedCoil(rung, p);
  const size_t n = rung.coils.Size();
  switch (command) {
    case kCmdCutElement:
      clip.Clear();
      clip.coil = rung.coils.Take(static_cast<size_t>(p - 1));
      return true;
    case kCmdCopyElement:
      clip.Clear();
      clip.coil = std::make_unique<Coil>(*coil);
      return true;
    case kCmdDelete: rung.coils.Take(static_cast<size_t>(p - 1)); return true;
    case kCmdNegate: coil->SetNegated(!coil->IsNegated()); return true;
    case kCmdSetReset: {
      // output (or negated output), set, reset, decrement, increment, output
      const uint32_t cycle = Coil::kNegated | Coil::kSetReset | Coil::kIncDec;
      uint32_t next = 0;
      // kNegated tells the two states of a pair apart: set is kSetReset alone and reset adds
      // kNegated, decrement is kIncDec alone and increment adds kNegated. A reset coil therefore
      // goes on to plain kIncDec.
      if (coil->IsSetReset()) next = coil->IsNegated() ? Coil::kIncDec : Coil::kSetReset | Coil::kNegated;
      else if (coil->IsIncDec()) next = coil->IsNegated() ? 0 : Coil::kIncDec | Coil::kNegated;
      else next = Coil::kSetReset;
      // The cycle flags are cleared before the new ones are set. Otherwise the kNegated of a reset
      // would survive and turn the decrement into an increment. Flags outside the cycle, such as
      // kJump, are kept.
      coil->SetFlags(cycle, false);
      coil->SetFlags(next, true);
      return true;
    }
    case kCmdPaste:
      // The first match wins: a coil, then a tree part in series behind the input, then an
      // assignment as a further output. The order must agree with RungCanExecute, since
      // clip.assign is certain to be set only when the first two do not apply.
      if (clip.coil) {
        const size_t at = CoilInsertPlace(rung, p);
        clip.selectCoil = &rung.coils.Insert(at, std::make_unique<Coil>(*clip.coil));
        clip.select = &rung;
      } else if ((clip.tree && !coil) || FunctionBlockOnClipboard(clip)) {
        ElementPtr part = PastePart(clip);
        clip.select = part.get();
        JoinTree(rung.input, std::move(part), false);
      } else {
        ElementPtr copy = clip.assign->Clone();
        clip.select = copy.get();
        rung.further.push_back(std::move(copy));
      }
      clip.editSelected = false;
      return true;
    case kCmdContact:
    case kCmdParallelContact:
    case kCmdBox: {
      ElementPtr e = command == kCmdBox ? TreeBox(clip, host) : std::make_unique<Contact>("???");
      clip.select = e.get();
      clip.editSelected = true;
      // Here the new element joins behind or below the whole input tree. On a selected contact or
      // group, the contact and box commands put it in front instead.
      JoinTree(rung.input, std::move(e), command == kCmdParallelContact);
      return true;
    }
    case kCmdCoil:
      clip.selectCoil = &rung.coils.Insert(CoilInsertPlace(rung, p), std::make_unique<Coil>("???"));
      clip.select = &rung;
      clip.editSelected = true;
      return true;
    case kCmdJumpCoil:
    case kCmdReturnCoil: {
      const uint32_t flag = command == kCmdJumpCoil ? Coil::kJump : Coil::kReturn;
      const Coil* last = n ? rung.coils.At(n - 1) : nullptr;
      // A jump or return goes at the end whatever coil is selected. If the last coil is already of
      // the same kind nothing changes, and if it is of the other kind it is replaced. last must
      // not be used after that Take.
      if (last && last->HasFlags(flag)) return false;
      if (IsTransferCoil(last)) rung.coils.Take(n - 1);
      auto fresh = std::make_unique<Coil>(flag == Coil::kJump ? host.LabelText() : std::string());
      fresh->SetFlags(flag, true);
      clip.selectCoil = &rung.coils.Add(std::move(fresh));
      clip.select = &rung;
      clip.editSelected = flag == Coil::kJump;  // the label is typed next; a return has none
      return true;
    }
    case kCmdOutputBox: {
      ElementPtr e = LDCreateElement(kCmdInsertBox, Unknown(), clip.insertName, host);
      clip.insertName.clear();
      if (!e) return false;
      e->SetStandalone(true);
      // A timer, counter or module is a call from the start, with its instance to be typed,
      // as in the input tree: else it is stored as a plain box until the program is read again.
      auto& box = static_cast<Box&>(*e);
      box.ApplyText(box.Name(), host);
      const std::string name = box.Name();
      if (host.PouOutputCount(name) != 0) e = LDCreateElement(kCmdAssign, std::move(e), {});
      clip.select = e.get();
      clip.selectCoil = nullptr;
      clip.editSelected = true;  // its instance (or name) is typed next
      rung.further.push_back(std::move(e));
      return true;
    }
    default: return false;
  }
}

// --- groups ----------------------------------------------------------------------------------

namespace {
struct Range {
  size_t first, last;
};

bool RangeOf(const Group& g, const Selection& sel, Range& r) {
  if (sel.part < 0) return false;
  // The part packs both ends as last * 128 + first: 385 means children 1 to 3, and 258 means child
  // 2 alone. The first index can therefore be at most 127. A range reaching past the children is
  // refused, which covers an empty group as well.
  r.first = static_cast<size_t>(sel.part % 128);
  r.last = static_cast<size_t>(sel.part / 128);
  return r.first <= r.last && r.last < g.children.size();
}

ElementPtr SameKind(const Group& g) {
  if (g.Kind() == kKindSerial) return std::make_unique<Serial>();
  return std::make_unique<Parallel>();
}

// The selected children leave the group in a new group of its kind.
ElementPtr TakeRange(Group& g, Range r) {
  // The group itself is not dissolved, even if one child or none is left in it. Dropping the
  // result deletes the children, which is how kCmdDelete works.
  ElementPtr out = SameKind(g);
  auto& kids = static_cast<Group&>(*out).children;
  auto b = g.children.begin() + static_cast<std::ptrdiff_t>(r.first);
  // r.last belongs to the range, while the end iterator must point one past it.
  auto e = g.children.begin() + static_cast<std::ptrdiff_t>(r.last + 1);
  std::move(b, e, std::back_inserter(kids));
  g.children.erase(b, e);
  return out;
}
}  // namespace

bool GroupCanExecute(const Group& g, int command, const Selection& sel, const Clipboard& clip) {
  Range r{};
  if (sel.onText || !RangeOf(g, sel, r)) return false;
  switch (command) {
    case kCmdCutElement: case kCmdCopyElement: case kCmdDelete: case kCmdContact:
    case kCmdParallelContact: case kCmdBox:
      return true;
    // Only a single child that exists can be negated, as GroupExecute dereferences it without a
    // further check.
    case kCmdNegate: return r.first == r.last && g.children[r.first];
    default: return IsPaste(command) && HasPastePart(clip);
  }
}

bool GroupExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                  const Host& host) {
  if (!slot || (slot->Kind() != kKindSerial && slot->Kind() != kKindParallel)) return false;
  auto& g = static_cast<Group&>(*slot);
  Range r{};
  if (!GroupCanExecute(g, command, sel, clip) || !RangeOf(g, sel, r)) return false;
  auto put = [&](ElementPtr e) {
    g.children.insert(g.children.begin() + static_cast<std::ptrdiff_t>(r.first), std::move(e));
  };
  switch (command) {
    case kCmdCutElement:
      clip.Clear();
      clip.tree = TakeRange(g, r);
      return true;
    case kCmdCopyElement: {
      clip.Clear();
      ElementPtr copy = SameKind(g);
      // Null children are copied as null, so the copy has as many children as the range.
      for (size_t i = r.first; i <= r.last; ++i)
        static_cast<Group&>(*copy).children.push_back(g.children[i] ? g.children[i]->Clone()
                                                                    : nullptr);
      clip.tree = std::move(copy);
      return true;
    }
    case kCmdDelete: TakeRange(g, r); return true;
    case kCmdNegate: {
      auto& c = g.children[r.first];
      c->SetNegated(!c->IsNegated());
      return true;
    }
    case kCmdContact:
    case kCmdParallelContact: {
      auto fresh = std::make_unique<Contact>("???");
      clip.select = fresh.get();
      clip.editSelected = true;
      ElementPtr taken = TakeRange(g, r);
      put(command == kCmdContact ? Pair<Serial>(std::move(fresh), std::move(taken))
                                 : Pair<Parallel>(std::move(taken), std::move(fresh)));
      return true;
    }
    case kCmdBox: {
      ElementPtr box = TreeBox(clip, host);
      clip.select = box.get();
      clip.editSelected = true;
      // TakeRange runs while the argument is being built, so the range is already gone when put
      // inserts the pair.
      put(Pair<Serial>(std::move(box), TakeRange(g, r)));
      return true;
    }
    default: break;
  }
  ElementPtr part = PastePart(clip);
  clip.select = part.get();
  clip.editSelected = false;
  // The taken children stay together in a group of their old kind, even a single one, so they keep
  // their relation to each other inside the new pair.
  ElementPtr taken = TakeRange(g, r);
  switch (command) {
    case kCmdPaste: put(Pair<Serial>(std::move(part), std::move(taken))); break;
    case kCmdPasteAfter: put(Pair<Serial>(std::move(taken), std::move(part))); break;
    case kCmdPasteBelow: put(Pair<Parallel>(std::move(taken), std::move(part))); break;
    // This is kCmdPasteAbove, the only paste command left, with the pasted part as the upper
    // branch.
    default: put(Pair<Parallel>(std::move(part), std::move(taken))); break;
  }
  return true;
}

}  // namespace ladder
