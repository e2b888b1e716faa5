// The editing commands of the elements: what a command does to the selected element, whether
// it applies, and the editor clipboard the commands share. A command that does not apply is
// refused by CanExecute and, if called anyway, changes nothing.
#pragma once
#include <memory>
#include <string>

#include "ladder/element.h"

namespace ladder {

enum Command : int {
  kCmdPaste = 0xAFFF,
  kCmdDelete = 0xB000,
  kCmdCutElement = 45053,
  kCmdCopyElement = 45054,
  kCmdPasteElement = 45055,
  kCmdDeleteElement = 45056,
  kCmdContact = 46560,
  kCmdParallelContact = 46561,
  kCmdCoil = 46562,
  kCmdBox = 46563,
  kCmdPasteAfter = 46565,
  kCmdPasteBelow = 46566,
  kCmdPasteAbove = 46567,
  kCmdSetReset = 46568,
  kCmdJumpCoil = 46569,
  kCmdReturnCoil = 46570,
  kCmdOutputBox = 46571,
  kCmdAddInput = 46635,
  kCmdRemoveInput = 46636,
  kCmdInsertBox = 46637,
  kCmdAssign = 46638,
  kCmdJump = 46639,
  kCmdReturn = 46640,
  kCmdNegate = 46645,
  kCmdElementHelp = 46647,
};

// The editor's clipboard: a slot for each kind of thing a command cuts or copies, the name
// the next inserted box gets, and what to select after a command.
struct Clipboard {
  ElementPtr pin;       // an inner element or box pin
  ElementPtr tree;      // a part of an input tree (a group)
  ElementPtr element;   // a single element without its inner element
  std::unique_ptr<Coil> coil;
  ElementPtr assign;
  const Element* select = nullptr;
  const Coil* selectCoil = nullptr;  // a coil of the rung to select instead
  bool editSelected = false;  // the selected element's text is edited at once
  std::string insertName;     // the box name of the next box insertion; "???" when empty
  std::string help;           // the box name whose help the window opens
  // Takes the first line of the text, at most 79 characters.
  void SetInsertName(std::string_view text);
  void Clear() {
    pin.reset();
    tree.reset();
    element.reset();
    coil.reset();
    assign.reset();
  }
};

// What the click selected: the part and whether a text of it is being edited. In a group
// the part is a range of children: first + 128 * last.
struct Selection {
  int part = 0;
  bool onText = false;
};

// A new element for an insert command with the given first input (or none) and name ("???"
// when empty); none for another command. Commands 46637 to 46640. A box whose name has a POU
// description (by the host) gets one pin per input.
ElementPtr LDCreateElement(int command, ElementPtr input, std::string name,
                           const Host& host = DefaultHost());

// A contact in its slot of the input tree.
bool ContactCanExecute(const Contact& contact, int command, const Selection& sel,
                       const Clipboard& clip);
bool ContactExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                    const Host& host = DefaultHost());

// A jump or return in its slot (a further element of a rung).
bool TransferCanExecute(const Element& e, int command, const Selection& sel,
                        const Clipboard& clip);
bool TransferExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip);

inline constexpr int RangePart(int first, int last) { return first + 128 * last; }

// A box in its slot. An inner box of an assignment among a rung's further elements is given
// that assignment, which its copy at part 0 takes along.
bool BoxCanExecute(const Box& box, int command, const Selection& sel, const Clipboard& clip);
bool BoxExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                const Assign* holder = nullptr);

// An assignment in its slot: part 0 the junction (the inner element), k > 0 target k - 1,
// -1 the connection to the targets.
bool AssignCanExecute(const Assign& a, int command, const Selection& sel, const Clipboard& clip);
bool AssignExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip);

// The rung: part k > 0 selects coil k - 1, part 0 its body.
bool RungCanExecute(const Rung& rung, int command, const Selection& sel, const Clipboard& clip);
bool RungExecute(Rung& rung, int command, const Selection& sel, Clipboard& clip,
                 const Host& host);

// A serial or parallel group in its slot, on the range of children of the selection.
bool GroupCanExecute(const Group& g, int command, const Selection& sel, const Clipboard& clip);
bool GroupExecute(ElementPtr& slot, int command, const Selection& sel, Clipboard& clip,
                  const Host& host);

}  // namespace ladder
