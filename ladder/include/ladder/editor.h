// The editing of the network list window: the selected element, the element and network
// commands with their undo steps, the editor clipboard, undo and redo. Every change goes
// through an undo group of the document's stack, normalises the network and measures it again.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ladder/commands.h"
#include "ladder/document.h"
#include "ladder/list_window.h"

namespace ladder {

// The window's command numbers.
enum WindowCommand : int {
  kCmdUndo = 45051,
  kCmdRedo = 45052,
  kCmdCut = 45053,
  kCmdCopy = 45054,
  kCmdPasteWindow = 45055,
  kCmdDeleteWindow = 45056,
  kCmdRungBefore = 46600,
  kCmdRungAfter = 46601,
  kCmdComment = 46643,
};

// Replaces every occurrence of the find text in one text field and counts them: without case
// unless asked; whole words only where the whole field is the find text.
std::string ReplaceInField(const std::string& field, const SearchRequest& request, int& count);

// Where an element sits in its network's tree: its slot and, for a box in a rung's further
// elements, the assignment that holds it.
struct ElementPlace {
  ElementPtr* slot = nullptr;
  Assign* holder = nullptr;
};
ElementPlace FindPlace(ElementPtr& root, const Element* e);

// A range of elements: the innermost group of the tree at root (a rung's input tree) that holds
// both a and b gives its children from the one holding a to the one holding b, either way
// round, as a hit on the group whose part is first + 128 * last. An element is a range of
// itself: one child of its group. False when no group holds both: an element outside every
// group or inside a box, or a range beyond what a part holds.
bool SelectRange(const Element* root, const Element* a, const Element* b, Hit& range);

// A text field of the network list: the network, the field's place among the network's
// fields (label, comment, then its elements' texts), the element and part that show it.
struct TextField {
  int network = 0;
  int index = -1;  // -1: before the network's first field
  const Element* element = nullptr;
  int part = 0;
  std::string text;
};

// What the editor windows of the process share: the element clipboard and the networks cut
// or copied, so that a paste works in another window.
struct EditorClipboard {
  Clipboard elements;
  std::unique_ptr<NetworkList> networks;
};
// The one of the process (user-interface thread only).
EditorClipboard& SharedClipboard();

// The widest rung the window scrolls to, in grid units.
inline constexpr int kMaxRungUnits = 200;

class LadderEditor {
 public:
  LadderEditor(LadderDocument& doc, NetworkListWindow& window,
               EditorClipboard& clipboard = SharedClipboard())
      : doc_(doc), window_(window), clip_(clipboard.elements), networks_(clipboard.networks) {}
  Clipboard& clipboard() { return clip_; }
  // The element a click selected in a network; none selects the network alone. An element
  // of a group, its part 0 and no text, is the range of one child of that group. With show the
  // network is scrolled into view; a click shows only the part it hit.
  void SelectElement(int network, const Hit& hit, bool show = true);
  // The elements from a to b in the network as a range (SelectRange); a range of one child
  // selects that child, with at as its hit when at hit it. The rectangle of a longer range is
  // where its children were drawn at grid unit u. False, nothing changed, when there is none.
  bool SelectRange(int network, const Element* a, const Element* b, const Hit& at, int unit);
  void ClearElement() {
    element_ = nullptr;
    range_ = {};
  }
  // What the commands work on: the selected element and its hit, or the group of a range of
  // more than one child with the range as its part.
  const Element* SelectedElement() const { return element_; }
  const Hit& SelectedHit() const { return hit_; }
  // The selection as a range of its group's children (the group, the range as the part); no
  // element when the selection is no range. A range of one child takes the commands of its
  // element, and those of the range that the element alone has not (an insert or paste
  // around a box, say).
  const Hit& SelectedRangeForTesting() const { return range_; }

  bool CanExecute(int command) const;
  // Runs the command on the selected element, or on the selected networks; lc measures the
  // changed networks. False, with nothing changed, when the command does not apply, or when it
  // made the rung wider than the window scrolls (TooWide, and the change is undone).
  bool Execute(int command, const LayoutContext& lc);
  bool TooWide() const { return tooWide_; }
  // Replace all through the label, comment and element texts of the networks from network
  // from to the end of the list, in one undo step; the number of replacements.
  int ReplaceAll(const SearchRequest& request, const LayoutContext& lc, int from = 0);
  // The next field after at (down or up, by the request's flags) that holds the find text; at
  // becomes it. False when there is none.
  bool FindNext(const SearchRequest& request, TextField& at) const;
  // Replaces the occurrences in that field, in an undo step; false when it holds none.
  bool ReplaceField(const SearchRequest& request, const TextField& at, const LayoutContext& lc);
  // A text typed for the selected text of an element: a contact's or coil's operand, an
  // operand pin, an assignment's target, a box's name, instance or output record. A text the
  // files cannot hold unchanged is refused (false, nothing changed) with Refusal() saying why.
  bool ApplyText(const std::string& text, const LayoutContext& lc);
  // Why the text is too long for the selected field of the ladder file (its comment or operand
  // shares the field's bytes); empty when it fits.
  std::string TooLong(const std::string& text) const;
  // How many characters of the text, from its start, the selected field holds.
  size_t Fitting(const std::string& text) const;
  // The message of the last refused text; empty when the last text was taken.
  const std::string& Refusal() const { return refusal_; }
  // Drag and drop: the element hit at from goes (with copy, a copy of it goes) where a paste at
  // the element hit at to puts it, in one "Drag&Drop" step. False, with nothing changed and no
  // step, when the target takes no such element. The clipboard stays as it was.
  // A contact's right insert mark puts the element after it: paste is then Paste after.
  bool DragDrop(int fromNetwork, const Hit& from, int toNetwork, const Hit& to, bool copy,
                const LayoutContext& lc, int paste = kCmdPasteWindow);
  // A text typed for a network's label (part 0, at most 9 characters) or comment (part 1).
  bool ApplyNetworkText(int network, int part, const std::string& text, const LayoutContext& lc);

 private:
  bool ElementCanExecute(int command) const { return CanRun(element_, hit_.part, command); }
  bool ElementExecute(int command) { return Run(element_, hit_.part, command); }
  // The command of the range of one child, where its element has none of its own.
  bool RangeCanExecute(int command) const;
  bool CanRun(const Element* e, int part, int command) const;
  bool Run(const Element* e, int part, int command);
  bool NetworkExecute(int command);
  // The common end of a change: measured again, the element cleared, one network selected
  // (select, else the current one).
  void Finish(const LayoutContext& lc, bool all, int select = -1);
  void Open(const char* description);

  LadderDocument& doc_;
  NetworkListWindow& window_;
  Clipboard& clip_;
  std::unique_ptr<NetworkList>& networks_;
  const Element* element_ = nullptr;
  int elementNetwork_ = -1;
  bool tooWide_ = false;
  Hit hit_;
  Hit range_;
  std::string refusal_;
};

}  // namespace ladder
