// The input tree's groups, the assignment and the rung: the layout around the elements.
#include <algorithm>
#include <vector>

#include "ladder/layout.h"

namespace ladder {

namespace {
// In a row a box is drawn rowsPerContact rows lower, less half a unit, so that its output meets
// the contacts' wire; the added rows make room for that.
int ChildHeightInRow(const Element* e, const LayoutContext& lc) {
  int h = InnerHeight(e, lc);
  return e && e->IsBox() ? h + lc.rowsPerContact : h;
}

// The x is the left edge. The bottom is taken from the top plus d, so an odd d keeps its full
// height: 5 spans from yMid - 2 to yMid + 3.
void Circle(Painter& dc, int x, int yMid, int d) {
  dc.Ellipse({x, yMid - d / 2, x + d, yMid - d / 2 + d});
}

// The operand column of coils and assignment targets: the widest operand and its stub.
int TargetColumn(const CoilList& coils, const LayoutContext& lc) {
  int w = lc.unit;
  for (size_t i = 0; i < coils.Size(); ++i)
    if (const Coil* c = coils.At(i))
      w = std::max(w, lc.dc.TextWidth(c->Operand()) + 1);
  return w + lc.unit / 2;
}
}  // namespace

// --- groups ----------------------------------------------------------------------------------

namespace {
// A limit of zero or less means no wrapping: PlanSerialRows then declines and a serial group takes
// its natural width.
LayoutContext WithLimit(const LayoutContext& lc, int limit) {
  LayoutContext c = lc;
  c.limit = limit;
  return c;
}

// One child of a wrapped serial group: where it goes and the room it was measured in.
struct Placed {
  Element* e;
  int row;
  int x;      // left edge, from the group's left
  int width;  // with the wire after a box
  int limit;
};

// Items follow the order of the children, without the empty ones, and Placed::row indexes
// rowHeights, which counts in layout rows. The plan stays as it was when PlanSerialRows answers
// false.
struct SerialPlan {
  std::vector<Placed> items;
  std::vector<int> rowHeights;
  int width = 0;
};

int NaturalSerialWidth(Group& g, const LayoutContext& lc) {
  const LayoutContext natural = WithLimit(lc, 0);
  int w = 0;
  for (ElementPtr& c : g.children)
    w += InnerWidth(c.get(), natural) + (c && c->IsBox() ? lc.unit / 2 : 0);
  return w;
}

// Fills the plan and answers true when the group wraps at the context's limit.
bool PlanSerialRows(Group& g, const LayoutContext& lc, SerialPlan& plan) {
  // A unit is kept free on either side of the rows. With unit 10, limit 100 and four children 30
  // wide, the natural 120 exceeds 90, so the group wraps: two children end at 70, the third would
  // end at 100 and starts a new row. The width is 70 plus the turning unit, 80.
  const int u = lc.unit, h = u / 2, limit = lc.limit;
  if (g.Kind() != kKindSerial || limit <= 0) return false;
  const auto count = std::count_if(g.children.begin(), g.children.end(),
                                   [](const ElementPtr& c) { return c != nullptr; });
  if (count < 2 || NaturalSerialWidth(g, lc) <= limit - u) return false;
  int pos = u, row = 0;
  bool rowEmpty = true;
  plan.rowHeights.assign(1, 0);
  auto measure = [&](Element* e, int at, Placed& p) {
    // The child may use what is left of the line. If that is zero or less, the child is measured
    // unwrapped, does not fit behind others and moves to the next row, where it is measured again.
    p.limit = limit - at - (e->IsBox() ? h : 0);
    const LayoutContext room = WithLimit(lc, p.limit);
    p.width = InnerWidth(e, room) + (e->IsBox() ? h : 0);
    return ChildHeightInRow(e, room);
  };
  for (ElementPtr& c : g.children) {
    if (!c) continue;
    Placed p{c.get(), row, pos, 0, 0};
    int rows = measure(c.get(), pos, p);
    // A child that starts a row stays there even if it is too wide, so the loop leaves no row
    // empty.
    if (!rowEmpty && pos + p.width > limit - u) {
      ++row;
      pos = u;
      plan.rowHeights.push_back(0);
      p = {c.get(), row, pos, 0, 0};
      rows = measure(c.get(), 0, p);  // against the full limit
    }
    // The limit is kept with the item because DrawGroup must draw the child under the limit it was
    // measured with; a nested group could otherwise wrap differently and miss its place.
    plan.items.push_back(p);
    plan.rowHeights[row] = std::max(plan.rowHeights[row], rows);
    pos += p.width;
    plan.width = std::max(plan.width, pos);
    rowEmpty = false;
  }
  // A unit right of the widest row: the wire turns down there, clear of the group's output,
  // so that the rows do not read as parallel branches.
  plan.width += u;
  return true;
}

// An arrowhead of six pixels at the middle of a wire, pointing along the flow.
void FlowArrow(Painter& dc, Point from, Point to) {
  // For a wire to the right the tip lies 3 right of the middle and the base 3 left of it, from 3
  // above to 3 below. The signs serve horizontal and vertical wires; equal ends give a single
  // point.
  const Point m{(from.x + to.x) / 2, (from.y + to.y) / 2};
  const int dx = to.x > from.x ? 1 : to.x < from.x ? -1 : 0;
  const int dy = to.y > from.y ? 1 : to.y < from.y ? -1 : 0;
  const int s = 3;
  dc.Polygon({{m.x + dx * s, m.y + dy * s},
              {m.x - dx * s - dy * s, m.y - dy * s - dx * s},
              {m.x - dx * s + dy * s, m.y - dy * s + dx * s}});
}

void WireWithArrow(Painter& dc, Point from, Point to) {
  dc.Line(from, to);
  FlowArrow(dc, from, to);
}
}  // namespace

int SerialRowCountForTesting(Group& g, const LayoutContext& lc) {
  SerialPlan plan;
  return PlanSerialRows(g, lc, plan) ? static_cast<int>(plan.rowHeights.size()) : 1;
}

// The result is in rows, not pixels. Wrapped rows add up, a flat serial group is as high as its
// tallest child but at least three rows, and parallel branches add up.
int GroupHeight(const Group& g, const LayoutContext& lc) {
  int rows = 0;
  if (g.Kind() == kKindSerial) {
    SerialPlan plan;
    if (PlanSerialRows(const_cast<Group&>(g), lc, plan)) {
      for (int r : plan.rowHeights) rows += r;
      return rows;
    }
    const LayoutContext natural = WithLimit(lc, 0);
    for (const ElementPtr& c : g.children)
      rows = std::max(rows, ChildHeightInRow(c.get(), natural));
    return std::max(rows, 3);
  }
  for (const ElementPtr& c : g.children) rows += InnerHeight(c.get(), lc);
  return rows;
}

int GroupWidth(Group& g, const LayoutContext& lc) {
  if (g.Kind() == kKindSerial) {
    SerialPlan plan;
    if (PlanSerialRows(g, lc, plan)) return plan.width;
    return NaturalSerialWidth(g, lc);
  }
  int w = 0;
  for (ElementPtr& c : g.children) w = std::max(w, InnerWidth(c.get(), lc));
  return std::max(w, 5 * lc.unit);
}

// The x is the right edge and y the top; the group is entered and left at the level y + (r + 1) *
// u, wrapped or not. The width is worked out again here, so the context must carry the limit the
// group was measured with.
void DrawGroup(Group& g, const LayoutContext& lc, int x, int y) {
  const int u = lc.unit, r = lc.rowsPerContact, h = u / 2;
  const int width = GroupWidth(g, lc);
  Painter& dc = lc.dc;
  if (g.Kind() == kKindSerial) {
    // Online each child passes on what leaves it: the stack's top is the power coming in.
    const int depth = lc.flow ? lc.flow->Depth() : 0;
    // Draws one child from pos and returns how far right the next one starts, the half unit after
    // a box included. The child's flow is pushed only after it is drawn, because a nested group
    // takes the stack's top as its own input.
    auto drawChild = [&](Element* c, const LayoutContext& cl, int pos, int top) {
      const int w = InnerWidth(c, cl);
      const Pen in = TopPen(lc);
      if (c->IsBox()) {
        DrawInner(c, cl, pos + w, top + r * u - h);
        const int row = top + (r + 1) * u;
        if (lc.flow) lc.flow->Push(ElementFlow(c, in));
        UsePen(lc, TopPen(lc));
        if (c->IsNegated()) Circle(dc, pos + w, row, h);
        else dc.Line({pos + w, row}, {pos + w + h, row});
        return w + h;
      }
      DrawInner(c, cl, pos + w, top);
      if (lc.flow) lc.flow->Push(ElementFlow(c, in));
      return w;
    };
    // The caller pushes the flow of the whole group itself, so the entries pushed for the children
    // have to go.
    auto restore = [&] {
      if (lc.flow) lc.flow->SetDepth(depth);
      UsePen(lc, Pen::kNormal);
    };
    const int left = x - width;
    SerialPlan plan;
    if (!PlanSerialRows(g, lc, plan)) {
      const LayoutContext natural = WithLimit(lc, 0);
      int pos = left;
      for (ElementPtr& c : g.children)
        if (c) pos += drawChild(c.get(), natural, pos, y);
      return restore();
    }
    const int firstLevel = y + (r + 1) * u;
    UsePen(lc, TopPen(lc));
    dc.Line({left, firstLevel}, {left + u, firstLevel});
    int rowTop = y, row = 0, end = left + u;
    for (const Placed& p : plan.items) {
      if (p.row != row) {
        // To the right edge, down, back to the row start and down to the next row's level.
        const int level = rowTop + (r + 1) * u;
        // The way back runs along the boundary between the two rows. The downward wire at x - h
        // lies in the unit that the plan added right of the widest row, so it stays clear of the
        // children.
        const int nextTop = rowTop + plan.rowHeights[row] * u;
        const int nextLevel = nextTop + (r + 1) * u;
        UsePen(lc, TopPen(lc));
        dc.Line({end, level}, {x - h, level});
        WireWithArrow(dc, {x - h, level}, {x - h, nextTop});
        WireWithArrow(dc, {x - h, nextTop}, {left + u, nextTop});
        WireWithArrow(dc, {left + u, nextTop}, {left + u, nextLevel});
        rowTop = nextTop;
        row = p.row;
      }
      end = left + p.x + drawChild(p.e, WithLimit(lc, p.limit), left + p.x, rowTop);
    }
    const int lastLevel = rowTop + (r + 1) * u;
    UsePen(lc, TopPen(lc));
    dc.Line({end, lastLevel}, {x, lastLevel});
    if (lastLevel != firstLevel) dc.Line({x, lastLevel}, {x, firstLevel});
    return restore();
  }
  // Every branch starts with the power coming in; the wire after it has what it passes.
  const Pen in = TopPen(lc);
  const int depth = lc.flow ? lc.flow->Depth() : 0;
  const int left = x - width;
  int top = y, firstRow = -1, lastRow = -1;
  for (ElementPtr& c : g.children) {
    if (!c) continue;
    const int w = InnerWidth(c.get(), lc);
    const int drop = c->Kind() == kKindModuleBox ? r * u - h : 0;
    // Each branch is fed by the group's input, not by the branch drawn before it, so the stack
    // goes back to its depth on entry.
    if (lc.flow) lc.flow->SetDepth(depth);
    DrawInner(c.get(), lc, left + w, top + drop);
    const int row = top + (r + 1) * u;
    if (firstRow < 0) firstRow = row;
    lastRow = row;
    UsePen(lc, lc.flow ? ElementFlow(c.get(), in) : Pen::kNormal);
    dc.Line({left + w, row}, {x, row});
    top += InnerHeight(c.get(), lc) * u;
  }
  if (lc.flow) lc.flow->SetDepth(depth);
  // A single branch needs no uprights. The left one carries the incoming power, the right one what
  // the group as a whole lets through.
  if (firstRow >= 0 && lastRow > firstRow) {
    UsePen(lc, in);
    dc.Line({left, firstRow}, {left, lastRow});
    UsePen(lc, lc.flow ? ElementFlow(&g, in) : Pen::kNormal);
    dc.Line({x, lastRow}, {x, firstRow});
  }
  UsePen(lc, Pen::kNormal);
}

// --- assignment ------------------------------------------------------------------------------

int AssignHeight(const Assign& a, const LayoutContext& lc) {
  // Two targets take five rows: with DrawAssign's flag clear they stand in rows 2 and 3, counted
  // from 0, below the free first row and the junction's row.
  return std::max(InnerHeight(a.inner.get(), lc), static_cast<int>(a.coils.Size()) + 3);
}

int AssignWidth(Assign& a, const LayoutContext& lc) {
  return TargetColumn(a.coils, lc) + InnerWidth(a.inner.get(), lc) + 2 * lc.unit;
}

// Works from the right edge leftwards: target column, one unit of wires, junction, inner element.
// The junction and target rectangles are stored here for HitAssign and AddUpdateRects, so a draw
// has to come before those. The flag puts the first target level with the junction instead of one
// row below.
void DrawAssign(Assign& a, const LayoutContext& lc, int xRight, int yTop, bool flag) {
  const int u = lc.unit, h = u / 2;
  Painter& dc = lc.dc;
  const int colLeft = xRight - TargetColumn(a.coils, lc);
  a.junction = {colLeft - 2 * u, yTop + u, colLeft - u, yTop + 2 * u};
  dc.SetPen(kBlack);
  dc.Frame(a.junction);
  const int junctionMid = a.junction.top + h;
  int row = a.junction.top + (flag ? 0 : u);
  int lastMid = junctionMid;
  for (size_t i = 0; i < a.coils.Size(); ++i, row += u) {
    Coil* c = a.coils.At(i);
    if (!c) continue;
    const int tw = std::max(dc.TextWidth(c->Operand()), 1);
    c->rect = {xRight - tw, row, xRight, row + u};
    // Online with its value; a wider text runs on to the right, where the rung has room.
    DrawOperandText(OneLineContext(lc), c->rect, c->Operand(), c->monitor, false, Align::kRight, true, false);
    lastMid = row + h;
    if (c->IsSetReset()) {
      Rect sr{colLeft, row, colLeft + u, row + u};
      dc.Frame(sr);
      dc.Text(sr, c->IsNegated() ? "R" : "S", Align::kCentre, kBlack);
      dc.Line({colLeft - h, lastMid}, {colLeft, lastMid});
    } else {
      // The column is at least half a unit and a pixel wider than each operand, so this stub ends
      // just before the text.
      dc.Line({colLeft - h, lastMid}, {colLeft + h, lastMid});
    }
  }
  if (lastMid != junctionMid) dc.Line({colLeft - h, lastMid}, {colLeft - h, junctionMid});
  int from = a.junction.right;
  if (a.inner && a.inner->IsNegated()) Circle(dc, a.junction.left - h, junctionMid, h);
  dc.Line({from, junctionMid}, {flag ? a.junction.right + h + 2 : colLeft - h, junctionMid});
  if (a.inner) {
    // An operand is moved down one unit to stand level with the junction; other elements start at
    // yTop.
    const int top = a.junction.top - u + (a.inner->IsOperand() ? u : 0);
    const int innerRight = a.junction.left - (a.inner->IsNegated() ? h : 0);
    DrawInner(a.inner.get(), lc, innerRight, top);
    // A function block's further outputs stand between its body and the junction: its own
    // output crosses their column.
    if (a.inner->IsBox() && BoxOutputColumn(static_cast<const Box&>(*a.inner), lc) > 0) {
      dc.SetPen(kBlack);
      dc.Line({static_cast<const Box&>(*a.inner).body.right, junctionMid}, {innerRight, junctionMid});
    }
  }
}

// Part 0 is the junction, i + 1 is target i and -1 is the unit of wire right of the junction. The
// slot is carried over, because HitRung sets it before the search goes down the tree.
bool HitAssign(const Assign& a, const LayoutContext& lc, int x, int y, Hit& hit) {
  if (Contains(a.junction, x, y)) {
    hit = {&a, 0, false, {}, a.junction, hit.slot};
    return true;
  }
  for (size_t i = 0; i < a.coils.Size(); ++i) {
    const Coil* c = a.coils.At(i);
    if (c && Contains(c->rect, x, y)) {
      hit = {&a, static_cast<int>(i) + 1, true, c->Operand(), c->rect, hit.slot};
      return true;
    }
  }
  Rect right{a.junction.right, a.junction.top, a.junction.right + lc.unit, a.junction.bottom};
  if (Contains(right, x, y)) {
    hit = {&a, -1, false, {}, right, hit.slot};
    return true;
  }
  return HitInner(a.inner.get(), lc, x, y, hit);
}

// --- rung ------------------------------------------------------------------------------------

namespace {
bool IsArrowCoil(const Coil& c) { return c.HasFlags(Coil::kJump | Coil::kReturn); }

std::string_view ArrowLabel(const Coil& c) {
  return c.HasFlags(Coil::kReturn) ? std::string_view("Return") : std::string_view(c.Operand());
}

// How far right of the coil bus a jump's or a return's label reaches: the lead of one unit
// (and the negation's circle), the arrowheads and the text.
int ArrowCoilReach(const Coil& c, const Painter& dc, int u) {
  // With unit 10 and a label 34 wide a jump reaches 10 + 5 + 34 = 49, a return 10 + 10 + 5 + 34 =
  // 59. DrawRung places the parts by the same sums, so both must change together.
  const int h = u / 2;
  const bool isReturn = c.HasFlags(Coil::kReturn);
  return u + (c.IsNegated() ? h : 0) + (isReturn ? 2 * h : 0) + h + std::max(dc.TextWidth(ArrowLabel(c)), u);
}

// With line breaks the input tree has the line less the rails' margins and the coils.
LayoutContext TreeContext(const Rung& rung, const LayoutContext& lc) {
  // The floor of one unit matters, as a limit of 0 would switch wrapping off. The eleven units are
  // the ten that RungWidth adds plus one, so a tree within the limit keeps the rung below the line
  // width. This reads coilColumn, which RungWidth must have set before.
  return WithLimit(lc, lc.networkBreaks
                           ? std::max(lc.lineWidth - 11 * lc.unit - rung.coilColumn, lc.unit)
                           : 0);
}
}  // namespace

// Also sets coilColumn, on which TreeContext, RungHeight and DrawRung rely, and overlong. The
// result is never below the line width, so rungs that fit the line share the same right rail.
int RungWidth(Rung& rung, const LayoutContext& lc) {
  const int u = lc.unit, step = 5 * u;
  int c = 0;
  for (size_t i = 0; i < rung.coils.Size(); ++i) {
    const Coil* coil = rung.coils.At(i);
    if (!coil) continue;
    if (IsArrowCoil(*coil)) {
      // The label with its arrows ends half a unit before the right rail.
      const int over = ArrowCoilReach(*coil, lc.dc, u) + u / 2 - step;
      // Counts what exceeds the five units that are there anyway, rounded up to steps of five:
      // with unit 10 a reach of 59 gives 59 + 5 - 50 = 14 and so 50.
      if (over > c) c = step > 0 ? step * ((over + step - 1) / step) : over;
      continue;
    }
    const int tw = lc.dc.TextWidth(coil->Operand());
    // Rounded down, unlike the arrow coils: with a step of 50 an operand 40 wide adds nothing and
    // one 120 wide adds 100.
    if (tw > c) c = step > 0 ? step * (tw / step) : tw;
  }
  for (ElementPtr& e : rung.further) c = std::max(c, InnerWidth(e.get(), lc));
  if (!rung.further.empty()) c += u;
  rung.coilColumn = std::max(c, 0);
  const int natural = rung.input ? InnerWidth(rung.input.get(), TreeContext(rung, lc)) + 10 * u +
                                       rung.coilColumn
                                 : rung.coilColumn + 11 * u;
  rung.overlong = natural >= lc.lineWidth;
  return natural < lc.lineWidth ? lc.lineWidth : natural;
}

// With line breaks on, RungWidth has to run first, since the tree's height depends on the limit
// that coilColumn gives. Each coil slot takes r + 2 rows, so two coils with r = 1 take six.
int RungHeight(const Rung& rung, const LayoutContext& lc) {
  const int r = lc.rowsPerContact;
  int rows = static_cast<int>(rung.coils.Size()) * (r + 2);
  for (const ElementPtr& e : rung.further) rows += InnerHeight(e.get(), lc);
  if (!rung.further.empty()) rows += 1;
  // Without coils the further elements start at the connection row.
  if (!rung.further.empty() && rung.coils.Size() == 0) rows += r + 1;
  if (rung.input) rows = std::max(rows, InnerHeight(rung.input.get(), TreeContext(rung, lc)));
  return std::max(rows, r + 2);
}

// The x is the right rail and top the first row; the coils and further elements are placed from x,
// the input tree from the left rail. The draw stores the rectangles that HitRung and
// AddUpdateRects read later, and it renews the drag marks.
void DrawRung(Rung& rung, const LayoutContext& lc, int x, int top) {
  const int u = lc.unit, r = lc.rowsPerContact, h = u / 2, step = 5 * u;
  Painter& dc = lc.dc;
  RungWidth(rung, lc);
  const int c = rung.coilColumn;
  const int bottom = top + RungHeight(rung, lc) * u;
  const int leftRail = lc.left + lc.numberColumn + u, bus = x - 5 * u - c;
  const int row = top + (r + 1) * u;
  // Online power leaves the left rail; what reaches the coil bus feeds every coil.
  if (lc.flow) {
    lc.flow->Clear();
    lc.flow->Push(Pen::kFlow);
  }
  dc.SetPen(kBlack);
  dc.Fill({x, top, x + 2, bottom}, kBlack);
  if (rung.input) {
    const LayoutContext tree = TreeContext(rung, lc);
    const int treeWidth = InnerWidth(rung.input.get(), tree);
    const int treeRight = leftRail + treeWidth;
    DrawInner(rung.input.get(), tree, treeRight, rung.input->IsBox() ? top + r * u - h : top);
    if (lc.flow) lc.flow->Push(ElementFlow(rung.input.get(), Pen::kFlow));
    UsePen(lc, TopPen(lc));
    dc.Line({treeRight, row}, {bus, row});
  } else {
    UsePen(lc, TopPen(lc));
    dc.Line({leftRail, row}, {bus, row});
  }
  // Taken once here, because drawing the further elements may change the stack, while the coils
  // and those elements all get the same power.
  const Pen output = TopPen(lc);
  dc.Fill({leftRail, top, leftRail + 2, bottom}, lc.flow ? lc.flowColour : kBlack);
  // The wire's last five units before the bus, one unit high and centred on the connection row.
  rung.body = {x - 10 * u - c, top + r * u + h, bus, row + h};
  // While dragging: a contact onto the wire of an empty rung, a coil or box to the coils.
  rung.marks = 0;
  const int dragged = lc.drag && lc.drag->element ? lc.drag->element->Kind() : kKindNone;
  if (lc.drag) {
    const bool treePart = dragged == kKindContact || dragged == kKindSerial || dragged == kKindParallel;
    if (!rung.input && DrawInsertMark(dc, *lc.drag, lc.network, x - 6 * u - c, row) && treePart)
      rung.marks |= kMarkLeft;
    if (DrawInsertMark(dc, *lc.drag, lc.network, bus + u / 4 + 2, top + r * u) && !treePart)
      rung.marks |= kMarkCoils;
  }

  int prevRow = -1;
  for (size_t i = 0; i < rung.coils.Size(); ++i) {
    Coil* coil = rung.coils.At(i);
    if (!coil) continue;
    // The quarter unit lowers the operand's cell only and is taken off again for the wire. With r
    // = 1 and unit 20 the second coil has its cell at top + 65 and its wire at top + 100.
    const int cellTop = top + static_cast<int>(i) * (r + 2) * u + u / 4;
    const Rect cell{bus, cellTop, x - c, cellTop + r * u};
    const int coilRow = cellTop - u / 4 + (r + 1) * u;
    UsePen(lc, output);
    // The bus is drawn piece by piece from coil to coil, so an empty slot is bridged when the next
    // coil is drawn.
    if (prevRow >= 0) dc.Line({bus, coilRow}, {bus, prevRow});
    prevRow = coilRow;
    if (IsArrowCoil(*coil)) {
      // The label cell moves one unit right and down to the connection row.
      const bool isReturn = coil->HasFlags(Coil::kReturn);
      const std::string_view label = ArrowLabel(*coil);
      const int left = bus + u;
      int arrowX = left;
      if (coil->IsNegated()) {
        Circle(dc, left, coilRow, h);
        arrowX += h;
      }
      dc.Line({bus, coilRow}, {arrowX, coilRow});
      UsePen(lc, Pen::kNormal);
      if (isReturn) {
        // A return has an arrowhead on either side of its label: this one points back to the bus,
        // the later one points right.
        dc.Polygon({{arrowX + h, coilRow - h}, {arrowX, coilRow}, {arrowX + h, coilRow + h}});
        arrowX += h;
      }
      const int tw = dc.TextWidth(label);
      // At least a unit wide, so that an empty label can still be hit.
      coil->rect = {arrowX + h, coilRow - h, arrowX + h + std::max(tw, u), coilRow + h};
      if (isReturn)
        dc.Polygon({{coil->rect.right, coilRow - h}, {coil->rect.right + h, coilRow},
                    {coil->rect.right, coilRow + h}});
      else
        dc.Polygon({{arrowX, coilRow - h}, {arrowX + h, coilRow}, {arrowX, coilRow + h}});
      dc.Text(coil->rect, label, Align::kLeft, kBlack);
      continue;
    }
    coil->commentRect = {};
    if (lc.comments) {
      // The cell splits into the comment above and the operand's bottom rows.
      coil->rect = {cell.left + 3, cell.top, cell.right - 3, cell.bottom};
      const int rows = OperandRows(lc, coil->Operand(), coil->monitor, coil->rect);
      coil->commentRect = {coil->rect.left, coil->rect.top, coil->rect.right, coil->rect.bottom - rows * u};
      coil->rect.top = coil->commentRect.bottom;
      dc.Fill(coil->commentRect, kCommentBack);
      DrawWrappedComment(dc, coil->commentRect, LDDisplayComment(coil->Operand(), coil->GetComment(), lc.host),
                         u, kGreen);
    } else {
      // The operand above the symbol, as wide as its text rounded up to five units.
      const int tw = dc.TextWidth(coil->Operand());
      // With a step of 50 a text 34 wide keeps its own width, while one 48 wide is not below 46
      // and takes the full 50.
      const int area = step > 0 ? step * (tw / step + 1) : tw;
      const int mid = (cell.left + cell.right) / 2;
      int w = tw < area - 4 ? tw : area;
      w = std::max(w, u);
      coil->rect = {mid - w / 2, cell.top, mid - w / 2 + w, cell.bottom};
    }
    DrawOperandText(lc, coil->rect, coil->Operand(), coil->monitor, false, Align::kCentre);
    UsePen(lc, Pen::kNormal);
    const int lb = cell.left + 2 * u, rb = cell.right - 2 * u;
    dc.Fill({lb, coilRow - h, lb + 2, coilRow + h + 1}, kBlack);
    dc.Fill({rb - 2, coilRow - h, rb, coilRow + h + 1}, kBlack);
    dc.Line({lb, coilRow - h}, {lb + h / 2, coilRow - h});
    dc.Line({lb, coilRow + h}, {lb + h / 2, coilRow + h});
    dc.Line({rb, coilRow - h}, {rb - h / 2, coilRow - h});
    dc.Line({rb, coilRow + h}, {rb - h / 2, coilRow + h});
    // Bit 0 is reset on a set/reset coil and increment on an increment/decrement coil.
    const char* letter = coil->IsSetReset() ? (coil->IsNegated() ? "R" : "S")
                         : coil->IsIncDec() ? (coil->IsNegated() ? "I" : "D")
                                            : nullptr;
    if (letter)
      dc.Text({lb + 2, coilRow - h, rb - 2, coilRow + h}, letter, Align::kCentre, kBlack);
    else if (coil->IsNegated())
      dc.Line({lb + 4, coilRow + h - 2}, {rb - 4, coilRow - h + 2});
    UsePen(lc, output);
    dc.Line({bus, coilRow}, {lb, coilRow});
    dc.Line({x, coilRow}, {rb, coilRow});
    UsePen(lc, Pen::kNormal);
    // While dragging: a coil goes below this one.
    coil->transient &= ~kMarkBelowCoil;
    if (lc.drag && DrawInsertMark(dc, *lc.drag, lc.network, (cell.left + cell.right) / 2, coilRow + u) &&
        dragged == kKindRung)
      coil->transient |= kMarkBelowCoil;
  }

  // Without coils the elements start at the connection row; RungHeight adds r + 1 rows for that
  // case and has to agree.
  int y = rung.coils.Size() > 0 ? top + static_cast<int>(rung.coils.Size()) * (r + 2) * u : row;
  UsePen(lc, Pen::kNormal);
  int lastConnection = -1;
  for (ElementPtr& e : rung.further) {
    if (!e) continue;
    const int w = InnerWidth(e.get(), lc);
    // A box with the enable row is drawn a row higher and a module call has its instance
    // above it: keep either within the element's rows.
    // A module call with the enable row needs both rows above its frame.
    const Element* inner = e->IsAssign() ? static_cast<const Assign&>(*e).inner.get() : e.get();
    const bool box = inner && inner->IsBox();
    const bool instanceRow =
        box && (lc.host ? static_cast<const Box*>(inner)->ShowsInstance(*lc.host) : inner->Kind() == kKindModuleBox);
    const int commentRows = box ? BoxCommentRows(static_cast<const Box&>(*inner), lc) : 0;
    const int drawY = y + (box && inner->IsStandalone() ? u : 0) + (instanceRow ? u : 0) + commentRows * u;
    DrawInner(e.get(), lc, bus + h + w, drawY, true);
    // A box's enable row takes the power: the wire runs on into it, left of its pins' texts.
    const bool enable = box && inner->IsStandalone();
    // With unit 10 and drawY 100 the wire meets an enable row at 95, the middle of the row above;
    // otherwise it runs at 115, the level at which DrawAssign puts the middle of its junction.
    lastConnection = enable ? drawY - u + h : drawY + u + h;
    UsePen(lc, output);
    dc.Line({bus, lastConnection}, {enable ? static_cast<const Box&>(*inner).body.left : bus + h, lastConnection});
    UsePen(lc, Pen::kNormal);
    y += InnerHeight(e.get(), lc) * u;
  }
  UsePen(lc, output);
  if (lastConnection >= 0) dc.Line({bus, row}, {bus, lastConnection});
  UsePen(lc, Pen::kNormal);
}

// The operand and symbol of coil i both answer with part i + 1, its comment with ~i, so the first
// coil's comment is -1 and the second's -2.
bool HitRung(const Rung& rung, const LayoutContext& lc, int x, int y, Hit& hit) {
  if (Contains(rung.body, x, y)) {
    hit = {&rung, 0, false, {}, rung.body, hit.slot};
    return true;
  }
  for (size_t i = 0; i < rung.coils.Size(); ++i) {
    const Coil* c = rung.coils.At(i);
    if (!c) continue;
    const int part = static_cast<int>(i) + 1;
    if (Contains(c->rect, x, y)) {
      hit = {&rung, part, true, c->Operand(), c->rect, hit.slot};
      return true;
    }
    Rect symbol = SymbolRect(c->rect, lc.unit, IsArrowCoil(*c));
    if (Contains(symbol, x, y)) {
      hit = {&rung, part, false, {}, symbol, hit.slot};
      return true;
    }
    if (lc.comments && Contains(c->commentRect, x, y)) {
      hit = {&rung, ~static_cast<int>(i), true, c->GetComment(), c->commentRect, hit.slot};
      return true;
    }
  }
  for (size_t i = 0; i < rung.further.size(); ++i) {
    // Set before the call, because HitAssign copies the slot into its result; a hit in the input
    // tree is told apart by -1.
    hit.slot = static_cast<int>(i);
    if (HitInner(rung.further[i].get(), lc, x, y, hit)) return true;
  }
  hit.slot = -1;
  return HitInner(rung.input.get(), lc, x, y, hit);
}

// --- cell rectangles -------------------------------------------------------------------------

namespace {
void AddNonEmpty(RectList& list, const Rect& r) {
  if (r.right > r.left && r.bottom > r.top) list.AddRect(r);
}

// Assignments pass symbols as false, so with symbolsOnly set they add nothing here; rungs pass
// true and add the symbols in both cases.
void AddCoilRects(const CoilList& coils, const LayoutContext& lc, RectList& list, bool symbolsOnly,
                  bool symbols) {
  for (size_t i = 0; i < coils.Size(); ++i) {
    const Coil* c = coils.At(i);
    if (!c) continue;
    if (symbols) AddNonEmpty(list, SymbolRect(c->rect, lc.unit, IsArrowCoil(*c)));
    if (symbolsOnly) continue;
    AddNonEmpty(list, c->rect);
    if (lc.comments) AddNonEmpty(list, c->commentRect);
  }
}
}  // namespace

// Works on the rectangles stored by the last draw, so it has to run after one. A null element adds
// nothing. With symbolsOnly set, texts and comments are left out, but the walk still goes down the
// whole tree.
void AddUpdateRects(const Element* e, const LayoutContext& lc, RectList& list, bool symbolsOnly) {
  if (!e) return;
  const int u = lc.unit;
  if (e->IsBox()) {
    const auto& box = static_cast<const Box&>(*e);
    const Rect& b = box.body;
    if (!symbolsOnly) {
      AddNonEmpty(list, {b.left, b.top, b.right, b.top + u});
      if (lc.host ? box.ShowsInstance(*lc.host) : box.Kind() == kKindModuleBox)
        AddNonEmpty(list, {b.left, b.top - u, b.right, b.top});
      if (lc.comments) AddNonEmpty(list, box.commentRect);
      for (size_t k = 0; k < box.Outputs().Size(); ++k)
        if (const Coil* c = box.Outputs().At(k)) AddNonEmpty(list, c->rect);
    }
    AddNonEmpty(list, {b.left, b.top + u, b.right, b.bottom});
    // An enable row pushes the pins down by one: with unit 10 and a body top of 100 the first
    // pin's row starts at 120 instead of 110.
    const int first = box.IsStandalone() ? 1 : 0;
    for (size_t i = 0; i < box.Pins().size(); ++i) {
      const int rowTop = b.top + (static_cast<int>(i) + 1 + first) * u;
      AddNonEmpty(list, {b.left - u / 2, rowTop, b.left, rowTop + u});
      AddUpdateRects(box.Pins()[i].get(), lc, list, symbolsOnly);
    }
    return;
  }
  switch (e->Kind()) {
    case kKindOperand:
      if (!symbolsOnly) AddNonEmpty(list, static_cast<const Operand&>(*e).rect);
      break;
    case kKindContact: {
      const auto& c = static_cast<const Contact&>(*e);
      if (!symbolsOnly) {
        AddNonEmpty(list, c.body);
        if (lc.comments) AddNonEmpty(list, c.commentRect);
      }
      AddNonEmpty(list, SymbolRect(c.body, u, false));
      break;
    }
    case kKindSerial:
    case kKindParallel:
      // A group adds no rectangle of its own, only those of its children.
      for (const ElementPtr& child : static_cast<const Group&>(*e).children)
        AddUpdateRects(child.get(), lc, list, symbolsOnly);
      break;
    case kKindAssign: {
      const auto& a = static_cast<const Assign&>(*e);
      AddNonEmpty(list, a.junction);
      AddCoilRects(a.coils, lc, list, symbolsOnly, false);
      AddUpdateRects(a.inner.get(), lc, list, symbolsOnly);
      break;
    }
    case kKindJump: {
      const auto& j = static_cast<const Jump&>(*e);
      // The label counts as text, the junction as a symbol.
      if (!symbolsOnly) AddNonEmpty(list, j.labelRect);
      AddNonEmpty(list, j.junction);
      AddUpdateRects(j.inner.get(), lc, list, symbolsOnly);
      break;
    }
    case kKindReturn: {
      const auto& r = static_cast<const Return&>(*e);
      AddNonEmpty(list, r.junction);
      AddUpdateRects(r.inner.get(), lc, list, symbolsOnly);
      break;
    }
    case kKindRung: {
      const auto& rung = static_cast<const Rung&>(*e);
      AddNonEmpty(list, rung.body);
      AddCoilRects(rung.coils, lc, list, symbolsOnly, true);
      for (const ElementPtr& f : rung.further) AddUpdateRects(f.get(), lc, list, symbolsOnly);
      AddUpdateRects(rung.input.get(), lc, list, symbolsOnly);
      break;
    }
    default:
      break;
  }
}

}  // namespace ladder
