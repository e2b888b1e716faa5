/*
 * Runs the fieldbus compare command against a scripted controller link. The link answers "$FC"
 * with the number of participants and "$FN" with one participant at a time; the reader turns these
 * into the actual table, which is compared with the nominal participants in cfg. A callback
 * receives the CompareDialog and plays the user, after which the tests look at the nominal table,
 * the recorded boxes and the command's result. A separate test checks that both language files
 * hold the keys that are shown.
 */
#include <gtest/gtest.h>

#include "fieldbus/compare.h"
#include "recorder.h"

namespace {

using namespace fieldbus;

// Holds a configuration, a reader and a scripted link wired together. The members are initialised
// in declaration order, so cfg and reader must come after messages, and messages after rec and
// texts.
class FieldbusCompare : public ::testing::Test {
 protected:
  FieldbusCompare() {
    texts.Assign({"Fehler \"Error\"", "Frage \"Question\"", "Hinweis \"Note\"", "empty \"(empty)\"",
                  "Abweichung \"Deviation \"", "von \" of \"", "UnknownTyp \"?\"", "SollGleichIst \"Equal\"",
                  "NoCompareUnknown \"Unknown type\"", "IstUebernehmen \"Take over?\""});
    // Counts of 255 leave EW and AW to the participant, and the dialog shows them. Drive has fixed
    // counts of 1, so its count texts stay blank below.
    cfg.types = {{0x21, 255, 255, "Compact"}, {0x41, 1, 1, "Drive"}, {0x02, 255, 255, "Plain"}};
  }
  // Scripts a single "$FC" answer and the "$FN" answers in the order in which they are asked for.
  void OnBus(std::string fc, std::vector<bctest::ScriptedLink::Answer> fn) {
    link.On("$FC", {{0, std::move(fc)}});
    link.On("$FN", std::move(fn));
  }
  bctest::Recorder rec;
  bctest::ScriptedLink link;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  // The tests call no load or save and write participants straight into the table, so the folder
  // need not exist.
  Configuration cfg{"/nonexistent", messages, [] { return std::uint8_t{1}; }};
  OnlineReader reader{link, messages};
  ActualTable actual{};
};

TEST_F(FieldbusCompare, DeviationsTheirTextsAndTransfer) {
  ASSERT_TRUE(cfg.WriteParticipant(3, 0x21, 2, 1, "kept"));     // deviates in EW
  ASSERT_TRUE(cfg.WriteParticipant(5, 0x02, 1, 1, "equal"));
  ASSERT_TRUE(cfg.WriteParticipant(9, 0x41, 1, 1, "gone"));     // absent on the bus
  ASSERT_TRUE(cfg.WriteParticipant(20, 0x41, 1, 1, "fixed"));   // fixed counts, EW differs
  // The replies give the type code in decimal: 33 is 0x21 and 65 is 0x41. For 0x21 the counts on
  // the bus are twice those shown, so "6 2" appears as 03 and 01. For 0x02 they are the same,
  // which makes participant 5 equal to its nominal entry.
  OnBus("\n4", {{0, "\nFN 3 33 6 2"}, {0, "\nFN 5 2 1 1"}, {0, "\nFN 20 65 3 1"}, {0, "\nFN 40 2 4 0"}});
  std::vector<std::string> seen;
  const bool changed = CompareCommand(cfg, actual, reader, messages, [&](CompareDialog& d) {
    // Both tables are walked: 3 and 20 differ in their counts, 9 is only in the nominal table and
    // 40 only on the bus.
    EXPECT_EQ(d.Count(), 4);
    EXPECT_TRUE(d.StepperEnabled());
    EXPECT_EQ(d.Number(), 3);
    EXPECT_EQ(d.StatusText(texts), "Deviation 1 of 4");
    EXPECT_EQ(NominalTexts(cfg, texts, 3), (SideTexts{"Compact", "02", "01"}));
    EXPECT_EQ(ActualTexts(cfg, actual, texts, 3), (SideTexts{"Compact", "03", "01"}));
    d.SetPosition(2);
    EXPECT_EQ(d.Number(), 9);
    EXPECT_EQ(ActualTexts(cfg, actual, texts, 9), (SideTexts{"(empty)", "", ""}));
    d.SetPosition(3);
    EXPECT_EQ(d.Number(), 20);
    EXPECT_EQ(NominalTexts(cfg, texts, 20), (SideTexts{"Drive", "", ""}));
    EXPECT_EQ(ActualTexts(cfg, actual, texts, 20), (SideTexts{"Drive", "", ""}));
    d.SetPosition(4);
    EXPECT_EQ(NominalTexts(cfg, texts, 40), (SideTexts{"(empty)", "", ""}));
    d.SetPosition(9);
    EXPECT_EQ(d.Position(), 4);

    // Taking over the absent one removes the participant and its comment.
    d.SetPosition(2);
    ASSERT_TRUE(d.Transfer());
    EXPECT_EQ(cfg.Code(9), 0);
    EXPECT_TRUE(cfg.comments[9].empty());
    // The list is now 3, 20, 40 and the position is still 2, so the next deviation moves up into
    // view.
    EXPECT_EQ(d.Number(), 20);
    EXPECT_EQ(d.StatusText(texts), "Deviation 2 of 3");
    // Position 3 is participant 40. Taking it over leaves 3 and 20, so the position falls back to
    // 2.
    d.SetPosition(3);
    ASSERT_TRUE(d.Transfer());  // the last one: the position moves back
    EXPECT_EQ(d.Number(), 20);
    EXPECT_EQ(cfg.Code(40), 2);
    // This takes over 20 and leaves only 3, and a single deviation needs no stepper.
    ASSERT_TRUE(d.Transfer());
    EXPECT_FALSE(d.StepperEnabled());
    EXPECT_FALSE(d.Transfer());  // none left: the dialog closes
    seen.push_back("closed");
  });
  EXPECT_TRUE(changed);
  EXPECT_EQ(seen.size(), 1u);
  // The stored count is the 6 from the reply, not the 3 that is shown.
  EXPECT_EQ(cfg.StoredEw(3), 6);
  // Taking over changed counts keeps the comment; it is dropped only where the participant itself
  // goes.
  EXPECT_EQ(cfg.comments[3], "kept");
  // Settling the last deviation one by one ends with the note that both tables are equal.
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "Equal");
  EXPECT_TRUE(DeviationList(cfg, actual).empty());
}

TEST_F(FieldbusCompare, TransferAllAndReturn) {
  ASSERT_TRUE(cfg.WriteParticipant(3, 0x02, 1, 1, ""));
  // Two readings, one after the other.
  OnBus("\n2", {{0, "\nFN 4 2 1 1"}, {0, "\nFN 7 65 1 1"}, {0, "\nFN 4 2 1 1"}, {0, "\nFN 7 65 1 1"}});
  // The three are 3, which is only nominal, and 4 and 7, which are only on the bus. Each call
  // reads the bus afresh, so both "$FN" answers are scripted twice.
  EXPECT_FALSE(CompareCommand(cfg, actual, reader, messages, [](CompareDialog& d) { EXPECT_EQ(d.Count(), 3); }));
  EXPECT_TRUE(rec.boxes.empty());  // Return: nothing changed, no note
  EXPECT_EQ(cfg.Code(3), 2);
  EXPECT_TRUE(CompareCommand(cfg, actual, reader, messages, [](CompareDialog& d) { d.TransferAll(); }));
  EXPECT_TRUE(rec.boxes.empty());  // the list keeps its length
  // The nominal table ends up as the bus has it: 3 goes, 4 and 7 come in.
  EXPECT_EQ(cfg.Code(3), 0);
  EXPECT_EQ(cfg.Code(7), 0x41);
  EXPECT_EQ(cfg.CountParticipants(), 2);
}

TEST_F(FieldbusCompare, EqualTablesUnknownTypesAndAnEmptyNominalTable) {
  ASSERT_TRUE(cfg.WriteParticipant(4, 0x02, 1, 1, ""));
  OnBus("\n1", {{0, "\nFN 4 2 1 1"}});
  // Shared by the calls of this test and never reset: no path here may open the dialog, not even
  // the one that takes the bus over.
  bool shown = false;
  EXPECT_FALSE(CompareCommand(cfg, actual, reader, messages, [&](CompareDialog&) { shown = true; }));
  EXPECT_FALSE(shown);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "Equal");
  rec.boxes.clear();

  // A type the list does not know blocks before any command.
  link.sent.clear();
  // 0x77 is not among the types given to cfg, while participant 4 is still known and equal.
  ASSERT_TRUE(cfg.WriteParticipant(6, 0x77, 1, 1, ""));
  EXPECT_FALSE(CompareCommand(cfg, actual, reader, messages, [&](CompareDialog&) { shown = true; }));
  EXPECT_TRUE(link.sent.empty());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "Unknown type");
  rec.boxes.clear();

  // Empty nominal table: No leaves it, Yes takes the bus over and drops the comments.
  cfg.ClearNominal();
  // Clearing the table also removed participant 6, whose unknown type would have blocked the
  // command again. The comment is set by hand so that the takeover has one to drop.
  cfg.comments[4] = "old";
  // Answers are used in order: No for the first call, Yes for the second.
  rec.answers = {busconfig::kIdNo, busconfig::kIdYes};
  EXPECT_FALSE(CompareCommand(cfg, actual, reader, messages, [&](CompareDialog&) { shown = true; }));
  EXPECT_EQ(cfg.CountParticipants(), 0);
  EXPECT_TRUE(CompareCommand(cfg, actual, reader, messages, [&](CompareDialog&) { shown = true; }));
  EXPECT_FALSE(shown);
  // One question for each call; the takeover adds no note of its own.
  ASSERT_EQ(rec.boxes.size(), 2u);
  EXPECT_EQ(rec.boxes[1].caption, "Question");
  EXPECT_EQ(rec.boxes[1].flags, busconfig::kMbYesNoQuestion);
  EXPECT_EQ(cfg.Code(4), 2);
  EXPECT_EQ(cfg.CountParticipants(), 1);
  EXPECT_TRUE(cfg.comments[4].empty());

  // A failed reading stops the command after its own box.
  rec.boxes.clear();
  // A count of 0 makes the reading fail. Participant 4 is in the nominal table by now, so no
  // question comes first and the one box is the reader's.
  OnBus("\n0", {});
  EXPECT_FALSE(CompareCommand(cfg, actual, reader, messages, [&](CompareDialog&) { shown = true; }));
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_FALSE(shown);
}

}  // namespace

namespace {

// Every key the fieldbus core shows has a line in both language files.
TEST(FieldbusLanguageFiles, HoldEveryKeyTheCoreShows) {
  const char* keys[] = {"Abweichung", "AComment", "Bearbeiten", "CommError", "CycleTimeText", "DuplicateTN",
                        "Einfuegen", "empty", "Fehler", "FileIOError", "Frage", "Hinweis", "IstUebernehmen",
                        "NoCompareUnknown", "NoDriver", "NoPatternFile", "NoTypesAvailable", "Problem",
                        "Range0_16", "Range1_99", "SelectaTyp", "SelectFromList", "SlaveAnz0", "SollGleichIst",
                        "TimeOut", "UnknownTyp", "von", "WrongAW", "WrongEW", "WrongTN", "ZeroNotValid"};
  for (const char* lang : {"GB", "D"}) {
    busconfig::TextList texts;
    ASSERT_TRUE(texts.LoadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/data/FBtxt_" + lang + ".INP")) << lang;
    for (const char* key : keys) {
      // The lines are searched directly because TextOf would hide a gap: it hands back the key
      // when no line is found and also accepts a line whose longer key begins with it. The blank
      // and the quote after the key rule out such longer keys.
      const std::string start = std::string(key) + " \"";
      bool found = false;
      for (const auto& line : texts.Lines()) found = found || line.rfind(start, 0) == 0;
      EXPECT_TRUE(found) << lang << " " << key;
    }
    // A line without a complete quoted text would give an empty string here.
    EXPECT_FALSE(texts.TextOf("NoTypesAvailable").empty());
  }
}

}  // namespace
