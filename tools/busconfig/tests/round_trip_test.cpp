// Every table Dorvane writes, by every road that changes one, reads back as it was written: the
// module table, the selection record and the driver's record of the module.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "asi/dialogs.h"
#include "asi/main_state.h"
#include "busconfig/tpstring.h"
#include "recorder.h"

namespace {

using namespace asi;

// The dialogs as the user works them: the slave dialog by its keys and OK, the deviation dialog
// by Transfer or Transfer all, the module dialog by its list, its edit and Accept.
struct Dialogs : MainDialogs {
  Project* project = nullptr;
  std::function<void(SlaveEditor&)> keys;
  std::function<void(DeviationStepper&, Project&)> deviations;
  std::function<void(ModuleChooser&)> modules;
  SlaveEditor editor;
  DeviationStepper stepper;
  void EditSlave(int address) override {
    editor.Begin(*project, address);
    if (keys) keys(editor);
    if (editor.OkEnabled()) editor.Ok(*project);
  }
  void Deviations() override {
    stepper.Begin(*project);
    if (deviations) deviations(stepper, *project);
  }
  void Modules() override {
    ModuleChooser chooser;
    chooser.Begin(project->selection);
    if (modules) modules(chooser);
    chooser.Accept(*project);
  }
};

struct Road {
  const char* id;
  const char* name;
  std::map<int, std::string> bus;  // the "!7DLES" pairs of the slaves the master reports
  std::function<void(MainState&, Dialogs&)> work;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

// Selects the address on the configuration grid as a click does.
void Select(MainState& state, int address) { state.Click(SlaveRow(address), SlaveColumnBase(address)); }

std::string HexDigit(int v) { return busconfig::HexByteText(static_cast<std::uint8_t>(v)).substr(1); }

const Road kRoads[] = {
    {"EveryIOCodeTyped", "every IO code typed in the slave dialog",
     {},
     [](MainState& s, Dialogs& d) {
       for (int code = 0; code < 15; ++code) {
         d.keys = [code](SlaveEditor& e) {
           e.TypeHex(HexDigit(code)[0]);
           e.TypeId(HexDigit(15 - code)[0]);
           for (int i = 0; i < code; ++i) e.StepParameter(false);
         };
         Select(s, 16 + code);
         s.EditSelected();
       }
     }},
    {"LettersTyped", "letters typed and stepped in the slave dialog",
     {},
     [](MainState& s, Dialogs& d) {
       d.keys = [](SlaveEditor& e) {
         e.TypeLetter(4, 'o');
         e.StepLetter(3, true);
         e.StepLetter(3, true);  // I, B, O: "OOII"
         e.StepId(true);
       };
       Select(s, 9);
       s.EditSelected();
     }},
    {"OneDeleted", "a slave deleted", {}, [](MainState& s, Dialogs&) {
       Select(s, 3);
       s.DeleteSlave();
     }},
    {"AllDeleted", "every slave deleted", {}, [](MainState& s, Dialogs&) { s.DeleteAll(); }},
    {"BusTakenOverWithCodeF", "the bus taken over by Compare, slaves of IO code F among them",
     {{0, "A1"}, {5, "F2"}, {6, "F0"}, {7, "71"}, {31, "E3"}},
     [](MainState& s, Dialogs&) {
       s.DeleteAll();
       s.Compare();
     }},
    {"CodeFTransferred", "a detected slave of IO code F transferred, a missing one transferred",
     {{3, "71"}, {5, "F2"}},
     [](MainState& s, Dialogs& d) {
       d.deviations = [](DeviationStepper& st, Project& p) {
         while (!st.Empty()) st.Transfer(p);
       };
       s.Compare();
     }},
    {"BusTransferredWhole", "the bus transferred whole",
     {{0, "A1"}, {5, "F2"}, {9, "8F"}, {30, "FE"}},
     [](MainState& s, Dialogs& d) {
       d.deviations = [](DeviationStepper&, Project& p) { DeviationStepper::TransferAll(p); };
       s.Compare();
     }},
    {"OnlyAddressZeroTakenOver", "only a new slave at address 0 taken over (no configuration: the file goes)",
     {{0, "71"}},
     [](MainState& s, Dialogs&) {
       s.DeleteAll();
       s.Compare();
     }},
    {"AnotherModule", "another module and its I/O word chosen, then a slave of it",
     {},
     [](MainState& s, Dialogs& d) {
       d.modules = [](ModuleChooser& c) {
         c.Select(3);
         c.EditChanged("16");
       };
       s.ModuleCommand();
       d.keys = [](SlaveEditor& e) { e.TypeHex('8'); };
       Select(s, 12);
       s.EditSelected();
     }},
};

class DorvaneRoundTrip : public ::testing::TestWithParam<Road>, protected bctest::Bench {
 protected:
  DorvaneRoundTrip() {
    texts.Assign({"Fehler \"Error\"", "Hinweis \"Note\""});
    link.On("!7DOUF", {{0, "\n00"}});
    SelectionRecord sel;
    sel.ioWord[0] = 0;
    dir.Write("ASIXKJ.CFG", sel.Bytes());
    SlaveTable start;
    start.Set(3, 7, 1, 15);
    start.Set(20, 0, 2, 4);
    dir.Write("ASIXKJ1.PRJ", start.Bytes());
  }
};

TEST_P(DorvaneRoundTrip, WhatIsSavedReadsBackEqual) {
  const Road& road = GetParam();
  Project project(dir.Path(), "P\\", messages);
  Master master(link, project, messages);
  Dialogs dialogs;
  dialogs.project = &project;
  MainState state(project, master, messages, dialogs);
  ASSERT_TRUE(state.Start({"1", "2", dir.Path(), "4", "COM1/9600/9000"}));
  state.ShowConfigurationPage();
  link.On("!7DLES", {{0, bctest::AsiSlaveList(road.bus)}});
  road.work(state, dialogs);
  ASSERT_TRUE(state.SaveEnabled()) << road.name;
  state.Save();
  ASSERT_FALSE(state.SaveEnabled());
  for (const auto& b : rec.boxes) EXPECT_NE(b.caption, "Error") << b.text;

  rec.boxes.clear();
  Project again(dir.Path(), "P\\", messages);
  again.ReadSelectionFile();
  again.LoadModuleTable();
  EXPECT_TRUE(rec.boxes.empty()) << rec.boxes.front().text;
  EXPECT_EQ(again.selection, project.selection);
  // A table without a slave at 1..31 is no configuration: its file is deleted, and it reads back empty.
  EXPECT_EQ(again.nominal, project.nominal.AnySlave(1) ? project.nominal : SlaveTable{});
  // The driver's record of the module is the table read back.
  const int m = project.selection.module;
  int count = 0, index = 0;
  for (int k = 1; k <= 4; ++k) {
    if (!project.selection.HasIOWord(k)) continue;
    if (k < m) ++index;
    ++count;
  }
  const std::string driver = dir.Read("ASICFG.BIN");
  ASSERT_EQ(driver.size(), count * kDriverRecordSize);
  EXPECT_EQ(driver.substr(index * kDriverRecordSize, kDriverRecordSize),
            DriverRecord(m, count, static_cast<std::uint8_t>(project.selection.IOWord(m)), again.nominal));
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, DorvaneRoundTrip, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.id); });

}  // namespace
