// Variable tables, data types and monitor items.
#include <gtest/gtest.h>

#include "editors/operand.h"
#include "ladder/pou.h"

using namespace ladder;

// The character passed with each name picks the class: '$' fills the inputs, '%' the outputs, '&'
// both and an apostrophe the externals, while '*' is refused with null.
TEST(VarTables, ClassesDuplicatesGrowthAndOrder) {
  VarTable t(25, "timer");
  EXPECT_EQ(t.GetName(), "TIMER");
  ASSERT_NE(t.AddVariable("IN1", '$', LDCreateType(3)), nullptr);
  // Names are matched without regard to case, so nothing is added and the output count below stays
  // 0.
  EXPECT_EQ(t.AddVariable("in1", '%', LDCreateType(3)), nullptr);  // duplicates in all classes
  EXPECT_EQ(t.OutputCount(), 0);
  EXPECT_EQ(t.AddVariable("X", '*', nullptr), nullptr);
  // An opening parenthesis is accepted but sets no class bit, so the variable is counted under
  // class 0.
  Variable* paren = t.AddVariable("P", '(', nullptr);
  ASSERT_NE(paren, nullptr);
  EXPECT_EQ(paren->Flags() & Variable::kClassMask, 0);
  EXPECT_EQ(t.Count(0), 1);
  // Sixteen more inputs join IN1; 17 no longer fit in 16 places, and the capacity then stands at
  // 32.
  for (int i = 2; i <= 17; ++i) t.AddVariable("IN" + std::to_string(i), '$', LDCreateType(3));
  EXPECT_EQ(t.Count(1), 17);
  EXPECT_EQ(t.CapacityForTesting(1), 32u);
  t.AddVariable("OUT", '%', LDCreateType(0));
  Variable* both = t.AddVariable("IO", '&', LDCreateType(3));
  EXPECT_TRUE(both->HasFlags(3));
  Variable* ext = t.AddVariable("EXT", '\'', nullptr);
  EXPECT_TRUE(ext->HasFlags(Variable::kExternal));
  // An external is found only when the second argument is true, so a caller passing false gets
  // null although the name is in the table.
  EXPECT_EQ(t.FindVariableForTesting("ext", false), nullptr);
  EXPECT_EQ(t.FindVariableForTesting("ext", true), ext);
  // Inputs first, then in-outs; outputs first, then in-outs.
  EXPECT_EQ(t.InputCount(), 18);
  EXPECT_STREQ(t.GetInput(17)->Name(), "IO");
  EXPECT_STREQ(t.GetOutput(0)->Name(), "OUT");
  EXPECT_STREQ(t.GetOutput(1)->Name(), "IO");
  EXPECT_EQ(t.GetOutput(2), nullptr);
  t.Clear();
  EXPECT_EQ(t.InputCount(), 0);
  EXPECT_EQ(t.FindVariableForTesting("IN1", true), nullptr);
}

TEST(DataTypes, IdsAndCompatibility) {
  EXPECT_EQ(LDCreateType(1), nullptr);
  auto bit = LDCreateType(0), word = LDCreateType(3);
  EXPECT_TRUE(word->IsCompatible(*LDCreateType(3)));
  EXPECT_FALSE(word->IsCompatible(*bit));
  EXPECT_TRUE(bit->IsCompatible(*LDCreateType(0)));
  EXPECT_FALSE(bit->IsCompatible(*word));
  word->SetValue(9);
  EXPECT_EQ(word->Clone()->GetValue(), 9);
  EXPECT_EQ(word->GetSize(), 2);
  EXPECT_EQ(PouKindText("FUNCTION_BLOCK"), "FB");
  EXPECT_EQ(PouKindText("program"), "PRG");
  EXPECT_EQ(PouKindText("FUNCTION"), "FUN");
  EXPECT_EQ(PouKindText("TYPE"), "");
}

TEST(WatchItems, ConstantsValuesAndTheVisibleRange) {
  auto k = LDCreateWatchItem(LDCreateType(3), "K5");
  // 0x121 is the 0x20 that the fresh FW1 item below also has, plus 0x101 for a constant.
  EXPECT_EQ(k->Flags(), 0x121);
  bool valid = false;
  ASSERT_NE(k->GetValue(&valid, nullptr), nullptr);
  EXPECT_TRUE(valid);
  EXPECT_EQ((*k->GetValue(nullptr, nullptr))[0], 5);
  uint8_t other[2] = {9, 9};
  // Writing to a constant has no effect, even with true as the second argument: the low byte stays
  // 5.
  k->SetValue(other, true);
  EXPECT_EQ((*k->GetValue(nullptr, nullptr))[0], 5);

  // Only K (or the internal "@") and a signed number is a constant: symbols that start with K
  // are read, and so is an address reference ("@" and an operand).
  const struct {
    const char* operand;
    bool constant;
    int value;
  } kinds[] = {{"K-7", true, -7}, {"K+3", true, 3}, {"KESSEL", false, 0}, {"K", false, 0},
               {"K12X", false, 0}, {"K--1", false, 0}, {"@100", true, 100}, {"@-2", true, -2},
               {"@FW10", false, 0}, {"@", false, 0}};
  for (const auto& c : kinds) {
    auto item = LDCreateWatchItem(LDCreateType(3), c.operand);
    EXPECT_EQ((item->Flags() & WatchItem::kConstant) != 0, c.constant) << c.operand;
    if (c.constant) {
      const auto* bytes = item->GetValue(nullptr, nullptr);
      ASSERT_NE(bytes, nullptr) << c.operand;
      // The value lies low byte first, and the cast restores the sign: -7 is F9 FF, joined to
      // 0xFFF9, which is -7 in 16 bits.
      EXPECT_EQ(static_cast<int16_t>((*bytes)[0] | (*bytes)[1] << 8), c.value) << c.operand;
    }
  }

  auto w = LDCreateWatchItem(LDCreateType(3), "FW1");
  EXPECT_EQ(w->Flags(), 0x20);
  uint8_t v[2] = {1, 2};
  w->SetValue(v, true);
  uint8_t later[2] = {3, 4};
  w->SetValue(later, false);  // keeps the buffer, clears the valid bit
  // The old bytes stay readable after the value has become invalid, so a caller must look at the
  // flag and not only at the pointer.
  EXPECT_EQ((*w->GetValue(&valid, nullptr))[1], 2);
  EXPECT_FALSE(valid);
  auto copy = w->Clone();
  EXPECT_EQ((*copy->GetValue(nullptr, nullptr))[0], 1);

  auto longName = LDCreateWatchItem(LDCreateType(0), std::string(40, 'x'));
  EXPECT_EQ(longName->GetOperand().Text().size(), 31u);

  WatchList list;
  for (int i = 0; i < 8; ++i) list.Add(LDCreateWatchItem(LDCreateType(0), "F1"));
  list.SetVisible(2, 7);
  // Suspending makes both ends read 0 but keeps the stored range: the 2 is back once it is lifted.
  list.SetSuspendedForTesting(true);
  EXPECT_EQ(list.GetFirstVisible(), 0);
  EXPECT_EQ(list.GetEndVisible(), 0);
  list.SetSuspendedForTesting(false);
  list.RemoveLastForTesting(3);
  // Clamping caps both ends at 3 here: 2 to 7 becomes 2 to 3, and 5 to 7 further down collapses to
  // 3 and 3.
  list.ClampVisible();
  EXPECT_EQ(list.GetFirstVisible(), 2);
  EXPECT_EQ(list.GetEndVisible(), 3);
  list.SetVisible(5, 7);
  list.ClampVisible();
  EXPECT_EQ(list.GetFirstVisible(), 3);
  EXPECT_EQ(list.GetEndVisible(), 3);
  list.Clear();
  EXPECT_EQ(list.GetSize(), 0);
}
