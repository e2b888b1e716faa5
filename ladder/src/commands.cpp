#include "ladder/commands.h"

#include "ladder/iec.h"

namespace ladder {

ElementPtr LDCreateElement(int command, ElementPtr input, std::string name) {
  if (name.empty()) name = "???";
  switch (command) {
    case kCmdInsertBox: {
      auto box = std::make_unique<Box>(name);
      box->Pins().push_back(std::move(input));
      if (IECStartsWithOperator(name)) box->ApplyText(name, DefaultHost());
      else box->Pins().push_back(std::make_unique<Operand>("???"));
      return box;
    }
    case kCmdAssign: {
      auto a = std::make_unique<Assign>();
      a->inner = std::move(input);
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

bool HasPastePart(const Clipboard& clip) {
  return clip.tree || (clip.element && clip.element->Kind() == kKindModuleBox);
}

// A copy of the clipboard's tree part, or of a copied function-block box given an empty pin 0.
ElementPtr PastePart(const Clipboard& clip) {
  if (clip.tree) return clip.tree->Clone();
  ElementPtr box = clip.element->Clone();
  auto& pins = static_cast<Box&>(*box).Pins();
  pins.insert(pins.begin(), nullptr);
  return box;
}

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
    case kCmdParallelContact: case kCmdNegate:
      return true;
    default: return IsPaste(command) && HasPastePart(clip);
  }
}

bool ContactExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip) {
  if (!slot || !slot->IsContact() ||
      !ContactCanExecute(static_cast<const Contact&>(*slot), command, sel, clip))
    return false;
  switch (command) {
    case kCmdCutElement:
    case kCmdCopyElement: {
      clip.Clear();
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
      clip.select = fresh.get();
      clip.editSelected = true;
      slot = command == kCmdContact ? Pair<Serial>(std::move(fresh), std::move(slot))
                                    : Pair<Parallel>(std::move(slot), std::move(fresh));
      return true;
    }
    default: break;
  }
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
bool IsFactoryCommand(int command) { return command >= kCmdInsertBox && command <= kCmdReturn; }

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

ElementPtr& InnerOf(Element& e) {
  return e.Kind() == kKindJump ? static_cast<Jump&>(e).inner : static_cast<Return&>(e).inner;
}
}  // namespace

bool TransferCanExecute(const Element& e, int command, const Selection& sel,
                        const Clipboard& clip) {
  if (sel.onText) return false;
  switch (command) {
    case kCmdAddInput: case kCmdRemoveInput: case kCmdElementHelp: return false;
    case kCmdPasteElement: return clip.pin || (clip.element && CanAdopt(*clip.element));
    case kCmdCutElement: case kCmdCopyElement: case kCmdDeleteElement: case kCmdNegate:
      return true;
    // Only the insert commands make an element to take the condition.
    default: return IsFactoryCommand(command);
  }
}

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
        InnerOf(*copy).reset();
        clip.element = std::move(copy);
      } else if (inner) {
        clip.pin = inner->Clone();
      }
      return true;
    case kCmdPasteElement:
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

}  // namespace ladder
