/*
 * Drives the participant editor without a window: Begin fills its text fields from the
 * configuration, the tests change those fields or call the handlers a window would call, and Ok
 * checks the texts and writes the participant back. Each test starts from the same two
 * participants and two types, one with adjustable counts and one with fixed counts. Refusals are
 * seen through the recorded message boxes and the focus the editor asks for, and the tests then
 * check that the configuration is unchanged.
 */
#include <gtest/gtest.h>

#include "fieldbus/editor.h"
#include "recorder.h"

namespace {

using namespace fieldbus;
using Field = ParticipantEditor::Field;

class FieldbusEditor : public ::testing::Test {
 protected:
  FieldbusEditor() {
    // Each entry is a key and its quoted text. A key without an entry is shown as the key itself,
    // which is why the tests expect boxes such as "WrongTN".
    texts.Assign({"Problem \"Problem\"", "Bearbeiten \"Edit\"", "Einfuegen \"Insert\"", "Range1_99 \"1..99\"",
                  "Range0_16 \"0..16\"", "SelectFromList \"Pick\"", "AComment \"Comment\""});
    // Counts of 255 leave the numbers to the user, while Drive fixes them at 2 and 3. Code 0x21
    // has bit 5 set, so its counts are stored doubled: 4 and 1 become 8 and 2.
    cfg.types = {{0x21, 255, 255, "Compact"}, {0x41, 2, 3, "Drive"}};
    cfg.WriteParticipant(5, 0x21, 4, 1, "five");
    cfg.WriteParticipant(9, 0x41, 2, 3, "nine");
  }
  std::string LastBox() { return rec.boxes.empty() ? "" : rec.boxes.back().text; }
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  // The folder need not exist, because these tests neither load nor save.
  Configuration cfg{"/nonexistent", messages, [] { return std::uint8_t{1}; }};
  ParticipantEditor ed{cfg, messages};
};

TEST_F(FieldbusEditor, OpensWithTheParticipantsTexts) {
  ASSERT_TRUE(ed.Begin(5, "Bearbeiten"));
  EXPECT_EQ(ed.caption, "Edit");
  EXPECT_EQ(ed.number, "05");
  EXPECT_EQ(ed.type, "Compact");
  EXPECT_EQ(ed.ew, "04");  // stored doubled, shown halved
  EXPECT_EQ(ed.aw, "01");
  EXPECT_EQ(ed.comment, "five");
  EXPECT_TRUE(ed.countsEnabled);
  EXPECT_EQ(ed.typeNames, (std::vector<std::string>{"Compact", "Drive"}));
  // The same editor is opened again without a reset, so Begin must clear what the previous
  // participant left, here the "04" in EW.
  ASSERT_TRUE(ed.Begin(9, "Bearbeiten"));
  EXPECT_FALSE(ed.countsEnabled);
  EXPECT_EQ(ed.ew, "");
  ASSERT_TRUE(ed.Begin(7, "Einfuegen"));
  EXPECT_EQ(ed.number, "07");
  EXPECT_EQ(ed.type, "");
  EXPECT_EQ(ed.comment, "");
  cfg.types.clear();
  EXPECT_FALSE(ed.Begin(5, "Bearbeiten"));
  EXPECT_EQ(LastBox(), "NoTypesAvailable");
  EXPECT_EQ(rec.boxes.back().caption, "Problem");
}

TEST_F(FieldbusEditor, StepsFiltersAndHints) {
  ASSERT_TRUE(ed.Begin(5, "Bearbeiten"));
  struct Case {
    std::string start;
    bool up;
    const char* number;  // the participant number after one step
    // Left empty where the start is no valid count: 99 is above 16, so only the number is checked
    // in that row.
    const char* count;   // EW after one step
  } cases[] = {{"99", true, "99", ""}, {"01", false, "01", "00"}, {"16", true, "17", "16"},
               {"00", false, "00", "00"}, {"", true, "02", "01"}, {"", false, "01", "00"}};
  for (const Case& c : cases) {
    ed.number = c.start;
    // Numbers stop at 1 and 99. An empty field steps as if it held 1, so up gives "02" and down
    // gives "01", while "00" stepped down stays "00".
    ed.StepNumber(c.up);
    EXPECT_EQ(ed.number, c.number) << c.start << c.up;
    EXPECT_EQ(ed.focus, Field::kNumber);
    ed.EwEdited(c.start);
    // Counts stop at 0 and 16, and an empty field steps as if it held 0, so up gives "01".
    ed.StepEw(c.up);
    if (*c.count) {
      EXPECT_EQ(ed.ew, c.count) << c.start << c.up;
    }
  }
  ed.ew = "16";
  ed.StepEw(true);
  EXPECT_EQ(ed.ew, "16");
  // A text outside 0 to 16, or one that is not a number, empties the field instead of being
  // clamped.
  ed.EwEdited("20");
  EXPECT_EQ(ed.ew, "");
  ed.AwEdited("16");
  EXPECT_EQ(ed.aw, "16");
  ed.AwEdited("x");
  EXPECT_EQ(ed.aw, "");
  EXPECT_TRUE(ParticipantEditor::KeyAccepted('7'));
  EXPECT_TRUE(ParticipantEditor::KeyAccepted('\b'));
  EXPECT_FALSE(ParticipantEditor::KeyAccepted('a'));
  EXPECT_FALSE(ParticipantEditor::KeyAccepted('-'));
  ed.Enter(Field::kNumber);
  EXPECT_EQ(ed.hint, "1..99");
  ed.Enter(Field::kAw);
  EXPECT_EQ(ed.hint, "0..16");
  ed.Enter(Field::kTypeList);
  EXPECT_EQ(ed.hint, "Pick");
  ed.EnterComment();
  EXPECT_EQ(ed.hint, "Comment");
  ed.EnterButton();
  EXPECT_EQ(ed.hint, "");
}

TEST_F(FieldbusEditor, OkChecksInOrderAndChangesNothingWhenRefused) {
  const auto before = cfg.nominal;
  struct Case {
    const char* number;
    const char* type;
    const char* ew;
    const char* key;
    Field focus;
  } cases[] = {
      {"07", "", "01", "SelectaTyp", Field::kTypeList},  {"", "Compact", "01", "WrongTN", Field::kNumber},
      {"00", "Compact", "01", "ZeroNotValid", Field::kNumber}, {"09", "Compact", "01", "DuplicateTN", Field::kNumber},
      {"07", "Compact", "", "WrongEW", Field::kEw},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ed.Begin(5, "Bearbeiten"));
    ed.number = c.number;
    // The type is chosen before EW is set, because choosing a type may empty the counts, as Drive
    // does.
    ed.ChooseType(c.type);
    ed.ew = c.ew;
    rec.boxes.clear();
    EXPECT_FALSE(ed.Ok()) << c.key;
    EXPECT_EQ(LastBox(), c.key);
    EXPECT_EQ(ed.focus, c.focus) << c.key;
    EXPECT_EQ(cfg.nominal, before) << c.key;
  }
  // A typed name that no type has: OK does nothing.
  ASSERT_TRUE(ed.Begin(5, "Bearbeiten"));
  // Set directly, as typing would do, not through ChooseType. Unlike an empty type, which brings
  // up "SelectaTyp", an unknown name is refused without a box.
  ed.type = "Typed";
  rec.boxes.clear();
  EXPECT_FALSE(ed.Ok());
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_EQ(cfg.comments[5], "five");
}

TEST_F(FieldbusEditor, OkMovesRewritesAndTakesFixedCounts) {
  // Number 5 moves to the free 7 with its comment.
  ASSERT_TRUE(ed.Begin(5, "Bearbeiten"));
  ed.number = "07";
  ASSERT_TRUE(ed.Ok());
  EXPECT_TRUE(ed.changed);
  EXPECT_EQ(cfg.Code(5), 0);
  EXPECT_TRUE(cfg.comments[5].empty());
  EXPECT_EQ(cfg.Code(7), 0x21);
  EXPECT_EQ(cfg.StoredEw(7), 8);
  EXPECT_EQ(cfg.comments[7], "five");

  // Unchanged: rewritten, but changed stays clear.
  ASSERT_TRUE(ed.Begin(7, "Bearbeiten"));
  // The stored 8 is shown as "04" and doubled again on the way back, so repeated edits must not
  // make the count drift.
  ASSERT_TRUE(ed.Ok());
  EXPECT_FALSE(ed.changed);
  EXPECT_EQ(cfg.StoredEw(7), 8);

  // A type with fixed counts empties and disables the counts, OK stores its defaults.
  ASSERT_TRUE(ed.Begin(7, "Bearbeiten"));
  ed.ChooseType("Drive");
  EXPECT_FALSE(ed.countsEnabled);
  EXPECT_EQ(ed.ew, "");
  EXPECT_EQ(ed.aw, "");
  ASSERT_TRUE(ed.Ok());
  EXPECT_TRUE(ed.changed);
  EXPECT_EQ(cfg.Code(7), 0x41);
  // 0x41 has bit 5 clear, so the fixed 2 and 3 are stored as they are.
  EXPECT_EQ(cfg.StoredEw(7), 2);
  EXPECT_EQ(cfg.StoredAw(7), 3);

  // Insert at a free number.
  ASSERT_TRUE(ed.Begin(30, "Einfuegen"));
  ed.ChooseType("Compact");
  EXPECT_TRUE(ed.countsEnabled);
  ed.ew = "16";
  ed.aw = "00";
  // WriteParticipant refuses comments above 36 characters, so the editor has to cut the text for
  // Ok to succeed.
  ed.comment = std::string(40, 'c');
  ASSERT_TRUE(ed.Ok());
  EXPECT_EQ(cfg.StoredEw(30), 32);
  EXPECT_EQ(cfg.comments[30].size(), 36u);
  EXPECT_EQ(cfg.CountParticipants(), 3);
}

}  // namespace
