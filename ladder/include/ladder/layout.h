// Sizes, drawing and hit testing of the operand, box, jump and return elements. Rows and
// pixels follow the grid unit in force; every element keeps the rectangles of its last
// drawing, which hit testing reads.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ladder/edit_support.h"
#include "ladder/element.h"
#include "ladder/flow.h"
#include "ladder/host.h"
#include "ladder/painter.h"

namespace ladder {

struct LayoutContext {
  Painter& dc;
  int unit;                 // the grid unit at the zoom in force
  int rowsPerContact = 1;   // more with contact comments shown
  bool comments = false;    // contacts show their comments above the operand
  int varRows = 1;          // rows of the operand below a shown comment
  int numberColumn = 0;     // the network numbers left of the left rail
  int lineWidth = 0;        // the width a rung is widened to
  bool networkBreaks = false;  // long serial rows of the input tree wrap at the line width
  int limit = 0;            // the room a serial group may take before it wraps; 0 none
  // Online: the stack of power-flow pens; operands show their monitored values while set.
  PenStack* flow = nullptr;
  Colour flowColour = 0xFF0000;     // ColorMonitor
  Colour unknownColour = 0xC0C0C0;  // ColorNumbers
  // The host gives the POU descriptions boxes are fitted to, the operands it accepts (others are
  // drawn red) and the comments of operands that have none of their own; none draws boxes
  // without descriptions and every text black.
  const Host* host = nullptr;
  // While an element is dragged: the drag, and the network being drawn, whose insert marks
  // show when the mouse is in it.
  const DragState* drag = nullptr;
  const void* network = nullptr;
  int left = 0;  // where the number column starts: below 0 while the window is scrolled right
};

// Drag-hover bits of the insert marks: a contact's left and right marks, a rung's mark on the
// wire of an empty rung and its mark for coils and boxes; a coil's mark below it (in the coil's
// transient word).
inline constexpr uint32_t kMarkLeft = 0x1, kMarkRight = 0x2, kMarkCoils = 0x4, kMarkBelowCoil = 0x8;

// The context for texts that have one row of their own (targets, output records): no wrapping.
LayoutContext OneLineContext(const LayoutContext& lc);

// Red for an operand text the context's host does not accept, else black.
Colour OperandColour(const LayoutContext& lc, std::string_view text);

// The comment shown for an operand: the element's own unless empty or starting with an
// apostrophe; else the allocation list's comment of the operand, as "'" and the comment.
std::string LDDisplayComment(std::string_view operand, const std::string& comment, const Host* host);

// Puts the pen of a power flow on the painter: 2 px in its colour online, else the black pen.
void UsePen(const LayoutContext& lc, Pen pen);
// The pen on top of the flow stack; the normal pen while editing.
Pen TopPen(const LayoutContext& lc);
// An operand's text, with its value and the background of its state while monitored; the pen
// of the operand's own value (normal while editing or without an item). Monitored with comments
// shown, the text wraps within the field's width, growing upwards over the comment rows; the
// inside of the symbol below the field shows the state unless symbol is false (a target or an
// output record has none). An empty text shows nothing online.
Pen DrawOperandText(const LayoutContext& lc, const Rect& r, std::string_view text, const WatchItem* item,
                    bool negated, Align align, bool markInvalid = true, bool symbol = true);

inline constexpr int kPartName = 0xFFFF;

// The place a click selects: the element, its part, the text edited in place (if any), the
// rectangle of the part and the pin slot of a box's pin.
struct Hit {
  const Element* element = nullptr;
  int part = -1;
  bool hasText = false;
  std::string text;
  Rect rect;
  int slot = -1;
};

bool Contains(const Rect& r, int x, int y);
// The monitor item of a hit online: a contact's, a box pin's or any operand's, a coil's of a
// rung or of an assignment, a function block's output record's; none for anything else.
const WatchItem* WatchItemOf(const Hit& hit);
// Whether the hit's text is an operand, completed against the allocation list when typed: a
// contact's or coil's operand, an operand pin, an assignment's target, a box's instance or
// output record. Box names, jump labels and comments are not.
bool IsOperandField(const Hit& hit);
// Whether the hit's text is an element's comment: a contact's or box's part 1, a coil's ~k.
bool IsCommentField(const Hit& hit);
// Whether the hit's text can be typed in place: not the name of a timer or counter, which would
// turn the box into a call of another block.
bool IsEditableField(const Hit& hit, const Host& host);

// Operand.
int OperandWidth(Operand& op, const LayoutContext& lc);
void DrawOperand(Operand& op, const LayoutContext& lc, int xRight, int yTop);
bool HitOperand(const Operand& op, int x, int y, Hit& hit);

// Box. The description is the box's POU description, or none (then the context's host is asked).
int BoxHeight(const Box& box, const LayoutContext& lc);
int BoxBodyWidth(const Box& box, const LayoutContext& lc, const VarTable* description);
int BoxWidth(Box& box, const LayoutContext& lc, const VarTable* description);
int BoxFrameRows(const Box& box);
void DrawBox(Box& box, const LayoutContext& lc, int xRight, int yTop,
             const VarTable* description);
bool HitBox(const Box& box, const LayoutContext& lc, int x, int y, Hit& hit);
// The output records' column right of a function block's body: u plus the widest operand; 0
// without records.
int BoxOutputColumn(const Box& box, const LayoutContext& lc);
// The rows of the comment area above a function block while comments are shown; 0 without.
int BoxCommentRows(const Box& box, const LayoutContext& lc);
// The box picture's size at the context's grid unit (scaled from the base unit at 100 %).
int PictureExtent(int pixels, const LayoutContext& lc);

// The clickable square below an operand text (the contact symbol); an arrow's (a jump or
// return coil's label) is half a unit wide, one unit left of the text.
Rect SymbolRect(const Rect& text, int unit, bool arrow);
// A text broken into the lines of a field width wide: at blanks, and a word wider than the
// field where it must (without breakWords it stands alone, cut where the field ends); line
// breaks in the text are kept.
std::vector<std::string> WrapText(const Painter& dc, std::string_view text, int width, bool breakWords = true);
// The rows below a shown comment that an operand's text takes in a cell: the option's rows,
// online more when the operand and its value need them (the comment keeps one).
int OperandRows(const LayoutContext& lc, const std::string& operand, const WatchItem* item, const Rect& cell);
// A comment drawn in its field as wrapped text in the colours of its IEC words (edit_support.h),
// the rest in colour, broken between words only: one line per row of lineHeight from the top, left-aligned; lines beyond the
// field's last row are left out.
void DrawWrappedComment(Painter& dc, const Rect& r, std::string_view text, int lineHeight,
                        Colour colour);
// Runs of coloured text placed in the rectangle as one text would be.
void DrawColouredRuns(Painter& dc, const Rect& r, const std::vector<ColouredRun>& runs, Align align);
// Where the children first to last of a group were drawn last, at grid unit u: their comments,
// operands and symbols, and the boxes' frames. Empty when none was drawn.
Rect RangeRect(const Group& g, int first, int last, int unit);

// Contact: drawn with its right edge at x and its top at y.
int ContactHeight(const Contact& c, const LayoutContext& lc);
int ContactWidth(const Contact& c, const LayoutContext& lc);
void DrawContact(Contact& c, const LayoutContext& lc, int x, int y);
bool HitContact(const Contact& c, const LayoutContext& lc, int x, int y, Hit& hit);

// Jump and return.
int JumpHeight(const Jump& jump, const LayoutContext& lc);
int JumpWidth(Jump& jump, const LayoutContext& lc);
void DrawJump(Jump& jump, const LayoutContext& lc, int xRight, int yTop, bool flag);
bool HitJump(const Jump& jump, const LayoutContext& lc, int x, int y, Hit& hit);
int ReturnHeight(const Return& ret, const LayoutContext& lc);
int ReturnWidth(Return& ret, const LayoutContext& lc);
void DrawReturn(Return& ret, const LayoutContext& lc, int xRight, int yTop, bool flag);
bool HitReturn(const Return& ret, const LayoutContext& lc, int x, int y, Hit& hit);

// Serial and parallel groups of the input tree. With a limit in the context a serial group
// of several children wider than the limit less one unit is laid out in rows.
int GroupHeight(const Group& g, const LayoutContext& lc);
int GroupWidth(Group& g, const LayoutContext& lc);
void DrawGroup(Group& g, const LayoutContext& lc, int x, int y);
// The rows of a wrapped serial group (1 when it is not wrapped).
int SerialRowCountForTesting(Group& g, const LayoutContext& lc);

// Assignment: the inner element, the junction and the column of targets.
int AssignHeight(const Assign& a, const LayoutContext& lc);
int AssignWidth(Assign& a, const LayoutContext& lc);
void DrawAssign(Assign& a, const LayoutContext& lc, int xRight, int yTop, bool flag);
bool HitAssign(const Assign& a, const LayoutContext& lc, int x, int y, Hit& hit);

// Rung: measured and drawn between the rails, x being its right edge (the right rail).
int RungWidth(Rung& rung, const LayoutContext& lc);
int RungHeight(const Rung& rung, const LayoutContext& lc);
void DrawRung(Rung& rung, const LayoutContext& lc, int x, int top);
bool HitRung(const Rung& rung, const LayoutContext& lc, int x, int y, Hit& hit);

// Any element below a rung, by its kind (a box's description is not looked up here). A
// missing element takes no room.
int InnerHeight(const Element* e, const LayoutContext& lc);
int InnerWidth(Element* e, const LayoutContext& lc);
void DrawInner(Element* e, const LayoutContext& lc, int xRight, int yTop, bool flag = false);
bool HitInner(const Element* e, const LayoutContext& lc, int x, int y, Hit& hit);

// The rectangles of an element's clickable parts from its last drawing, for the moves between
// cells: its symbols always, its texts unless symbolsOnly (nothing can be typed then).
void AddUpdateRects(const Element* e, const LayoutContext& lc, RectList& list, bool symbolsOnly);

}  // namespace ladder
