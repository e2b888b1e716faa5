// The editing commands of every element class on small rungs, with the letter-code text the
// normalised rung writes afterwards; the element factory of the insert commands; the normal form.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ladder/commands.h"
#include "ladder/network.h"
#include "ladder/pou_list.h"

using namespace ladder;

namespace {

// Gives the export text of a rung in its normal form. Normalising works on a clone, so the rung
// under test keeps its real shape and the test can go on using it. The heading of the first
// network is checked and cut off; if the text were shorter than the heading, substr would throw
// std::out_of_range.
std::string RungText(const Rung& rung) {
  NetworkList list;
  auto net = std::make_unique<Network>(rung.Clone());
  net->root->Normalize();
  list.Add(net);
  MemoryStream out;
  EXPECT_TRUE(list.ExportText(out, DefaultHost()));
  std::string t = out.Text();
  const std::string head = "\r\n\"\"*** 0001 ***\r\n";
  EXPECT_EQ(t.substr(0, head.size()), head);
  return t.substr(head.size());
}

// Two contacts A and B in series driving the coil Q.
std::unique_ptr<Rung> TwoContacts() {
  auto rung = std::make_unique<Rung>();
  auto serial = std::make_unique<Serial>();
  serial->children.push_back(std::make_unique<Contact>("A"));
  serial->children.push_back(std::make_unique<Contact>("B"));
  rung->input = std::move(serial);
  rung->coils.Add("Q");
  return rung;
}

// Returns the owning pointer and not the contact, because a command may put another element into
// this slot, such as the group made by a parallel contact. The cast holds only while the input is
// a serial group with at least two children.
ElementPtr& SlotOfB(Rung& rung) { return static_cast<Serial&>(*rung.input).children[1]; }

// A tree part as the clipboard holds it: a group, here of a single contact. Normalising dissolves
// it after the paste, which is why the expected texts show P without brackets of its own.
std::unique_ptr<Serial> TreePart(const char* op) {
  auto s = std::make_unique<Serial>();
  s->children.push_back(std::make_unique<Contact>(op));
  return s;
}

}  // namespace

TEST(Commands, FactoryForInsertCommands) {
  auto box = LDCreateElement(kCmdInsertBox, std::make_unique<Operand>("MW1"), "+");
  ASSERT_TRUE(box && box->IsBox());
  auto& pins = static_cast<Box&>(*box).Pins();
  ASSERT_EQ(pins.size(), 2u);  // the operator's second operand is a new "???" pin
  EXPECT_EQ(static_cast<Operand&>(*pins[0]).Text(), "MW1");
  EXPECT_EQ(static_cast<Operand&>(*pins[1]).Text(), "???");
  auto unnamed = LDCreateElement(kCmdInsertBox, nullptr, "");
  EXPECT_EQ(static_cast<Box&>(*unnamed).Name(), "???");
  auto assign = LDCreateElement(kCmdAssign, std::make_unique<Operand>("MW1"), {});
  ASSERT_EQ(assign->Kind(), kKindAssign);
  ASSERT_EQ(static_cast<Assign&>(*assign).coils.Size(), 1u);
  EXPECT_EQ(static_cast<Assign&>(*assign).coils.At(0)->Operand(), "???");
  auto jump = LDCreateElement(kCmdJump, std::make_unique<Operand>("M1"), {});
  ASSERT_EQ(jump->Kind(), kKindJump);
  EXPECT_EQ(static_cast<Jump&>(*jump).label, "???");
  EXPECT_TRUE(static_cast<Jump&>(*jump).inner->IsOperand());
  auto ret = LDCreateElement(kCmdReturn, nullptr, {});
  ASSERT_EQ(ret->Kind(), kKindReturn);
  EXPECT_EQ(LDCreateElement(kCmdContact, nullptr, {}), nullptr);
}

TEST(Commands, ContactCommandsWithTheirText) {
  struct Case {
    const char* what;
    int command;
    bool treeOnClipboard;
    const char* text;
  };
  const Case cases[] = {
      {"negate", kCmdNegate, false, "w( :A;\r\nun :B;\r\n)\r\nq :Q;\r\n"},
      {"delete", kCmdDelete, false, "w( :A;\r\n)\r\nq :Q;\r\n"},
      {"cut", kCmdCutElement, false, "w( :A;\r\n)\r\nq :Q;\r\n"},
      {"copy", kCmdCopyElement, false, "w( :A;\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      // The new contact goes left of the selected one; the serial pair merges into the row.
      {"contact", kCmdContact, false, "w( :A;\r\nu :???;\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      {"parallel contact", kCmdParallelContact, false,
       "w( :A;\r\nu( :B;\r\no :???;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste", kCmdPaste, true, "w( :A;\r\nu :P;\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      // A timer of the insert name, its pin 0 fed by the tree, left of the contact.
      {"box", kCmdBox, false, "w( :A;\r\nus:???;\r\n\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      {"paste after", kCmdPasteAfter, true, "w( :A;\r\nu :B;\r\nu :P;\r\n)\r\nq :Q;\r\n"},
      {"paste below", kCmdPasteBelow, true,
       "w( :A;\r\nu( :B;\r\no :P;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste above", kCmdPasteAbove, true,
       "w( :A;\r\nu( :P;\r\no :B;\r\n)\r\n)\r\nq :Q;\r\n"},
  };
  PouHost pou;
  for (const Case& c : cases) {
    auto rung = TwoContacts();
    Clipboard clip;
    clip.SetInsertName("Timer");
    if (c.treeOnClipboard) clip.tree = TreePart("P");
    ASSERT_TRUE(ContactCanExecute(static_cast<Contact&>(*SlotOfB(*rung)), c.command, {}, clip))
        << c.what;
    ASSERT_TRUE(ContactExecute(SlotOfB(*rung), c.command, {}, clip, pou)) << c.what;
    // The comparison is made after normalising, so a command may nest its groups differently as
    // long as the normal form agrees.
    EXPECT_EQ(RungText(*rung), c.text) << c.what;
  }
}

namespace {
// Writes the element as it stands, without normalising. The tests of refused commands compare this
// form, because RungText would hide a stray single-child group left behind by such a command.
std::string Stored(const Element& e) {
  MemoryStream m;
  WriteContext ctx(m, DefaultHost());
  EXPECT_TRUE(e.Write(ctx, true));
  return m.Text();
}
}  // namespace

// The name ends at the first CR or LF and holds at most 79 characters, so 100 times x comes back
// as 79. One clipboard serves all the cases in turn, so each call has to replace the previous name
// completely.
TEST(Commands, InsertNameIsOneLineOf79Characters) {
  Clipboard clip;
  struct Case {
    std::string text, name;
  };
  for (const Case& c : {Case{"Timer", "Timer"}, {"Counter\r\nmore", "Counter"},
                        {"AB\nC", "AB"}, {std::string(100, 'x'), std::string(79, 'x')},
                        {"", ""}}) {
    clip.SetInsertName(c.text);
    EXPECT_EQ(clip.insertName, c.name);
  }
}

TEST(Commands, RefusedCommandsChangeNothing) {
  auto rung = TwoContacts();
  const std::string before = Stored(*rung);
  Clipboard empty;
  // A selection is a part number and a flag saying that a text was hit. Negate, delete, cut and
  // contact succeed on this same contact without the flag in the test above, so here the flag is
  // what stops them.
  Selection onText{0, true};
  for (int command : {kCmdNegate, kCmdDelete, kCmdCutElement, kCmdContact, kCmdPaste}) {
    EXPECT_FALSE(ContactCanExecute(static_cast<Contact&>(*SlotOfB(*rung)), command, onText,
                                   empty));
    EXPECT_FALSE(ContactExecute(SlotOfB(*rung), command, onText, empty)) << command;
  }
  // Pasting needs a tree part or a copied function-block box on the clipboard.
  for (int command : {kCmdPaste, kCmdPasteAfter, kCmdPasteBelow, kCmdPasteAbove, kCmdCoil}) {
    EXPECT_FALSE(ContactExecute(SlotOfB(*rung), command, {}, empty)) << command;
  }
  Clipboard operandOnly;
  operandOnly.element = std::make_unique<Box>("ADD_MY");  // a function box is no tree part
  EXPECT_FALSE(ContactExecute(SlotOfB(*rung), kCmdPaste, {}, operandOnly));
  EXPECT_EQ(Stored(*rung), before);

  Jump jump;
  jump.label = "L";
  jump.inner = std::make_unique<Operand>("M1");
  for (int command : {kCmdAddInput, kCmdRemoveInput, kCmdElementHelp, kCmdPasteElement,
                      kCmdContact, kCmdCoil})
    EXPECT_FALSE(TransferCanExecute(jump, command, {}, empty)) << command;
  // TransferExecute takes the owning pointer, which it may replace, so the jump is cloned into a
  // slot of its own and compared there.
  ElementPtr slot = jump.Clone();
  const std::string jumpBefore = Stored(*slot);
  for (int command : {kCmdCutElement, kCmdNegate, kCmdJump}) {
    EXPECT_FALSE(TransferCanExecute(*slot, command, onText, empty));
    EXPECT_FALSE(TransferExecute(slot, command, onText, empty));
  }
  EXPECT_FALSE(TransferExecute(slot, kCmdContact, {}, empty));
  EXPECT_EQ(Stored(*slot), jumpBefore);
}

// Runs the same steps for a jump and a return, which share TransferExecute. Part 0 selects the
// condition and part 1 the junction: a cut at the junction puts the element without its condition
// in clip.element, while a cut at the condition puts that condition in clip.pin.
TEST(Commands, JumpAndReturnCommands) {
  auto make = [](int kind) -> ElementPtr {
    if (kind == kKindJump) {
      auto j = std::make_unique<Jump>();
      j->label = "L";
      j->inner = std::make_unique<Operand>("M1");
      return j;
    }
    auto r = std::make_unique<Return>();
    r->inner = std::make_unique<Operand>("M1");
    return r;
  };
  for (int kind : {kKindJump, kKindReturn}) {
    SCOPED_TRACE(kind);
    {
      // Cut on the junction: the condition stays, the bare element goes to the clipboard.
      ElementPtr slot = make(kind);
      Clipboard clip;
      ASSERT_TRUE(TransferExecute(slot, kCmdCutElement, {1, false}, clip));
      ASSERT_TRUE(slot && slot->IsOperand());
      EXPECT_EQ(static_cast<Operand&>(*slot).Text(), "M1");
      ASSERT_TRUE(clip.element);
      EXPECT_EQ(clip.element->Kind(), kind);
      // Pasted onto another element's condition, it adopts that condition.
      ElementPtr other = make(kind == kKindJump ? kKindReturn : kKindJump);
      // The target is of the other kind, so the pasted element can be told from its holder: with a
      // jump on the clipboard the target is a return, whose inner element must then be the jump.
      ASSERT_TRUE(TransferExecute(other, kCmdPasteElement, {0, false}, clip));
      Element* inner = kind == kKindJump ? static_cast<Return&>(*other).inner.get()
                                         : static_cast<Jump&>(*other).inner.get();
      ASSERT_EQ(inner->Kind(), kind);
    }
    {
      // Cut on the condition: it goes to the pin slot and "???" takes its place.
      ElementPtr slot = make(kind);
      Clipboard clip;
      ASSERT_TRUE(TransferExecute(slot, kCmdCutElement, {0, false}, clip));
      ASSERT_TRUE(clip.pin && clip.pin->IsOperand());
      EXPECT_EQ(static_cast<Operand&>(*clip.pin).Text(), "M1");
      EXPECT_EQ(Stored(*slot), Stored(*[&] {
                  ElementPtr e = make(kind);
                  (kind == kKindJump ? static_cast<Jump&>(*e).inner
                                     : static_cast<Return&>(*e).inner) =
                      std::make_unique<Operand>("???");
                  return e;
                }()));
      // Pasting the pin back restores the element.
      ASSERT_TRUE(TransferExecute(slot, kCmdPasteElement, {0, false}, clip));
      EXPECT_EQ(Stored(*slot), Stored(*make(kind)));
    }
    {
      // Delete on the junction leaves the condition; negate toggles the condition.
      ElementPtr slot = make(kind);
      Clipboard clip;
      // The negation serves as a mark: it is sent to the junction but lands on the condition, so
      // the operand left after the deletion must still carry it.
      ASSERT_TRUE(TransferExecute(slot, kCmdNegate, {1, false}, clip));
      ASSERT_TRUE(TransferExecute(slot, kCmdDeleteElement, {1, false}, clip));
      ASSERT_TRUE(slot && slot->IsOperand());
      EXPECT_TRUE(slot->IsNegated());
    }
  }
  // An insert command wraps the condition: here an assignment, which writes its line.
  auto rung = std::make_unique<Rung>();
  rung->further.push_back(make(kKindJump));
  // Taken before the wrap, to show that the text stays the same; "wa" is what a rung without an
  // input tree writes.
  const std::string plain = RungText(*rung);
  Clipboard clip;
  ASSERT_TRUE(TransferExecute(rung->further[0], kCmdAssign, {0, false}, clip));
  auto& jump = static_cast<Jump&>(*rung->further[0]);
  ASSERT_EQ(jump.inner->Kind(), kKindAssign);
  static_cast<Assign&>(*jump.inner).coils.At(0)->SetOperand("MW5");
  // A jump writes no text of its own, nor does its condition: only the rung's frame remains.
  EXPECT_EQ(plain, "wa\r\n");
  EXPECT_EQ(RungText(*rung), "wa\r\n");
}

// --- normal form -----------------------------------------------------------------------------

namespace {
ElementPtr C(const char* op) { return std::make_unique<Contact>(op); }

template <typename G>
ElementPtr Grp(std::vector<ElementPtr> kids) {
  auto g = std::make_unique<G>();
  for (auto& k : kids) g->children.push_back(std::move(k));
  return g;
}

// Lets a test write a tree as nested calls. The children are moved in one by one with a fold over
// push_back, because a braced list for the vector would have to copy them and a unique_ptr cannot
// be copied. Without arguments the fold does nothing and the group is empty.
template <typename G, typename... T>
ElementPtr G_(T... kids) {
  std::vector<ElementPtr> v;
  (v.push_back(std::move(kids)), ...);
  return Grp<G>(std::move(v));
}

std::unique_ptr<Rung> RungOf(ElementPtr input) {
  auto rung = std::make_unique<Rung>();
  rung->input = std::move(input);
  rung->coils.Add("Q");
  return rung;
}
}  // namespace

// Each tree goes through RungText, whose Normalize call is what is tested here. In the deepest
// case the two serial groups around A shrink to A, and the parallel group of B and C dissolves
// into the parallel root, which leaves three branches side by side.
TEST(Commands, NormalFormOfTheInputTree) {
  struct Case {
    const char* what;
    ElementPtr tree;
    const char* text;
  };
  // Not const, because the trees are moved out of the table when the loop uses them; each case can
  // run only once.
  Case cases[] = {
      {"a root group of one contact gives way to it", G_<Serial>(C("A")), "w :A;\r\nq :Q;\r\n"},
      {"an empty root group goes", G_<Parallel>(), "wa\r\nq :Q;\r\n"},
      {"a serial group inside a serial group merges in place",
       G_<Serial>(C("A"), G_<Serial>(C("B"), C("C")), C("D")),
       "w( :A;\r\nu :B;\r\nu :C;\r\nu :D;\r\n)\r\nq :Q;\r\n"},
      {"a parallel branch of two stays",
       G_<Serial>(C("A"), G_<Parallel>(C("B"), C("C"))),
       "w( :A;\r\nu( :B;\r\no :C;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"a single-child group of the other kind is replaced by its child",
       G_<Serial>(C("A"), G_<Parallel>(C("B"))), "w( :A;\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      {"an empty group inside goes", G_<Serial>(C("A"), G_<Parallel>(), C("B")),
       "w( :A;\r\nu :B;\r\n)\r\nq :Q;\r\n"},
      {"nesting three deep collapses",
       G_<Parallel>(G_<Serial>(G_<Serial>(C("A"))), G_<Parallel>(C("B"), C("C"))),
       "w( :A;\r\no :B;\r\no :C;\r\n)\r\nq :Q;\r\n"},
  };
  for (Case& c : cases) EXPECT_EQ(RungText(*RungOf(std::move(c.tree))), c.text) << c.what;

  // Below the coils only boxes with their enable row and the elements that hold one remain.
  auto rung = RungOf(C("A"));
  rung->further.push_back(std::make_unique<Contact>("X"));
  rung->further.push_back(LDCreateElement(kCmdAssign, std::make_unique<Operand>("X"), {}));
  auto boxAssign = LDCreateElement(kCmdAssign, LDCreateElement(kCmdInsertBox, std::make_unique<Operand>("X"), "+"), {});
  rung->further.push_back(std::move(boxAssign));
  // Normalised directly and not through RungText, since the remaining elements are inspected
  // themselves. The bare contact and the assignment of a plain operand go; the assignment of a box
  // stays.
  rung->Normalize();
  ASSERT_EQ(rung->further.size(), 1u);
  auto& kept = static_cast<Assign&>(*rung->further[0]);
  EXPECT_TRUE(kept.inner->IsStandalone());
}

// --- boxes -----------------------------------------------------------------------------------

namespace {
// The contact A drives Q; below, X + Y is assigned to Z.
std::unique_ptr<Rung> AddRung() {
  // The input, the coil and the assignment write one line each, the last being "l(:X;+:Y; q:Z;)".
  // The box is made standalone, the state the normal form test expects of a box kept below the
  // coils.
  auto rung = RungOf(C("A"));
  auto box = std::make_unique<Box>("+");
  box->Pins().push_back(std::make_unique<Operand>("X"));
  box->Pins().push_back(std::make_unique<Operand>("Y"));
  box->SetStandalone(true);
  auto a = std::make_unique<Assign>();
  a->inner = std::move(box);
  a->coils.Add("Z");
  rung->further.push_back(std::move(a));
  return rung;
}

Assign& FirstAssign(Rung& r) { return static_cast<Assign&>(*r.further[0]); }

// The contact A in series with the timer T1, whose pin 0 takes the power flow.
std::unique_ptr<Rung> TimerRung() {
  // Pin 0 is a null pointer, because the power flow from A feeds it and no operand stands there.
  // Commands aimed at that pin find no element to work on.
  auto timer = std::make_unique<Box>("Timer", true);
  timer->SetInstance("T1");
  timer->Pins().push_back(nullptr);
  timer->Outputs().Add("O1");
  return RungOf(G_<Serial>(C("A"), ElementPtr(std::move(timer))));
}

ElementPtr& TimerSlot(Rung& r) { return static_cast<Serial&>(*r.input).children[1]; }
}  // namespace

// Parts count the pins from 1, so part 1 is X and part 2 is Y, while part 0 is the box itself.
// Each case has a fresh rung and clipboard, and a refused command has to leave the base text as it
// was.
TEST(Commands, InstructionBoxCommands) {
  const std::string base = "w :A;\r\nq :Q;\r\nl(:X;+:Y; q:Z;)\r\n";
  ASSERT_EQ(RungText(*AddRung()), base);
  struct Case {
    const char* what;
    int command;
    int part;
    const char* pin;  // a pin on the clipboard
    bool ok;
    const char* text;  // after the command; the base text when refused
  };
  // In the first case Y becomes the input of the new box, so no plain operand follows the plus.
  // Deleting at part 0 puts X in the place of the box; normalising then drops the assignment of a
  // plain operand, and the whole last line is gone.
  const Case cases[] = {
      {"a new box takes pin 2 as its input", kCmdInsertBox, 2, nullptr, true,
       "w :A;\r\nq :Q;\r\nl(:X;+ q:Z;)\r\n"},
      {"paste a pin over pin 2", kCmdPasteElement, 2, "W", true,
       "w :A;\r\nq :Q;\r\nl(:X;+:W; q:Z;)\r\n"},
      {"delete at part 0 leaves pin 0, which cannot stand below the coils", kCmdDeleteElement,
       0, nullptr, true, "w :A;\r\nq :Q;\r\n"},
      {"cut of the box with its enable row", kCmdCutElement, 0, nullptr, false, nullptr},
      {"an operand pin within the operator's inputs stays", kCmdCutElement, 2, nullptr, false,
       nullptr},
      {"nor is it deleted", kCmdDeleteElement, 1, nullptr, false, nullptr},
      {"no negation of an instruction", kCmdNegate, 1, nullptr, false, nullptr},
      {"only MUX takes more inputs", kCmdAddInput, 1, nullptr, false, nullptr},
      {"paste needs a pin or element", kCmdPasteElement, 1, nullptr, false, nullptr},
      {"no pin 3", kCmdInsertBox, 3, nullptr, false, nullptr},
      {"tree commands are no box commands", kCmdContact, 1, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    auto rung = AddRung();
    Clipboard clip;
    if (c.pin) clip.pin = std::make_unique<Operand>(c.pin);
    // The box is reached through holder.inner, so a command can replace it in place. The holder is
    // passed as well, which lets a copy at part 0 take the assignment with it.
    Assign& holder = FirstAssign(*rung);
    EXPECT_EQ(BoxExecute(holder.inner, c.command, {c.part, false}, clip, &holder), c.ok)
        << c.what;
    EXPECT_EQ(RungText(*rung), c.ok ? c.text : base) << c.what;
  }
  // Copy at part 0 takes the assignment along; the rung pastes it below.
  auto rung = AddRung();
  Clipboard clip;
  Assign& holder = FirstAssign(*rung);
  ASSERT_TRUE(BoxExecute(holder.inner, kCmdCopyElement, {0, false}, clip, &holder));
  ASSERT_TRUE(clip.assign && clip.assign->IsAssign());
  ASSERT_TRUE(RungExecute(*rung, kCmdPaste, {0, false}, clip, DefaultHost()));
  EXPECT_EQ(RungText(*rung), base + "l(:X;+:Y; q:Z;)\r\n");
  // Help names the box for the window; a click on a text refuses everything.
  ASSERT_TRUE(BoxExecute(holder.inner, kCmdElementHelp, {0, false}, clip, &holder));
  EXPECT_EQ(clip.help, "+");
  EXPECT_FALSE(BoxExecute(holder.inner, kCmdElementHelp, {0, true}, clip, &holder));
}

TEST(Commands, MuxTakesMoreInputs) {
  ElementPtr slot = LDCreateElement(kCmdInsertBox, std::make_unique<Operand>("K"), "MUX");
  auto& box = static_cast<Box&>(*slot);
  // K starts as pin 0. Adding at part 1 puts a new pin before it and moves K to index 1; cutting
  // at part 1 takes the new pin out again. Counts are compared with the one the factory made, so
  // the test does not depend on how many inputs a new MUX has.
  const size_t before = box.Pins().size();
  Clipboard clip;
  ASSERT_TRUE(BoxExecute(slot, kCmdAddInput, {1, false}, clip));
  ASSERT_EQ(box.Pins().size(), before + 1);
  EXPECT_EQ(static_cast<Operand&>(*box.Pins()[0]).Text(), "???");  // before pin 1
  EXPECT_EQ(static_cast<Operand&>(*box.Pins()[1]).Text(), "K");
  // Above the operator's inputs an operand pin may be cut.
  ASSERT_TRUE(BoxExecute(slot, kCmdCutElement, {1, false}, clip));
  EXPECT_EQ(box.Pins().size(), before);
  EXPECT_EQ(static_cast<Operand&>(*clip.pin).Text(), "???");
  // On the body (part 0) a last input is appended.
  ASSERT_TRUE(BoxCanExecute(box, kCmdAddInput, {0, false}, clip));
  ASSERT_TRUE(BoxExecute(slot, kCmdAddInput, {0, false}, clip));
  ASSERT_EQ(box.Pins().size(), before + 1);
  EXPECT_EQ(static_cast<Operand&>(*box.Pins()[0]).Text(), "K");
  EXPECT_EQ(static_cast<Operand&>(*box.Pins().back()).Text(), "???");
}

// Negative parts name the output records of the box: part -2 is the first output, so -3 is refused
// on a box with one. Part 0 is the box and part 1 its pin 0, which the power flow feeds here.
TEST(Commands, FunctionBlockBoxCommands) {
  const std::string base = "w( :A;\r\nusT1\r\n\r\n)\r\nq :Q;\r\n";
  ASSERT_EQ(RungText(*TimerRung()), base);
  {
    // Copied at part 0 without pin 0; the rung pastes it in series after its tree.
    auto rung = TimerRung();
    Clipboard clip;
    ASSERT_TRUE(BoxExecute(TimerSlot(*rung), kCmdCopyElement, {0, false}, clip));
    ASSERT_TRUE(clip.element && clip.element->Kind() == kKindModuleBox);
    EXPECT_TRUE(static_cast<Box&>(*clip.element).Pins().empty());
    ASSERT_TRUE(RungExecute(*rung, kCmdPaste, {0, false}, clip, DefaultHost()));
    EXPECT_EQ(RungText(*rung), "w( :A;\r\nusT1\r\n\r\nusT1\r\n\r\n)\r\nq :Q;\r\n");
  }
  {
    // Output records: copy one, paste another over it.
    auto rung = TimerRung();
    Clipboard clip;
    ASSERT_TRUE(BoxExecute(TimerSlot(*rung), kCmdCopyElement, {-2, false}, clip));
    ASSERT_TRUE(clip.coil);
    EXPECT_EQ(clip.coil->Operand(), "O1");
    // The copy is renamed on the clipboard to make the paste visible. A single output named O2
    // afterwards means that the record was replaced and not added beside O1.
    clip.coil->SetOperand("O2");
    ASSERT_TRUE(BoxExecute(TimerSlot(*rung), kCmdPasteElement, {-2, false}, clip));
    auto& box = static_cast<Box&>(*TimerSlot(*rung));
    ASSERT_EQ(box.Outputs().Size(), 1u);
    EXPECT_EQ(box.Outputs().At(0)->Operand(), "O2");
    EXPECT_FALSE(BoxExecute(TimerSlot(*rung), kCmdCopyElement, {-3, false}, clip));
  }
  {
    // Cut at part 0: "???" takes the place of the empty pin 0.
    auto rung = TimerRung();
    Clipboard clip;
    ASSERT_TRUE(BoxExecute(TimerSlot(*rung), kCmdCutElement, {0, false}, clip));
    ASSERT_TRUE(TimerSlot(*rung)->IsOperand());
    EXPECT_EQ(clip.element->Kind(), kKindModuleBox);
  }
  // With pin 0 empty, the commands on it are refused; so are negation and the tree commands.
  auto rung = TimerRung();
  Clipboard clip;
  clip.pin = std::make_unique<Operand>("P");
  // The clipboard holds a pin, so pasting at part 1 is refused for the empty pin and not for want
  // of something to paste. At part -2 it is the other way round: the output exists, but no coil is
  // on the clipboard.
  for (auto [command, part] : std::vector<std::pair<int, int>>{
           {kCmdCutElement, 1}, {kCmdDeleteElement, 1}, {kCmdInsertBox, 1}, {kCmdAssign, 1},
           {kCmdPasteElement, 1}, {kCmdNegate, 0}, {kCmdContact, 0}, {kCmdAddInput, 0},
           {kCmdPasteElement, -2}})
    EXPECT_FALSE(BoxExecute(TimerSlot(*rung), command, {part, false}, clip))
        << command << " at " << part;
  EXPECT_EQ(RungText(*rung), base);
}

// --- assignments -----------------------------------------------------------------------------

namespace {
// The module PUMP called with X, its outputs assigned to Z1 and Z2.
std::unique_ptr<Rung> ModuleRung() {
  auto box = std::make_unique<Box>("PUMP", true);
  box->SetInstance("M1");
  box->Pins().push_back(std::make_unique<Operand>("X"));
  box->SetStandalone(true);
  auto a = std::make_unique<Assign>();
  a->inner = std::move(box);
  a->coils.Add("Z1");
  a->coils.Add("Z2");
  auto rung = std::make_unique<Rung>();
  rung->further.push_back(std::move(a));
  return rung;
}
}  // namespace

TEST(Commands, AssignmentCommands) {
  // Part 0 is the junction, parts from 1 up are the targets in order, and part -1 is the
  // connection to the inner element. The head is common to all the cases, since these commands
  // touch only the targets.
  const std::string head = "wa\r\n:PUMP;\r\nm:X;\r\n";
  ASSERT_EQ(RungText(*ModuleRung()), head + "l(O32 q:Z1;)\r\nl(O33 q:Z2;)\r\n");
  struct Case {
    const char* what;
    int command;
    int part;
    const char* coil;  // an output record on the clipboard
    bool ok;
    const char* tail;
  };
  const Case cases[] = {
      {"cut the first target", kCmdCutElement, 1, nullptr, true, "l(O32 q:Z2;)\r\n"},
      {"delete the second target", kCmdDeleteElement, 2, nullptr, true, "l(O32 q:Z1;)\r\n"},
      {"a new target before the first", kCmdRemoveInput, 1, nullptr, true,
       "l(O32 q:???;)\r\nl(O33 q:Z1;)\r\nl(O34 q:Z2;)\r\n"},
      {"a new target at the end", kCmdRemoveInput, 0, nullptr, true,
       "l(O32 q:Z1;)\r\nl(O33 q:Z2;)\r\nl(O34 q:???;)\r\n"},
      {"paste a target before the second", kCmdPasteElement, 2, "Z9", true,
       "l(O32 q:Z1;)\r\nl(O33 q:Z9;)\r\nl(O34 q:Z2;)\r\n"},
      {"no copy of a box with its enable row at the junction", kCmdCopyElement, 0, nullptr,
       false, nullptr},
      {"no insert at its junction", kCmdInsertBox, 0, nullptr, false, nullptr},
      {"no target 3", kCmdDeleteElement, 3, nullptr, false, nullptr},
      {"paste of a target needs one", kCmdPasteElement, 1, nullptr, false, nullptr},
      {"no set/reset", kCmdSetReset, 1, nullptr, false, nullptr},
      {"no negation", kCmdNegate, 0, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    auto rung = ModuleRung();
    Clipboard clip;
    if (c.coil) clip.coil = std::make_unique<Coil>(c.coil);
    EXPECT_EQ(AssignExecute(rung->further[0], c.command, {c.part, false}, clip), c.ok) << c.what;
    EXPECT_EQ(RungText(*rung),
              head + (c.ok ? c.tail : "l(O32 q:Z1;)\r\nl(O33 q:Z2;)\r\n")) << c.what;
  }
  {
    // Without targets the assignment gives way to its box, which keeps its enable row.
    auto rung = ModuleRung();
    Clipboard clip;
    // The second target goes first, so that part 1 still names Z1 in the next step. Once the last
    // target is cut, the slot holds the box itself, and clip.select must point at it because the
    // assignment is no longer there.
    ASSERT_TRUE(AssignExecute(rung->further[0], kCmdDeleteElement, {2, false}, clip));
    ASSERT_TRUE(AssignExecute(rung->further[0], kCmdCutElement, {1, false}, clip));
    ASSERT_TRUE(rung->further[0]->IsBox());
    EXPECT_EQ(clip.select, rung->further[0].get());
    EXPECT_EQ(RungText(*rung), head);
  }
  {
    // The connection of a box with its enable row is not cut; that of an operand is: the
    // operand stays, the bare assignment goes to the clipboard.
    auto rung = ModuleRung();
    Clipboard clip;
    EXPECT_FALSE(AssignExecute(rung->further[0], kCmdCutElement, {-1, false}, clip));
    ElementPtr slot = LDCreateElement(kCmdAssign, std::make_unique<Operand>("X"), {});
    ASSERT_TRUE(AssignExecute(slot, kCmdCutElement, {-1, false}, clip));
    ASSERT_TRUE(slot->IsOperand());
    ASSERT_TRUE(clip.element && clip.element->IsAssign());
    EXPECT_EQ(static_cast<Assign&>(*clip.element).inner, nullptr);
    EXPECT_EQ(static_cast<Assign&>(*clip.element).coils.Size(), 1u);
  }
  // An assignment of a plain operand: the insert commands wrap the operand.
  ElementPtr slot = LDCreateElement(kCmdAssign, std::make_unique<Operand>("X"), {});
  Clipboard clip;
  // X moves into the new box as pin 0, and the box takes its place inside the assignment.
  ASSERT_TRUE(AssignExecute(slot, kCmdInsertBox, {0, false}, clip));
  auto& a = static_cast<Assign&>(*slot);
  ASSERT_TRUE(a.inner && a.inner->IsBox());
  EXPECT_EQ(clip.select, a.inner.get());
  EXPECT_EQ(static_cast<Operand&>(*static_cast<Box&>(*a.inner).Pins()[0]).Text(), "X");
}

// --- rungs -----------------------------------------------------------------------------------

TEST(Commands, RungCommands) {
  // Each case replays its steps on one rung with one clipboard, which lets a later step paste what
  // an earlier one cut. Part 0 means the rung as a whole and part 1 its first coil. These commands
  // leave the input alone, so its text is a fixed prefix.
  const std::string tree = "w( :A;\r\nu :B;\r\n)\r\n";
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> steps;  // command, part
    const char* insertName;
    const char* text;
  };
  // Set/reset goes round in five steps, from q through s, r, j and i back to q. A negated coil
  // enters the same round at s and loses its negation. A jump or return stays last: a new coil
  // goes before it, and when both are requested the second replaces the first.
  const Case cases[] = {
      {"a coil at the end", {{kCmdCoil, 0}}, "", "q :Q;\r\nq :???;\r\n"},
      {"a coil before the selected one", {{kCmdCoil, 1}}, "", "q :???;\r\nq :Q;\r\n"},
      {"negate", {{kCmdNegate, 1}}, "", "qn :Q;\r\n"},
      {"set", {{kCmdSetReset, 1}}, "", "s :Q;\r\n"},
      {"reset", {{kCmdSetReset, 1}, {kCmdSetReset, 1}}, "", "r :Q;\r\n"},
      {"decrement", {{kCmdSetReset, 1}, {kCmdSetReset, 1}, {kCmdSetReset, 1}}, "", "j :Q;\r\n"},
      {"increment", std::vector<std::pair<int, int>>(4, {kCmdSetReset, 1}), "", "i :Q;\r\n"},
      {"round to output", std::vector<std::pair<int, int>>(5, {kCmdSetReset, 1}), "",
       "q :Q;\r\n"},
      {"a negated output is set next", {{kCmdNegate, 1}, {kCmdSetReset, 1}}, "", "s :Q;\r\n"},
      {"delete the coil", {{kCmdDelete, 1}}, "", ""},
      {"cut and paste back after a new coil", {{kCmdCutElement, 1}, {kCmdCoil, 0}, {kCmdPaste, 0}},
       "", "q :???;\r\nq :Q;\r\n"},
      {"a jump ends the rung", {{kCmdJumpCoil, 0}}, "", "q :Q;\r\nb <Label>;\r\n"},
      {"a new coil goes before the jump", {{kCmdJumpCoil, 0}, {kCmdCoil, 0}}, "",
       "q :Q;\r\nq :???;\r\nb <Label>;\r\n"},
      {"a return replaces the jump: a jump without a label", {{kCmdJumpCoil, 0}, {kCmdReturnCoil, 0}},
       "", "q :Q;\r\nb;\r\n"},
      {"a jump replaces the return", {{kCmdReturnCoil, 0}, {kCmdJumpCoil, 0}}, "",
       "q :Q;\r\nb <Label>;\r\n"},
      {"an output box of an operator is assigned", {{kCmdOutputBox, 0}}, "+",
       "q :Q;\r\nl(:???;+:???; q:???;)\r\n"},
  };
  for (const Case& c : cases) {
    auto rung = TwoContacts();
    Clipboard clip;
    clip.insertName = c.insertName;
    for (auto [command, part] : c.steps) {
      ASSERT_TRUE(RungCanExecute(*rung, command, {part, false}, clip)) << c.what;
      ASSERT_TRUE(RungExecute(*rung, command, {part, false}, clip, DefaultHost())) << c.what;
    }
    EXPECT_EQ(RungText(*rung), tree + c.text) << c.what;
  }
  struct TreeCase {
    int command;
    const char* insertName;
    const char* text;
  };
  // Applied to the rung, a tree command works on the whole input: the contact and the box are
  // added after B, and the parallel contact makes the row of A and B the first of two branches.
  const TreeCase trees[] = {
      {kCmdContact, "", "w( :A;\r\nu :B;\r\nu :???;\r\n)\r\nq :Q;\r\n"},
      {kCmdParallelContact, "", "w(( :A;\r\nu :B;\r\n)\r\no :???;\r\n)\r\nq :Q;\r\n"},
      {kCmdBox, "Timer", "w( :A;\r\nu :B;\r\nus:???;\r\n\r\n)\r\nq :Q;\r\n"},
  };
  PouHost pou;
  for (const TreeCase& c : trees) {
    auto rung = TwoContacts();
    Clipboard clip;
    clip.insertName = c.insertName;
    ASSERT_TRUE(RungExecute(*rung, c.command, {0, false}, clip, pou));
    EXPECT_TRUE(clip.editSelected);
    EXPECT_EQ(RungText(*rung), c.text) << c.command;
  }
  // A timer after the coils is a call with its instance at once, as it is read back.
  {
    auto rung = TwoContacts();
    Clipboard clip;
    clip.insertName = "Timer";
    ASSERT_TRUE(RungExecute(*rung, kCmdOutputBox, {0, false}, clip, pou));
    ASSERT_EQ(rung->further.size(), 1u);
    const Element* e = rung->further[0].get();
    // The box may stand directly below the coils or inside an assignment, so an assignment is
    // stepped through first.
    if (e->Kind() == kKindAssign) e = static_cast<const Assign&>(*e).inner.get();
    ASSERT_TRUE(e && e->IsBox());
    EXPECT_TRUE(static_cast<const Box&>(*e).IsModuleCall());
    EXPECT_EQ(static_cast<const Box&>(*e).Instance(), "???");
    EXPECT_NE(RungText(*rung).find("s:???;"), std::string::npos) << RungText(*rung);
  }
  // On an empty rung a new contact becomes the tree.
  Rung empty;
  Clipboard clip;
  ASSERT_TRUE(RungExecute(empty, kCmdContact, {0, false}, clip, DefaultHost()));
  EXPECT_EQ(RungText(empty), "w :???;\r\n");
}

TEST(Commands, RefusedRungCommandsChangeNothing) {
  auto rung = TwoContacts();
  const std::string before = Stored(*rung);
  Clipboard clip;
  // Coil commands need a selected coil; paste needs something on the clipboard.
  for (auto [command, part] : std::vector<std::pair<int, int>>{
           {kCmdCutElement, 0}, {kCmdCopyElement, 2}, {kCmdDelete, 0}, {kCmdSetReset, 0},
           {kCmdNegate, 2}, {kCmdPaste, 0}, {kCmdAddInput, 1}, {kCmdElementHelp, 1}}) {
    // The rung has one coil, so part 2 is out of range and part 0 selects no coil. Both functions
    // are called, since a command that RungCanExecute refuses must also do nothing when it is
    // executed.
    EXPECT_FALSE(RungCanExecute(*rung, command, {part, false}, clip)) << command;
    EXPECT_FALSE(RungExecute(*rung, command, {part, false}, clip, DefaultHost())) << command;
  }
  EXPECT_FALSE(RungExecute(*rung, kCmdCoil, {1, true}, clip, DefaultHost()));
  // A tree part is not pasted while a coil is selected.
  clip.tree = TreePart("P");
  EXPECT_FALSE(RungExecute(*rung, kCmdPaste, {1, false}, clip, DefaultHost()));
  // A second jump is refused.
  EXPECT_EQ(Stored(*rung), before);
  ASSERT_TRUE(RungExecute(*rung, kCmdJumpCoil, {0, false}, clip, DefaultHost()));
  // Taken anew, because the first jump did change the rung; the refused second one is measured
  // against this state.
  const std::string withJump = Stored(*rung);
  EXPECT_FALSE(RungExecute(*rung, kCmdJumpCoil, {0, false}, clip, DefaultHost()));
  EXPECT_EQ(Stored(*rung), withJump);
}

// --- groups ----------------------------------------------------------------------------------

TEST(Commands, GroupRangeCommands) {
  auto abc = [] { return RungOf(G_<Serial>(C("A"), C("B"), C("C"))); };
  struct Case {
    const char* what;
    int command;
    int first, last;
    bool treeOnClipboard;
    const char* text;
  };
  // The indexes first and last are inclusive. Cutting 0 to 1 leaves C alone, and normalising puts
  // it in the place of the group, hence "w :C;". Pasting below 0 to 1 makes a row of A and B, sets
  // P parallel to it and keeps C behind in series, which accounts for the three opening brackets.
  const Case cases[] = {
      {"cut two", kCmdCutElement, 0, 1, false, "w :C;\r\nq :Q;\r\n"},
      {"delete one", kCmdDelete, 1, 1, false, "w( :A;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"copy changes nothing", kCmdCopyElement, 0, 2, false,
       "w( :A;\r\nu :B;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"negate one", kCmdNegate, 1, 1, false, "w( :A;\r\nun :B;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"a contact before the range", kCmdContact, 1, 2, false,
       "w( :A;\r\nu :???;\r\nu :B;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"a contact below the range", kCmdParallelContact, 1, 2, false,
       "w( :A;\r\nu(( :B;\r\nu :C;\r\n)\r\no :???;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste before the range", kCmdPaste, 1, 2, true,
       "w( :A;\r\nu :P;\r\nu :B;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"paste after the range", kCmdPasteAfter, 0, 0, true,
       "w( :A;\r\nu :P;\r\nu :B;\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"paste below the range", kCmdPasteBelow, 0, 1, true,
       "w((( :A;\r\nu :B;\r\n)\r\no :P;\r\n)\r\nu :C;\r\n)\r\nq :Q;\r\n"},
      {"paste above one", kCmdPasteAbove, 2, 2, true,
       "w( :A;\r\nu :B;\r\nu( :P;\r\no :C;\r\n)\r\n)\r\nq :Q;\r\n"},
  };
  for (const Case& c : cases) {
    auto rung = abc();
    Clipboard clip;
    if (c.treeOnClipboard) clip.tree = TreePart("P");
    const Selection sel{RangePart(c.first, c.last), false};
    ASSERT_TRUE(GroupCanExecute(static_cast<Group&>(*rung->input), c.command, sel, clip))
        << c.what;
    ASSERT_TRUE(GroupExecute(rung->input, c.command, sel, clip, DefaultHost())) << c.what;
    EXPECT_EQ(RungText(*rung), c.text) << c.what;
    // The tree part is a group of the selected children, so its size is last - first + 1: the copy
    // of 0 to 2 gives 3.
    if (c.command == kCmdCutElement || c.command == kCmdCopyElement) {
      ASSERT_TRUE(clip.tree) << c.what;
      EXPECT_EQ(static_cast<Group&>(*clip.tree).children.size(),
                static_cast<size_t>(c.last - c.first + 1));
    }
  }
  // Refused: a reversed or too long range, negating two, paste without a tree part, text.
  auto rung = abc();
  const std::string before = Stored(*rung);
  Clipboard clip;
  // The indexes end at 2, so 2 to 1 is reversed and 1 to 3 runs past C. The clipboard stays empty,
  // which refuses the paste, and the last case is a coil command, which a group does not take.
  for (auto [command, first, last, onText] : std::vector<std::tuple<int, int, int, bool>>{
           {kCmdDelete, 2, 1, false}, {kCmdDelete, 1, 3, false}, {kCmdNegate, 0, 1, false},
           {kCmdPaste, 0, 0, false}, {kCmdCutElement, 0, 0, true}, {kCmdCoil, 0, 0, false}})
    EXPECT_FALSE(GroupExecute(rung->input, command, {RangePart(first, last), onText}, clip,
                              DefaultHost()))
        << command;
  EXPECT_EQ(Stored(*rung), before);
}
