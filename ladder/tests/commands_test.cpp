// The editing commands of contacts, jumps and returns on small rungs, with the letter-code
// text the rung writes afterwards, and the element factory of the insert commands.
#include <gtest/gtest.h>

#include "ladder/commands.h"
#include "ladder/network.h"

using namespace ladder;

namespace {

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

ElementPtr& SlotOfB(Rung& rung) { return static_cast<Serial&>(*rung.input).children[1]; }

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
      // The new contact goes left of the selected one.
      {"contact", kCmdContact, false, "w( :A;\r\nu( :???;\r\nu :B;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"parallel contact", kCmdParallelContact, false,
       "w( :A;\r\nu( :B;\r\no :???;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste", kCmdPaste, true, "w( :A;\r\nu(( :P;\r\n)\r\nu :B;\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste after", kCmdPasteAfter, true,
       "w( :A;\r\nu( :B;\r\nu( :P;\r\n)\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste below", kCmdPasteBelow, true,
       "w( :A;\r\nu( :B;\r\no( :P;\r\n)\r\n)\r\n)\r\nq :Q;\r\n"},
      {"paste above", kCmdPasteAbove, true,
       "w( :A;\r\nu(( :P;\r\n)\r\no :B;\r\n)\r\n)\r\nq :Q;\r\n"},
  };
  for (const Case& c : cases) {
    auto rung = TwoContacts();
    Clipboard clip;
    if (c.treeOnClipboard) clip.tree = TreePart("P");
    ASSERT_TRUE(ContactCanExecute(static_cast<Contact&>(*SlotOfB(*rung)), c.command, {}, clip))
        << c.what;
    ASSERT_TRUE(ContactExecute(SlotOfB(*rung), c.command, {}, clip)) << c.what;
    EXPECT_EQ(RungText(*rung), c.text) << c.what;
  }
}

namespace {
std::string Stored(const Element& e) {
  MemoryStream m;
  WriteContext ctx(m, DefaultHost());
  EXPECT_TRUE(e.Write(ctx, true));
  return m.Text();
}
}  // namespace

TEST(Commands, RefusedCommandsChangeNothing) {
  auto rung = TwoContacts();
  const std::string before = Stored(*rung);
  Clipboard empty;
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
  ElementPtr slot = jump.Clone();
  const std::string jumpBefore = Stored(*slot);
  for (int command : {kCmdCutElement, kCmdNegate, kCmdJump}) {
    EXPECT_FALSE(TransferCanExecute(*slot, command, onText, empty));
    EXPECT_FALSE(TransferExecute(slot, command, onText, empty));
  }
  EXPECT_FALSE(TransferExecute(slot, kCmdContact, {}, empty));
  EXPECT_EQ(Stored(*slot), jumpBefore);
}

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
      ASSERT_TRUE(TransferExecute(slot, kCmdNegate, {1, false}, clip));
      ASSERT_TRUE(TransferExecute(slot, kCmdDeleteElement, {1, false}, clip));
      ASSERT_TRUE(slot && slot->IsOperand());
      EXPECT_TRUE(slot->IsNegated());
    }
  }
  // An insert command wraps the condition: here an assignment, which writes its line.
  auto rung = std::make_unique<Rung>();
  rung->further.push_back(make(kKindJump));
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
