#include "remoteio/edit_list.h"

#include <gtest/gtest.h>

namespace {

using namespace rio;

// The labels of the visible rows, each indented by its depth.
std::string Rows(const EditTree& t) {
  std::string out;
  for (int r = 0; r < t.RowCount(); ++r) {
    const EditListNode* n = t.NodeOfRow(r);
    EXPECT_EQ(n->row, r);
    if (!out.empty()) out += ' ';
    out += std::string(static_cast<std::size_t>(n->depth), '.') + n->text;
  }
  return out;
}

EditListItem Item(const char* text) { return {text, false, 0, 0}; }

TEST(EditTree, RowsFollowThePlacesAndTheExpansion) {
  EditTree t;
  EditListNode* a = t.InsertNode(Item("A"), nullptr, EditTree::At::Last);
  EditListNode* b = t.InsertNode(Item("B"), nullptr, EditTree::At::Last);
  t.InsertNode(Item("top"), nullptr, EditTree::At::First);
  EXPECT_EQ(Rows(t), "top A B");
  // Under a collapsed parent: no row until it opens.
  EditListNode* a1 = t.InsertNode(Item("a1"), a, EditTree::At::Last);
  EditListNode* a2 = t.InsertNode(Item("a2"), a, EditTree::At::Last);
  EXPECT_EQ(a1->row, -1);
  EXPECT_EQ(Rows(t), "top A B");
  EXPECT_EQ(t.Expand(a, 2), 0);
  EXPECT_EQ(Rows(t), "top A .a1 .a2 B");
  EXPECT_EQ(t.Expand(a, 2), 1);  // already open
  EXPECT_EQ(t.Expand(b, 3), 1);  // no children: never changes
  EXPECT_TRUE(b->collapsed);
  // A grandchild under an open child of an open node shows; a collapsed child keeps its own.
  EditListNode* g = t.InsertNode(Item("g"), a1, EditTree::At::Last);
  EXPECT_EQ(g->row, -1);
  t.Expand(a1, 2);
  EXPECT_EQ(Rows(t), "top A .a1 ..g .a2 B");
  // A sibling goes behind the visible rows of the previous sibling's subtree.
  EditListNode* a1b = t.InsertNode(Item("a1b"), a1);
  EXPECT_EQ(Rows(t), "top A .a1 ..g .a1b .a2 B");
  // Collapsing the parent hides the whole subtree; opening it again shows a1's open subtree.
  EXPECT_EQ(t.Expand(a, 1), 0);
  EXPECT_EQ(Rows(t), "top A B");
  t.InsertNode(Item("a3"), a2);  // the previous sibling has no row: stays hidden
  EXPECT_EQ(Rows(t), "top A B");
  EXPECT_EQ(t.Expand(a, 3), 0);
  EXPECT_EQ(Rows(t), "top A .a1 ..g .a1b .a2 .a3 B");
  EXPECT_EQ(t.FindRow(a2), 5);
  EXPECT_EQ(t.NodeOfRow(5), a2);
  EXPECT_EQ(t.NodeOfRow(-1), nullptr);
  EXPECT_EQ(t.NodeOfRow(99), nullptr);

  // Deleting takes the subtree's rows and leaves the rest numbered.
  t.DeleteNode(a1);
  EXPECT_EQ(Rows(t), "top A .a1b .a2 .a3 B");
  EXPECT_EQ(a->firstChild, a1b);
  EXPECT_EQ(a1b->prev, nullptr);
  t.DeleteNode(b);
  EXPECT_EQ(Rows(t), "top A .a1b .a2 .a3");
  t.DeleteAllNodes();
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.FirstTopLevelForTesting(), nullptr);
}

TEST(EditTree, ACollapsedNodeExpandedWithoutARowOnlyChangesItsFlag) {
  EditTree t;
  EditListNode* a = t.InsertNode(Item("A"), nullptr, EditTree::At::Last);
  EditListNode* a1 = t.InsertNode(Item("a1"), a, EditTree::At::Last);
  t.InsertNode(Item("x"), a1, EditTree::At::Last);
  EXPECT_EQ(t.Expand(a1, 2), 1);
  EXPECT_FALSE(a1->collapsed);
  EXPECT_EQ(Rows(t), "A");
  t.Expand(a, 2);
  EXPECT_EQ(Rows(t), "A .a1 ..x");
  // A node of another tree is no place for an insertion.
  EditTree other;
  EXPECT_EQ(other.InsertNode(Item("y"), a), nullptr);
  EXPECT_EQ(other.InsertNode(Item("y"), a, EditTree::At::Last), nullptr);
}

TEST(CellValues, LoadAndSaveByCellType) {
  CellValues v;
  v.unsignedMin = 0, v.unsignedMax = 255, v.unsignedValue = 0x1a;
  EXPECT_EQ(LoadCellText(kCellHex, v), "$1a");
  EXPECT_EQ(LoadCellText(kCellPercent, v), "26%");
  EXPECT_EQ(SaveCellText(kCellHex, "1A", v), "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn).");
  EXPECT_EQ(SaveCellText(kCellHex, "$100", v), "Please enter an integer between $0 and $ff.");
  EXPECT_EQ(v.unsignedValue, 0x1au);  // refused: unchanged
  EXPECT_EQ(SaveCellText(kCellHex, "$ff", v), std::nullopt);
  EXPECT_EQ(v.unsignedValue, 0xffu);
  // Percent ignores the unsigned bounds: always 0 to 100.
  EXPECT_EQ(SaveCellText(kCellPercent, "150%", v), "Please enter an integer between 0 and 100.");
  EXPECT_EQ(SaveCellText(kCellPercent, "50", v), std::nullopt);
  EXPECT_EQ(v.unsignedValue, 50u);

  v.signedMin = v.signedMax = 0;
  EXPECT_EQ(SaveCellText(kCellSigned, "-70000", v), std::nullopt);  // no bounds: any integer
  EXPECT_EQ(v.signedValue, -70000);
  v.signedMin = -5, v.signedMax = 5;
  EXPECT_EQ(SaveCellText(kCellSigned, "6", v), "Please enter an integer between -5 and 5.");

  v.maxText = 3;
  EXPECT_EQ(SaveCellText(kCellText, "abcd", v), "Please enter no more than 3 characters.");
  EXPECT_EQ(SaveCellText(kCellText, "abc", v), std::nullopt);
  EXPECT_EQ(v.text, "abc");

  v.entries = {{"off", 0}, {"on", 7}};
  v.listIndex = 1;
  EXPECT_EQ(LoadCellText(kCellCombo, v), "on");
  v.listIndex = 5;
  EXPECT_EQ(LoadCellText(kCellCombo, v), "");

  v.ip = 0xC0A80001;
  EXPECT_EQ(LoadCellText(kCellIp, v), "192.168.0.1");
  EXPECT_EQ(SaveCellText(kCellIp, "10.0.300.", v), std::nullopt);
  EXPECT_EQ(v.ip, 0x0A00FF00u);  // a blank field is 0, one past 255 is held at 255

  v.ClearForType(kCellSigned);
  EXPECT_EQ(v.signedMin, 0);
  EXPECT_EQ(v.signedMax, 0);
  v.ClearForType(kCellCombo);
  EXPECT_TRUE(v.entries.empty());
  EXPECT_EQ(v.listIndex, -1);
}

TEST(CellValues, AddressTexts) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> ip;
  } cases[] = {
      {"1.2.3.4", 0x01020304u}, {"255.255.255.255", 0xFFFFFFFFu}, {"...", 0u},
      {"1.2.3", std::nullopt},  {"1.2.3.4.5", std::nullopt},    {"1.2.3.1000", std::nullopt},
      {"a.b.c.d", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpText(c.text), c.ip) << c.text;
}

TEST(CellValues, SpinStepsStayInTheRange) {
  CellValues v;
  v.unsignedMin = 0, v.unsignedMax = 15;
  EXPECT_EQ(SpinStep(kCellHex, "$e", v, 1), "$f");
  EXPECT_EQ(SpinStep(kCellHex, "$f", v, 1), std::nullopt);
  EXPECT_EQ(SpinStep(kCellHex, "junk", v, 1), std::nullopt);
  EXPECT_EQ(SpinStep(kCellPercent, "100%", v, -1), "99%");
  EXPECT_EQ(SpinStep(kCellPercent, "100%", v, 1), std::nullopt);
  v.signedMin = -2, v.signedMax = 2;
  EXPECT_EQ(SpinStep(kCellSigned, "-1", v, -1), "-2");
  EXPECT_EQ(SpinStep(kCellSigned, "-2", v, -1), std::nullopt);
  EXPECT_EQ(SpinStep(kCellText, "1", v, 1), std::nullopt);
}

}  // namespace
