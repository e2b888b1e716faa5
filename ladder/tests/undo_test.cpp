// Undo and redo scenarios over the network list, recorded in command groups.
#include <gtest/gtest.h>

#include "ladder/network.h"

using namespace ladder;

namespace {

std::unique_ptr<Network> Net(const char* label) {
  auto n = std::make_unique<Network>(std::make_unique<Rung>());
  n->label = label;
  return n;
}

std::string Labels(const NetworkList& list) {
  std::string s;
  for (int i = 0; i < list.GetSize(); ++i) s += (i ? "," : "") + list.GetAt(i)->label;
  return s;
}

// Opens a new group on the stack. List changes that follow are recorded in it until the next call,
// so one Undo reverts them together.
void Command(UndoStack& stack, const char* name) {
  stack.Add(std::make_unique<UndoGroup>(name));
}

// A list of A,B,C built before any command: not undoable.
struct Fixture : ::testing::Test {
  void SetUp() override {
    for (const char* l : {"A", "B", "C"}) {
      auto n = Net(l);
      ASSERT_TRUE(list.Add(n));
    }
  }
  // Must stay declared before the list, which is given its address: members are built in this
  // order and destroyed in reverse, so the stack outlives the list.
  UndoStack stack;
  NetworkList list{&stack};
};

// Counts the networks alive, to see that removed ones are deleted or kept.
struct Counted : Network {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  // A copy has to count itself too, since its destructor also decrements; otherwise the count
  // would fall below the number of living objects.
  Counted(const Counted& o) : Network(o), alive_(o.alive_) { ++*alive_; }
  ~Counted() override { --*alive_; }
  std::unique_ptr<Network> Clone() const override { return std::make_unique<Counted>(*this); }
  int* alive_;
};

}  // namespace

TEST_F(Fixture, ChangesBeforeAnyCommandAreNotRecorded) {
  EXPECT_FALSE(stack.CanUndo());
  // Declared before the stack and the list because the destructors of counted networks write
  // through its address.
  int alive = 0;
  UndoStack other;
  NetworkList plain(&other);
  std::unique_ptr<Network> n = std::make_unique<Counted>(&alive);
  plain.Add(n);
  plain.RemoveAt(0);
  EXPECT_EQ(alive, 0) << "a removal without a group deletes at once";
}

TEST_F(Fixture, InsertTwoInOneCommandUndoRedo) {
  Command(stack, "Einfügen");
  auto x = Net("X"), y = Net("Y");
  list.InsertAt(1, x);
  // Index 3 already counts X: the list is A,X,B,C by now, so Y lands before C.
  list.InsertAt(3, y);
  EXPECT_EQ(Labels(list), "A,X,B,Y,C");
  stack.Undo();
  EXPECT_EQ(Labels(list), "A,B,C");
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_TRUE(stack.CanRedo());
  EXPECT_EQ(stack.LastRedo()->Description(), "Einfügen");
  stack.Redo();
  EXPECT_EQ(Labels(list), "A,X,B,Y,C");
  // The second round shows that a redone group can be undone and redone again.
  stack.Undo();
  stack.Redo();
  EXPECT_EQ(Labels(list), "A,X,B,Y,C");
}

TEST_F(Fixture, UndoOfADeletionRestoresTheSameObject) {
  Network* b = list.GetAt(1);
  Command(stack, "Löschen");
  list.RemoveAt(1);
  EXPECT_EQ(Labels(list), "A,C");
  stack.Undo();
  EXPECT_EQ(list.GetAt(1), b);
  stack.Redo();
  EXPECT_EQ(Labels(list), "A,C");
  stack.Undo();
  EXPECT_EQ(list.GetAt(1), b);
}

TEST_F(Fixture, ModifyUndoRedo) {
  Network* before = list.GetAt(2);
  Command(stack, "Ändern");
  // The label may be changed only after this call, which records the old state; the pointer
  // returned is the object in the list.
  Network* c = list.GetForChange(2);
  ASSERT_EQ(c, before);
  c->label = "C2";
  stack.Undo();
  EXPECT_EQ(list.GetAt(2)->label, "C");
  EXPECT_NE(list.GetAt(2), before);  // the copy taken before the change
  stack.Redo();
  EXPECT_EQ(list.GetAt(2), before);  // the changed object itself
  EXPECT_EQ(before->label, "C2");
}

TEST_F(Fixture, OneCommandOfSeveralStepsIsUndoneInReverse) {
  Command(stack, "Drag&Drop");
  list.RemoveAt(0);                  // B,C
  auto a = Net("A");
  list.InsertAt(2, a);               // B,C,A
  list.GetForChange(0)->label = "B2";
  EXPECT_EQ(Labels(list), "B2,C,A");
  // Reverse order matters because the recorded indexes fit only the list as it stood at each step.
  // Undoing the removal first would give A,B2,C,A, and taking out index 2 would then remove C
  // instead of the added A.
  stack.Undo();
  EXPECT_EQ(Labels(list), "A,B,C");
  stack.Redo();
  EXPECT_EQ(Labels(list), "B2,C,A");
}

TEST_F(Fixture, ANewCommandAfterAnUndoEmptiesTheRedoList) {
  Command(stack, "Einfügen");
  auto x = Net("X");
  list.Add(x);
  stack.Undo();
  ASSERT_TRUE(stack.CanRedo());
  Command(stack, "Löschen");
  // Opening the group is enough to empty the redo list, before the command changes anything.
  EXPECT_FALSE(stack.CanRedo());
  list.RemoveAt(0);
  stack.Redo();  // nothing to redo
  EXPECT_EQ(Labels(list), "B,C");
}

TEST(UndoStacks, WithoutLimitEveryCommandStaysAndALimitDropsTheOldest) {
  UndoStack unlimited;
  NetworkList a(&unlimited);
  for (int i = 0; i < 50; ++i) {
    unlimited.Add(std::make_unique<UndoGroup>());
    auto n = std::make_unique<Network>();
    a.Add(n);
  }
  EXPECT_EQ(unlimited.UndoCountForTesting(), 50u);
  for (int i = 0; i < 50; ++i) unlimited.Undo();
  EXPECT_EQ(a.GetSize(), 0);

  UndoStack two(2);
  NetworkList b(&two);
  for (int i = 0; i < 3; ++i) {
    two.Add(std::make_unique<UndoGroup>());
    auto n = std::make_unique<Network>();
    b.Add(n);
  }
  EXPECT_EQ(two.UndoCountForTesting(), 2u);
  two.Undo();
  two.Undo();
  two.Undo();
  // Three networks were added, but the limit of 2 dropped the first group. Two undos remove two
  // networks, the third finds nothing, and 3 - 2 = 1 stays.
  EXPECT_EQ(b.GetSize(), 1);
}

TEST(UndoStacks, RecordsKeepOrDeleteTheirItems) {
  int alive = 0;
  {
    UndoStack stack;
    NetworkList list(&stack);
    std::unique_ptr<Network> n = std::make_unique<Counted>(&alive);
    // Added before any group exists, so the removal below is the only recorded change.
    list.Add(n);
    stack.Add(std::make_unique<UndoGroup>());
    list.RemoveAt(0);
    EXPECT_EQ(alive, 1) << "the undo record keeps the removed network";
    stack.Add(std::make_unique<UndoGroup>());  // a command without changes
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0) << "the stack deletes what its records hold";
}
