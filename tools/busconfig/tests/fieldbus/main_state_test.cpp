// Valkorn's main window state: start-up, the participant grid and its commands, the type page,
// closing and printing, with the dialogs stood in for.
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "fieldbus/main_state.h"
#include "fieldbus/report.h"
#include "recorder.h"

namespace {

using namespace fieldbus;

struct FakeDialogs : MainDialogs {
  std::function<bool(int, std::string_view)> edit;
  std::vector<std::pair<int, std::string>> edits;
  int deviations = 0;
  bool EditParticipant(int number, std::string_view modeKey) override {
    edits.emplace_back(number, std::string(modeKey));
    return edit ? edit(number, modeKey) : false;
  }
  void Deviations(CompareDialog& d) override {
    ++deviations;
    d.TransferAll();
  }
};

class ValkornState : public ::testing::Test {
 protected:
  ValkornState() {
    texts.Assign({"Fehler \"Error\"", "Frage \"Question\"", "Hinweis \"Note\"", "Project \"Project: \"",
                  "Tn \"No\"", "yes \"yes\"", "UnknownTyp \"?\"", "CycleTimeText \"Cycle \"", "TarvoFB \"Fieldbus\"",
                  "TypAct \"Types\""});
    std::string catalogue;
    for (const TypeEntry& t : kPattern) catalogue += TypeRecord(t) + std::string(1, '\0');
    dir.Write("FBTYP.ZVK", catalogue);
    state.patternPath = dir.File("FBTYP.ZVK");
  }
  bool Start() { return state.Start({"1", "2", dir.Path() + "/demo", "4", "COM1/9600/9000"}); }
  std::vector<int> Numbers() const {
    std::vector<int> n;
    for (std::size_t r = 1; r < state.ConfigRows().size(); ++r) n.push_back(std::stoi(state.ConfigRows()[r][0]));
    return n;
  }
  static inline const std::vector<TypeEntry> kPattern = {
      {0x21, 255, 255, "Compact"}, {0x41, 1, 1, "Drive"}, {0x02, 255, 255, "Plain I/O module with a very long name"}};
  bctest::Recorder rec;
  bctest::ScriptedLink link;
  bctest::ScratchDir dir;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  Configuration cfg{dir.Path(), messages, [] { return std::uint8_t{7}; }};
  OnlineReader reader{link, messages};
  FakeDialogs dialogs;
  MainState state{cfg, reader, messages, dialogs};
};

TEST_F(ValkornState, WrongParameterCountChangesNoFile) {
  for (std::size_t n : {0u, 4u, 6u}) {
    rec.boxes.clear();
    EXPECT_FALSE(state.Start(std::vector<std::string>(n, "x"))) << n;
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "ParamCnt");
  }
  EXPECT_FALSE(dir.Has("CR.CFG"));
  EXPECT_FALSE(dir.Has("CR.TYP"));
  ASSERT_TRUE(Start());
  EXPECT_EQ(state.ProjectPanel(), "Project: DEMO");
  EXPECT_EQ(state.Caption(), "Fieldbus");
}

TEST_F(ValkornState, TypePageMarksAndRebuildsTheTypeList) {
  ASSERT_TRUE(Start());
  state.ShowConfiguration();  // no type list yet
  EXPECT_EQ(state.CurrentPage(), Page::kNothing);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "NoTypeFile");

  // Without CR.TYP every known type is marked the first time.
  state.ShowTypes();
  EXPECT_EQ(state.CurrentPage(), Page::kTypes);
  EXPECT_EQ(state.Caption(), "Types");
  ASSERT_EQ(state.TypeRows().size(), 4u);
  for (std::size_t r = 1; r < 4; ++r) EXPECT_EQ(state.TypeRows()[r][0], "yes") << r;
  ASSERT_EQ(cfg.types.size(), 3u);
  EXPECT_EQ(cfg.types[2].name, std::string(kPattern[2].name).substr(0, 30));
  EXPECT_TRUE(state.Modified());

  // Enter toggles and moves down; the last row stays the last.
  state.ClickType(3);
  state.EnterKey();
  EXPECT_EQ(state.SelectedTypeRow(), 3);
  EXPECT_EQ(state.TypeRows()[3][0], "");
  state.ClickType(1);
  state.EnterKey();
  EXPECT_EQ(state.SelectedTypeRow(), 2);
  ASSERT_EQ(cfg.types.size(), 1u);
  EXPECT_EQ(cfg.types[0].code, 0x41);

  // ClearAll empties it, and reopening the page marks nothing again.
  state.ClearAll();
  EXPECT_TRUE(cfg.types.empty());
  state.ShowTypes();
  for (std::size_t r = 1; r < 4; ++r) EXPECT_EQ(state.TypeRows()[r][0], "") << r;
  // An emptied list still opens the configuration page.
  rec.boxes.clear();
  state.ShowConfiguration();
  EXPECT_EQ(state.CurrentPage(), Page::kConfiguration);
  EXPECT_TRUE(rec.boxes.empty());

  std::remove(state.patternPath.c_str());
  state.ShowTypes();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "NoPatternFile");
}

// A catalogue that is cut, gone or a folder when the type page is opened again leaves the page:
// the marks of the catalogue read before rebuild nothing of the project's list.
TEST_F(ValkornState, ACatalogueNotUsableOnReopeningLeavesThePageAndTheList) {
  ASSERT_TRUE(Start());
  const std::string whole = dir.Read("FBTYP.ZVK");
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* box;
  } cases[] = {
      {"cut inside its second record", [&] { dir.Write("FBTYP.ZVK", whole.substr(0, 40)); }, "PatternCut"},
      {"gone", [&] { std::remove(state.patternPath.c_str()); }, "NoPatternFile"},
      {"a folder", [&] {
         std::remove(state.patternPath.c_str());
         ::mkdir(state.patternPath.c_str(), 0700);
       }, "PatternReadError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::rmdir(state.patternPath.c_str());
    dir.Write("FBTYP.ZVK", whole);
    state.ShowTypes();
    ASSERT_EQ(state.CurrentPage(), Page::kTypes);
    state.SelectAll();
    const std::vector<TypeEntry> before = cfg.types;
    ASSERT_EQ(before.size(), kPattern.size());
    c.damage();
    rec.boxes.clear();
    state.ShowTypes();
    EXPECT_EQ(state.CurrentPage(), Page::kNothing);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text.rfind(c.box, 0), 0u) << rec.boxes[0].text;
    state.ClickType(1);
    state.Toggle();
    state.EnterKey();
    state.SelectAll();
    state.ClearAll();
    EXPECT_EQ(cfg.types, before);
  }
  ::rmdir(state.patternPath.c_str());
}

TEST_F(ValkornState, GridCommandsAndTheirEnabledState) {
  ASSERT_TRUE(Start());
  cfg.types = kPattern;
  state.ShowConfiguration();
  EXPECT_FALSE(state.EditEnabled());
  EXPECT_TRUE(state.InsertEnabled());
  ASSERT_EQ(state.ConfigRows().size(), 1u);
  EXPECT_EQ(state.ConfigRows()[0][0], "No");

  // Insert takes the lowest free number; the editor writes the participant.
  dialogs.edit = [&](int n, std::string_view) { return cfg.WriteParticipant(n, 0x21, 2, 1, "pump " + std::to_string(n)); };
  for (int k = 0; k < 3; ++k) state.Insert();
  ASSERT_TRUE(cfg.WriteParticipant(7, 0x41, 1, 1, ""));
  state.FillConfigGrid();
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(dialogs.edits[0], (std::pair<int, std::string>{1, "Einfuegen"}));
  EXPECT_EQ(state.ConfigRows()[1], (GridRow{"01", "Compact", "02", "01", "pump 1"}));
  EXPECT_EQ(state.ConfigRows()[4][2], "");  // fixed counts are not shown
  EXPECT_EQ(state.CyclePanel(), CycleTimePanelText(texts, cfg.nominal));
  EXPECT_TRUE(state.Modified());

  // Edit opens the number of the selected row; an editor without change leaves the state.
  dialogs.edit = nullptr;
  state.Save();
  EXPECT_FALSE(state.Modified());
  state.ClickConfig(3);
  state.Edit();
  EXPECT_EQ(dialogs.edits.back(), (std::pair<int, std::string>{3, "Bearbeiten"}));
  EXPECT_FALSE(state.Modified());

  // Deleting the participant in the last row selects the new last row.
  state.ClickConfig(4);
  state.Delete();
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(state.SelectedRow(), 3);
  EXPECT_TRUE(state.Modified());

  // Delete all asks first; Cancel keeps everything.
  rec.answers = {busconfig::kIdCancel, busconfig::kIdOk};
  state.DeleteAll();
  EXPECT_EQ(Numbers().size(), 3u);
  state.DeleteAll();
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(rec.boxes.back().text, "SindSieSicher");
  EXPECT_FALSE(state.EditEnabled());

  // With 99 participants Insert is off.
  for (int n = 1; n < kNumbers; ++n) ASSERT_TRUE(cfg.WriteParticipant(n, 0x02, 1, 1, ""));
  EXPECT_FALSE(state.InsertEnabled());
  const auto before = dialogs.edits.size();
  state.Insert();
  EXPECT_EQ(dialogs.edits.size(), before);
}

TEST_F(ValkornState, DeletingTheLastParticipantSaysSo) {
  ASSERT_TRUE(Start());
  cfg.types = kPattern;
  ASSERT_TRUE(cfg.WriteParticipant(12, 0x02, 1, 1, "only"));
  state.ShowConfiguration();
  state.Delete();
  EXPECT_EQ(cfg.Code(12), 0);
  EXPECT_EQ(cfg.comments[12], "");
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes.back().text, "EmptyConfig");
}

TEST_F(ValkornState, ClosingAsksWhileModified) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_TRUE(rec.boxes.empty());
  cfg.types = kPattern;
  state.ShowConfiguration();
  ASSERT_TRUE(cfg.WriteParticipant(4, 0x02, 1, 1, ""));
  state.ClickConfig(1);
  state.FillConfigGrid();
  state.Delete();  // modified
  rec.boxes.clear();
  struct Case {
    int answer;
    bool closes;
  } cases[] = {{busconfig::kIdCancel, false}, {busconfig::kIdNo, true}};
  for (const Case& c : cases) {
    rec.answers = {c.answer};
    EXPECT_EQ(state.CloseQuery(), c.closes) << c.answer;
    EXPECT_TRUE(state.Modified());
  }
  EXPECT_FALSE(dir.Has("CR.TYP"));
  // Yes saves; a save that fails keeps the window and the changes.
  ASSERT_TRUE(cfg.WriteParticipant(4, 0x02, 1, 1, ""));
  ::mkdir(dir.File("CWARN.CFG").c_str(), 0700);
  dir.Write("CWARN.CFG/keep", "x");  // a folder that the file cannot replace
  rec.boxes.clear();
  rec.answers = {busconfig::kIdYes};
  EXPECT_FALSE(state.CloseQuery());
  EXPECT_TRUE(state.Modified());
  ASSERT_EQ(rec.boxes.size(), 2u);
  EXPECT_EQ(rec.boxes[1].text.rfind("FileIOError", 0), 0u);
  std::remove(dir.File("CWARN.CFG/keep").c_str());
  ::rmdir(dir.File("CWARN.CFG").c_str());
  rec.answers = {busconfig::kIdYes};
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_TRUE(dir.Has("CR.TYP"));
  EXPECT_FALSE(state.Modified());
}

TEST_F(ValkornState, PrintNeedsParticipants) {
  ASSERT_TRUE(Start());
  int asked = 0;
  auto choose = [&] {
    ++asked;
    return std::unique_ptr<plat::PrintDevice>();
  };
  state.Print(choose);
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "NothingToPrint");
  cfg.types = kPattern;
  ASSERT_TRUE(cfg.WriteParticipant(5, 0x21, 2, 1, "valve"));
  ASSERT_TRUE(cfg.WriteParticipant(40, 0x41, 1, 1, ""));
  ASSERT_TRUE(cfg.WriteParticipant(9, 0x03, 1, 1, ""));
  state.Print(choose);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rec.boxes.size(), 1u);

  const auto r = BuildParticipantReport(cfg, texts, "DEMO", 0);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0], (std::array<std::string, 5>{"05", "Compact", "02", "01", "valve"}));
  EXPECT_EQ(r.rows[1], (std::array<std::string, 5>{"09", "?", "", "", ""}));
  EXPECT_EQ(r.rows[2], (std::array<std::string, 5>{"40", "Drive", "", "", ""}));
  EXPECT_EQ(r.headers[0], "No");
}

TEST_F(ValkornState, CompareTakesTheBusOver) {
  ASSERT_TRUE(Start());
  cfg.types = kPattern;
  link.On("$FC", {{0, "\n2"}});
  // Three readings of the same bus.
  std::vector<bctest::ScriptedLink::Answer> bus;
  for (int k = 0; k < 3; ++k) bus.insert(bus.end(), {{0, "\nFN 3 33 6 2"}, {0, "\nFN 8 65 1 1"}});
  link.On("$FN", bus);
  // An empty table: the question, then the participants on the bus become the nominal table.
  rec.answers = {busconfig::kIdNo, busconfig::kIdYes};
  state.ShowConfiguration();
  state.Compare();
  EXPECT_EQ(cfg.CountParticipants(), 0);
  EXPECT_FALSE(state.Modified());
  state.Compare();
  EXPECT_EQ(Numbers(), (std::vector<int>{3, 8}));
  EXPECT_EQ(state.SelectedRow(), 1);
  EXPECT_TRUE(state.Modified());
  EXPECT_EQ(dialogs.deviations, 0);

  // A deviation goes through the dialog.
  ASSERT_TRUE(cfg.WriteParticipant(20, 0x02, 1, 1, "extra"));
  state.Compare();
  EXPECT_EQ(dialogs.deviations, 1);
  EXPECT_EQ(Numbers(), (std::vector<int>{3, 8}));
}

}  // namespace

// The catalogue shipped with the program: a new project gets its type list from it and then
// edits its configuration, with a name for every type the simulated controller's bus reports.
TEST(ValkornCatalogue, TheShippedCatalogueOpensTheTypesAndTheConfigurationOfANewProject) {
  bctest::Recorder rec;
  bctest::ScriptedLink link;
  bctest::ScratchDir dir;
  busconfig::TextList texts;
  texts.Assign({"yes \"yes\"", "UnknownTyp \"?\""});
  busconfig::Messages messages{rec, texts};
  Configuration cfg{dir.Path(), messages, [] { return std::uint8_t{7}; }};
  OnlineReader reader{link, messages};
  FakeDialogs dialogs;
  MainState state{cfg, reader, messages, dialogs};
  state.patternPath = ZVK_BUSCONFIG_DATA "/FBTYP.ZVK";
  ASSERT_TRUE(state.Start({"1", "2", dir.Path() + "/demo", "4", "COM1/9600/9000"}));
  state.ShowTypes();
  ASSERT_EQ(state.CurrentPage(), Page::kTypes);
  EXPECT_TRUE(rec.boxes.empty());
  ASSERT_GE(cfg.types.size(), 3u);
  for (int code : {0x01, 0x20, 0x21, 0x41, 0xC8}) {
    const TypeEntry* t = cfg.FindType(static_cast<std::uint8_t>(code));
    ASSERT_NE(t, nullptr) << code;
    EXPECT_FALSE(t->name.empty()) << code;
  }
  state.ShowConfiguration();
  EXPECT_EQ(state.CurrentPage(), Page::kConfiguration);
  EXPECT_TRUE(rec.boxes.empty());
}
