/*
 * Checks the logic behind the deviation and module dialogs without opening a window. The stepper
 * walks the differences between a project's nominal and actual slaves and copies actual entries
 * into the nominal table. The module chooser edits a copy of the selection record, which reaches
 * the project only when no two modules' I/O words clash.
 */
#include <gtest/gtest.h>

#include "asi/dialogs.h"
#include "recorder.h"

namespace {

using namespace asi;

class DialogsTest : public ::testing::Test {
 protected:
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  // Members are initialised in declaration order: this one needs dir and messages, and messages
  // needs rec and texts, so it has to stay last.
  Project project{dir.Path(), "P\\", messages};
};

TEST_F(DialogsTest, DeviationListAndTransfers) {
  project.nominal.Set(2, 7, 1, 3);
  project.actual.Set(2, 7, 1, 15);  // only the parameter: no deviation
  project.nominal.Set(4, 1, 1, 15);  // missing on the bus
  project.actual.Set(9, 8, 2, 15);   // extra on the bus
  project.actual.Set(0, 5, 5, 15);   // address 0 is never a deviation
  project.nominal.Set(20, 3, 0, 15);
  project.actual.Set(20, 3, 1, 15);  // other ID code
  DeviationStepper s;
  s.SetPosition(7);  // kept from an earlier use: cut to the count
  s.Begin(project);
  EXPECT_EQ(DeviationList(project.nominal, project.actual), (std::vector<int>{4, 9, 20}));
  // Positions count from 1, so 3 is the last of the three deviations, address 20.
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Address(), 20);
  EXPECT_TRUE(s.StepperEnabled());
  s.SetPosition(1);
  s.Transfer(project);  // the missing slave: the nominal entry becomes empty
  EXPECT_TRUE(project.nominal.Absent(4));
  EXPECT_EQ(project.nominal.param[4], kEmptyParameter);
  EXPECT_TRUE(project.modified);
  EXPECT_EQ(s.Count(), 2);
  // The list closes up over the settled address: position 1 stays put and now means address 9.
  EXPECT_EQ(s.Address(), 9);
  s.Transfer(project);
  EXPECT_EQ(project.nominal.io[9], 8);
  EXPECT_EQ(project.nominal.id[9], 2);
  EXPECT_FALSE(s.StepperEnabled());  // one left
  EXPECT_EQ(s.Address(), 20);
  s.Transfer(project);
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(project.nominal.param[2], 3);  // untouched
  EXPECT_TRUE(project.nominal.Absent(0));
  // Stepping left address 2 alone, as a differing parameter is no deviation. This call copies the
  // whole table, so the two become equal.
  DeviationStepper::TransferAll(project);  // address 0 and the parameters come along
  EXPECT_EQ(project.nominal, project.actual);
}

TEST(ModuleConflicts, Pairs) {
  struct Case {
    std::array<std::uint16_t, 4> words;
    std::optional<std::pair<int, int>> conflict;
  };
  // Two modules clash when their I/O words are less than eight apart: 0 and 7 do, 0 and 8 do not.
  // Modules without a word are passed over, and the pair holds module numbers counted from 1.
  const Case cases[] = {
      {{0, 8, kNoIOWord, kNoIOWord}, std::nullopt},
      {{0, 7, kNoIOWord, kNoIOWord}, std::pair{1, 2}},
      {{5, kNoIOWord, 10, kNoIOWord}, std::pair{1, 3}},
      {{kNoIOWord, 100, 20, 105}, std::pair{2, 4}},
      {{0, 8, 16, 248}, std::nullopt},
      {{kNoIOWord, kNoIOWord, kNoIOWord, kNoIOWord}, std::nullopt},
  };
  for (const auto& c : cases) {
    SelectionRecord r;
    r.ioWord = c.words;
    EXPECT_EQ(CheckAddressConflicts(r), c.conflict) << c.words[0] << "," << c.words[1];
  }
}

TEST_F(DialogsTest, ModuleChooserEditsAWorkingCopy) {
  project.selection.ioWord[0] = 0;
  ModuleChooser m;
  m.Begin(project.selection);
  EXPECT_EQ(m.Listed(), 1);
  EXPECT_EQ(m.EditText(), "0");
  // Accept is off right after Begin although module 1 shows a valid word.
  EXPECT_FALSE(m.AcceptEnabled());
  m.Select(3);
  EXPECT_EQ(m.EditText(), "");
  // A refused text empties the field and takes the module's word away in the working copy. 248 is
  // accepted and 249 is not; "0010" is refused even though "10" is accepted.
  const std::pair<const char*, const char*> edits[] = {{"10", "10"}, {"249", ""}, {"-1", ""}, {"x", ""},
                                                       {"248", "248"}, {"", ""},   {"0010", ""}, {"5", "5"}};
  for (const auto& [typed, shown] : edits) {
    EXPECT_EQ(m.EditChanged(typed), shown) << typed;
    EXPECT_EQ(m.AcceptEnabled(), *shown != '\0') << typed;
    EXPECT_EQ(m.Working().HasIOWord(3), *shown != '\0') << typed;
  }
  // The words are only five apart, so the project keeps its old selection. The chooser keeps its
  // edits, and changing 5 to 8 is enough for the next Accept.
  const auto conflict = m.Accept(project);  // 1 at 0 and 3 at 5
  ASSERT_TRUE(conflict);
  EXPECT_EQ(*conflict, (std::pair{1, 3}));
  EXPECT_FALSE(project.modified);
  EXPECT_EQ(project.selection.module, 1);
  m.EditChanged("8");
  EXPECT_FALSE(m.Accept(project));
  EXPECT_TRUE(project.modified);
  EXPECT_EQ(project.selection.module, 3);
  EXPECT_EQ(project.selection.IOWord(3), 8);
  EXPECT_EQ(ModuleLine("Module", project.selection, 3), "Module 3 8");
  EXPECT_EQ(ModuleLine("Module", project.selection, 2), "Module 2 -?-");
}

}  // namespace
