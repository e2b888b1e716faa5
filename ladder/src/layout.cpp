/*
 * Measures, draws and hit-tests the elements of a ladder network. Heights are counted in rows and
 * widths in pixels. A draw call gets the right edge and the top, works leftwards and stores the
 * rectangles it used in the element. The hit functions read those rectangles, so an element has to
 * be drawn with the current zoom and settings before a click on it can be resolved. InnerHeight,
 * InnerWidth, DrawInner and HitInner dispatch on the element kind, and boxes, jumps and groups
 * call them again for what they contain.
 */
#include "ladder/layout.h"

#include <algorithm>
#include <cstring>

#include "ladder/bitmap.h"
#include "ladder/metrics.h"
#include "ladder/pou_list.h"

namespace ladder {

// Right and bottom edges are outside, so a point on the border of two touching rectangles belongs
// to one of them. An empty rectangle contains no point, which is how a cleared comment area stops
// being hit.
bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Part numbers mean different things by element: 1 is the comment of a contact or box, a negative
// part is a comment on a rung.
bool IsCommentField(const Hit& hit) {
  const Element* e = hit.element;
  if (!e || !hit.hasText) return false;
  if (e->IsContact() || e->IsBox()) return hit.part == 1;
  return e->Kind() == kKindRung && hit.part < 0;
}

bool IsOperandField(const Hit& hit) {
  const Element* e = hit.element;
  if (!e || !hit.hasText) return false;
  if (e->IsOperand()) return true;
  if (e->IsContact()) return hit.part == 0;
  if (e->IsAssign()) return hit.part > 0;
  if (e->IsBox()) return hit.part == -1 || hit.part <= -2;
  if (e->Kind() == kKindRung && hit.part > 0) {
    // Part n of a rung is its coil n - 1. The text of a jump or return coil is not a variable, so
    // it does not count as an operand.
    const Coil* c = static_cast<const Rung&>(*e).coils.At(static_cast<size_t>(hit.part - 1));
    return c && !c->HasFlags(Coil::kJump | Coil::kReturn);
  }
  return false;
}

// Text fields can be edited, with one exception: the name of a module box that the host knows as a
// timer or counter. A hit without text is refused first.
bool IsEditableField(const Hit& hit, const Host& host) {
  const Element* e = hit.element;
  if (!hit.hasText) return false;
  if (!e || !e->IsBox() || (hit.part != 0 && hit.part != kPartName)) return true;
  const auto& box = static_cast<const Box&>(*e);
  return !(box.Kind() == kKindModuleBox && box.IsTimerOrCounter(host));
}

// --- operand ---------------------------------------------------------------------------------

namespace {
bool IsWordItem(const WatchItem* item) { return item && item->Type() && item->Type()->GetId() == 3; }
}  // namespace

// Measures and also moves the rectangle's left edge, keeping the right one. Returns one pixel more
// than the text takes, which DrawOperand subtracts again. A text under two pixels gets a whole
// unit, so an empty operand can still be clicked.
int OperandWidth(Operand& op, const LayoutContext& lc) {
  int w = lc.dc.TextWidth(op.Text());
  if (w < 2) w = lc.unit;
  // Online a word leaves room for its value, and no text runs into what stands left of it.
  if (lc.flow && IsWordItem(op.monitor)) w += 4 * lc.unit;
  if (lc.flow && op.monitor) w = std::max(w, lc.dc.TextWidth(op.Text() + "=" + op.monitor->GetValueText()));
  op.rect.left = op.rect.right - w;
  return w + 1;
}

void DrawOperand(Operand& op, const LayoutContext& lc, int xRight, int yTop) {
  int w = OperandWidth(op, lc) - 1;
  op.rect = {xRight - w, yTop, xRight, yTop + lc.unit};
  if (lc.flow && op.monitor) lc.dc.Text(op.rect, op.Text() + "=" + op.monitor->GetValueText(), Align::kRight, kBlack);
  else DrawOperandText(lc, op.rect, op.Text(), nullptr, false, Align::kRight);
}

// The slot is the caller's: HitInner and HitBox set it before asking, and it is carried into the
// result unchanged.
bool HitOperand(const Operand& op, int x, int y, Hit& hit) {
  if (!Contains(op.rect, x, y)) return false;
  hit = {&op, 0, true, op.Text(), op.rect, hit.slot};
  return true;
}

// --- inner elements --------------------------------------------------------------------------

int InnerHeight(const Element* e, const LayoutContext& lc) {
  // The result is in rows. A missing element takes none and an operand one, and BoxHeight uses
  // that difference to tell plain pins from tall ones.
  if (!e) return 0;
  if (e->IsBox()) return BoxHeight(static_cast<const Box&>(*e), lc);
  switch (e->Kind()) {
    case kKindBox: case kKindFunctionBox: case kKindModuleBox:
      return BoxHeight(static_cast<const Box&>(*e), lc);
    case kKindAssign: return AssignHeight(static_cast<const Assign&>(*e), lc);
    case kKindJump: return JumpHeight(static_cast<const Jump&>(*e), lc);
    case kKindReturn: return ReturnHeight(static_cast<const Return&>(*e), lc);
    case kKindSerial: case kKindParallel: return GroupHeight(static_cast<const Group&>(*e), lc);
    case kKindContact: return ContactHeight(static_cast<const Contact&>(*e), lc);
    case kKindRung: return RungHeight(static_cast<const Rung&>(*e), lc);
    default: return 1;  // an operand
  }
}

// Takes a non-const element because measuring an operand shifts its stored rectangle.
int InnerWidth(Element* e, const LayoutContext& lc) {
  if (!e) return 0;
  if (e->IsBox()) return BoxWidth(static_cast<Box&>(*e), lc, nullptr);
  switch (e->Kind()) {
    case kKindOperand: return OperandWidth(static_cast<Operand&>(*e), lc);
    case kKindBox: case kKindFunctionBox: case kKindModuleBox:
      return BoxWidth(static_cast<Box&>(*e), lc, nullptr);
    case kKindAssign: return AssignWidth(static_cast<Assign&>(*e), lc);
    case kKindJump: return JumpWidth(static_cast<Jump&>(*e), lc);
    case kKindReturn: return ReturnWidth(static_cast<Return&>(*e), lc);
    case kKindSerial: case kKindParallel: return GroupWidth(static_cast<Group&>(*e), lc);
    case kKindContact: return ContactWidth(static_cast<Contact&>(*e), lc);
    case kKindRung: return RungWidth(static_cast<Rung&>(*e), lc);
    default: return 0;
  }
}

// The element ends at xRight and grows to the left. The flag reaches assigns, jumps and returns;
// the other kinds have no use for it.
void DrawInner(Element* e, const LayoutContext& lc, int xRight, int yTop, bool flag) {
  if (!e) return;
  if (e->IsBox()) return DrawBox(static_cast<Box&>(*e), lc, xRight, yTop, nullptr);
  switch (e->Kind()) {
    case kKindOperand: DrawOperand(static_cast<Operand&>(*e), lc, xRight, yTop); break;
    case kKindBox: case kKindFunctionBox: case kKindModuleBox:
      DrawBox(static_cast<Box&>(*e), lc, xRight, yTop, nullptr);
      break;
    case kKindAssign: DrawAssign(static_cast<Assign&>(*e), lc, xRight, yTop, flag); break;
    case kKindJump: DrawJump(static_cast<Jump&>(*e), lc, xRight, yTop, flag); break;
    case kKindReturn: DrawReturn(static_cast<Return&>(*e), lc, xRight, yTop, flag); break;
    case kKindSerial: case kKindParallel:
      DrawGroup(static_cast<Group&>(*e), lc, xRight, yTop);
      break;
    case kKindContact: DrawContact(static_cast<Contact&>(*e), lc, xRight, yTop); break;
    case kKindRung: DrawRung(static_cast<Rung&>(*e), lc, xRight, yTop); break;
    default: break;
  }
}

bool HitInner(const Element* e, const LayoutContext& lc, int x, int y, Hit& hit) {
  if (!e) return false;
  if (e->IsBox()) return HitBox(static_cast<const Box&>(*e), lc, x, y, hit);
  switch (e->Kind()) {
    case kKindOperand: return HitOperand(static_cast<const Operand&>(*e), x, y, hit);
    case kKindBox: case kKindFunctionBox: case kKindModuleBox:
      return HitBox(static_cast<const Box&>(*e), lc, x, y, hit);
    case kKindAssign: return HitAssign(static_cast<const Assign&>(*e), lc, x, y, hit);
    case kKindJump: return HitJump(static_cast<const Jump&>(*e), lc, x, y, hit);
    case kKindReturn: return HitReturn(static_cast<const Return&>(*e), lc, x, y, hit);
    case kKindSerial: case kKindParallel: {
      // The group itself is never hit: its children are asked in turn.
      const auto& g = static_cast<const Group&>(*e);
      for (size_t i = 0; i < g.children.size(); ++i) {
        // Set before the call, since contacts and operands copy it into their result. With nested
        // groups the innermost index is the one that remains.
        hit.slot = static_cast<int>(i);
        if (HitInner(g.children[i].get(), lc, x, y, hit)) return true;
      }
      return false;
    }
    case kKindContact: return HitContact(static_cast<const Contact&>(*e), lc, x, y, hit);
    case kKindRung: return HitRung(static_cast<const Rung&>(*e), lc, x, y, hit);
    default: return false;
  }
}

// --- box -------------------------------------------------------------------------------------

namespace {
// An empty first pin is where the power wire enters, so it costs extra rows and width and gets a
// line instead of an element.
bool EmptyPin0(const Box& box) { return !box.Pins().empty() && !box.Pins()[0]; }

int Circle(Painter& dc, int x, int yMid, int d) {
  // The lower edge is computed from the upper one plus d, so an odd diameter does not lose a pixel
  // to the halving.
  dc.Ellipse({x, yMid - d / 2, x + d, yMid - d / 2 + d});
  return d;
}

// What a box's drawing takes from its POU description.
struct BoxInfo {
  // This and the pointers below refer to data the host's description holds, so a BoxInfo is made
  // anew for each call and not kept.
  const PouDescription* pou = nullptr;
  const VarTable* table = nullptr;
  bool block = false;     // a function-block box
  bool instance = false;  // its instance text stands above the frame
  const Bitmap* picture = nullptr;
};

// A description passed in takes precedence over the table of the host's POU. Without a host a
// module box is assumed to show its instance.
BoxInfo InfoOf(const Box& box, const LayoutContext& lc, const VarTable* description) {
  BoxInfo i;
  i.pou = lc.host ? box.GetPou(*lc.host) : nullptr;
  i.table = description ? description : i.pou ? i.pou->table.get() : nullptr;
  i.block = box.Kind() == kKindModuleBox;
  i.instance = i.block && (!lc.host || box.ShowsInstance(*lc.host));
  if (i.block && i.pou && i.pou->picture) i.picture = i.pou->picture.get();
  return i;
}

// Adds rows until the picture and the name row fit. With a unit of 16, a picture 60 high and 3
// rows to begin with, 48 and 64 are less than 76, so the frame gets 5 rows.
int FrameRows(const Box& box, const BoxInfo& info, const LayoutContext& lc) {
  int rows = BoxFrameRows(box);
  if (info.picture && lc.unit > 0)
    while (rows * lc.unit < PictureExtent(info.picture->height, lc) + lc.unit) ++rows;
  return rows;
}

// The top of pin row i and of output record k (below the name, one lower with the enable row).
int PinRowTop(const Box& box, int top, int i, int u) { return top + (i + 1 + (box.IsStandalone() ? 1 : 0)) * u; }
// The first output proper shares the row of pin 0, so record k stands level with pin k + 1. With u
// = 16 and top = 100 on a box that is not standalone, record 0 starts at 132.
int OutputRowTop(const Box& box, int top, int k, int u) { return PinRowTop(box, top, k + 1, u); }
}  // namespace

int BoxCommentRows(const Box& box, const LayoutContext& lc) {
  if (!lc.comments || box.Kind() != kKindModuleBox) return 0;
  // A standalone timer or counter reserves no rows for it; in a row of contacts the rows of
  // the contacts' comments hold it.
  if (box.IsStandalone() && lc.host && box.IsTimerOrCounter(*lc.host)) return 0;
  return std::max(lc.rowsPerContact - lc.varRows, 0);
}

// DrawOperandText wraps only when comments are on, so turning them off in a copy keeps a coil's
// operand on its single row.
LayoutContext OneLineContext(const LayoutContext& lc) {
  LayoutContext c = lc;
  c.comments = false;
  return c;
}

Colour OperandColour(const LayoutContext& lc, std::string_view text) {
  return lc.host && !lc.host->IsValidOperand(text) ? kRed : kBlack;
}

// Scales a picture with the zoom, taking base unit + 1 as full size. With a base unit of 15, 48
// pixels become 96 at unit 32. If there is no usable reference the size is left alone, which
// avoids a division by zero.
int PictureExtent(int pixels, const LayoutContext& lc) {
  const int base = LibraryMetrics().baseUnit;
  const int reference = base > 0 ? base + 1 : lc.unit;
  return reference > 0 ? pixels * lc.unit / reference : pixels;
}

// One unit for the wire plus the widest operand, itself at least one unit. DrawBox places the
// operands by the same rule, so the two have to change together. With u = 16 and a widest text of
// 40 the column takes 56.
int BoxOutputColumn(const Box& box, const LayoutContext& lc) {
  if (box.Kind() != kKindModuleBox || box.Outputs().Size() == 0) return 0;
  int widest = lc.unit;
  for (size_t k = 0; k < box.Outputs().Size(); ++k)
    if (const Coil* c = box.Outputs().At(k)) widest = std::max(widest, lc.dc.TextWidth(c->Operand()));
  return lc.unit + widest;
}

// Counts the rows an element needs, including space for the contacts beside it. For a standalone
// module box with two operand pins, r = 3, no outputs, picture or comment: 0 + 5 = 5 rows, one for
// standing alone makes 6, and one for the instance text makes 7.
int BoxHeight(const Box& box, const LayoutContext& lc) {
  const int n = static_cast<int>(box.Pins().size());
  const int r = lc.rowsPerContact;
  const bool e = box.IsStandalone(), p0 = EmptyPin0(box);
  int rows = 0;
  for (const ElementPtr& pin : box.Pins()) {
    int h = InnerHeight(pin.get(), lc);
    // A pin of one row fits in the pin's own row of the frame; taller ones are added in full.
    if (h > 1) rows += h;
  }
  if (e || p0) rows += r + 2;
  rows = std::max(rows, p0 ? n + r + 2 : n + 2);
  if (e) rows += 1;
  if (box.Kind() == kKindModuleBox) {
    const BoxInfo info = InfoOf(box, lc, nullptr);
    if (info.picture && lc.unit > 0)
      while (rows * lc.unit < PictureExtent(info.picture->height, lc) + 2 * lc.unit) ++rows;
    rows = std::max(rows, static_cast<int>(box.Outputs().Size()) + r + 2);
    if (e) rows += 1;
    // After the coils the area takes rows of its own; in the input tree the contacts' comment
    // rows above the box hold it.
    if (e) rows += BoxCommentRows(box, lc);
  }
  return rows;
}

int BoxBodyWidth(const Box& box, const LayoutContext& lc, const VarTable* description) {
  const int u = lc.unit;
  const BoxInfo info = InfoOf(box, lc, description);
  if (!info.table) {
    // Without a variable table there are no pin names to make room for, so the name alone decides,
    // with three units for names under four characters.
    if (box.Name().size() < 4) return 3 * u;
    return lc.dc.TextWidth(box.Name()) + 6;
  }
  int widest = 0;
  for (int i = 0; i < info.table->InputCount(); ++i)
    widest = std::max(widest, lc.dc.TextWidth(info.table->GetInput(i)->Name()));
  for (int i = 0; i < info.table->OutputCount(); ++i)
    widest = std::max(widest, lc.dc.TextWidth(info.table->GetOutput(i)->Name()));
  // Twice the widest pin name leaves room for names on both sides, whichever side holds the
  // widest. With u = 16, a name of 40 and pin names up to 30, the largest of 56, 76 and 48 gives
  // 76.
  int w = std::max({lc.dc.TextWidth(box.Name()) + u, u + 2 * widest, 3 * u});
  if (info.block) {
    if (info.instance) w = std::max(w, lc.dc.TextWidth(box.Instance()));
    // Added last, so the picture gets space of its own beside the texts instead of sharing the
    // width of a long instance name.
    if (info.picture) w += PictureExtent(info.picture->width, lc);
  }
  return w;
}

// Adds the widest nested element and the widest operand, although they may be on different rows,
// plus a unit per nested element and half a unit for the pin stubs. With u = 16, body 76, one
// nested element of 100 and an operand of 31: 76 + 100 + 16 + 8 + 31 = 231.
int BoxWidth(Box& box, const LayoutContext& lc, const VarTable* description) {
  const int u = lc.unit;
  int nested = 0, nestedCount = 0, operands = 0;
  for (ElementPtr& pin : box.Pins()) {
    if (!pin) continue;
    int w = InnerWidth(pin.get(), lc);
    if (pin->IsOperand()) {
      operands = std::max(operands, w);
    } else {
      nested = std::max(nested, w);
      ++nestedCount;
    }
  }
  int width = BoxBodyWidth(box, lc, description) + nested + u * nestedCount + u / 2 + operands;
  if (box.Kind() == kKindModuleBox && EmptyPin0(box)) width += u / 2;
  return width + BoxOutputColumn(box, lc);
}

// Height of the frame alone, without the space BoxHeight reserves around it. A standalone module
// box with 2 pins and 3 output records takes max(2, 4) + 1 + 1 = 6 rows.
int BoxFrameRows(const Box& box) {
  const int n = static_cast<int>(box.Pins().size());
  const int e = box.IsStandalone() ? 1 : 0;
  if (box.Kind() == kKindModuleBox)
    return std::max(n, static_cast<int>(box.Outputs().Size()) + 1) + 1 + e;
  return std::max(e + n + 1, 2);
}

// Works from right to left: output column, body, then the pins and what is attached to them. It
// stores the body, the comment area and the coil rectangles, which HitBox depends on.
void DrawBox(Box& box, const LayoutContext& lc, int xRight, int yTop,
             const VarTable* description) {
  const int u = lc.unit, h = u / 2;
  const bool e = box.IsStandalone();
  const BoxInfo info = InfoOf(box, lc, description);
  const int areaLeft = xRight - BoxWidth(box, lc, description);
  const int bodyRight = xRight - BoxOutputColumn(box, lc);
  // A standalone frame starts one row higher to hold the enable row, and PinRowTop adds that row
  // back. Pin i therefore stands at yTop + (i + 1) * u in both cases.
  const int top = yTop - (e ? u : 0);
  const int left = bodyRight - BoxBodyWidth(box, lc, description);
  box.body = {left, top, bodyRight, top + FrameRows(box, info, lc) * u};
  Painter& dc = lc.dc;
  dc.SetPen(kBlack);
  dc.Frame(box.body);
  dc.Text({left, top, bodyRight, top + u}, box.Name(), Align::kCentre, kBlack);
  if (info.instance)
    dc.Text({left, top - u, bodyRight, top}, box.Instance(), Align::kCentre,
            OperandColour(lc, box.Instance()));
  // Cleared first, so an area from an earlier drawing with comments cannot be hit when this one
  // has none.
  box.commentRect = {};
  if (const int rows = BoxCommentRows(box, lc); rows > 0) {
    // Above the instance (or the name); in a row of contacts the box stands r rows less half a
    // unit below the row's top, which the area keeps to.
    const int bottom = top - (info.instance ? u : 0);
    int areaTop = bottom - rows * u;
    if (!e) areaTop = std::max(areaTop, yTop - lc.rowsPerContact * u + h);
    box.commentRect = {left, areaTop, bodyRight, bottom};
    // After the limit above, the area may have no height left. Then nothing is painted, and
    // Contains finds no point in it.
    if (bottom > areaTop) {
      dc.Fill(box.commentRect, kCommentBack);
      std::string text = box.Comment();
      if (lc.host && (box.IsCompare() || box.IsTimerOrCounter(*lc.host)))
        text = LDDisplayComment(box.Instance(), box.Comment(), lc.host);
      // A leading apostrophe marks a text that LDDisplayComment looked up. Such a text gives way
      // to the POU's own comment, while one entered for the box is kept.
      if (text.empty() || text[0] == '\'') {
        // The description's text stands in for a missing comment.
        const std::string described = info.pou ? info.pou->comment : std::string();
        if (!described.empty()) text = "'" + described;
      }
      DrawWrappedComment(dc, box.commentRect, text, u, kGreen);
    }
  }
  if (e) {
    dc.Line({left, top + h}, {areaLeft, top + h});
    if (box.Kind() == kKindFunctionBox)
      dc.Text({left + 2, top + u, bodyRight, top + 2 * u}, "EN", Align::kLeft, kBlack);
  }
  if (box.Kind() == kKindFunctionBox && info.table) {
    for (int i = 0; i < info.table->InputCount(); ++i) {
      int rowTop = PinRowTop(box, top, i, u);
      dc.Text({left + 2, rowTop, bodyRight, rowTop + u}, info.table->GetInput(i)->Name(),
              Align::kLeft, kBlack);
    }
  }
  if (info.picture) {
    // Centred, its lower edge two pixels above the frame's bottom, at the zoom's scale.
    const int w = PictureExtent(info.picture->width, lc), ph = PictureExtent(info.picture->height, lc);
    const int x = (left + bodyRight) / 2 - w / 2, y = box.body.bottom - 2 - ph;
    dc.Picture({x, y, x + w, y + ph}, *info.picture);
  }
  // The output records after the first output, in a column one unit right of the body.
  for (size_t k = 0; k < box.Outputs().Size(); ++k) {
    Coil* c = box.Outputs().At(k);
    if (!c) continue;
    const int rowTop = OutputRowTop(box, top, static_cast<int>(k), u), mid = rowTop + h;
    const int colLeft = bodyRight + u;
    dc.SetPen(kBlack);
    // A set or reset coil shows its letter in a small frame within the wire, and its negation
    // chooses R over S. The circle is left to ordinary negated coils.
    if (c->IsSetReset()) {
      const Rect sr{bodyRight + h / 2, rowTop + 1, colLeft - h / 2, rowTop + u - 1};
      dc.Line({bodyRight, mid}, {sr.left, mid});
      dc.Frame(sr);
      dc.Text(sr, c->IsNegated() ? "R" : "S", Align::kCentre, kBlack);
    } else if (c->IsNegated()) {
      dc.Line({bodyRight, mid}, {colLeft - h, mid});
      Circle(dc, colLeft - h, mid, h);
    } else {
      dc.Line({bodyRight, mid}, {colLeft, mid});
    }
    const int tw = std::max(dc.TextWidth(c->Operand()), u);
    // Kept for HitBox, which derives the area of the wire from this rectangle as well.
    c->rect = {colLeft, rowTop, colLeft + tw, rowTop + u};
    DrawOperandText(OneLineContext(lc), c->rect, c->Operand(), c->monitor, false, Align::kLeft, true, false);
  }
  const int pins = static_cast<int>(box.Pins().size());
  for (int i = 0; i < pins; ++i) {
    Element* pin = box.Pins()[static_cast<size_t>(i)].get();
    int rowTop = PinRowTop(box, top, i, u);
    int y = rowTop + h;
    if (!pin) {
      // An empty pin 0 is the power input: the wire runs on to the body, online in the power
      // that reaches it.
      if (i == 0) {
        UsePen(lc, TopPen(lc));
        dc.Line({areaLeft, y}, {left, y});
        // The pen stays as set in the painter, so it is put back before the next pin is drawn.
        UsePen(lc, Pen::kNormal);
      }
      continue;
    }
    dc.SetPen(kBlack);
    // The circle is as wide as the stub, half a unit, so it replaces the line and the inner
    // element ends at the same x either way.
    if (pin->IsNegated()) Circle(dc, left - h, y, h);
    else dc.Line({left - h, y}, {left, y});
    DrawInner(pin, lc, left - h, rowTop);
  }
}

// Finds the monitored value behind a hit. Rung and assign coils are numbered from part 1, while
// box outputs run downwards from -2: part -3 gives index 1, the reverse of what HitBox stores. The
// name's part is excluded so that it is not decoded as an output.
const WatchItem* WatchItemOf(const Hit& hit) {
  const Element* e = hit.element;
  if (!e) return nullptr;
  if (e->IsContact()) return static_cast<const Contact&>(*e).monitor;
  if (e->IsOperand()) return static_cast<const Operand&>(*e).monitor;
  const CoilList* coils = nullptr;
  int index = -1;
  if (e->Kind() == kKindRung && hit.part > 0) {
    coils = &static_cast<const Rung&>(*e).coils;
    index = hit.part - 1;
  } else if (e->Kind() == kKindAssign && hit.part > 0) {
    coils = &static_cast<const Assign&>(*e).coils;
    index = hit.part - 1;
  } else if (e->IsBox() && hit.part <= -2 && hit.part != kPartName) {
    coils = &static_cast<const Box&>(*e).Outputs();
    index = -hit.part - 2;
  }
  const Coil* c = coils && index >= 0 ? coils->At(static_cast<size_t>(index)) : nullptr;
  return c ? c->monitor : nullptr;
}

// The order decides overlaps: the name lies inside the body and is tested before it, and the pin
// stubs come before the elements attached to them. The search uses the rectangles of the last
// drawing.
bool HitBox(const Box& box, const LayoutContext& lc, int x, int y, Hit& hit) {
  const int u = lc.unit, h = u / 2;
  const Rect& b = box.body;
  Rect name{b.left, b.top, b.right, b.top + u};
  if (Contains(name, x, y)) {
    hit = {&box, box.Kind() == kKindBox ? 0 : kPartName, true, box.Name(), name, -1};
    return true;
  }
  if (InfoOf(box, lc, nullptr).instance) {
    Rect inst{b.left, b.top - u, b.right, b.top};
    if (Contains(inst, x, y)) {
      hit = {&box, -1, true, box.Instance(), inst, -1};
      return true;
    }
  }
  if (lc.comments && Contains(box.commentRect, x, y)) {
    hit = {&box, 1, true, box.Comment(), box.commentRect, -1};
    return true;
  }
  for (size_t k = 0; k < box.Outputs().Size(); ++k) {
    const Coil* c = box.Outputs().At(k);
    if (!c) continue;
    const int part = -(static_cast<int>(k) + 2);
    if (Contains(c->rect, x, y)) {
      hit = {&box, part, true, c->Operand(), c->rect, -1};
      return true;
    }
    const Rect wire{b.right, c->rect.top, c->rect.left, c->rect.bottom};
    if (Contains(wire, x, y)) {
      // The wire has the same part as its operand but no text, so a click there selects the coil
      // without counting as a text field.
      hit = {&box, part, false, {}, wire, -1};
      return true;
    }
  }
  if (Contains(b, x, y)) {
    hit = {&box, 0, false, {}, b, -1};
    return true;
  }
  const int pins = static_cast<int>(box.Pins().size());
  for (int i = 0; i < pins; ++i) {
    int rowTop = PinRowTop(box, b.top, i, u);
    Rect stub{b.left - h, rowTop, b.left, rowTop + u};
    if (Contains(stub, x, y)) {
      hit = {&box, i + 1, false, {}, stub, i};
      return true;
    }
  }
  for (int i = 0; i < pins; ++i) {
    // A separate Hit for each pin keeps a failed search from altering the caller's result. Its
    // slot tells which pin a found operand or contact hangs on.
    Hit inner;
    inner.slot = i;
    if (HitInner(box.Pins()[static_cast<size_t>(i)].get(), lc, x, y, inner)) {
      hit = inner;
      return true;
    }
  }
  return false;
}

namespace {
// Widens r to cover the element as last drawn, going down into groups. Contacts add comment, text
// and symbol; kinds not named here add nothing.
void AddBounds(const Element* e, int unit, Rect& r, bool& any) {
  if (!e) return;
  auto add = [&](const Rect& x) {
    if (x.right <= x.left || x.bottom <= x.top) return;
    // The first rectangle replaces r; a union with the initial zeros would stretch the result to
    // the origin.
    if (!any) r = x;
    r = {std::min(r.left, x.left), std::min(r.top, x.top), std::max(r.right, x.right),
         std::max(r.bottom, x.bottom)};
    any = true;
  };
  if (e->IsContact()) {
    const auto& c = static_cast<const Contact&>(*e);
    add(c.commentRect);
    add(c.body);
    add(SymbolRect(c.body, unit, false));
  } else if (e->IsBox()) {
    add(static_cast<const Box&>(*e).body);
  } else if (e->Kind() == kKindSerial || e->Kind() == kKindParallel) {
    for (const auto& child : static_cast<const Group&>(*e).children) AddBounds(child.get(), unit, r, any);
  }
}
}  // namespace

// Breaks text at line breaks and blanks, joining words as long as they fit; runs of blanks shrink
// to one. Words wider than the line are split when breakWords is set and cut off otherwise. A
// width of zero or less yields no lines.
std::vector<std::string> WrapText(const Painter& dc, std::string_view text, int width, bool breakWords) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  // The longest head of a word that fits, cut between characters, never before the first.
  auto fitting = [&](const std::string& word) {
    size_t n = word.size();
    while (n > 1 && dc.TextWidth(std::string_view(word).substr(0, n)) > width) {
      --n;
      while (n > 1 && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) --n;
    }
    return n;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    size_t p = 0;
    while (p < paragraph.size()) {
      if (paragraph[p] == ' ') {
        ++p;
        continue;
      }
      size_t e = paragraph.find(' ', p);
      if (e == std::string_view::npos) e = paragraph.size();
      std::string word(paragraph.substr(p, e - p));
      p = e;
      std::string longer = line.empty() ? word : line + " " + word;
      if (dc.TextWidth(longer) <= width) {
        line = std::move(longer);
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      if (!breakWords && dc.TextWidth(word) > width) {
        // Between words only: a word wider than the line stands alone, as far as it fits.
        word.resize(fitting(word));
      }
      while (word.size() > 1 && dc.TextWidth(word) > width) {
        const size_t n = fitting(word);
        lines.push_back(word.substr(0, n));
        // fitting returns at least 1, so the word gets shorter on each pass and the loop ends even
        // when a single character is too wide.
        word.erase(0, n);
      }
      line = std::move(word);
    }
    // An empty paragraph is kept as a blank line unless it is the last: "a", break, break, "b"
    // gives three lines, while "a" and a final break give one.
    if (!line.empty() || end < text.size()) lines.push_back(std::move(line));
    if (end >= text.size()) break;
    start = end + 1;
  }
  return lines;
}

void DrawColouredRuns(Painter& dc, const Rect& r, const std::vector<ColouredRun>& runs, Align align) {
  if (runs.empty()) return;
  // One colour: one text, placed as ever.
  if (runs.size() == 1) {
    dc.Text(r, runs[0].text, align, runs[0].colour);
    return;
  }
  // Several runs cannot be aligned by the painter as one text, so the start is worked out here. In
  // a room of 100 a width of 40 starts at 30 when centred and at 60 when right-aligned; text wider
  // than the room starts at the left.
  int width = 0;
  for (const ColouredRun& run : runs) width += dc.TextWidth(run.text);
  const int room = r.right - r.left;
  const int x = align == Align::kLeft || width > room ? r.left
                : align == Align::kCentre           ? r.left + (room - width) / 2
                                                    : r.right - width;
  DrawColouredText(dc, x, r, runs);
}

void DrawWrappedComment(Painter& dc, const Rect& r, std::string_view text, int lineHeight,
                        Colour colour) {
  if (lineHeight <= 0 || text.empty()) return;
  // Coloured as a whole, so that a comment in it may run over several lines.
  const std::vector<ColouredRun> runs = ColourIecText(text, colour, true);
  // The lines are wrapped from the runs' own text, not from the argument, so that RunsOfLines can
  // match them to the colours.
  std::string shown;
  for (const ColouredRun& run : runs) shown += run.text;
  int top = r.top;
  for (const std::vector<ColouredRun>& line : RunsOfLines(runs, WrapText(dc, shown, r.right - r.left, false))) {
    // Stops before a line that would cross the lower edge, so no partly visible row is drawn.
    if (top + lineHeight > r.bottom) break;
    DrawColouredRuns(dc, {r.left, top, r.right, top + lineHeight}, line, Align::kLeft);
    top += lineHeight;
  }
}

// Surrounds the children first to last as last drawn. Indexes outside the group are clipped, and
// an empty rectangle comes back if nothing in the range has an area.
Rect RangeRect(const Group& g, int first, int last, int unit) {
  Rect r;
  bool any = false;
  for (int i = std::max(first, 0); i <= last && i < static_cast<int>(g.children.size()); ++i)
    AddBounds(g.children[static_cast<size_t>(i)].get(), unit, r, any);
  return any ? r : Rect{};
}

// --- contact ---------------------------------------------------------------------------------

Rect SymbolRect(const Rect& text, int unit, bool arrow) {
  const int u = unit;
  if (arrow) return {text.left - u, text.top, text.left - u + u / 2, text.bottom};
  const int w = text.right - text.left, step = 5 * u;
  // Rounds the text width up to whole cells of five units, which undoes the small margin
  // DrawContact trims. With u = 16, a width of 74 becomes 80 and the left edge moves 3 pixels out,
  // so the symbol is centred in the original cell.
  const int widened = step > 0 ? (w + step - 1) / step * step : w;
  const int left = text.left - (widened - w) / 2;
  const int cx = left + 5 * u / 2 + 1, cy = text.bottom + u - u / 4 + 1;
  const int side = u + 8;
  return {cx - side / 2, cy - side / 2 - 1, cx - side / 2 + side, cy - side / 2 + side};
}

// Two rows beyond the text area hold the symbol, whose wire DrawContact puts at row r + 1.
int ContactHeight(const Contact& c, const LayoutContext& lc) { return lc.rowsPerContact + 2; }

int OperandRows(const LayoutContext& lc, const std::string& operand, const WatchItem* item, const Rect& cell) {
  if (!lc.flow || !item || operand.empty() || lc.unit <= 0) return lc.varRows;
  // Online the operand and its value take rows of the comment when they need them, so the
  // symbol stays whole; the comment keeps one row at least.
  const std::string shown = operand + "= " + item->GetValueText();
  const int need = static_cast<int>(WrapText(lc.dc, shown, cell.right - cell.left).size());
  // Taking at least varRows keeps the upper bound from falling below the lower one, which
  // std::clamp requires. In a cell of 5 rows with varRows 1, a text that needs 6 gets 4.
  const int most = std::max((cell.bottom - cell.top) / lc.unit - 1, lc.varRows);
  return std::clamp(need, lc.varRows, most);
}

// With comments on, long operands wrap, so a contact is always five units wide. Otherwise it grows
// in whole steps: at u = 16 a text of 79 takes 80, and one of 80 takes 160, as an exact fit moves
// on to the next step.
int ContactWidth(const Contact& c, const LayoutContext& lc) {
  const int step = 5 * lc.unit;
  if (lc.comments || step <= 0) return step;
  return step * (lc.dc.TextWidth(c.Operand()) / step + 1);
}

// The setting remains in the painter, so callers that choose a flow pen switch back to kNormal
// afterwards.
void UsePen(const LayoutContext& lc, Pen pen) {
  if (!lc.flow || pen == Pen::kNormal) {
    lc.dc.SetPen(kBlack);
    lc.dc.SetPenWidth(1);
    return;
  }
  lc.dc.SetPen(pen == Pen::kFlow ? lc.flowColour : lc.unknownColour);
  lc.dc.SetPenWidth(2);
}

Pen TopPen(const LayoutContext& lc) { return lc.flow ? lc.flow->Top() : Pen::kNormal; }

// Draws an operand's text and, online, its value, and returns the pen that matches that value.
// Offline or without a watch item the result is kNormal and the text is coloured by its IEC words.
Pen DrawOperandText(const LayoutContext& lc, const Rect& r, std::string_view text, const WatchItem* item,
                    bool negated, Align align, bool markInvalid, bool symbol) {
  Painter& dc = lc.dc;
  if (!lc.flow || !item) {
    // An operand the host refuses is red as a whole; any other shows its IEC words, what the
    // scanner does not know of the host's notation (the "@" of a constant) staying black.
    const Colour colour = markInvalid ? OperandColour(lc, text) : kBlack;
    const std::vector<ColouredRun> runs = colour == kBlack ? ColourIecText(text, kBlack, true)
                                                           : std::vector<ColouredRun>();
    if (runs.empty()) dc.Text(r, text, align, colour);
    else DrawColouredRuns(dc, r, runs, align);
    return Pen::kNormal;
  }
  if (text.empty()) return Pen::kNormal;  // an unused record: no value to show
  bool valid = false;
  item->GetValue(&valid, nullptr);
  const bool word = item->Type() && item->Type()->GetId() == 3;
  // Validity comes first: an unread value is unknown whatever its type. A word has no on or off
  // state, so it stays normal, and a bit goes through OperandPen, which is told about the
  // negation.
  const Pen pen = !valid ? Pen::kUnknown : word ? Pen::kNormal : OperandPen(item, negated);
  const Colour back = pen == Pen::kUnknown ? 0x7F7F7F : pen == Pen::kFlow ? lc.flowColour : 0xFFFFFF;
  if (symbol) {
    Rect inside = SymbolRect(r, lc.unit, false);
    inside = {inside.left + 7, inside.top + 3, inside.right - 7, inside.bottom - 3};
    // At small zooms the margins use up the whole symbol, hence the check. DrawContact calls this
    // before it draws the wires and bars, so the fill does not cover them.
    if (inside.right > inside.left && inside.bottom > inside.top) dc.Fill(inside, back);
  }
  const std::string shown = std::string(text) + "=" + item->GetValueText();
  const int width = r.right - r.left;
  if (lc.comments && lc.unit > 0 && dc.TextWidth(shown) > width) {
    // Wrapped in the field, a break allowed after the "=", from the field's top. The comment
    // rows above stay the comment's: when the lines are more than the field's rows, the last
    // row holds the value after as much of the rest of the operand as fits.
    std::string breakable = std::string(text) + "= " + item->GetValueText();
    std::vector<std::string> lines = WrapText(dc, breakable, width);
    const int rows = std::max((r.bottom - r.top) / lc.unit, 1);
    if (static_cast<int>(lines.size()) > rows) {
      std::vector<std::string> name = WrapText(dc, text, width);
      // With 2 rows and a name that wraps to three lines, the first line is kept, and the other
      // two are joined and shortened until they fit in front of the value.
      const size_t keep = std::min(name.size(), static_cast<size_t>(rows - 1));
      std::string rest;
      for (size_t i = keep; i < name.size(); ++i) rest += name[i];
      const std::string value = "=" + item->GetValueText();
      while (!rest.empty() && dc.TextWidth(rest + value) > width) rest.pop_back();
      lines.assign(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(keep));
      lines.push_back(rest + value);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const int y = r.top + static_cast<int>(i) * lc.unit;
      dc.Text({r.left, y, r.right, std::min(y + lc.unit, r.bottom)}, lines[i], align, kBlack);
    }
    return pen;
  }
  // Too wide for its field, the text starts at the field's left edge rather than cross the
  // rail or the element to its left.
  dc.Text(r, shown, dc.TextWidth(shown) > width ? Align::kLeft : align, kBlack);
  return pen;
}

// A comment without a leading apostrophe was entered by hand and wins. Otherwise the host's text
// for the operand is returned with an apostrophe in front. If the host knows none the result is
// empty, even when a marked text was stored.
std::string LDDisplayComment(std::string_view operand, const std::string& comment, const Host* host) {
  if (!comment.empty() && comment[0] != '\'') return comment;
  std::string other, listed;
  if (host && host->LookupOperand(operand, other, listed) && !listed.empty()) return "'" + listed;
  return {};
}

// x is the contact's right edge. Stores the text and comment rectangles, then draws texts, wires,
// bars and, during a drag, the insert marks. With u = 16, r = 4, y = 0 and one operand row, the
// comment spans 4 to 52 and the operand 52 to 68.
void DrawContact(Contact& c, const LayoutContext& lc, int x, int y) {
  const int u = lc.unit, r = lc.rowsPerContact;
  const int w = ContactWidth(c, lc);
  const Rect cell{x - w, y, x - w + 5 * u, y + r * u};
  c.body = {x - w, y + u / 4, x, y + r * u + u / 4};
  c.commentRect = {};
  if (lc.comments) {
    c.body.left += 3;
    c.body.right -= 3;
    // c.body still covers the full cell at this point, and OperandRows needs that height to decide
    // how much of it the operand may take.
    const int rows = OperandRows(lc, c.Operand(), c.monitor, c.body);
    c.commentRect = {c.body.left, c.body.top, c.body.right, c.body.bottom - rows * u};
    c.body.top = c.commentRect.bottom;
  } else {
    const int tw = lc.dc.TextWidth(c.Operand());
    int bw = c.body.right - c.body.left;
    // Without comments the field shrinks to the text and stays centred, but is never narrower than
    // a unit, so short operands can still be clicked.
    if (tw < bw - 4) bw = tw;
    if (bw < u) bw = u;
    const int mid = (c.body.left + c.body.right) / 2;
    c.body.left = mid - bw / 2;
    c.body.right = c.body.left + bw;
  }
  Painter& dc = lc.dc;
  if (lc.comments) {
    dc.Fill(c.commentRect, kCommentBack);
    DrawWrappedComment(dc, c.commentRect, LDDisplayComment(c.Operand(), c.Comment(), lc.host), u, kGreen);
  }
  // "NOP" is a contact's own word for no operand: not a symbol to mark as unknown.
  DrawOperandText(lc, c.body, c.Operand(), c.monitor, c.IsNegated(), Align::kCentre, c.Operand() != "NOP");
  const int row = y + (r + 1) * u;
  const int leftBar = cell.left + 2 * u, rightBar = cell.right - 2 * u;
  // Online the wire into the contact has the incoming power, the wire out what passes.
  const Pen in = TopPen(lc);
  UsePen(lc, in);
  dc.Line({cell.left, row}, {leftBar, row});
  UsePen(lc, lc.flow ? ContactFlow(c, in) : Pen::kNormal);
  // Starts at x and not at the cell's edge, because a long operand can make the contact wider than
  // the five units its symbol uses.
  dc.Line({x, row}, {rightBar, row});
  UsePen(lc, Pen::kNormal);
  dc.Fill({leftBar, row - u / 2, leftBar + 2, row + u / 2 + 1}, kBlack);
  dc.Fill({rightBar, row - u / 2, rightBar + 2, row + u / 2 + 1}, kBlack);
  if (c.IsNegated())
    dc.Line({leftBar + 5, row + u - u / 2 - 2}, {rightBar - 4, row - u + u / 2 + 1});
  // While dragging: where a contact or group goes before or after this one.
  c.marks = 0;
  if (lc.drag) {
    const int kind = lc.drag->element ? lc.drag->element->Kind() : kKindNone;
    const bool fits = kind == kKindContact || kind == kKindSerial || kind == kKindParallel;
    // DrawInsertMark stands first in the condition so that the mark is drawn for anything dragged.
    // The bit is set only when a contact or group is dragged, and not for the contact itself.
    if (DrawInsertMark(dc, *lc.drag, lc.network, cell.left + u, row) && fits && lc.drag->element != &c)
      c.marks |= kMarkLeft;
    if (DrawInsertMark(dc, *lc.drag, lc.network, (rightBar + x) / 2, row) && fits && lc.drag->element != &c)
      c.marks |= kMarkRight;
  }
}

// Part 0 with text is the operand, part 0 without text the symbol, and part 1 the comment. The
// operand and comment areas touch without overlapping.
bool HitContact(const Contact& c, const LayoutContext& lc, int x, int y, Hit& hit) {
  if (Contains(c.body, x, y)) {
    hit = {&c, 0, true, c.Operand(), c.body, hit.slot};
    return true;
  }
  if (lc.comments && Contains(c.commentRect, x, y)) {
    hit = {&c, 1, true, c.Comment(), c.commentRect, hit.slot};
    return true;
  }
  Rect symbol = SymbolRect(c.body, lc.unit, false);
  if (Contains(symbol, x, y)) {
    hit = {&c, 0, false, {}, symbol, hit.slot};
    return true;
  }
  return false;
}

// --- jump and return -------------------------------------------------------------------------

namespace {
// The connection from the junction, the inner element to its left and the arrow rows shared
// by the jump and the return.
void DrawConnection(Element* inner, const Rect& junction, const LayoutContext& lc, int xRight,
                    bool flag) {
  const int h = lc.unit / 2;
  const int yMid = (junction.top + junction.bottom) / 2;
  int x = junction.left;
  // Circle returns its width, so the wire begins at the circle's right edge and does not run
  // through it.
  if (inner && inner->IsNegated()) x += Circle(lc.dc, junction.left, yMid, h);
  // With the flag set, the wire ends just past the bend down to the arrow, half a unit in;
  // otherwise it runs on to the right edge.
  lc.dc.Line({x, yMid}, {flag ? junction.left + h + 1 : xRight, yMid});
  if (inner) {
    // An operand is one row high and stands level with the junction. Other elements start one row
    // higher, so that their second row meets it.
    int rowTop = junction.top - lc.unit + (inner->IsOperand() ? lc.unit : 0);
    DrawInner(inner, lc, junction.left, rowTop);
  }
}

// The tip is at tipX and the flat side h pixels behind it, to the left for an arrow pointing
// right.
void Arrow(Painter& dc, int tipX, int yMid, int h, bool right) {
  int back = right ? tipX - h : tipX + h;
  dc.Polygon({{back, yMid - h / 2}, {tipX, yMid}, {back, yMid - h / 2 + h}});
}
}  // namespace

int JumpHeight(const Jump& jump, const LayoutContext& lc) {
  // Three rows are the minimum: the junction takes the second, and the label the third when the
  // flag is not set.
  return std::max(InnerHeight(jump.inner.get(), lc), 3);
}

int JumpWidth(Jump& jump, const LayoutContext& lc) {
  return lc.dc.TextWidth(jump.label) + InnerWidth(jump.inner.get(), lc) + 2 * lc.unit;
}

// With u = 16, a label of 40 and xRight = 200, the junction spans 128 to 144 and the label 160 to
// 200. The inner element ends at 128, which matches the two units JumpWidth adds.
void DrawJump(Jump& jump, const LayoutContext& lc, int xRight, int yTop, bool flag) {
  const int u = lc.unit, h = u / 2;
  const int labelWidth = lc.dc.TextWidth(jump.label);
  const int jRight = xRight - u - labelWidth;
  jump.junction = {jRight - u, yTop + u, jRight, yTop + 2 * u};
  int labelTop = jump.junction.top + (flag ? 0 : u);
  jump.labelRect = {jump.junction.left + 2 * u, labelTop, xRight, labelTop + u};
  // A very short or empty label still gets a field one unit wide to click on.
  if (jump.labelRect.right - jump.labelRect.left < u)
    jump.labelRect.right = jump.labelRect.left + u;
  lc.dc.SetPen(kBlack);
  lc.dc.Text(jump.labelRect, jump.label, Align::kLeft, kBlack);
  const int arrowY = labelTop + h;
  Arrow(lc.dc, jump.labelRect.left, arrowY, h, true);
  const int back = jump.labelRect.left - h;
  lc.dc.Line({back, arrowY}, {back, jump.junction.top + h});
  DrawConnection(jump.inner.get(), jump.junction, lc, xRight, flag);
  // The drawing above needs the junction in its first place, so the move comes last. HitJump
  // counts on it and finds the first place again one unit to the left.
  jump.junction.left += u;
  jump.junction.right += u;
}

bool HitJump(const Jump& jump, const LayoutContext& lc, int x, int y, Hit& hit) {
  const int u = lc.unit;
  if (Contains(jump.labelRect, x, y)) {
    hit = {&jump, 0, true, jump.label, jump.labelRect, -1};
    return true;
  }
  if (Contains(jump.junction, x, y)) {
    hit = {&jump, 1, false, {}, jump.junction, -1};
    return true;
  }
  Rect left{jump.junction.left - u, jump.junction.top, jump.junction.left, jump.junction.bottom};
  if (Contains(left, x, y)) {
    hit = {&jump, 0, false, {}, left, -1};
    return true;
  }
  // What is not part of the jump itself is passed on to the element in front of it, which reports
  // its own hit.
  return HitInner(jump.inner.get(), lc, x, y, hit);
}

int ReturnHeight(const Return& ret, const LayoutContext& lc) {
  return std::max(InnerHeight(ret.inner.get(), lc), 3);
}

// Half a unit more than the text, for the arrow at the right edge, and two units for the junction
// and the gap, as DrawReturn uses them.
int ReturnWidth(Return& ret, const LayoutContext& lc) {
  return lc.dc.TextWidth("Return") + lc.unit / 2 + InnerWidth(ret.inner.get(), lc) +
         2 * lc.unit + 1;
}

void DrawReturn(Return& ret, const LayoutContext& lc, int xRight, int yTop, bool flag) {
  const int u = lc.unit, h = u / 2;
  const int textWidth = lc.dc.TextWidth("Return") + h;
  const int jRight = xRight - u - textWidth;
  ret.junction = {jRight - u, yTop + u, jRight, yTop + 2 * u};
  int rowTop = ret.junction.top + (flag ? 0 : u);
  // Ends half a unit before the right edge, which leaves that space for the second arrow.
  Rect text{ret.junction.left + 2 * u, rowTop, xRight - h, rowTop + u};
  lc.dc.SetPen(kBlack);
  lc.dc.Text(text, "Return", Align::kLeft, kBlack);
  const int arrowY = rowTop + h;
  Arrow(lc.dc, text.left - h, arrowY, h, false);
  Arrow(lc.dc, xRight, arrowY, h, true);
  lc.dc.Line({text.left - h, arrowY}, {text.left - h, ret.junction.top + h});
  DrawConnection(ret.inner.get(), ret.junction, lc, xRight, flag);
  // Moved only after the connection is drawn; HitReturn looks for the original place one unit
  // further left.
  ret.junction.left += u;
  ret.junction.right += u;
}

// The word "Return" is fixed text, so unlike a jump's label it is not reported as a field. Part 1
// is the moved junction and part 0 the place before it.
bool HitReturn(const Return& ret, const LayoutContext& lc, int x, int y, Hit& hit) {
  const int u = lc.unit;
  if (Contains(ret.junction, x, y)) {
    hit = {&ret, 1, false, {}, ret.junction, -1};
    return true;
  }
  Rect left{ret.junction.left - u, ret.junction.top, ret.junction.left, ret.junction.bottom};
  if (Contains(left, x, y)) {
    hit = {&ret, 0, false, {}, left, -1};
    return true;
  }
  return HitInner(ret.inner.get(), lc, x, y, hit);
}

}  // namespace ladder
