// The power flow of the online display through contacts and groups, the pen stack, the drop
// marks and the rules of where a dragged element may land.
#include <gtest/gtest.h>

#include "ladder/commands.h"
#include "ladder/flow.h"
#include "editors/operand.h"

using namespace ladder;

namespace {
// A contact with a monitored bit: 1, 0, or -1 for a value not yet read.
std::unique_ptr<Contact> Monitored(std::vector<std::unique_ptr<WatchItem>>& items, int value,
                                   bool negated = false) {
  // The operand text is the same for each contact; only the watch item attached below tells one
  // contact from another.
  auto c = std::make_unique<Contact>("E1.0");
  c->SetNegated(negated);
  auto item = LDCreateWatchItem(LDCreateType(0), "E1.0");
  // A negative value skips SetValue altogether, so the item stays in the state it has before the
  // first reading. That is how the tests get an unread value, not by writing some special byte.
  if (value >= 0) {
    const uint8_t v = static_cast<uint8_t>(value);
    item->SetValue(&v, true);
  }
  // The contact holds a bare pointer while the item belongs to the caller's vector, so that vector
  // has to outlive the contact. Moving the unique_ptr into it, or a later growth of the vector,
  // leaves the item at its address and the pointer valid.
  c->monitor = item.get();
  items.push_back(std::move(item));
  return c;
}
}  // namespace

TEST(Flow, ContactsPassPowerOnlyWhereItComesIn) {
  struct Case {
    int value;
    bool negated;
    Pen in, out;
  };
  // Missing power decides before the value does: an unread contact with kNormal coming in gives
  // kNormal, not kUnknown. Negation turns the bit first, so 0 negated passes flow and 1 negated
  // stops it. Unknown power stays unknown even through a closed contact.
  const Case cases[] = {
      {1, false, Pen::kFlow, Pen::kFlow},       {0, false, Pen::kFlow, Pen::kNormal},
      {0, true, Pen::kFlow, Pen::kFlow},        {1, true, Pen::kFlow, Pen::kNormal},
      {1, false, Pen::kNormal, Pen::kNormal},   {1, false, Pen::kUnknown, Pen::kUnknown},
      {-1, false, Pen::kFlow, Pen::kUnknown},   {-1, false, Pen::kNormal, Pen::kNormal},
      {-1, true, Pen::kUnknown, Pen::kUnknown},
  };
  // Declared outside the loop because the checks after it pick items by index, in the order of the
  // cases.
  std::vector<std::unique_ptr<WatchItem>> items;
  for (const Case& c : cases) {
    auto contact = Monitored(items, c.value, c.negated);
    EXPECT_EQ(ContactFlow(*contact, c.in), c.out) << c.value << c.negated;
  }
  // The operand's own pen, as its text is drawn.
  EXPECT_EQ(OperandPen(items[0].get(), false), Pen::kFlow);
  // Item 0 was given 1, item 1 was given 0 and item 6 was never given a value. The second argument
  // is the negation: the 0 of item 1 shows flow with true and kNormal with false.
  EXPECT_EQ(OperandPen(items[1].get(), true), Pen::kFlow);
  EXPECT_EQ(OperandPen(items[1].get(), false), Pen::kNormal);
  EXPECT_EQ(OperandPen(items[6].get(), false), Pen::kUnknown);
  EXPECT_EQ(OperandPen(nullptr, false), Pen::kUnknown);
}

TEST(Flow, GroupsCombineTheirChildren) {
  std::vector<std::unique_ptr<WatchItem>> items;
  struct Case {
    const char* what;
    bool serial;
    std::vector<int> values;
    Pen out;
  };
  // In series a 0 cuts the power, and an unread contact behind it gets none, so {0, -1} is kNormal
  // while {1, -1} is kUnknown. In parallel one conducting branch settles the result, so {0, 1, -1}
  // is kFlow; without one, an unread branch outweighs those that are off and {0, -1} is kUnknown.
  const Case cases[] = {
      {"serial all on", true, {1, 1, 1}, Pen::kFlow},
      {"serial one off", true, {1, 0, 1}, Pen::kNormal},
      {"serial one unread", true, {1, -1}, Pen::kUnknown},
      {"serial off before unread", true, {0, -1}, Pen::kNormal},
      {"parallel one on", false, {0, 1, -1}, Pen::kFlow},
      {"parallel unread, none on", false, {0, -1}, Pen::kUnknown},
      {"parallel all off", false, {0, 0}, Pen::kNormal},
      {"an empty group passes what comes in", true, {}, Pen::kFlow},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Group> g;
    if (c.serial) g = std::make_unique<Serial>();
    else g = std::make_unique<Parallel>();
    for (int v : c.values) g->children.push_back(Monitored(items, v));
    // Added to each group, also the one without values, so that case shows a null slot neither
    // stops the flow nor counts as a branch of its own.
    g->children.push_back(nullptr);  // empty slots are skipped
    EXPECT_EQ(ElementFlow(g.get(), Pen::kFlow), c.out) << c.what;
  }
  // A box passes no power.
  Box box("+");
  EXPECT_EQ(ElementFlow(&box, Pen::kFlow), Pen::kNormal);
}

TEST(Flow, PenStackDepths) {
  PenStack s;
  // The depth is the index of the top pen, not the number of pens: -1 is an empty stack and 0 a
  // stack with one pen.
  EXPECT_EQ(s.Depth(), -1);
  s.Push(Pen::kFlow);
  // The pattern for nested drawing: note the depth, push at will, then go back with one SetDepth
  // instead of one pop for each push. Here 0 is noted, two pens go on top, and the return uncovers
  // kFlow again.
  const int saved = s.Depth();
  s.Push(Pen::kNormal);
  s.Push(Pen::kUnknown);
  EXPECT_EQ(s.Top(), Pen::kUnknown);
  s.SetDepth(saved);
  EXPECT_EQ(s.Depth(), 0);
  EXPECT_EQ(s.Top(), Pen::kFlow);
  s.SetDepth(5);  // never grows
  EXPECT_EQ(s.Depth(), 0);
  s.Clear();
  EXPECT_EQ(s.Depth(), -1);
}

TEST(Flow, LeavingMonitorModeForgetsEveryItem) {
  // A rung of contacts in groups, a coil, and an assignment with a box and its own coil.
  Rung rung;
  auto parallel = std::make_unique<Parallel>();
  parallel->children.push_back(std::make_unique<Contact>("E1.0"));
  auto serial = std::make_unique<Serial>();
  serial->children.push_back(std::make_unique<Contact>("E1.1"));
  serial->children.push_back(std::make_unique<Contact>("E1.2"));
  parallel->children.push_back(std::move(serial));
  rung.input = std::move(parallel);
  rung.coils.Add("A1.0");
  auto assign = std::make_unique<Assign>();
  assign->inner = std::make_unique<Box>("+");
  assign->coils.Add("R1");
  rung.further.push_back(std::move(assign));
  WatchList list;
  rung.RegisterMonitor(list, DefaultHost());
  // Three contacts and two coils make the five. The box is given no operands here and adds none.
  ASSERT_EQ(list.GetSize(), 5);
  // The elements drop their pointers before the list is cleared, so that none is left pointing at
  // an item of a cleared list.
  ForgetMonitorItems(&rung);
  list.Clear();
  const auto& p = static_cast<const Parallel&>(*rung.input);
  EXPECT_EQ(static_cast<const Contact&>(*p.children[0]).monitor, nullptr);
  const auto& s = static_cast<const Serial&>(*p.children[1]);
  // The second contact of the inner group is the deepest one, so a null here shows that the walk
  // goes down through nested groups and past the first child.
  EXPECT_EQ(static_cast<const Contact&>(*s.children[1]).monitor, nullptr);
  EXPECT_EQ(rung.coils.At(0)->monitor, nullptr);
  EXPECT_EQ(static_cast<const Assign&>(*rung.further[0]).coils.At(0)->monitor, nullptr);
}

TEST(Flow, CompareBoxesPassPowerWhileTheirComparisonHolds) {
  // R1 > R2 with an empty pin 0: the box's own items for pins 1 and 2, and each pin's.
  auto compare = [](const char* name, bool withPin0) {
    Box box(name);
    // Pin 0 needs its slot even when it is empty, since the compared operands are found by
    // position at 1 and 2.
    box.Pins().push_back(withPin0 ? std::make_unique<Operand>("I0.0") : nullptr);
    box.Pins().push_back(std::make_unique<Operand>("R1"));
    box.Pins().push_back(std::make_unique<Operand>("R2"));
    return box;
  };
  {
    Box box = compare(">", false);
    WatchList list;
    box.RegisterMonitor(list, DefaultHost());
    // Slots 1 and 2 and the two operands hold four of the five items; slot 0 is null after
    // registering, so the box does not lead to the fifth.
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_EQ(box.monitors[0], nullptr) << "pin 0's item leaves its slot";
    // An assertion, since the next check dereferences the slot.
    ASSERT_NE(box.monitors[1], nullptr);
    EXPECT_EQ(box.monitors[1]->GetOperand().Text(), "R1");
    EXPECT_NE(static_cast<const Operand&>(*box.Pins()[2]).monitor, nullptr);
    // Both sets of pointers have to go: those in the box's own slots and the one each pin operand
    // keeps.
    ForgetMonitorItems(&box);
    EXPECT_EQ(box.monitors[1], nullptr);
    EXPECT_EQ(static_cast<const Operand&>(*box.Pins()[2]).monitor, nullptr);
  }
  struct Case {
    const char* name;
    int a, b;  // -1 for a value not read
    bool pin0;
    Pen in, out;
  };
  // The last case has both numbers read and 5 > 3 true, yet the result is kUnknown: pin 0 carries
  // an operand there, and the loop gives it no value.
  const Case cases[] = {
      {">", 5, 3, false, Pen::kFlow, Pen::kFlow},       {">", 3, 5, false, Pen::kFlow, Pen::kNormal},
      {"<=", 3, 3, false, Pen::kFlow, Pen::kFlow},      {"<>", 3, 3, false, Pen::kFlow, Pen::kNormal},
      // unsigned, as the controller compares: -1 is 65535, -5 is 65531
      {"<", 0xFFFF, 1, false, Pen::kFlow, Pen::kNormal}, {">=", 0xFFFB, 100, false, Pen::kFlow, Pen::kFlow},
      {"=", 2, 2, false, Pen::kNormal, Pen::kNormal},   // no power comes in
      {">", -1, 3, false, Pen::kFlow, Pen::kUnknown},   {">", 5, 3, true, Pen::kFlow, Pen::kUnknown},
  };
  for (const Case& c : cases) {
    // A new box and list for each case, so that a value set in one case cannot make an operand of
    // the next look read.
    Box box = compare(c.name, c.pin0);
    WatchList list;
    box.RegisterMonitor(list, DefaultHost());
    for (auto [slot, v] : {std::pair{1, c.a}, std::pair{2, c.b}}) {
      // Because negative means unread here, the large unsigned operands are written as 0xFFFF and
      // 0xFFFB in the table and not as -1 and -5.
      if (v < 0) continue;
      // The low byte comes first: 0xFFFB is handed over as FB FF, and 5 as 05 00.
      const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
      box.monitors[slot]->SetValue(bytes, true);
    }
    EXPECT_EQ(ElementFlow(&box, c.in), c.out) << c.name << " " << c.a << " " << c.b;
  }
  Box add("+");
  EXPECT_EQ(ElementFlow(&add, Pen::kFlow), Pen::kNormal) << "an instruction box passes no power";
}

TEST(Flow, ACompareWithAConstantPassesPowerInBothNotations) {
  // FW10 >= 100 with FW10 = 200: the constant's value is known at once in either notation.
  struct Case {
    int notation;
    const char* constant;
  };
  const Case cases[] = {{editors::kEnglish, "V100"}, {editors::kGerman, "K100"}};
  // The display notation is shared by the other tests, so the one found here is put back after the
  // loop.
  const int before = editors::DisplayNotation();
  for (const Case& c : cases) {
    // Set before the operands are built and registered, since V100 and K100 are each paired with
    // the notation that writes constants that way.
    editors::SetDisplayNotation(c.notation);
    Box box(">=");
    box.Pins().push_back(nullptr);
    box.Pins().push_back(std::make_unique<Operand>("FW10"));
    box.Pins().push_back(std::make_unique<Operand>(c.constant));
    WatchList list;
    box.RegisterMonitor(list, DefaultHost());
    ASSERT_NE(box.monitors[2], nullptr) << c.constant;
    // The box's slot and the pin operand have separate items, and both have to be marked as
    // constant, so each is checked by itself.
    EXPECT_TRUE(box.monitors[2]->HasFlag(WatchItem::kConstant)) << c.constant;
    const WatchItem* pinItem = static_cast<const Operand&>(*box.Pins()[2]).monitor;
    ASSERT_NE(pinItem, nullptr);
    EXPECT_TRUE(pinItem->HasFlag(WatchItem::kConstant)) << c.constant << ": the pin's own item";
    // The constant alone does not settle the comparison; the other side still has no value.
    EXPECT_EQ(ElementFlow(&box, Pen::kFlow), Pen::kUnknown) << c.constant << ": FW10 not read yet";
    const uint8_t fw10[2] = {200, 0};
    box.monitors[1]->SetValue(fw10, true);
    EXPECT_EQ(ElementFlow(&box, Pen::kFlow), Pen::kFlow) << c.constant;
    // A second value on the same item replaces the first: 50 >= 100 fails, so the power stops
    // without registering again.
    const uint8_t low[2] = {50, 0};
    box.monitors[1]->SetValue(low, true);
    EXPECT_EQ(ElementFlow(&box, Pen::kFlow), Pen::kNormal) << c.constant;
  }
  editors::SetDisplayNotation(before);
}

TEST(Flow, InsertMarks) {
  RecordingPainter dc;
  // The two integers only lend their addresses; a network is told from another by pointer.
  int network = 0, other = 0;
  DragState drag;
  drag.phase = 2;
  drag.network = &network;
  struct Case {
    int mouseX, mouseY;
    bool hovered;
  };
  // The mark is 8 x 14 around (100, 50); the mouse counts within 3 pixels more.
  for (const Case& c : {Case{100, 50, true}, {93, 40, true}, {92, 50, false}, {106, 59, true},
                        {107, 50, false}, {100, 61, false}}) {
    // Cleared for each position, so that the count of one call below belongs to this case alone.
    dc.Clear();
    drag.mouseX = c.mouseX;
    drag.mouseY = c.mouseY;
    // The mark spans 96 to 104 across and 43 to 57 down. With 3 pixels more the mouse counts from
    // 93 up to 106, while 92 and 107 miss; downwards 40 and 59 count and 61 does not.
    EXPECT_EQ(DrawInsertMark(dc, drag, &network, 100, 50), c.hovered) << c.mouseX << "," << c.mouseY;
    ASSERT_EQ(dc.CallsForTesting().size(), 1u);
    // The rectangle is the same whether hovered or not; the wider catch area shows only in the
    // colour.
    EXPECT_EQ(dc.CallsForTesting()[0], std::string("fill 96,43,104,57 ") + (c.hovered ? "00FF00" : "F0F0F0"));
  }
  // Only while moving inside the network under the mouse.
  dc.Clear();
  EXPECT_FALSE(DrawInsertMark(dc, drag, &other, 100, 50));
  // The network matches again here, so the refusal comes from the phase alone.
  drag.phase = 1;
  EXPECT_FALSE(DrawInsertMark(dc, drag, &network, 100, 50));
  EXPECT_TRUE(dc.CallsForTesting().empty());
}

TEST(Flow, MayDropAt) {
  int net = 0, otherNet = 0;
  Rung rung;
  auto serial = std::make_unique<Serial>();
  serial->children.push_back(std::make_unique<Contact>("A"));
  serial->children.push_back(std::make_unique<Contact>("B"));
  // Taken before the group moves into the rung; the rung owns it from then on and the address
  // stays the same.
  Serial* tree = serial.get();
  rung.input = std::move(serial);
  rung.coils.Add("Q1");
  rung.coils.Add("Q2");
  const Element& a = *tree->children[0];
  const Element& b = *tree->children[1];
  Box box("Timer", true);

  struct Case {
    const char* what;
    const Element* dragged;
    int draggedPart;
    bool copy;
    const void* network;
    const Element* target;
    int part;
    bool ok;
  };
  // A moved contact may not land on itself, but a copy may, as the original stays where it is.
  // RangePart(0, 1) covers A and B, so B is no target for it; RangePart(0, 0) covers A alone, and
  // B is allowed.
  const Case cases[] = {
      {"nothing dragged", nullptr, 0, false, &net, &a, 0, false},
      {"a contact onto another contact", &a, 0, false, &net, &b, 0, true},
      {"a contact onto itself", &a, 0, false, &net, &a, 0, false},
      {"a copy of a contact onto itself", &a, 0, true, &net, &a, 0, true},
      {"a contact onto its rung's marks", &a, 0, false, &net, &rung, 0, false},
      {"a group range into its own children", tree, RangePart(0, 1), false, &net, &b, 0, false},
      {"a group range onto a contact elsewhere", tree, RangePart(0, 0), false, &otherNet, &b,
       0, true},
      {"a coil onto a contact", &rung, 1, false, &net, &a, 0, false},
      {"a coil below itself", &rung, 2, false, &net, &rung, 1, false},
      {"a coil to another place of its rung", &rung, 1, false, &net, &rung, 2, true},
      {"a box to a rung", &box, 0, false, &net, &rung, 0, true},
      {"a box onto a contact", &box, 0, false, &net, &a, 0, false},
  };
  for (const Case& c : cases) {
    DragState drag;
    drag.element = c.dragged;
    drag.part = c.draggedPart;
    // The moving phase, the same for all cases, so that a refusal comes from the element and its
    // target.
    drag.phase = 2;
    drag.network = &net;
    drag.copy = c.copy;
    // The target is dereferenced, so each case needs one; only the dragged element may be null.
    EXPECT_EQ(LDMayDropAt(drag, *c.target, c.network, c.part), c.ok) << c.what;
  }
}
