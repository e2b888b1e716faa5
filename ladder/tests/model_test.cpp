// Element records, coils, stored notation and the letter-code text of single elements.
#include <gtest/gtest.h>

#include <functional>

#include "editors/operand.h"
#include "ladder/iec.h"
#include "ladder/network.h"

using namespace ladder;

namespace {

// Puts the display notation and the keyword table into English before each test that uses it. The
// expectations depend on this: an input shown as I1.0 is stored as E1.0, an output O1.0 as A1.0.
struct English : ::testing::Test {
  void SetUp() override {
    editors::SetDisplayNotation(editors::kEnglish);
    IECInitKeywords(editors::kEnglish);
  }
};

// Takes ints so that hex values and character literals can stand in one list; each is cut to a
// byte here, where a direct uint8_t list would reject 'A' from a variable as narrowing.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  return v;
}

// The letter-code text of one rung as the only network, without the network's header.
std::string RungText(std::unique_ptr<Rung> rung) {
  // The list numbers its networks from 1, so a lone network gets the header 0001 and one fixed
  // head fits every caller. The checks are EXPECT because gtest's ASSERT macros return without a
  // value and cannot stand in a function that returns a string. With a text shorter than the head,
  // the final substr throws.
  NetworkList list;
  auto net = std::make_unique<Network>(std::move(rung));
  list.Add(net);
  MemoryStream out;
  EXPECT_TRUE(list.ExportText(out, DefaultHost()));
  std::string t = out.Text();
  const std::string head = "\r\n\"\"*** 0001 ***\r\n";
  EXPECT_EQ(t.substr(0, head.size()), head);
  return t.substr(head.size());
}

// Serialises one element by itself. With false as the second argument the kind byte comes out
// without bit 6, the end-of-list mark, as the leading 0x09 and 0x0A expected below show.
std::vector<uint8_t> Written(const Element& e) {
  MemoryStream m;
  WriteContext ctx(m, DefaultHost());
  EXPECT_TRUE(e.Write(ctx, false));
  return m.Bytes();
}

}  // namespace

// A kind byte carries the kind in its low bits (0x0B is a contact), bit 6 for the last entry of a
// list and bit 7 for negation: 0x8B is 0x80 + 0x0B, 0x4B is 0x40 + 0x0B. An operand follows as a
// length byte and its stored text, so 0x03 counts the three characters of ":A;".
TEST_F(English, KindBytesAndLists) {
  // 0x8B a negated contact, 0x4B a contact that ends its list, 0xFF none and the end.
  MemoryStream m(Bytes({0x8B, 0x03, ':', 'A', ';', 0x00, 0xFF, 0x4B, 0x03, ':', 'B', ';'}));
  ReadContext ctx(m, DefaultHost());
  ElementList list;
  ASSERT_TRUE(ReadElementList(ctx, list));
  ASSERT_EQ(list.size(), 2u);  // the 0x00 slot; 0xFF adds nothing
  EXPECT_TRUE(list[0]->IsNegated());
  EXPECT_EQ(static_cast<Contact*>(list[0].get())->Operand(), "A");
  EXPECT_EQ(list[1], nullptr);
  // Five bytes of contact, one of empty slot and one of 0xFF make 7. The contact behind them
  // belongs to whatever reads next and must stay unread.
  EXPECT_EQ(m.GetReadPos(), 7);  // 0xFF carries bit 6: the list ended there

  // Here bit 6 sits on a real element: the contact is added first and then ends the list, whereas
  // 0xFF ends it without adding an entry.
  MemoryStream m2(Bytes({0x4B, 0x03, ':', 'B', ';'}));
  ReadContext ctx2(m2, DefaultHost());
  ElementList one;
  ASSERT_TRUE(ReadElementList(ctx2, one));
  ASSERT_EQ(one.size(), 1u);

  // An empty group writes its kind byte and 0xFF; an empty middle slot writes 0x00.
  Serial empty;
  EXPECT_EQ(Written(empty), Bytes({0x09, 0xFF}));
  Parallel gap;
  gap.children.push_back(std::make_unique<Contact>("A"));
  gap.children.emplace_back();
  gap.children.push_back(std::make_unique<Contact>("B"));
  // The slot between A and B keeps its place as 0x00, so a reader gets three entries back. Bit 6
  // goes on B alone, turning its 0x0B into 0x4B.
  EXPECT_EQ(Written(gap), Bytes({0x0A, 0x0B, 3, ':', 'A', ';', 0x00, 0x4B, 3, ':', 'B', ';'}));
}

TEST_F(English, CoilsAndCoilLists) {
  Coil c("LAMP");
  c.SetComment("note");
  c.SetSetResetForTesting(true);
  MemoryStream m;
  WriteContext w(m, DefaultHost());
  ASSERT_TRUE(c.Write(w));
  // The flag byte 2 is set/reset. The length 0x0E is 14: eight characters of "(*note*)" and six of
  // ":LAMP;", so comment and operand share one counted string. With the two leading bytes that
  // makes 16.
  EXPECT_EQ(m.Text(), std::string("\x02\x0E(*note*):LAMP;", 16));
  m.SeekRead(0);
  ReadContext r(m, DefaultHost());
  Coil back;
  ASSERT_TRUE(back.Read(r));
  EXPECT_EQ(back.Operand(), "LAMP");
  EXPECT_EQ(back.GetComment(), "note");
  EXPECT_TRUE(back.IsSetReset());

  // Delimiters inside a comment cannot end it early: the operand survives, the comment as typed.
  Coil tricky("LAMP");
  tricky.SetComment("a *) b (* c");
  MemoryStream mt;
  WriteContext wt(mt, DefaultHost());
  ASSERT_TRUE(tricky.Write(wt));
  mt.SeekRead(0);
  ReadContext rt(mt, DefaultHost());
  Coil trickyBack;
  ASSERT_TRUE(trickyBack.Read(rt));
  EXPECT_EQ(trickyBack.Operand(), "LAMP");
  EXPECT_EQ(trickyBack.GetComment(), "a *) b (* c");

  Coil plain("X");
  MemoryStream m2;
  WriteContext w2(m2, DefaultHost());
  plain.Write(w2);
  // The explicit length is needed because the flag byte is zero: built from the bare literal, the
  // string would end before its first character.
  EXPECT_EQ(m2.Text(), std::string("\x00\x03:X;", 5));

  // Three coils of a version-40 file: a one-byte count; written again: 16 bits.
  MemoryStream old(Bytes({3, 0, 1, 'A', 1, 1, 'B', 4, 1, 'C'}));
  ReadContext r40(old, DefaultHost());
  // The version decides how wide the count is, so it has to be set before the list is read. After
  // the count, each coil is a flag byte, a length and its text: 0 is plain, 1 negated, 4 a jump.
  r40.version = 40;
  CoilList list;
  ASSERT_TRUE(list.Read(r40));
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_TRUE(list.At(1)->IsNegated());
  EXPECT_TRUE(list.At(2)->HasFlags(Coil::kJump));
  MemoryStream again;
  WriteContext w40(again, DefaultHost());
  ASSERT_TRUE(list.Write(w40));
  // The count is written low byte first, so three coils give 3 and then 0.
  EXPECT_EQ(again.Bytes()[0], 3);
  EXPECT_EQ(again.Bytes()[1], 0);

  // Version 0: a 16-bit flag whose non-zero value means negated.
  MemoryStream v0(Bytes({1, 0, 0x10, 0x00, 1, 'Q'}));
  ReadContext r0(v0, DefaultHost());
  r0.version = 0;
  CoilList l0;
  ASSERT_TRUE(l0.Read(r0));
  // The flags are compared as a whole: the stored 0x10 must turn into the negated flag and must
  // not survive as a bit of its own.
  EXPECT_EQ(l0.At(0)->Flags(), Coil::kNegated);
}

// Each row is checked in both directions, so a row belongs in the table only if it converts back
// to exactly the same text. Conversions that hold one way stand after the loop.
TEST_F(English, StoredNotation) {
  struct Case {
    const char* display;
    const char* stored;
  };
  const Case cases[] = {
      {"START", ":START;"}, {"@START", "&:START;"}, {"", ""},
      {"I1.0", "E1.0"},     {"O1.0", "A1.0"},       {"V100", "@100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OperandToStored(c.display, DefaultHost()), c.stored) << c.display;
    EXPECT_EQ(OperandToDisplay(c.stored, DefaultHost()), c.display) << c.stored;
  }
  EXPECT_EQ(OperandToDisplay("not an operand", DefaultHost()), "not an operand");
  // Old files hold an empty operand as a symbol without a name.
  EXPECT_EQ(OperandToDisplay(":;", DefaultHost()), "");
}

TEST_F(English, BoxNamesKeepTheirMeaning) {
  struct Case {
    const char* name;
    const char* stored;
    int kind;
  };
  const Case cases[] = {
      {"Timer", "@TIMER", kKindModuleBox}, {"Counter", "@COUNTER", kKindModuleBox},
      {"+", "@+", kKindBox},               {"ORN", "@ORN", kKindBox},
      {"NOT", "@NOT", kKindBox},           {"MYFUNC", ":MYFUNC;", kKindFunctionBox},
  };
  // Each name is applied to a box, written inside an assignment and read back. The kind is checked
  // before and after, since a name stored with the wrong marks would come back as another kind of
  // box.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Box box;
    box.ApplyText(c.name, DefaultHost());
    EXPECT_EQ(box.Kind(), c.kind);
    NetworkList list;
    auto rung = std::make_unique<Rung>();
    auto assign = std::make_unique<Assign>();
    // The assignment owns its inner element, while this box lives on the stack, so a heap copy
    // goes into the tree.
    assign->inner = box.Clone();
    assign->coils.Add("R");
    rung->further.push_back(std::move(assign));
    auto net = std::make_unique<Network>(std::move(rung));
    list.Add(net);
    MemoryStream kop, out;
    ASSERT_TRUE(list.Write(kop, out, DefaultHost()));
    // The stored bytes are looked at directly, because a round trip alone would also pass if
    // writing and reading agreed on a wrong form.
    EXPECT_NE(kop.Text().find(c.stored), std::string::npos);
    kop.SeekRead(0);
    NetworkList back;
    ASSERT_TRUE(back.Read(kop, DefaultHost()));
    auto* r = static_cast<Rung*>(back.GetAt(0)->root.get());
    auto* b = static_cast<Box*>(static_cast<Assign*>(r->further[0].get())->inner.get());
    EXPECT_EQ(b->Name(), c.name);
    EXPECT_EQ(b->Kind(), c.kind);
    EXPECT_TRUE(b->IsStandalone());
  }
  // The operator keeps its least number of pins: "+" gets two.
  Box plus;
  // ApplyText returns the pin count and also creates the pins, which is why the tests below can
  // assign Pins()[0] and Pins()[1] without adding them first.
  EXPECT_EQ(plus.ApplyText("+", DefaultHost()), 2);
  EXPECT_EQ(plus.Pins().size(), 2u);
}

TEST_F(English, LetterCodeOfRungsContactsAndPins) {
  {
    // A rung without input opens with a bare "wa". The coil's operand appears in stored notation,
    // so O1.0 is written as A1.0.
    auto r = std::make_unique<Rung>();
    r->coils.Add("O1.0");
    EXPECT_EQ(RungText(std::move(r)), "wa\r\nq A1.0\r\n");
  }
  {
    auto r = std::make_unique<Rung>();
    r->coils.Add("NEXT").SetFlags(Coil::kJump, true);
    EXPECT_EQ(RungText(std::move(r)), "wa\r\nb NEXT;\r\n");
  }
  {
    auto r = std::make_unique<Rung>();
    r->coils.Add("O1.0");
    r->coils.Add("").SetFlags(Coil::kReturn, true);
    // The return is the jump without a label, after the other coils.
    EXPECT_EQ(RungText(std::move(r)), "wa\r\nq A1.0\r\nb;\r\n");
  }
  {
    auto r = std::make_unique<Rung>();
    auto c = std::make_unique<Contact>("DOOR");
    c->SetNegated(true);
    c->SetComment("two\r\nlines");
    // The carriage return and the line feed each become a space, hence the two spaces between the
    // words in the expected text.
    r->input = std::move(c);
    // The comment stays on its line: a second line would be a statement.
    EXPECT_EQ(RungText(std::move(r)), "wn :DOOR; \"two  lines\r\n");
  }
  {
    auto r = std::make_unique<Rung>();
    r->input = std::make_unique<Contact>("NOP");
    EXPECT_EQ(RungText(std::move(r)), "wa\r\n");
  }
  {
    // A NOP in a branch drops out of its AND or OR, as the compiler takes no "ua" or "oa"; a
    // group of nothing but NOPs is a NOP itself.
    struct Case {
      const char* what;
      // A factory rather than a finished tree: elements are held by unique_ptr, and the loop over
      // const cases could not move one out.
      std::function<ElementPtr()> tree;
      const char* text;
    };
    auto c = [](const char* op) { return ElementPtr(std::make_unique<Contact>(op)); };
    // The first argument must be a Serial or a Parallel, as the cast to Group is unchecked.
    // Children are added in order, which decides who follows the opening "w(" and who gets a
    // connector.
    auto group = [](ElementPtr g, ElementPtr a, ElementPtr b) {
      auto& kids = static_cast<Group&>(*g).children;
      kids.push_back(std::move(a));
      kids.push_back(std::move(b));
      return g;
    };
    auto serial = [&](ElementPtr a, ElementPtr b) { return group(std::make_unique<Serial>(), std::move(a), std::move(b)); };
    auto parallel = [&](ElementPtr a, ElementPtr b) { return group(std::make_unique<Parallel>(), std::move(a), std::move(b)); };
    // The brackets stay when one operand is left, as in "w( :A;" and ")", but go when none is: a
    // tree of NOPs gives the same "wa" as an empty rung. The match is case-sensitive, so "nop" is
    // written as a symbol.
    const Case cases[] = {
        {"parallel", [&] { return parallel(c("A"), c("NOP")); }, "w( :A;\r\n)\r\n"},
        {"series, first", [&] { return serial(c("NOP"), c("B")); }, "w( :B;\r\n)\r\n"},
        {"nested", [&] { return serial(c("A"), parallel(c("NOP"), c("NOP"))); }, "w( :A;\r\n)\r\n"},
        {"only NOPs", [&] { return parallel(c("NOP"), serial(c("NOP"), c("NOP"))); }, "wa\r\n"},
        {"nop is an operand", [&] { return parallel(c("A"), c("nop")); }, "w( :A;\r\no :nop;\r\n)\r\n"},
    };
    for (const Case& k : cases) {
      auto r = std::make_unique<Rung>();
      r->input = k.tree();
      EXPECT_EQ(RungText(std::move(r)), k.text) << k.what;
    }
  }
  {
    // Set, reset, increment, decrement and negated plain coils.
    auto r = std::make_unique<Rung>();
    // Negation selects within each pair: set/reset gives s plain and r negated, while the counting
    // pair gives j plain and i negated. An ordinary negated coil is qn.
    r->coils.Add("A").SetSetResetForTesting(true);
    auto& reset = r->coils.Add("B");
    reset.SetSetResetForTesting(true);
    reset.SetNegated(true);
    auto& inc = r->coils.Add("C");
    inc.SetIncDecForTesting(true);
    inc.SetNegated(true);
    r->coils.Add("D").SetIncDecForTesting(true);
    r->coils.Add("Z").SetNegated(true);
    EXPECT_EQ(RungText(std::move(r)),
              "wa\r\ns :A;\r\nr :B;\r\ni :C;\r\nj :D;\r\nqn :Z;\r\n");
  }
  {
    // Empty slots of a group write no connector.
    auto r = std::make_unique<Rung>();
    auto g = std::make_unique<Serial>();
    // With the first slot empty, A still has to take the opening "w(", and B gets the series
    // connector u, with n for its negation.
    g->children.emplace_back();
    g->children.push_back(std::make_unique<Contact>("A"));
    g->children.emplace_back();
    g->children.push_back(std::make_unique<Contact>("B"));
    g->children.back()->SetNegated(true);
    r->input = std::move(g);
    EXPECT_EQ(RungText(std::move(r)), "w( :A;\r\nun :B;\r\n)\r\n");
  }
  {
    // Pins: a constant, a time of whole seconds, a symbol that starts with V, a millisecond time.
    auto r = std::make_unique<Rung>();
    // The operator stands between its two pins, so K12 and 5s give "@12+5". VALVE must be written
    // as the symbol ":VALVE;" and not taken for a V address like V100.
    auto a = std::make_unique<Assign>();
    auto box = std::make_unique<Box>();
    box->ApplyText("+", DefaultHost());
    box->Pins()[0] = std::make_unique<Operand>("K12");
    box->Pins()[1] = std::make_unique<Operand>("5s");
    a->inner = std::move(box);
    a->coils.Add("VALVE");
    r->further.push_back(std::move(a));
    auto b = std::make_unique<Assign>();
    auto shl = std::make_unique<Box>();
    shl->ApplyText("SHL", DefaultHost());
    shl->Pins()[0] = std::make_unique<Operand>("VALVE");
    b->inner = std::move(shl);
    b->coils.Add("X");
    // Of these three coils the text holds X alone: neither the empty one nor the one behind it is
    // written.
    b->coils.Add("");
    b->coils.Add("NOT_WRITTEN");
    r->further.push_back(std::move(b));
    auto c = std::make_unique<Assign>();
    auto minus = std::make_unique<Box>();
    minus->ApplyText("-", DefaultHost());
    minus->Pins()[0] = std::make_unique<Operand>("10ms");
    minus->Pins()[1] = std::make_unique<Operand>("1.5s");
    c->inner = std::move(minus);
    r->further.push_back(std::move(c));
    EXPECT_EQ(RungText(std::move(r)),
              "wa\r\nl(@12+5 q:VALVE;)\r\nl(:VALVE; z1 q:X;)\r\nl(:10ms;-1.5)\r\n");
  }
  {
    // A compare box in an assignment: the name after the second pin.
    auto r = std::make_unique<Rung>();
    auto a = std::make_unique<Assign>();
    auto cmp = std::make_unique<Box>(">=", true);
    // The first pin stays empty and leaves no trace in the text; the compared operands are the
    // second and third, giving "MW1>=@3".
    cmp->Pins().emplace_back();
    cmp->Pins().push_back(std::make_unique<Operand>("FW1"));
    cmp->Pins().push_back(std::make_unique<Operand>("V3"));
    a->inner = std::move(cmp);
    a->coils.Add("BIG");
    r->further.push_back(std::move(a));
    EXPECT_EQ(RungText(std::move(r)), "wa\r\n(MW1>=@3)\r\n q:BIG;)\r\n");
  }
}

TEST_F(English, NetworkTextLabelsAndComments) {
  NetworkList list;
  auto first = std::make_unique<Network>(std::make_unique<Rung>(), "one\r\ntwo\r\n");
  // Eleven characters, of which the text keeps nine: "ELEVENCHA".
  first->label = "ELEVENCHARS";
  list.Add(first);
  // A lone carriage return or line feed each starts a new comment line in the export, unlike in
  // CommentRows, which counts "a\nb" as one row. The line break that ends the first network's
  // comment adds no empty line.
  auto second = std::make_unique<Network>(std::make_unique<Rung>(), "a\rb\nc");
  list.Add(second);
  MemoryStream out;
  ASSERT_TRUE(list.ExportText(out, DefaultHost()));
  EXPECT_EQ(out.Text(),
            "\r\n\"\"*** 0001 ***\r\n#ELEVENCHA;\r\n\"\"one\r\n\"\"two\r\nwa\r\n"
            "\r\n\"\"*** 0002 ***\r\n\"\"a\r\n\"\"b\r\n\"\"c\r\nwa\r\n");
  EXPECT_EQ(list.LineAt(0), 0);
  EXPECT_EQ(list.LineAt(1), 6);
}

TEST(NetworkLists, FindLineCloneAndOwner) {
  NetworkList list;
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_unique<Rung>();
    for (int k = 0; k < i * 3; ++k) r->coils.Add("C");
    auto n = std::make_unique<Network>(std::move(r));
    list.Add(n);
  }
  // Each network takes a blank line, a header and "wa", plus one line per coil. With 0, 3 and 6
  // coils the first two are 3 and 6 lines long, so the networks start at 0, 3 and 9.
  MemoryStream out;
  ASSERT_TRUE(list.ExportText(out, DefaultHost()));
  // The table is 0, 3, 9.
  ASSERT_EQ(list.LineAt(1), 3);
  ASSERT_EQ(list.LineAt(2), 9);
  // A line belongs to the last network that starts at or before it: 8 is still in network 1, and 9
  // opens network 2. Lines before the first or past the end go to the first or last network.
  for (auto [line, net] : {std::pair{0, 0}, {2, 0}, {3, 1}, {8, 1}, {9, 2}, {100, 2}, {-5, 0}})
    EXPECT_EQ(list.FindLine(line), net) << line;

  list.SetOwner(42);
  list.SetZoom(150);
  auto copy = list.Clone();
  EXPECT_EQ(copy->GetSize(), 3);
  EXPECT_EQ(copy->GetZoom(), 150);
  EXPECT_EQ(copy->LineAt(2), 9);
  // The back pointer must name the copy, not the source, and the elements must be separate
  // objects, while owner, zoom and line table carry over.
  EXPECT_EQ(copy->GetAt(1)->list, copy.get());
  EXPECT_EQ(copy->GetAt(1)->root->Owner(), 42);
  EXPECT_NE(copy->GetAt(1)->root.get(), list.GetAt(1)->root.get());
}

TEST_F(English, MonitorItemsOfContactsAndCoils) {
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  auto g = std::make_unique<Serial>();
  g->children.push_back(std::make_unique<Contact>("I1.0"));
  g->children.push_back(std::make_unique<Contact>("K7"));
  rung->input = std::move(g);
  rung->coils.Add("FW3");                                   // a word
  rung->coils.Add("O1.1");                                  // a bit
  rung->coils.Add("NEXT").SetFlags(Coil::kJump, true);      // no item
  auto n = std::make_unique<Network>(std::move(rung));
  list.Add(n);
  // A network without a root adds no items but still gets a range. Ranges are inclusive, so an
  // empty one has its last index one below its first: 4 and 3 here.
  auto empty = std::make_unique<Network>();
  list.Add(empty);
  WatchList watch;
  list.RegisterMonitor(&watch, DefaultHost());
  // Items follow the order input, then coils: I1.0, K7, FW3, O1.1. Bits have type id 0 and the
  // word has 3; the constant K7 gets an item too, marked as constant.
  ASSERT_EQ(watch.GetSize(), 4);
  EXPECT_EQ(list.GetAt(0)->firstWatch, 0);
  EXPECT_EQ(list.GetAt(0)->lastWatch, 3);
  EXPECT_EQ(list.GetAt(1)->firstWatch, 4);
  EXPECT_EQ(list.GetAt(1)->lastWatch, 3);
  EXPECT_EQ(watch.GetAt(0)->Type()->GetId(), 0);
  EXPECT_TRUE(watch.GetAt(1)->HasFlag(WatchItem::kConstant));
  EXPECT_EQ(watch.GetAt(2)->Type()->GetId(), 3);
  EXPECT_TRUE(watch.GetAt(2)->HasFlag(WatchItem::kCoil));
  EXPECT_EQ(watch.GetAt(3)->Type()->GetId(), 0);
  auto* r = static_cast<Rung*>(list.GetAt(0)->root.get());
  // The coil points at the very item in the watch list, so the list has to outlive any use of that
  // pointer. The jump, which has no item, keeps a null one.
  EXPECT_EQ(r->coils.At(0)->monitor, watch.GetAt(2));
  EXPECT_EQ(r->coils.At(2)->monitor, nullptr);
}
