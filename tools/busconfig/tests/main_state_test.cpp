/*
 * Drives the AS-Interface configurator's main window logic and its slave editor without a window
 * or a controller. The fixture joins a scratch folder, a recorder that answers and keeps message
 * boxes, and a link with scripted replies, and sets a Master and the MainState on top of them. A
 * test starts the state, scripts the bus and the answers, runs commands as a user would, and then
 * checks grids, boxes, files and the commands sent. The online tests build on the same fixture,
 * with the waits recorded instead of slept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "asi/main_state.h"
#include "recorder.h"

namespace {

using namespace asi;

// Stands in for the windows that MainState opens. A hook left empty makes the dialog close without
// doing anything, and Deviations only counts its calls.
struct FakeDialogs : MainDialogs {
  std::function<void(int)> edit;
  std::function<void()> modules;
  int deviations = 0;
  void EditSlave(int address) override {
    if (edit) edit(address);
  }
  void Deviations() override { ++deviations; }
  void Modules() override {
    if (modules) modules();
  }
};

class MainStateTest : public ::testing::Test {
 protected:
  MainStateTest() {
    texts.Assign({"Project \"Project: \"", "Modul: \"Module \"", "EA: \"I/O \"", "Konfiguration \"Configuration\"",
                  "ASI \"AS-i\"", "Slave- \"Slave\"", "Fehler \"Error\"", "Hinweis \"Note\""});
    // Scripted for every test, so those that do not care about this command still get a good reply
    // to it.
    link.On("!7DOUF", {{0, "\n00"}});
  }
  // An empty list means the usual five parameters, with the project folder below the scratch
  // folder. Start-up with no parameters therefore has to be tested on state.Start directly.
  bool Start(std::vector<std::string> params = {}) {
    if (params.empty()) params = {"1", "2", dir.Path() + "/proj", "4", "COM1/9600/9000"};
    return state.Start(params);
  }
  // Scripts the list of detected slaves. The two characters are the I/O code and the ID code in
  // hex, so "71" is I/O code 7 with ID 1. A later call replaces the list, which is how a test
  // changes the bus.
  void Bus(const std::map<int, std::string>& slaves) { link.On("!7DLES", {{0, bctest::AsiSlaveList(slaves)}}); }
  // Later members hold references to earlier ones, so this order has to stay: project and master
  // need messages, and state needs project, master and dialogs.
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  Project project{dir.Path(), "P\\", messages};
  bctest::ScriptedLink link;
  Master master{link, project, messages};
  FakeDialogs dialogs;
  MainState state{project, master, messages, dialogs};
};

TEST_F(MainStateTest, StartUpNeedsFiveParameters) {
  // Tries none, one too few and one too many, since only exactly five are accepted.
  for (std::size_t n : {0u, 4u, 6u}) {
    rec.boxes.clear();
    EXPECT_FALSE(state.Start(std::vector<std::string>(n, "x"))) << n;
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "ParamCnt");
    EXPECT_EQ(rec.boxes[0].caption, "Error");
  }
  rec.boxes.clear();
  ASSERT_TRUE(Start({"a", "b", "c:\\projekte\\anlage1", "d", "e"}));
  // The folder is put in upper case and closed with a backslash, and its last part becomes the
  // project name in the status line.
  EXPECT_EQ(state.ProjectFolderTextForTesting(), "C:\\PROJEKTE\\ANLAGE1\\");
  EXPECT_EQ(state.StatusTexts(), (std::array<std::string, 3>{"Project: ANLAGE1", "Module 1", "I/O -?-"}));
  EXPECT_EQ(state.Caption(), "AS-i");
  EXPECT_EQ(state.CurrentPage(), Page::Nothing);
  // Entry 0 belongs to module 1, the one selected at start. Until it is set the status shows
  // "-?-".
  project.selection.ioWord[0] = 7;
  EXPECT_EQ(state.StatusTexts()[2], "I/O 7  ");
}

TEST_F(MainStateTest, ConfigurationPageWithoutIOWordOpensTheModuleDialog) {
  ASSERT_TRUE(Start());
  int opened = 0;
  // The fake dialog opens but chooses no I/O word, so the page still cannot be shown afterwards.
  dialogs.modules = [&] { ++opened; };
  state.ShowConfigurationPage();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(state.CurrentPage(), Page::Nothing);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "Modul_eaSelect");
  EXPECT_EQ(rec.boxes[0].caption, "Note");
}

TEST_F(MainStateTest, GridTextsAndSelection) {
  ASSERT_TRUE(Start());
  project.selection.ioWord[0] = 10;
  project.nominal.Set(0, 7, 1, 15);
  // The page loads this file, so the grid shows its slaves 5 and 20 and not what was set in memory
  // above.
  dir.Write("ASIXKJ1.PRJ", [] {
    SlaveTable t;
    t.Set(5, 7, 1, 15);
    t.Set(20, 0xD, 0xA, 3);
    t.Set(0, 1, 1, 1);
    return t.Bytes();
  }());
  state.ShowConfigurationPage();
  EXPECT_EQ(state.Caption(), "Configuration");
  EXPECT_EQ(state.CurrentPage(), Page::Configuration);
  const auto& g = state.ConfigGrid();
  EXPECT_EQ(g[0][0], "Slave");
  EXPECT_EQ(g[0][9], "Slave");
  EXPECT_EQ(g[1][4], "4");
  EXPECT_EQ(g[1][17], "meter");
  // A row is the address plus 2, below two header rows, so slave 5 is in row 7. Addresses from 16
  // on start again at the top in the right block, nine columns further: 20 is in row 20 - 16 + 2 =
  // 6.
  EXPECT_EQ(g[7][0], "5");
  // The addresses count on from I/O word 10: slave 4 starts at 11.00 and slave 5 four bits later,
  // at 11.04.
  EXPECT_EQ(g[7][1], " 11.04");
  EXPECT_EQ(g[7][2], "1");
  EXPECT_EQ(g[7][3], "7");
  // The four letters run from bit 4 down to bit 1. Code 7 is BBBB, and code D of slave 20 below is
  // IIIO.
  EXPECT_EQ(g[7][4] + g[7][5] + g[7][6] + g[7][7], "BBBB");
  EXPECT_EQ(g[7][8], "F");
  EXPECT_EQ(g[6][0], "4");
  EXPECT_EQ(g[6][2], "");  // no slave
  EXPECT_EQ(g[6][1], " 11.00");
  EXPECT_EQ(g[6][9 + 0], "20");
  EXPECT_EQ(g[6][9 + 4] + g[6][9 + 5] + g[6][9 + 6] + g[6][9 + 7], "IIIO");
  EXPECT_EQ(g[2][0], "");  // address 0 is not shown
  EXPECT_EQ(g[2][2], "");
  EXPECT_EQ(state.ShownSlavesForTesting(), 2);

  // The selection starts at 1 and the keys build on each other. Up and Down wrap between 1 and 31.
  // Left and Right move by 16 and do nothing where there is no such column, so the second Right
  // stays at 17.
  const std::pair<GridKey, int> keys[] = {{GridKey::Up, 31},    {GridKey::Down, 1},  {GridKey::Right, 17},
                                          {GridKey::Right, 17}, {GridKey::Left, 1},  {GridKey::End, 31},
                                          {GridKey::Left, 15},  {GridKey::Home, 1},  {GridKey::Down, 2}};
  for (const auto& [key, selected] : keys) {
    state.Key(key);
    EXPECT_EQ(state.Selected(), selected);
  }
  state.Click(18 - 1, 9);  // row 17, right block: address 31
  EXPECT_EQ(state.Selected(), 31);
  state.Click(2, 3);  // address 0 selects 1
  EXPECT_EQ(state.Selected(), 1);
  state.Click(1, 3);  // a header row: nothing
  EXPECT_EQ(state.Selected(), 1);
  // Address 16 has address 0 to its left, which cannot be selected, so Left ends on 1.
  state.Click(SlaveRow(16), 9);
  state.Key(GridKey::Left);
  EXPECT_EQ(state.Selected(), 1);
}

TEST_F(MainStateTest, DeleteAndDeleteAll) {
  ASSERT_TRUE(Start());
  // Word 0 is a valid choice and not the unset state, so the configuration page opens.
  project.selection.ioWord[0] = 0;
  state.ShowConfigurationPage();
  project.nominal.Set(3, 1, 1, 15);
  // The table was changed behind the page's back, so the grid has to be filled again before it
  // shows slave 3.
  state.FillConfigGrid();
  // Address 4 is empty, so the command is disabled, yet the Delete key below still gets through.
  state.Click(SlaveRow(4), 0);
  EXPECT_FALSE(state.DeleteEnabled());
  state.Key(GridKey::Delete);  // an empty address: still counts as a change
  EXPECT_TRUE(project.modified);
  // Cleared so that the next check can tell whether the cancelled DeleteAll sets it again.
  project.modified = false;
  // Moves from 4 to 3, the one configured slave, which enables the command.
  state.Key(GridKey::Up);
  EXPECT_TRUE(state.DeleteEnabled());
  EXPECT_TRUE(state.DeleteAllEnabled());
  rec.answers = {busconfig::kIdCancel};
  state.DeleteAll();
  EXPECT_FALSE(project.modified);
  EXPECT_EQ(state.ShownSlavesForTesting(), 1);
  rec.answers = {busconfig::kIdOk};
  state.DeleteAll();
  EXPECT_EQ(rec.boxes.back().text, "SindSieSicher");
  EXPECT_EQ(rec.boxes.back().caption, "DelAll");
  EXPECT_EQ(rec.boxes.back().flags, busconfig::kMbOkCancelQuestion);
  EXPECT_TRUE(project.modified);
  EXPECT_EQ(state.ShownSlavesForTesting(), 0);
  EXPECT_FALSE(state.DeleteAllEnabled());
  // The emptied table is not read back from its file by the next page or printout.
  dir.Write("ASIXKJ1.PRJ", [] {
    SlaveTable t;
    t.Set(9, 1, 1, 15);
    return t.Bytes();
  }());
  state.ShowConfigurationPage();
  EXPECT_EQ(state.ShownSlavesForTesting(), 0);
  EXPECT_TRUE(project.modified);
}

TEST_F(MainStateTest, CompareIntoAnEmptyGridTakesTheBusOver) {
  ASSERT_TRUE(Start());
  project.selection.ioWord[0] = 0;
  state.ShowConfigurationPage();
  Bus({{0, "71"}});
  // The grid is empty, so Compare asks before it copies the bus into the nominal table.
  rec.answers = {busconfig::kIdOk};
  state.Compare();
  EXPECT_EQ(rec.boxes.back().text, "IstUebernehmen");
  EXPECT_EQ(rec.boxes.back().caption, "SollNachIst");
  EXPECT_EQ(project.nominal.io[0], 7);
  EXPECT_EQ(state.ShownSlavesForTesting(), 0);  // address 0 is not shown
  EXPECT_TRUE(project.modified);
  // The file is put there first so that the check sees Save remove it: a table holding nothing but
  // address 0 keeps no file.
  dir.Write("ASIXKJ1.PRJ", std::string(96, '\0'));
  state.Save();
  EXPECT_FALSE(dir.Has("ASIXKJ1.PRJ"));
  EXPECT_EQ(dialogs.deviations, 0);

  // With slaves on the grid the deviation dialog comes instead.
  project.nominal.Set(2, 1, 1, 15);
  state.FillConfigGrid();
  Bus({{2, "11"}});
  state.Compare();
  EXPECT_EQ(dialogs.deviations, 1);
}

TEST_F(MainStateTest, CloseAndModuleQuestions) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_TRUE(rec.boxes.empty());
  project.modified = true;
  // The three answers are tried in turn: Cancel keeps the window and the change, No closes without
  // writing, and Yes writes before closing.
  rec.answers = {busconfig::kIdCancel};
  EXPECT_FALSE(state.CloseQuery());
  EXPECT_TRUE(project.modified);
  EXPECT_EQ(rec.boxes.back().text, "SaveChanges");
  EXPECT_EQ(rec.boxes.back().flags, busconfig::kMbYesNoCancelQuestion);
  rec.answers = {busconfig::kIdNo};
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_FALSE(dir.Has("ASIXKJ.CFG"));
  rec.answers = {busconfig::kIdYes};
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_TRUE(dir.Has("ASIXKJ.CFG"));

  int opened = 0;
  dialogs.modules = [&] { ++opened; };
  project.modified = true;
  rec.answers = {busconfig::kIdCancel};
  state.ModuleCommand();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(rec.boxes.back().text, "SaveFirst");
  rec.answers = {busconfig::kIdNo};
  // Set only in memory, so it can show whether the answer No really discards what was not saved.
  project.nominal.Set(3, 1, 1, 15);
  state.ModuleCommand();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(project.nominal.Absent(3));  // the unsaved change is dropped with the reload
}

// Yes to saving, and the table file does not take it: the window stays, and so does the table.
TEST_F(MainStateTest, AFailedSaveKeepsTheWindowAndTheTable) {
  ASSERT_TRUE(Start());
  // A directory with the table's name makes the write fail on any account, which file permissions
  // would not do for a privileged user.
  std::filesystem::create_directory(dir.File("ASIXKJ1.PRJ"));  // cannot be written as a file
  project.nominal.Set(3, 1, 1, 15);
  project.modified = true;
  rec.answers = {busconfig::kIdYes};
  EXPECT_FALSE(state.CloseQuery());
  EXPECT_TRUE(project.modified);
  int opened = 0;
  dialogs.modules = [&] { ++opened; };
  rec.answers = {busconfig::kIdYes};
  state.ModuleCommand();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(project.nominal.Absent(3));
  // With the obstacle gone the same answer succeeds, and the file holds the table that survived
  // both failed attempts.
  std::filesystem::remove(dir.File("ASIXKJ1.PRJ"));
  rec.answers = {busconfig::kIdYes};
  EXPECT_TRUE(state.CloseQuery());
  EXPECT_EQ(dir.Read("ASIXKJ1.PRJ"), project.nominal.Bytes());
}

TEST(SlaveEditor, InputRules) {
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  Project project{dir.Path(), "P\\", messages};
  SlaveEditor e;
  // Nothing is configured at address 4 and nothing was stored before, so the editor proposes I/O
  // code 0, ID 0 and parameter 15.
  e.Begin(project, 4);
  EXPECT_EQ(e.IDCode(), 0);
  EXPECT_EQ(e.HexText(), "0");
  EXPECT_EQ(e.Letter(4) + e.Letter(3) + e.Letter(2) + e.Letter(1), "IIII");
  EXPECT_EQ(e.Parameter(), 15);
  // Small letters are accepted and shown as capitals. OIII is code 1.
  e.TypeLetter(4, 'o');
  EXPECT_EQ(e.IOCodeForTesting(), 1);
  EXPECT_EQ(e.Letter(4), "O");
  e.TypeLetter(4, 'I');
  // Letters change one at a time, so the way to a valid code can lead through one that does not
  // exist. The editor keeps the letters, shows "?" and only blocks OK.
  e.TypeLetter(3, 'O');  // IOII names no code
  EXPECT_EQ(e.HexText(), "?");
  EXPECT_FALSE(e.OkEnabled());
  EXPECT_EQ(e.Letter(3), "O");
  // A step down from the unknown code lands on the highest one, 14, which is BBBO.
  e.StepHex(false);
  EXPECT_EQ(e.IOCodeForTesting(), 14);
  EXPECT_EQ(e.Letter(4) + e.Letter(3) + e.Letter(2) + e.Letter(1), "BBBO");
  e.StepHex(true);
  EXPECT_EQ(e.IOCodeForTesting(), 14);  // stays at E
  // F is no I/O code here and is ignored like a character that is not a hex digit, so 14 stays.
  e.TypeHex('F');
  e.TypeHex('x');
  EXPECT_EQ(e.IOCodeForTesting(), 14);
  e.TypeHex('7');
  e.TypeId('a');
  // Two steps down and one up take the parameter from 15 to 14.
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(true);
  EXPECT_EQ(e.Parameter(), 14);
  e.StepLetter(1, true);  // B -> O: BBBO
  EXPECT_EQ(e.IOCodeForTesting(), 14);
  e.StepLetter(1, false);  // O -> B: BBBB
  EXPECT_EQ(e.IOCodeForTesting(), 7);
  EXPECT_TRUE(e.OkEnabled());
  // Eleven steps down take the parameter from 14 to 3.
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  e.StepParameter(false);
  EXPECT_EQ(e.Parameter(), 3);
  e.Ok(project);
  EXPECT_EQ(project.nominal.io[4], 7);
  EXPECT_EQ(project.nominal.id[4], 0xA);
  EXPECT_EQ(project.nominal.param[4], 3);
  EXPECT_TRUE(project.modified);
  e.Begin(project, 9);  // an empty address proposes the last stored values
  EXPECT_EQ(e.IOCodeForTesting(), 7);
  EXPECT_EQ(e.IDCode(), 0xA);
  EXPECT_EQ(e.Parameter(), 3);
  // Once the address has an entry of its own, that entry is shown and no longer the last stored
  // values.
  project.nominal.Set(9, 0, 2, 5);
  e.Begin(project, 9);
  EXPECT_EQ(e.IDCode(), 2);
}

}  // namespace

namespace {

using namespace asi;

// The first argument holds the four bits times 256 plus the I/O code, and the second chooses
// inputs (true) or outputs. Bits 1010 with code 7 (BBBB) show as they are. Code 0 is IIII and has
// no outputs, code 8 is OOOO and has no inputs, so those cells are "x" even with the bits set.
TEST(OnlineCells, ExcludedLetters) {
  EXPECT_EQ(SlaveIOCells(0x0A * 256 + 7, true), (std::array<std::string, 4>{"1", "0", "1", "0"}));
  EXPECT_EQ(SlaveIOCells(0x0F * 256 + 0, false), (std::array<std::string, 4>{"x", "x", "x", "x"}));
  EXPECT_EQ(SlaveIOCells(0x0F * 256 + 8, true), (std::array<std::string, 4>{"x", "x", "x", "x"}));
  EXPECT_EQ(SlaveIOCells(0x01 * 256 + 1, true), (std::array<std::string, 4>{"x", "0", "0", "1"}));  // OIII
}

class OnlineTest : public MainStateTest {
 protected:
  // Runs the common start and gives module 1 an I/O word. The wait function only notes the
  // milliseconds, so pauses of seconds cost no test time.
  void SetUp() override {
    ASSERT_TRUE(Start());
    project.selection.ioWord[0] = 0;
    state.SetWait([this](std::chrono::milliseconds t) { waits.push_back(t.count()); });
  }
  std::vector<long> waits;
};

TEST_F(OnlineTest, PollsOneSlaveAPerTurnAndShowsItsBits) {
  Bus({{5, "71"}, {9, "80"}});
  // The reply repeats the codes 7 and 1 and then gives the inputs: 0x9 is 1001 in the four input
  // cells. Slave 9 answers 0xF, but as OOOO it has no inputs to show.
  link.On("!7DS05", {{0, "\n710x9"}});
  link.On("!7DS09", {{0, "\n800xF"}});
  state.StartOnline();
  ASSERT_TRUE(state.Online());
  EXPECT_EQ(state.Caption(), "InOnline");
  EXPECT_EQ(state.OnlineSelected(), 5);
  EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "!7MPM=1"), 1);
  link.sent.clear();
  // One turn talks to one slave only, and addresses without a slave are passed over: the turn
  // after slave 5 goes to slave 9.
  state.OnlineIdle();
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7DS05"});
  const auto& g = state.OnlineGrid();
  EXPECT_EQ(g[SlaveRow(5)][1] + g[SlaveRow(5)][2] + g[SlaveRow(5)][3] + g[SlaveRow(5)][4], "1001");
  EXPECT_EQ(g[SlaveRow(5)][5] + g[SlaveRow(5)][6] + g[SlaveRow(5)][7] + g[SlaveRow(5)][8], "0000");
  state.OnlineIdle();
  EXPECT_EQ(link.sent.back(), "!7DS09");
  EXPECT_EQ(g[SlaveRow(9)][1], "x");  // OOOO has no inputs
  // A double-click on the "4" output cell showing 0: the next exchange with slave 5 sets it.
  state.OutputCellDoubleClicked(SlaveRow(5), 5);
  EXPECT_EQ(state.Outputs(5), 0x08);
  link.sent.clear();
  state.OnlineIdle();
  // The changed output is written before the slave is read, and only in the slave's own turn. The
  // earlier reading of slave 5 sent no write.
  EXPECT_EQ(link.sent, (std::vector<std::string>{"!7MA=05,08", "!7DS05"}));
  EXPECT_EQ(g[SlaveRow(5)][5], "1");
  EXPECT_FALSE(state.ToggleEnabled(4));  // BBBB: the toggles stay off
  // Down goes to the next detected slave, so from 5 it skips to 9.
  state.OnlineKey(GridKey::Down);
  EXPECT_EQ(state.OnlineSelected(), 9);
  EXPECT_TRUE(state.ToggleEnabled(4));
  // Bit 1 is the lowest one, 0x01, while the "4" cell above set 0x08.
  state.ToggleOutput(1);
  EXPECT_EQ(state.Outputs(9), 0x01);  // its output cells show "0" since its turn
  // Stop: the notice because an output is set, then the program mode off and the waits.
  link.sent.clear();
  rec.boxes.clear();
  state.StopOnline();
  EXPECT_FALSE(state.Online());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "OutputsReset");
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7MPM=0"});
  // Covers the start, the three turns and the stop, so the order of the pauses is checked as well
  // as their length.
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 100, 2000}));
  // Starting again resumes where polling stopped.
  const int resume = state.PolledAddressForTesting();
  state.StartOnline();
  link.sent.clear();
  state.OnlineIdle();
  EXPECT_EQ(resume, 6);
  EXPECT_EQ(link.sent.back(), "!7DS09");
  rec.boxes.clear();
  state.StopOnline();
  EXPECT_TRUE(rec.boxes.empty());  // all outputs 0 after the new start: no notice
}

TEST_F(OnlineTest, OnlyAddressZeroDoesNotStart) {
  // A slave at address 0 has no working address yet and cannot be polled, so it does not count as
  // present here.
  Bus({{0, "71"}});
  state.StartOnline();
  EXPECT_FALSE(state.Online());
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes.back().text, "NoSlavePresent");
  // The check for slaves comes before the switch to program mode, so a refused start leaves the
  // master as it was.
  EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "!7MPM=1"), 0);
}

TEST_F(OnlineTest, SelectionKeys) {
  Bus({{3, "71"}, {12, "71"}, {20, "71"}, {30, "71"}});
  state.StartOnline();
  // Up and Down wrap among the detected slaves. Left and Right look for one in the other half even
  // if the same row is empty there: from 30 Left goes to 12, as 14 has no slave. Right from 20
  // stays, since 20 is already in the right half.
  const std::pair<GridKey, int> keys[] = {{GridKey::End, 30},  {GridKey::Down, 3},   {GridKey::Up, 30},
                                          {GridKey::Left, 12}, {GridKey::Right, 20}, {GridKey::Right, 20},
                                          {GridKey::Home, 3},  {GridKey::Right, 20}};
  for (const auto& [key, selected] : keys) {
    state.OnlineKey(key);
    EXPECT_EQ(state.OnlineSelected(), selected);
  }
  state.OnlineClick(SlaveRow(4), 0);  // no slave there: not selectable
  EXPECT_EQ(state.OnlineSelected(), 20);
  state.OnlineClick(SlaveRow(12), 3);
  EXPECT_EQ(state.OnlineSelected(), 12);
}

}  // namespace

namespace {

using namespace asi;

TEST_F(OnlineTest, AddressPageMovesANewSlave) {
  Bus({{0, "71"}, {3, "80"}});
  project.nominal.Set(3, 8, 1, 15);  // differs from the detected slave
  project.nominal.Set(7, 1, 1, 15);  // configured, not on the bus
  // The table is also put on disk, so the page finds the same slaves if it loads the project
  // again.
  dir.Write("ASIXKJ1.PRJ", project.nominal.Bytes());
  state.SetAddressCommand();
  ASSERT_EQ(state.CurrentPage(), Page::SetAddress);
  EXPECT_TRUE(state.UpdateAdrEnabled());
  const auto& g = state.AddressGrid();
  EXPECT_EQ(g[1][1], "CFG");
  EXPECT_EQ(g[SlaveRow(0)][0], "0");  // address 0 is shown here
  EXPECT_EQ(g[SlaveRow(0)][3], "7");
  // "P" marks a configured address, and "?" is added when the detected slave differs: ID 0 on the
  // bus against ID 1 in the table.
  EXPECT_EQ(g[SlaveRow(3)][1], "P ?");
  EXPECT_EQ(g[SlaveRow(7)][1], "P");
  EXPECT_EQ(g[SlaveRow(7)][3], "");
  EXPECT_FALSE(state.StartDrag(SlaveRow(7), 0));  // nothing detected there
  // A move takes StartDrag, AcceptDrop and Drop in this order. Drop takes no target itself and
  // uses the one accepted last, here address 5.
  ASSERT_TRUE(state.StartDrag(SlaveRow(0), 2));
  EXPECT_FALSE(state.AcceptDrop(SlaveRow(3), 0));  // a detected slave is in the way
  EXPECT_FALSE(state.AcceptDrop(1, 0));             // header row
  EXPECT_TRUE(state.AcceptDrop(SlaveRow(5), 4));
  link.sent.clear();
  EXPECT_TRUE(state.Drop());
  // Drop also reads from the master, so only the commands that change something are picked out.
  // The address change has to lie between switching program mode on and off.
  std::vector<std::string> mode;
  for (const auto& c : link.sent)
    if (c.rfind("!7M", 0) == 0) mode.push_back(c);
  EXPECT_EQ(mode, (std::vector<std::string>{"!7MPM=1", "!7MSA=00,05", "!7MPM=0"}));
  // The scripted link does not move the slave by itself, so the new state of the bus is given
  // before the timer reads it.
  Bus({{5, "71"}, {3, "80"}});
  link.sent.clear();
  state.AddressTimer();
  EXPECT_EQ(link.sent.back(), "!7DLES");
  EXPECT_EQ(g[SlaveRow(5)][3], "7");
  EXPECT_EQ(g[SlaveRow(0)][3], "");
  EXPECT_FALSE(rec.Busy());
}

TEST_F(OnlineTest, AFailedAddressChangeStillLeavesProgramMode) {
  Bus({{0, "71"}});
  state.SetAddressCommand();
  ASSERT_TRUE(state.StartDrag(SlaveRow(0), 0));
  ASSERT_TRUE(state.AcceptDrop(SlaveRow(9), 0));
  link.On("!7MSA=00,09", {{busconfig::kStatusErrorReply, "\nno"}});
  link.sent.clear();
  rec.boxes.clear();
  // Drop returns true although the address change failed: program mode was entered, so it is left
  // again and the bus is read once more.
  EXPECT_TRUE(state.Drop());
  EXPECT_EQ(link.sent.back().substr(0, 6), "!7DOUF");
  EXPECT_NE(std::find(link.sent.begin(), link.sent.end(), "!7MPM=0"), link.sent.end());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "TimeOut");
  // Program mode refused: nothing is changed and no re-read follows.
  link.On("!7MPM=1", {{busconfig::kStatusTimeout, "  "}});
  ASSERT_TRUE(state.StartDrag(SlaveRow(0), 0));
  ASSERT_TRUE(state.AcceptDrop(SlaveRow(9), 0));
  link.sent.clear();
  // Here false means that program mode was not reached, which is why no address command may
  // follow.
  EXPECT_FALSE(state.Drop());
  EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), "!7MSA=00,09"), 0);
}

}  // namespace

namespace {

TEST_F(MainStateTest, LoginMenuLogsInAgainWithTheWindowOpen) {
  ASSERT_TRUE(Start());
  // The login sequence reads this flag. The menu command then has to write the same 1 back to the
  // master before it connects anew.
  link.On("!7DHARD", {{0, "\n1"}});
  Bus({{1, "71"}});
  ASSERT_TRUE(master.LoginSequence());
  link.sent.clear();
  state.Login();
  EXPECT_EQ(link.sent, std::vector<std::string>{"!7MHARD=1"});
  // The sequence connects with 1 and the menu command with 0, and the window stays open
  // throughout.
  EXPECT_EQ(link.connects, (std::vector<int>{1, 0}));
}

}  // namespace
