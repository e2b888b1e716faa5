/*
 * Drives the slot list and the catalogue tree without a window. BuildCatalogTree and
 * CatalogItemText turn the loaded catalogue into groups and labels; KonfListModel puts catalogue
 * modules into a document's slots, moves, copies, pastes and deletes them, and edits their cells.
 * Inserted modules get free word ranges, so the expected starts depend on the order of the calls
 * and on what the slots already hold. EndEdit returns a message for a refused edit and an empty
 * optional for an accepted one.
 */
#include "remoteio/konf_list.h"

#include "remoteio/catalog.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using KonfListTest = CatalogFixture;

TEST_F(KonfListTest, CatalogTreeGroupsEachModuleOnce) {
  CatalogTree t = BuildCatalogTree();
  EXPECT_EQ(t.title, "Test terminal");
  ASSERT_EQ(t.groups.size(), 3u);
  EXPECT_EQ(t.groups[0].name, "Electrical");
  EXPECT_EQ(t.groups[0].modules, (std::vector<int>{1, 2}));
  EXPECT_EQ(t.groups[1].modules, (std::vector<int>{3, 4}));
  EXPECT_EQ(t.groups[2].modules, (std::vector<int>{0, 5}));  // the module without a code is not offered

  // Overlapping ranges, an empty group, a nameless module and no title.
  riotest::Spit(Path("QJV/QJV_GB.INI"),
                "[Catalog]\nModuleCount=2\nClass(0)=0, 9, \"Low\"\nClass(1)=0, 99, \"All\"\nClass(2)=100, 199, \"Empty\"\n"
                "[System]\nText=\n[Module0]\nCode=5\nClass=5\nChannels(0)=\"-\", 4, 1, 0, 0\nChannels(1)=\"two\", 2, 8, 1, 8\n"
                "[Module1]\nType=X\nCode=50\nClass=50\n");
  // The load reports failure for this file, but the entries it read stay usable and the tree is
  // built from them.
  ASSERT_FALSE(InitQJVCatalog(root, "QJV", "GB"));
  t = BuildCatalogTree();
  EXPECT_EQ(t.title, "System");
  // Class 5 fits both Low and All, and the first matching group takes the module. The group
  // without modules is left out.
  ASSERT_EQ(t.groups.size(), 2u);
  EXPECT_EQ(t.groups[0].name, "Low");
  EXPECT_EQ(t.groups[0].modules, std::vector<int>{0});
  EXPECT_EQ(t.groups[1].modules, std::vector<int>{1});
  EXPECT_EQ(CatalogItemText(0), "Code:5, I:2x8, O:1x8");  // variant 1 has a name
  EXPECT_EQ(CatalogItemText(1), "X - ");  // type, " - ", then the (empty) text
}

TEST_F(KonfListTest, CellsAndInsertion) {
  CQJVKonfDoc doc;
  KonfListModel list(doc);
  // The return value is the slot to select next: one further after an insertion, the same slot at
  // the end of the list, and -1 when no slot was selected.
  EXPECT_EQ(list.InsertFromCatalog(0, 0), 1);
  EXPECT_EQ(list.InsertFromCatalog(47, 1), 47);  // the last slot keeps the selection
  EXPECT_EQ(list.InsertFromCatalog(-1, 1), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Select the slot for the module first, please."});
  struct Case {
    int slot, column;
    std::string text;
  };
  const Case cases[] = {
      {0, kColModule, "0"},   {0, kColType, "BN-208 - Bus node (I:1x8, O:1x8)"}, {0, kColIW, "128"},
      {0, kColOW, "128"},     {47, kColType, "DI-8 - Digital inputs (8 inputs)"}, {47, kColIW, "0"},
      {47, kColOW, "-"},      {47, kColComment, ""},                                 {5, kColModule, "5"},
      {5, kColType, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(list.CellText(c.slot, c.column), c.text) << c.slot << "/" << c.column;
  EXPECT_EQ(doc.GetModule(0)->params[1], 0x02);  // the catalogue's defaults
}

TEST_F(KonfListTest, DragMoveCopyAndReplace) {
  CQJVKonfDoc doc;
  KonfListModel list(doc);
  list.DropFromCatalog(0, 0);
  list.DropFromCatalog(1, 1);
  EXPECT_FALSE(list.DragDrop(1, 1, false));  // its own row
  ASSERT_TRUE(list.DragDrop(1, 2, true));
  ASSERT_TRUE(doc.GetModule(1) && doc.GetModule(2));
  EXPECT_EQ(doc.GetModule(1)->iwStart, 0);
  EXPECT_EQ(doc.GetModule(2)->iwStart, 1);  // the copy got a free range
  ASSERT_TRUE(list.DragDrop(2, 5, false));
  EXPECT_EQ(doc.GetModule(2), nullptr);
  EXPECT_EQ(doc.GetModule(5)->iwStart, 1);  // a move keeps its free start
  ASSERT_TRUE(list.DragDrop(5, 0, false));  // replaces the bus node
  EXPECT_EQ(doc.GetModule(0)->code, 10);
  EXPECT_EQ(doc.GetModule(5), nullptr);
  EXPECT_FALSE(list.DragDrop(7, 8, false));  // nothing in the source
}

TEST_F(KonfListTest, ClipboardRoundTrip) {
  CQJVKonfDoc doc;
  KonfListModel list(doc);
  list.DropFromCatalog(3, 1);
  doc.GetModule(3)->comment = "left";
  const std::string text = list.Copy(3);
  EXPECT_TRUE(list.Copy(4).empty());
  ASSERT_TRUE(list.Paste(9, text));
  EXPECT_EQ(doc.GetModule(9)->comment, "left");
  // Slot 3 still holds word 0 at the time of the paste, so the pasted module is given word 1.
  EXPECT_EQ(doc.GetModule(9)->iwStart, 1);
  EXPECT_TRUE(list.Delete(3));
  EXPECT_FALSE(list.Delete(3));
  EXPECT_FALSE(list.Paste(4, "no module"));
}

TEST_F(KonfListTest, InPlaceEdits) {
  CQJVKonfDoc doc;
  KonfListModel list(doc);
  list.DropFromCatalog(0, 0);  // IW 128, OW 128
  list.DropFromCatalog(1, 5);  // 2x16 in and out: IW 64-65, OW 64-65
  doc.SetModified(false);
  EXPECT_FALSE(list.BeginEdit(1, kColType));
  // Slot 2 is empty at this point, so even its comment cannot be edited.
  EXPECT_FALSE(list.BeginEdit(2, kColComment));
  EXPECT_TRUE(list.BeginEdit(1, kColIW));
  list.DropFromCatalog(2, 1);
  EXPECT_FALSE(list.BeginEdit(2, kColOW));  // no outputs
  struct Case {
    int slot, column;
    std::string text;
    std::optional<std::string> refused;
    std::string shown;  // the cell afterwards
  };
  // The rows run in order on one document, and later ones build on earlier ones. Module 1 has two
  // words per direction, so 256 - 2 = 254 is its highest start, and a start of 127 would cover
  // 128, where the bus node sits. Slot 0 is refused at 200 because the row before moved module 1
  // to OW 200-201. A refused edit leaves the cell as it was.
  const Case cases[] = {
      {1, kColIW, "abc", "Please enter an integer.", "64"},
      {1, kColIW, "255", "Please enter an integer between 0 and 254.", "64"},
      {1, kColIW, "-1", "Please enter an integer between 0 and 254.", "64"},
      {1, kColIW, "127", "Collision with module #0 in the IW range.", "64"},
      {1, kColIW, "65", std::nullopt, "65"},  // its own range is no collision
      {1, kColOW, " 200 ", std::nullopt, "200"},
      {0, kColOW, "200", "Collision with module #1 in the OW range.", "128"},
      {1, kColComment, std::string(32, 'c'), "Please enter no more than 31 characters.", ""},
      {1, kColComment, "a \"b\"", std::nullopt, "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.EndEdit(c.slot, c.column, c.text, true), c.refused) << c.text;
    EXPECT_EQ(list.CellText(c.slot, c.column), c.shown) << c.text;
  }
  EXPECT_TRUE(doc.IsModified());
  doc.SetModified(false);
  // With the last argument false the text is neither checked nor stored, so junk passes and the
  // start stays 65. The document is marked as modified all the same.
  EXPECT_EQ(list.EndEdit(1, kColIW, "junk", false), std::nullopt);  // unchanged text: taken as it is
  EXPECT_EQ(list.CellText(1, kColIW), "65");
  EXPECT_TRUE(doc.IsModified());
}

}  // namespace
