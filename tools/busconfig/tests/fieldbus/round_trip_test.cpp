// Every table Valkorn writes, by every road that changes one, reads back as it was written: the
// nominal table (CR.CFG), the comments (CC.CFG) and the project type list (CR.TYP).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fieldbus/editor.h"
#include "fieldbus/main_state.h"
#include "recorder.h"

namespace {

using namespace fieldbus;

// Reads the expected bytes from the source tree, so the test does not depend on the folder it is
// started from.
std::string Golden(const std::string& name) {
  return bctest::ReadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/fieldbus/" + name);
}

// The dialogs as the user works them: the participant editor by its fields and OK, the
// deviation dialog by Transfer or Transfer all.
struct Dialogs : MainDialogs {
  // Both pointers have to be set before a road runs, because EditParticipant dereferences them
  // without a check.
  Configuration* config = nullptr;
  const busconfig::Messages* messages = nullptr;
  // Stands for the typing between opening the editor and OK. Left empty, the editor is confirmed
  // just as Begin filled it.
  std::function<void(ParticipantEditor&)> fields;
  bool transferAll = false;
  // Returns true only when Begin accepts the number, Ok accepts the fields and the editor reports
  // a change. A refusal at any of these steps looks like a cancelled dialog to the caller.
  bool EditParticipant(int number, std::string_view modeKey) override {
    ParticipantEditor e(*config, *messages);
    if (!e.Begin(number, modeKey)) return false;
    if (fields) fields(e);
    return e.Ok() && e.changed;
  }
  void Deviations(CompareDialog& d) override {
    if (transferAll) d.TransferAll();
    else
      while (d.Transfer()) {
      }
  }
};

// One way of changing the project. The bus and the answers are scripted before work runs, so work
// holds nothing but the user's steps.
struct Road {
  const char* id;
  const char* name;
  std::vector<std::string> bus;  // the "$FN" replies; "$FC" gives their count
  std::vector<int> answers;      // the buttons the questions get, in turn
  std::function<void(MainState&, Dialogs&)> work;
};

// gtest finds this by argument-dependent lookup and prints the name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

const Road kRoads[] = {
    {"Inserted", "participants inserted with the editor, counts stepped and a full comment",
     {}, {},
     [](MainState& s, Dialogs& d) {
       d.fields = [](ParticipantEditor& e) {
         e.ChooseType("Compact I/O");
         // Twenty steps up and a comment of 36 non-ASCII bytes put larger values and high
         // characters through the files, not just the defaults.
         for (int i = 0; i < 20; ++i) e.StepAw(true);
         e.StepEw(true);
         e.comment = std::string(36, '\xe4');
       };
       s.Insert();
       // The hook is replaced before the second Insert, which would otherwise fill in the first
       // participant's fields again.
       d.fields = [](ParticipantEditor& e) { e.ChooseType("Drive"); };
       s.Insert();
     }},
    {"Moved", "a participant given another number",
     {}, {},
     [](MainState& s, Dialogs& d) {
       d.fields = [](ParticipantEditor& e) { e.number = "77"; };
       s.ClickConfig(1);
       s.Edit();
     }},
    {"Deleted", "a participant deleted", {}, {}, [](MainState& s, Dialogs&) {
       s.ClickConfig(2);
       s.Delete();
     }},
    {"AllDeleted", "every participant deleted", {}, {busconfig::kIdOk}, [](MainState& s, Dialogs&) { s.DeleteAll(); }},
    {"BusTakenOver", "the bus taken over by Compare, with a number the driver reports without a type",
     {"\nFN 7 0 3 1", "\nFN 9 100 20 255", "\nFN 11 33 16 16", "\nFN 99 65 1 1"},
     {busconfig::kIdOk, busconfig::kIdYes},
     [](MainState& s, Dialogs&) {
       // Emptying the table first makes Compare offer to take the bus over. This uses up the first
       // answer, OK, and leaves Yes for Compare's question.
       s.DeleteAll();
       s.Compare();
     }},
    {"Transferred", "each deviation transferred, one to a number reported without a type",
     {"\nFN 5 33 6 2", "\nFN 7 0 3 1", "\nFN 13 65 1 1"}, {},
     [](MainState& s, Dialogs&) { s.Compare(); }},
    {"TransferredAll", "every deviation transferred at once",
     {"\nFN 5 0 2 2", "\nFN 40 2 4 4"}, {},
     [](MainState& s, Dialogs& d) {
       d.transferAll = true;
       s.Compare();
     }},
    {"TypesMarked", "types marked and unmarked on the type page",
     {}, {},
     [](MainState& s, Dialogs&) {
       s.ShowTypes();
       s.ClearAll();
       s.ClickType(3);
       s.Toggle();
       s.ClickType(1);
       s.EnterKey();
     }},
    {"AllTypes", "every type of the catalogue marked", {}, {}, [](MainState& s, Dialogs&) {
       s.ShowTypes();
       s.SelectAll();
     }},
};

class ValkornRoundTrip : public ::testing::TestWithParam<Road>, protected bctest::Bench {
 protected:
  ValkornRoundTrip() {
    // The caption "Error" defined here is the one the test body later looks for among the boxes
    // shown during the work.
    texts.Assign({"Fehler \"Error\"", "Frage \"Question\"", "Hinweis \"Note\"", "UnknownTyp \"?\""});
    for (const char* n : {"CR.CFG", "CC.CFG", "CR.TYP", "CWARN.CFG"}) dir.Write(n, Golden(n));
    std::string catalogue;
    // The catalogue is a run of type records with one zero byte after each. Code 0x21 is the 33
    // and 0x41 the 65 of the scripted bus replies, while code 100 of one road has no entry here.
    for (const TypeEntry& t : {TypeEntry{0x21, 255, 255, "Compact I/O"}, TypeEntry{0x41, 1, 1, "Drive"},
                               TypeEntry{0, 255, 255, "Code 0"},
                               TypeEntry{0x02, 255, 255, std::string(30, 'n')}, TypeEntry{0xC4, 3, 255, "Odd"}})
      catalogue += TypeRecord(t) + std::string(1, '\0');
    dir.Write("FBTYP.ZVK", catalogue);
  }
};

TEST_P(ValkornRoundTrip, WhatIsSavedReadsBackEqual) {
  const Road& road = GetParam();
  // The function supplies a fixed 5, so a counter that does not come from the files can be
  // recognised in the last check.
  Configuration config(dir.Path(), messages, [] { return std::uint8_t{5}; });
  OnlineReader reader(link, messages);
  Dialogs dialogs;
  dialogs.config = &config;
  dialogs.messages = &messages;
  MainState state(config, reader, messages, dialogs);
  state.patternPath = dir.File("FBTYP.ZVK");
  ASSERT_TRUE(state.Start({"1", "2", dir.Path(), "4", "COM1/9600/9000"}));
  state.ShowConfiguration();
  std::vector<bctest::ScriptedLink::Answer> replies;
  for (const std::string& r : road.bus) replies.push_back({0, r});
  // The count is taken from the list itself: four "$FN" replies make this "\n4", so the two cannot
  // disagree.
  link.On("$FC", {{0, "\n" + std::to_string(road.bus.size())}});
  link.On("$FN", replies);
  rec.answers.assign(road.answers.begin(), road.answers.end());
  road.work(state, dialogs);
  // A road that changed nothing would pass the comparison below without proving anything, so the
  // test stops here.
  ASSERT_TRUE(state.Modified()) << road.name;
  state.Save();
  ASSERT_FALSE(state.Modified());
  for (const auto& b : rec.boxes) EXPECT_NE(b.caption, "Error") << b.text;

  // From here on only the boxes of the second loading count.
  rec.boxes.clear();
  Configuration again(dir.Path(), messages, [] { return std::uint8_t{5}; });
  again.LoadProjectFiles();
  // The message after << is evaluated only on failure, when the list has a first element, so
  // front() is not called on an empty list.
  EXPECT_TRUE(rec.boxes.empty()) << rec.boxes.front().text;
  EXPECT_EQ(again.nominal, config.nominal);
  EXPECT_EQ(again.comments, config.comments);
  EXPECT_EQ(again.types, config.types);
  // With participants left, the saved counter has to come back. With none, as after AllDeleted,
  // the fresh configuration holds the 5 of its own function.
  EXPECT_EQ(again.saveCounter, config.CountParticipants() > 0 ? config.saveCounter : 5);
}

// The id becomes part of the test name, where gtest takes only letters, digits and underscores.
// That is why the readable name is a separate field.
INSTANTIATE_TEST_SUITE_P(EveryRoad, ValkornRoundTrip, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.id); });

}  // namespace
