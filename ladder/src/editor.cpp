/*
 * Carries out the edits a user makes on a ladder program: commands, typed text, drag and drop,
 * search and replace. A selection, set by SelectElement, decides whether a command goes to an
 * element of a network's tree or to whole networks. Edits first open an undo step, then fetch the
 * network for change and find the element's owning slot again by its address. Afterwards the
 * changed networks are measured again, and a command or drop that makes a rung too wide is undone.
 * Search and replace share one walk over all text fields, so a field's number means the same in
 * both.
 */
#include "ladder/editor.h"

#include "ladder/flow.h"
#include "ladder/iec.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace ladder {

namespace {
// Returns the slot that owns e, not e itself, so that a caller can replace or empty it. The match
// is by address and e is not dereferenced. An empty slot in the result means e is not in this
// tree.
ElementPlace Search(ElementPtr& slot, const Element* e, Assign* holder) {
  if (!slot) return {};
  if (slot.get() == e) return {&slot, holder};
  Element& x = *slot;
  switch (x.Kind()) {
    case kKindRung: {
      auto& rung = static_cast<Rung&>(x);
      for (ElementPtr& f : rung.further)
        if (auto p = Search(f, e, nullptr); p.slot) return p;
      return Search(rung.input, e, nullptr);
    }
    case kKindSerial:
    case kKindParallel:
      for (ElementPtr& c : static_cast<Group&>(x).children)
        if (auto p = Search(c, e, nullptr); p.slot) return p;
      return {};
    // The assignment is passed on as holder for its direct inner element only; the other branches
    // pass null, so anything deeper is found without a holder.
    case kKindAssign: return Search(static_cast<Assign&>(x).inner, e, &static_cast<Assign&>(x));
    case kKindJump: return Search(static_cast<Jump&>(x).inner, e, nullptr);
    case kKindReturn: return Search(static_cast<Return&>(x).inner, e, nullptr);
    default:
      if (x.IsBox())
        for (ElementPtr& p : static_cast<Box&>(x).Pins())
          if (auto r = Search(p, e, nullptr); r.slot) return r;
      return {};
  }
}

// The element tables of the input tree and the rung take delete and paste under their own
// numbers.
int ForElement(int kind, int command) {
  const bool tree = kind == kKindContact || kind == kKindSerial || kind == kKindParallel ||
                    kind == kKindRung;
  if (!tree) return command;
  if (command == kCmdDeleteWindow) return kCmdDelete;
  if (command == kCmdPasteWindow) return kCmdPaste;
  return command;
}

bool IsGroupKind(int kind) { return kind == kKindSerial || kind == kKindParallel; }
}  // namespace

// The root counts as a place too: when e is the root, the slot returned is root itself, with no
// holder.
ElementPlace FindPlace(ElementPtr& root, const Element* e) { return Search(root, e, nullptr); }

// One clipboard for the whole process, created at the first call, so callers share its contents.
// The reference stays valid until the program ends.
EditorClipboard& SharedClipboard() {
  static EditorClipboard clipboard;
  return clipboard;
}

// Returns the field with its matches replaced and adds their number to count, which is not reset
// here, so a caller can total several fields.
std::string ReplaceInField(const std::string& field, const SearchRequest& r, int& count) {
  // An empty search text would match everywhere without moving pos on, and the loop below would
  // not end. The length check also keeps same(0) inside the field.
  if (r.find.empty() || field.size() < r.find.size()) return field;
  const bool matchCase = r.flags & SearchRequest::kMatchCase;
  auto same = [&](size_t pos) {
    for (size_t i = 0; i < r.find.size(); ++i) {
      // std::toupper is defined only for unsigned char values and EOF, so a char above 127 must
      // not reach it as a negative number.
      unsigned char a = static_cast<unsigned char>(field[pos + i]);
      unsigned char b = static_cast<unsigned char>(r.find[i]);
      if (!matchCase) {
        a = static_cast<unsigned char>(std::toupper(a));
        b = static_cast<unsigned char>(std::toupper(b));
      }
      if (a != b) return false;
    }
    return true;
  };
  // A whole word here is the whole field: searching "I0" does not match "I0.1", while without this
  // flag it does.
  if (r.flags & SearchRequest::kWholeWord) {
    if (field.size() != r.find.size() || !same(0)) return field;
    ++count;
    return r.replace;
  }
  // Scans from left to right without overlaps and does not search the replacement again. With find
  // "aa" and replace "b", "aaa" gives "ba" and a count of 1: after the match at 0, pos is 2 and
  // the single remaining "a" is added as the tail.
  std::string out;
  size_t pos = 0;
  while (pos + r.find.size() <= field.size()) {
    if (same(pos)) {
      out += r.replace;
      pos += r.find.size();
      ++count;
    } else {
      out += field[pos++];
    }
  }
  return out + field.substr(pos);
}

namespace {
// Every text of an element tree with the element and part that show it, given to f to change
// in place.
using TextFn = std::function<void(std::string&, const Element*, int)>;
// Most texts are handed to f as a copy and written back through the element's setter, which runs
// even if f changed nothing. The order of the calls is the order FindNext searches in, and
// ReplaceField counts on it, so a change here renumbers the fields.
void EachText(Element* e, const TextFn& f) {
  if (!e) return;
  auto through = [&](std::string text, int part, auto set) {
    f(text, e, part);
    set(text);
  };
  // Coil k of a rung or assignment is part k + 1; output record k of a box part -(k + 2).
  auto coils = [&](CoilList& list, bool outputs) {
    for (size_t i = 0; i < list.Size(); ++i)
      if (Coil* c = list.At(i)) {
        const int k = static_cast<int>(i);
        // On a rung, coil 0 has operand part 1 and comment part -1. On a box, output record 0 has
        // part -2, because part -1 is the instance name.
        through(c->Operand(), outputs ? -(k + 2) : k + 1, [&](std::string t) { c->SetOperand(t); });
        // A coil's comment is part ~k.
        if (!outputs) through(c->GetComment(), ~k, [&](std::string t) { c->SetComment(t); });
      }
  };
  switch (e->Kind()) {
    case kKindOperand: {
      auto& op = static_cast<Operand&>(*e);
      through(op.Text(), 0, [&](std::string t) { op.SetText(t); });
      return;
    }
    case kKindContact: {
      auto& c = static_cast<Contact&>(*e);
      through(c.Operand(), 0, [&](std::string t) { c.SetOperand(t); });
      through(c.Comment(), 1, [&](std::string t) { c.SetComment(t); });
      return;
    }
    case kKindRung: {
      auto& rung = static_cast<Rung&>(*e);
      coils(rung.coils, false);
      for (ElementPtr& x : rung.further) EachText(x.get(), f);
      EachText(rung.input.get(), f);
      return;
    }
    case kKindSerial:
    case kKindParallel:
      for (ElementPtr& x : static_cast<Group&>(*e).children) EachText(x.get(), f);
      return;
    case kKindAssign: {
      auto& a = static_cast<Assign&>(*e);
      coils(a.coils, false);
      EachText(a.inner.get(), f);
      return;
    }
    case kKindJump: {
      auto& j = static_cast<Jump&>(*e);
      // The label is a plain member, so f changes it directly and no setter is needed.
      f(j.label, e, 0);
      EachText(j.inner.get(), f);
      return;
    }
    case kKindReturn: EachText(static_cast<Return&>(*e).inner.get(), f); return;
    default:
      if (e->IsBox()) {
        auto& box = static_cast<Box&>(*e);
        // The instance name is walked only for a module call; other boxes skip it, so their field
        // numbers start with the comment.
        if (box.IsModuleCall()) through(box.Instance(), -1, [&](std::string t) { box.SetInstance(t); });
        through(box.Comment(), 1, [&](std::string t) { box.SetComment(t); });
        for (ElementPtr& p : box.Pins()) EachText(p.get(), f);
        coils(box.Outputs(), true);
      }
      return;
  }
}

// The network's fields in search order: label, comment, then the texts of its tree.
void EachField(Network& n, const TextFn& f) {
  // A null element marks the network's own fields. Parts 0 and 1 are the numbers ApplyNetworkText
  // takes for label and comment.
  f(n.label, nullptr, 0);
  f(n.comment, nullptr, 1);
  EachText(n.root.get(), f);
}

// Runs the replacement and throws the text away, so that searching and replacing cannot disagree
// on what matches.
bool Holds(const std::string& field, const SearchRequest& r) {
  int count = 0;
  ReplaceInField(field, r, count);
  return count > 0;
}
}  // namespace

namespace {
// The Part's Contains: groups hold what their children hold; any other element only itself.
bool GroupHolds(const Element* e, const Element* x) {
  if (!e || !x) return false;
  if (e == x) return true;
  if (!IsGroupKind(e->Kind())) return false;
  for (const ElementPtr& c : static_cast<const Group&>(*e).children)
    if (GroupHolds(c.get(), x)) return true;
  return false;
}

// Looks for the innermost group that has a and b below its children and reports the span of child
// indexes between them. From a rung only the input tree is entered. Boxes, assignments and jumps
// are not opened, so elements inside them give no range.
bool RangeIn(const Element* e, const Element* a, const Element* b, Hit& range) {
  if (!e) return false;
  if (e->Kind() == kKindRung) return RangeIn(static_cast<const Rung&>(*e).input.get(), a, b, range);
  if (!IsGroupKind(e->Kind())) return false;
  const auto& g = static_cast<const Group&>(*e);
  // A child that holds both answers first: the innermost group wins.
  for (const ElementPtr& c : g.children)
    if (RangeIn(c.get(), a, b, range)) return true;
  // Take a serial of A, a parallel of B and C, and D, with B and D picked. The parallel group
  // holds only B and fails; the serial then finds B under child 1 and D under child 2.
  int ia = -1, ib = -1;
  for (size_t i = 0; i < g.children.size(); ++i) {
    if (GroupHolds(g.children[i].get(), a)) ia = static_cast<int>(i);
    if (GroupHolds(g.children[i].get(), b)) ib = static_cast<int>(i);
  }
  // A range packs both indexes into one part number, read back with % 128 and / 128, so an index
  // of 128 or more cannot be stored. Children 1 to 2 give 257.
  if (ia < 0 || ib < 0 || std::max(ia, ib) >= 128) return false;
  range = Hit{};
  range.element = &g;
  // Ordering the indexes makes the range the same whichever end the user picked first.
  range.part = RangePart(std::min(ia, ib), std::max(ia, ib));
  return true;
}
}  // namespace

bool SelectRange(const Element* root, const Element* a, const Element* b, Hit& range) {
  return a && b && RangeIn(root, a, b, range);
}

// Makes hit the target of the following commands and derives range_, the second target that
// RangeCanExecute tries. A group hit is its own range, a plain element gets a range of one child
// in its innermost group, and a text hit gets none. A hit without an element leaves only the
// network selected.
void LadderEditor::SelectElement(int network, const Hit& hit, bool show) {
  window_.Select(network, false, show);
  element_ = hit.element;
  elementNetwork_ = network;
  hit_ = hit;
  range_ = {};
  if (!element_ || hit.hasText) return;
  if (IsGroupKind(element_->Kind())) {
    range_ = hit;
  } else if (hit.part == 0) {
    const Network* net = doc_.Working().GetAt(network);
    // The qualified name is needed: inside the class the member SelectRange hides the free
    // function.
    if (net && ladder::SelectRange(net->root.get(), element_, element_, range_)) range_.rect = hit.rect;
  }
}

// Selects the children from a to b as one range. Returns false, with the selection untouched, if
// the network does not exist or no group holds both ends.
bool LadderEditor::SelectRange(int network, const Element* a, const Element* b, const Hit& at,
                               int unit) {
  const Network* net = doc_.Working().GetAt(network);
  Hit range;
  if (!net || !ladder::SelectRange(net->root.get(), a, b, range)) return false;
  const auto& g = static_cast<const Group&>(*range.element);
  const int first = range.part % 128, last = range.part / 128;
  // A range of one child becomes that child itself, so that its own commands apply. The hit at is
  // kept only if it lies on this child outside a text; otherwise a bare hit with part 0 stands in.
  if (first == last) {
    const Element* child = g.children[static_cast<size_t>(first)].get();
    if (!child) return false;  // an empty slot: nothing to select
    SelectElement(network, at.element == child && !at.hasText ? at : Hit{child, 0, false, {}, {}, -1});
    return true;
  }
  range.rect = RangeRect(g, first, last, unit);
  SelectElement(network, range);
  return true;
}

// Asks the rule function for the element's kind, after ForElement has put the command into that
// kind's numbering. An element that fits none of the branches can run nothing. Run repeats this
// check and must choose the same branch for each kind.
bool LadderEditor::CanRun(const Element* e, int part, int command) const {
  Network* net = doc_.Working().GetAt(elementNetwork_);
  if (!net || !e) return false;
  const Selection sel{part, false};
  const int kind = e->Kind();
  const int c = ForElement(kind, command);
  if (kind == kKindRung) return RungCanExecute(static_cast<const Rung&>(*e), c, sel, clip_);
  if (kind == kKindContact) return ContactCanExecute(static_cast<const Contact&>(*e), c, sel, clip_);
  if (IsGroupKind(kind)) return GroupCanExecute(static_cast<const Group&>(*e), c, sel, clip_);
  if (e->IsBox()) return BoxCanExecute(static_cast<const Box&>(*e), c, sel, clip_);
  if (kind == kKindAssign) return AssignCanExecute(static_cast<const Assign&>(*e), c, sel, clip_);
  if (kind == kKindJump || kind == kKindReturn) return TransferCanExecute(*e, c, sel, clip_);
  return false;
}

bool LadderEditor::RangeCanExecute(int command) const {
  // A longer range is the selected element itself. Negating stays the element's own matter:
  // an instruction box has no negation.
  if (!range_.element || range_.element == element_ || command == kCmdNegate) return false;
  return CanRun(range_.element, range_.part, command);
}

bool LadderEditor::CanExecute(int command) const {
  const UndoStack& undo = doc_.Undo();
  switch (command) {
    case kCmdUndo: return undo.CanUndo();
    case kCmdRedo: return undo.CanRedo();
    // Both inserts add one network, so they are refused once the program holds kMaxNetworks.
    case kCmdRungBefore: case kCmdRungAfter: return doc_.Working().GetSize() < kMaxNetworks;
    case kCmdComment: return doc_.Working().GetSize() > 0;
    default: break;
  }
  // A selected element takes these commands for itself: what neither it nor its range can do is
  // refused, and the network commands below are not tried.
  if (element_) return ElementCanExecute(command) || RangeCanExecute(command);
  switch (command) {
    case kCmdCut: case kCmdCopy: case kCmdDeleteWindow: return window_.Count() > 0;
    case kCmdPasteWindow: return networks_ && networks_->GetSize() > 0;
    default: return false;
  }
}

// Starts the undo step that takes up the changes that follow, so callers open it before they fetch
// a network for change or alter the list.
void LadderEditor::Open(const char* description) {
  auto group = std::make_unique<UndoGroup>(description);
  // Undo and redo come back to the networks the command began on: the first of the range.
  group->SetSelected(window_.First());
  doc_.Undo().Add(std::move(group));
}

// Runs a command on e in the network of the selection. A rung is taken from the network's root;
// other elements are passed as their owning slot, so that the command can replace or remove them.
bool LadderEditor::Run(const Element* e, int part, int command) {
  if (!CanRun(e, part, command)) return false;
  Network* net = doc_.Working().GetForChange(elementNetwork_);
  const Selection sel{part, false};
  const int kind = e->Kind();
  const int c = ForElement(kind, command);
  // Requests from an earlier insert are dropped, so that what stands here afterwards comes from
  // this command.
  clip_.select = nullptr;
  clip_.selectCoil = nullptr;
  if (kind == kKindRung) return RungExecute(static_cast<Rung&>(*net->root), c, sel, clip_, doc_.host());
  // e is looked up by address in the tree returned for change. If it is not there, nothing is run.
  ElementPlace place = FindPlace(net->root, e);
  if (!place.slot) return false;
  if (kind == kKindContact) return ContactExecute(*place.slot, c, sel, clip_, doc_.host());
  if (IsGroupKind(kind)) return GroupExecute(*place.slot, c, sel, clip_, doc_.host());
  // A box is also given the assignment directly around it, or null; the other kinds do not need
  // it.
  if (e->IsBox()) return BoxExecute(*place.slot, c, sel, clip_, place.holder);
  if (kind == kKindAssign) return AssignExecute(*place.slot, c, sel, clip_);
  return TransferExecute(*place.slot, c, sel, clip_);
}

// Handles copy, cut, delete and paste for the selected networks. Cut is a copy that falls through
// into delete, and the undo step is opened only where the list is about to change.
bool LadderEditor::NetworkExecute(int command) {
  NetworkList& list = doc_.Working();
  const int first = window_.First(), last = window_.Last();
  switch (command) {
    case kCmdCopy:
    case kCmdCut: {
      networks_ = std::make_unique<NetworkList>();
      for (int i = first; i <= last && i < list.GetSize(); ++i) {
        // Clones go to the clipboard, so later edits of the program do not change what was copied.
        auto copy = list.GetAt(i)->Clone();
        networks_->Add(copy);
      }
      if (command == kCmdCopy) return true;
      [[fallthrough]];
    }
    case kCmdDeleteWindow:
      if (first < 0 || first >= list.GetSize()) return false;
      Open("Löschen");
      // The index stays at first because the networks behind it move up: deleting 2 to 4 removes
      // index 2 three times. The size check ends the loop when the range reaches past the end.
      for (int i = first; i <= last && first < list.GetSize(); ++i) list.RemoveAt(first);
      // Selects the network that moved into the gap, or the last one if the end was removed: of
      // five networks, deleting 3 and 4 leaves three, and min(3, 2) selects 2. An empty list gives
      // 0.
      window_.Select(std::min(first, std::max(list.GetSize() - 1, 0)), false);
      return true;
    case kCmdPasteWindow: {
      if (!networks_ || networks_->GetSize() == 0) return false;
      // At the anchor, where the user clicked first, whichever way the range was drawn.
      int at = window_.Anchor();
      // An anchor outside the list appends at the end.
      if (at < 0 || at > list.GetSize()) at = list.GetSize();
      Open("Einfügen");
      for (int i = 0; i < networks_->GetSize(); ++i) {
        // Each paste clones again, so the same clipboard can be pasted more than once.
        auto copy = networks_->GetAt(i)->Clone();
        if (list.InsertAt(at + i, copy)) continue;
        break;  // refused at the most networks a program holds
      }
      return true;
    }
    default: return false;
  }
}

namespace {
// A rung wider than the window can scroll to. (A rung narrower than the line is widened to it
// and fits whatever the line.)
bool TooWideRung(Network& net, const LayoutContext& lc) {
  // A network without a rung as root is not limited in width.
  Rung* rung = net.root && net.root->Kind() == kKindRung ? static_cast<Rung*>(net.root.get()) : nullptr;
  return rung && RungWidth(*rung, lc) > kMaxRungUnits * lc.unit && rung->overlong;
}
}  // namespace

// Undo, redo, new networks and the network comment are handled first, whatever is selected. The
// remaining commands go to the selected element or, if there is none, to the selected networks.
// False means that the command did not run or that its result was taken back.
bool LadderEditor::Execute(int command, const LayoutContext& lc) {
  NetworkList& list = doc_.Working();
  // What an insert asks to select is valid only after that insert: an undo may delete it.
  clip_.select = nullptr;
  clip_.selectCoil = nullptr;
  clip_.editSelected = false;
  if (command == kCmdUndo || command == kCmdRedo) {
    if (!CanExecute(command)) return false;
    // A step that changed networks in place measures only those again, as the edit did.
    UndoStack& undo = doc_.Undo();
    // The step is read before it is undone or redone, because afterwards it is no longer the last
    // one on its side. Without a step, selected stays -1 and Finish keeps the current network.
    const UndoGroup* step = command == kCmdUndo ? undo.LastUndo() : undo.LastRedo();
    std::vector<int> changedNetworks;
    const bool inPlace = step && step->InPlaceIndexes(changedNetworks);
    const int selected = step ? step->Selected() : -1;
    if (command == kCmdUndo) undo.Undo();
    else undo.Redo();
    if (inPlace)
      for (int i : changedNetworks) window_.ResetHeight(i, lc);
    Finish(lc, !inPlace, selected);
    return true;
  }
  if (command == kCmdRungBefore || command == kCmdRungAfter) {
    if (!CanExecute(command)) return false;
    int at = window_.Anchor() + (command == kCmdRungAfter ? 1 : 0);
    // In an empty list with anchor 0, inserting after gives 1, which the clamp brings back to 0.
    at = std::clamp(at, 0, list.GetSize());
    Open("Einfügen");
    auto net = std::make_unique<Network>(std::make_unique<Rung>());
    if (!list.InsertAt(at, net)) return false;
    window_.ResetHeights(lc);
    window_.Select(at, false);
    Finish(lc, true);
    return true;
  }
  if (command == kCmdComment) {
    // A network without comment gets the placeholder, to be typed over.
    const int at = window_.Anchor();
    Network* net = list.GetAt(at);
    if (!net) return false;
    Open("Ändern");
    net = list.GetForChange(at);
    if (net->comment.empty()) net->comment = doc_.host().CommentText();
    window_.ResetHeight(at, lc);
    Finish(lc, false);
    return true;
  }
  bool done;
  // Stays -1 for network commands, which makes Finish measure every network; an element command
  // names its one network and only that is measured.
  int changed = -1;
  if (element_) {
    // Copy and help change nothing and need no undo step.
    const bool copy = command == kCmdCopy || command == kCmdElementHelp;
    // The element's own command first; a range of one child has the range's besides.
    const bool own = ElementCanExecute(command);
    if (!own && !RangeCanExecute(command)) return false;
    if (!copy) Open("Ändern");
    done = own ? ElementExecute(command) : Run(range_.element, range_.part, command);
    changed = elementNetwork_;
    // Returns before Finish, so the element stays selected and the document is not marked as
    // modified.
    if (done && copy) return true;
  } else {
    if (command == kCmdCopy) return NetworkExecute(command);
    done = NetworkExecute(command);
  }
  if (!done) return false;
  tooWide_ = false;
  if (changed >= 0) {
    Network* net = list.GetAt(changed);
    net->Normalize();
    // A rung wider than the window can scroll to is not kept: the change is undone.
    if (TooWideRung(*net, lc)) {
      // Undoing takes back the whole step, and tooWide_ then tells this refusal from the others.
      // It was cleared just before, so it speaks only for the latest change.
      doc_.Undo().Undo();
      tooWide_ = true;
      Finish(lc, true);
      return false;
    }
    window_.ResetHeight(changed, lc);
  }
  Finish(lc, changed < 0);
  return true;
}

namespace {
// The bytes of one short text of the ladder file: a typed text that needs more would be cut
// there, and read back as another text.
constexpr size_t kShortTextBytes = 255;
// A comment and its operand share one stored text with four bytes more: a comment of 10 bytes and
// an operand stored in 6 take 20.
size_t CommentedSize(std::string_view comment, std::string_view operand, const Host& host) {
  const size_t op = StoredOperandSize(operand, host);
  return comment.empty() ? op : comment.size() + 4 + op;
}
}  // namespace

// Gives the message for a text that does not fit, or an empty string if it fits; ApplyText relies
// on empty meaning accepted.
std::string LadderEditor::TooLong(const std::string& text) const {
  const size_t fits = Fitting(text);
  if (fits >= text.size()) return {};
  return "The text is too long: at most " + std::to_string(fits) + " characters fit here.";
}

// Tells how many leading bytes of text the selected field can store whole. It picks a size
// function for the field, then shortens the text from the end and measures each prefix anew until
// the stored form is within kShortTextBytes. Without a selected text field there is no limit.
size_t LadderEditor::Fitting(const std::string& text) const {
  if (!element_ || !hit_.hasText) return text.size();
  const Host& host = doc_.host();
  const bool comment = IsCommentField(hit_);
  auto stored = [&](std::string_view t) { return StoredOperandSize(t, host); };
  std::function<size_t(std::string_view)> size = stored;
  const Coil* coil = nullptr;
  if (element_->Kind() == kKindRung) {
    // Turns the part back into a coil index: operand part 1 gives 0, and comment part -1 gives
    // ~(-1), also 0.
    coil = static_cast<const Rung&>(*element_).coils.At(static_cast<size_t>(comment ? ~hit_.part : hit_.part - 1));
  } else if (element_->IsAssign() && hit_.part > 0) {
    coil = static_cast<const Assign&>(*element_).coils.At(static_cast<size_t>(hit_.part - 1));
  } else if (element_->IsBox() && hit_.part <= -2) {
    // Output parts count down from -2, so -2 gives record 0 and -3 gives record 1.
    coil = static_cast<const Box&>(*element_).Outputs().At(static_cast<size_t>(-(hit_.part + 2)));
  }
  // The half not being edited counts with its present size. Beside a comment of 100 bytes, 100 + 4
  // + op <= 255 leaves 151 stored bytes for the operand.
  if (element_->IsContact()) {
    const auto& c = static_cast<const Contact&>(*element_);
    if (comment) size = [&](std::string_view t) { return CommentedSize(t, c.Operand(), host); };
    else size = [&](std::string_view t) { return CommentedSize(c.Comment(), t, host); };
  } else if (coil) {
    if (comment) size = [&](std::string_view t) { return CommentedSize(t, coil->Operand(), host); };
    else size = [&](std::string_view t) { return CommentedSize(coil->GetComment(), t, host); };
  } else if (comment) {
    // A comment that shares no text with an operand counts with its plain length.
    size = [](std::string_view t) { return t.size(); };
  }
  size_t fits = text.size();
  while (fits > 0 && size(std::string_view(text).substr(0, fits)) > kShortTextBytes) --fits;
  return fits;
}

// Writes text into the field that hit_ points at. The checks all come before Open, so a refused
// text leaves no undo step. refusal_ holds a message for an invalid address or a text that is too
// long; the other refusals leave it empty.
bool LadderEditor::ApplyText(const std::string& text, const LayoutContext& lc) {
  refusal_.clear();
  Network* net = doc_.Working().GetAt(elementNetwork_);
  if (!net || !element_ || !IsEditableField(hit_, doc_.host())) return false;
  const bool comment = IsCommentField(hit_);
  // A ";" or a line break would end a symbol or a line of the letter-code text early; a
  // comment is written so that neither can.
  if (!comment && !IsStorableOperandText(text)) {
    refusal_ = "Invalid address: " + text;
    return false;
  }
  // What the ladder file cannot hold whole is refused, so that what is stored reads back the same.
  refusal_ = TooLong(text);
  if (!refusal_.empty()) return false;
  const bool boxName = element_->IsBox() && (hit_.part == kPartName || hit_.part == 0);
  if (boxName) {
    // A compare box takes a compare name or an operator; another name brings the old back.
    const auto& box = static_cast<const Box&>(*element_);
    // An empty name is refused for every box. For a compare box, a temporary Box built from the
    // text shows whether the name is a compare name.
    if (text.empty() || (box.IsCompare() && !Box(text).IsCompare() && !IECStartsWithOperator(text)))
      return false;
  }
  Open("Ändern");
  // The pointer fetched above served the checks only; from here on the network returned for change
  // is used, and the element is searched in its tree.
  net = doc_.Working().GetForChange(elementNetwork_);
  ElementPlace place = FindPlace(net->root, element_);
  auto coilAt = [](CoilList& list, int index) { return index >= 0 ? list.At(static_cast<size_t>(index)) : nullptr; };
  bool applied = false;
  if (comment) {
    if (element_->IsContact() && place.slot) {
      static_cast<Contact&>(**place.slot).SetComment(text);
      applied = true;
    } else if (element_->Kind() == kKindRung) {
      if (Coil* c = static_cast<Rung&>(*net->root).coils.At(static_cast<size_t>(~hit_.part))) {
        c->SetComment(text);
        applied = true;
      }
    } else if (element_->IsBox() && place.slot) {
      static_cast<Box&>(**place.slot).SetComment(text);
      applied = true;
    }
  } else if (element_->IsContact() && hit_.part == 0) {
    if (place.slot) {
      static_cast<Contact&>(**place.slot).SetOperand(text);
      applied = true;
    }
  } else if (element_->Kind() == kKindRung && hit_.part > 0) {
    if (Coil* c = static_cast<Rung&>(*net->root).coils.At(static_cast<size_t>(hit_.part - 1))) {
      c->SetOperand(text);
      applied = true;
    }
  } else if (element_->IsAssign() && hit_.part > 0) {
    if (place.slot) {
      if (Coil* c = coilAt(static_cast<Assign&>(**place.slot).coils, hit_.part - 1)) {
        c->SetOperand(text);
        applied = true;
      }
    }
  } else if (element_->IsBox() && place.slot) {
    auto& box = static_cast<Box&>(**place.slot);
    if (hit_.part == -1) {
      box.SetInstance(text);
      applied = true;
    } else if (hit_.part <= -2) {
      if (Coil* c = coilAt(box.Outputs(), -(hit_.part + 2))) {
        c->SetOperand(text);
        applied = true;
      }
    } else if (boxName) {
      // After the new name is applied, the box is given the owner of the tree's root, or -1
      // without a root. The tree is normalized below for a name only, since other fields change
      // just a text.
      box.ApplyText(text, doc_.host());
      box.SetOwner(net->root ? net->root->Owner() : -1);
      applied = true;
    }
  } else if (element_->IsOperand()) {
    if (place.slot) {
      static_cast<Operand&>(**place.slot).SetText(text);
      applied = true;
    }
  }
  if (!applied) return false;
  if (boxName) net->Normalize();
  window_.ResetHeight(elementNetwork_, lc);
  doc_.SetModified(true);
  // The field stays selected here, unlike after Finish, so the text kept in the hit must follow
  // the change.
  hit_.text = text;
  return true;
}

namespace {
// Moves the five content slots only. The requests select, selectCoil and editSelected stay behind
// and are reset by the callers themselves.
void MoveSlots(Clipboard& from, Clipboard& to) {
  to.pin = std::move(from.pin);
  to.tree = std::move(from.tree);
  to.element = std::move(from.element);
  to.coil = std::move(from.coil);
  to.assign = std::move(from.assign);
}
}  // namespace

// Built from the element commands copy, paste and delete, with the selection moved to the source
// or target before each. The paste and the delete share one undo step. The command paste says how
// the target takes the element; a coil uses kCmdPasteWindow instead.
bool LadderEditor::DragDrop(int fromNetwork, const Hit& from, int toNetwork, const Hit& to,
                            bool copy, const LayoutContext& lc, int paste) {
  NetworkList& list = doc_.Working();
  Network* source = list.GetAt(fromNetwork);
  Network* target = list.GetAt(toNetwork);
  tooWide_ = false;
  if (!source || !target || !from.element || !to.element || from.hasText) return false;
  DragState drag{from.element, from.part, 2, source, 0, 0, copy};
  // Forbidden drops are turned away before the clipboard is emptied, so this return has nothing to
  // restore.
  if (!LDMayDropAt(drag, *to.element, target, to.part)) return false;
  clip_.select = nullptr;
  clip_.selectCoil = nullptr;
  clip_.editSelected = false;
  Clipboard saved;
  // The user's clipboard is set aside, because the drag needs the slots for its own copy; it is
  // put back below whether or not the drop succeeds.
  MoveSlots(clip_, saved);
  bool done = false;
  SelectElement(fromNetwork, from);
  const bool copied = ElementCanExecute(kCmdCopy) && ElementExecute(kCmdCopy);
  SelectElement(toNetwork, to);
  // The paste is tested before Open, so a target that does not take the element leaves no empty
  // undo step.
  if (copied && ElementCanExecute(paste)) {
    Open("Drag&Drop");
    if (from.element->Kind() == kKindRung) {
      // A coil: taken out of its list first, so that its number is still its own; a target
      // behind it in the same list moves up by one.
      Hit at = to;
      if (!copy) {
        SelectElement(fromNetwork, from);
        ElementExecute(kCmdDeleteWindow);
        // Moving coil part 1 onto part 3 of the same rung: once part 1 is gone, the target has
        // become part 2.
        if (toNetwork == fromNetwork && to.element == from.element && to.part > from.part) --at.part;
      }
      SelectElement(toNetwork, at);
      done = ElementExecute(kCmdPasteWindow);
    } else {
      // Elements of a tree are found by themselves: the paste puts a copy in, then the source
      // leaves its place.
      done = ElementExecute(paste);
      if (done && !copy) {
        SelectElement(fromNetwork, from);
        ElementExecute(kCmdDeleteWindow);
      }
    }
    if (!done) doc_.Undo().Undo();  // whatever the step holds goes back
  }
  clip_.Clear();
  MoveSlots(saved, clip_);
  // The element selected last may have been deleted or undone by now, so the selection must not
  // keep its address.
  ClearElement();
  if (!done) return false;
  // Normalizing waits until paste and delete are done, because the delete still looks for the
  // source element by its address.
  list.GetAt(fromNetwork)->Normalize();
  list.GetAt(toNetwork)->Normalize();
  // A drop that widens the target beyond the window's scroll range is not kept either.
  if (TooWideRung(*list.GetAt(toNetwork), lc)) {
    // Paste and delete are one step, so this also puts a moved element back at its source.
    doc_.Undo().Undo();
    tooWide_ = true;
    Finish(lc, true);
    return false;
  }
  Finish(lc, true);
  return true;
}

bool LadderEditor::ApplyNetworkText(int network, int part, const std::string& text,
                                    const LayoutContext& lc) {
  Network* net = doc_.Working().GetAt(network);
  if (!net || (part != 0 && part != 1)) return false;
  // A label is cut to nine bytes: "LongLabel12" is stored as "LongLabel".
  const std::string value = part == 0 ? text.substr(0, 9) : text;
  // Compared after the cut, so a label that differs only behind the ninth byte counts as unchanged
  // and opens no undo step.
  if ((part == 0 ? net->label : net->comment) == value) return false;
  Open("Ändern");
  net = doc_.Working().GetForChange(network);
  (part == 0 ? net->label : net->comment) = value;
  window_.ResetHeights(lc);
  doc_.SetModified(true);
  return true;
}

// Replaces every match from network from to the end and returns their number. A negative from
// starts at the first network.
int LadderEditor::ReplaceAll(const SearchRequest& request, const LayoutContext& lc, int from) {
  NetworkList& list = doc_.Working();
  int total = 0;
  bool opened = false;
  for (int i = std::max(from, 0); i < list.GetSize(); ++i) {
    // A dry run first, so that only changed networks go into the undo step.
    bool found = false;
    EachField(*list.GetAt(i), [&](std::string& t, const Element*, int) {
      found = found || Holds(t, request);
    });
    if (!found) continue;
    // Opened at the first network with a match, so one undo takes back all replacements, and a
    // search without a match leaves the undo stack alone.
    if (!opened) Open("Ändern");
    opened = true;
    int n = 0;
    EachField(*list.GetForChange(i),
              [&](std::string& t, const Element*, int) { t = ReplaceInField(t, request, n); });
    total += n;
  }
  if (total > 0) Finish(lc, true);
  return total;
}

// Moves at to the next matching field in the chosen direction and leaves it unchanged if there is
// none. The search stops at either end of the program and does not wrap around. An at.index of -1
// searches the starting network in full.
bool LadderEditor::FindNext(const SearchRequest& request, TextField& at) const {
  NetworkList& list = doc_.Working();
  const bool down = request.flags & SearchRequest::kDown;
  const int n = list.GetSize();
  for (int step = 0; step <= n; ++step) {
    const int i = down ? at.network + step : at.network - step;
    if (i < 0 || i >= n) break;
    std::vector<TextField> fields;
    // All fields are listed, with index -1 for those without a match, because positions count
    // every field and an upward search starts from the last one.
    EachField(*list.GetAt(i), [&](std::string& t, const Element* e, int part) {
      if (Holds(t, request)) fields.push_back({i, static_cast<int>(fields.size()), e, part, t});
      else fields.push_back({i, -1, e, part, {}});
    });
    const int count = static_cast<int>(fields.size());
    for (int k = 0; k < count; ++k) {
      const int j = down ? k : count - 1 - k;
      // In the network of the last hit, only the fields beyond it.
      if (step == 0 && at.index >= 0 && (down ? j <= at.index : j >= at.index)) continue;
      if (fields[static_cast<size_t>(j)].index < 0) continue;
      at = fields[static_cast<size_t>(j)];
      // The stored index becomes the position among all fields, which is what ReplaceField and the
      // next FindNext expect.
      at.index = j;
      return true;
    }
  }
  return false;
}

// Replaces all matches in the one field that FindNext found. The field is known only by its
// position in the walk, so the network must still have the same fields in the same order.
bool LadderEditor::ReplaceField(const SearchRequest& request, const TextField& at,
                                const LayoutContext& lc) {
  NetworkList& list = doc_.Working();
  Network* net = list.GetAt(at.network);
  if (!net) return false;
  int k = 0, count = 0;
  bool holds = false;
  EachField(*net, [&](std::string& t, const Element*, int) {
    // The field is tested again because its text may have changed since it was found; without a
    // match no undo step is opened.
    if (k++ == at.index) holds = Holds(t, request);
  });
  if (!holds) return false;
  Open("Ändern");
  // The second walk must count from 0 again to reach the same field in the network returned for
  // change.
  k = 0;
  EachField(*list.GetForChange(at.network), [&](std::string& t, const Element*, int) {
    if (k++ == at.index) t = ReplaceInField(t, request, count);
  });
  window_.ResetHeight(at.network, lc);
  doc_.SetModified(true);
  return count > 0;
}

// Common end of the commands that changed the document. The element selection is dropped, because
// the command may have deleted or replaced that element. Heights are measured before the network
// is selected, and a negative select keeps the current network.
void LadderEditor::Finish(const LayoutContext& lc, bool all, int select) {
  doc_.SetModified(true);
  ClearElement();
  if (all) window_.ResetHeights(lc);
  window_.Select(select >= 0 ? select : window_.Current(), false);
}

}  // namespace ladder
