// The program and module dialogs' models over an open project: the capped and filtered lists,
// the sort states kept across openings, the download marks, the number ranges and the
// overwrite question; the Module Call text and the Parameters page's file.
#include "fixture.h"
#include "file_damage.h"
#include "plat/text.h"

#include <filesystem>

#include "core/module_params.h"
#include "editors/operand.h"
#include "module_call_model.h"
#include "module_dialogs_model.h"
#include "plat/ini.h"

namespace {

using namespace wstest;

// Drives the dialog models as their dialogs would, without opening one: a test adds modules to the
// open project, builds a model, fills it, sets filters or fields and calls Accept, then reads the
// rows, the result and the message boxes caught in boxes_. Questions take their answers from
// boxes_.answers. Sort states live outside the models and would carry over to the next test, so
// they are forgotten before and after each one. The call and parameter tests also write the
// module's parameter file, which a model or page must find in place when it reads it.
class ModuleDialogsTest : public WorkspaceTest {
 protected:
  // The project folder has to exist before it can be opened, and the base SetUp comes before both.
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    WorkspaceTest::SetUp();
    ws::ForgetModuleListSorts();
    MakeProject("Demo");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
  }
  void TearDown() override {
    ws::ForgetModuleListSorts();
    WorkspaceTest::TearDown();
  }
  core::CProject& P() { return core::GetProject(); }
  // The project takes ownership, so the raw pointer is fetched before the move empties e. Tests
  // compare it with what a model returns to see that the very same entry was picked. The linked
  // flag becomes the download mark.
  core::ModuleEntry* Add(int language, int kind, int number, int version, const std::string& comment,
                         bool linked = false) {
    auto e = core::CreateModuleEntry(language, kind, number, version, comment);
    e->selected = linked ? 1 : 0;
    core::ModuleEntry* raw = e.get();
    P().AddModule(std::move(e));
    return raw;
  }
  // Comments serve as labels for the entries and come back in row order, so a comparison checks
  // the sorting as well.
  static std::vector<std::string> Comments(const std::vector<core::ModuleEntry*>& items) {
    std::vector<std::string> v;
    for (const core::ModuleEntry* e : items) v.push_back(e->comment);
    return v;
  }
};

TEST_F(ModuleDialogsTest, EveryListStopsAtTheFirst264Entries) {
  // The 300 entries get different number and version pairs within the range for CMPs: i = 0 is
  // number 0 version 1, i = 299 is number 99 version 3.
  for (int i = 0; i < 300; ++i) Add(core::kLangStl, core::kKindCmp, i % 100, 1 + i / 100, "m" + std::to_string(i));
  ws::ModuleOpenModel open(P(), {});
  ASSERT_TRUE(open.Start());
  // The cut follows the project's order, not the sorted one. The first 264 file names would be
  // numbers 0 to 87 in three versions, with index 287 among them, and the loop at the end would
  // fail.
  EXPECT_EQ(open.Items().size(), 264u);
  ws::ModuleSelectModel select(P());
  select.Fill();
  EXPECT_EQ(select.Items().size(), 264u);
  ws::ModuleNewModel fresh(P());
  // Setting the type fills the list by itself; no Fill is needed before it.
  fresh.SetType(core::kKindCmp);
  EXPECT_EQ(fresh.Items().size(), 264u);
  // Entry 264 on is never among them.
  for (const core::ModuleEntry* e : open.Items()) EXPECT_LT(P().GetModuleIndexForTesting(e), 264);
}

TEST_F(ModuleDialogsTest, OpenProgramConfigurationsAndFilters) {
  Add(core::kLangStl, core::kKindProgram, 1, 1, "stl program");
  Add(core::kLangLdr, core::kKindProgram, 2, 1, "ldr program");
  Add(core::kLangStl, core::kKindCmp, 3, 1, "stl cmp");
  Add(core::kLangImported, core::kKindCfm, 4, 1, "imported cfm");
  Add(core::kLangLdr, core::kKindCfm, 5, 1, "ldr cfm");
  // In config, the first flag takes OBJ out of the languages and imported modules out of the list,
  // and the second takes Programs out of the types. The last two numbers are the filters at the
  // start. languageIndex and typeIndex count in the combos as shown.
  struct Case {
    const char* use;
    ws::ModuleOpenConfig config;
    std::vector<std::string> languages, types;
    int languageIndex, typeIndex;  // combo selections to apply
    std::vector<std::string> listed;
  } cases[] = {
      {"Program > Open", {"Open Program", true, false, false, 0, 0},
       {"(all languages)", "STL", "LDR"}, {"(all types)", "Programs", "CMPs", "CFMs"}, 0, 0,
       {"stl program", "ldr program", "stl cmp", "ldr cfm"}},
      {"Program > Delete LDR", {"Delete Program", false, false, false, 0, 0},
       {"(all languages)", "STL", "LDR", "OBJ"}, {"(all types)", "Programs", "CMPs", "CFMs"}, 2, 0,
       {"ldr program", "ldr cfm"}},
      {"Export, OBJ", {"Export Module", false, false, false, 0, 0},
       {"(all languages)", "STL", "LDR", "OBJ"}, {"(all types)", "Programs", "CMPs", "CFMs"}, 3, 0,
       {"imported cfm"}},
      {"Select Module", {"Select Module", false, true, true, 0, 0},
       {"(all languages)", "STL", "LDR", "OBJ"}, {"(all types)", "CMPs", "CFMs"}, 0, 0,
       {"stl cmp", "imported cfm", "ldr cfm"}},
      // "CFMs" is the second entry of the reduced combo and filters kind 2.
      {"Select Module, CFMs", {"Select Module", false, true, true, 0, 0},
       {"(all languages)", "STL", "LDR", "OBJ"}, {"(all types)", "CMPs", "CFMs"}, 0, 2,
       {"imported cfm", "ldr cfm"}},
      {"Select Module, CMPs", {"Select Module", false, true, true, 0, 0},
       {"(all languages)", "STL", "LDR", "OBJ"}, {"(all types)", "CMPs", "CFMs"}, 0, 1, {"stl cmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    ws::ModuleOpenModel m(P(), c.config);
    // Caption and combo entries are ready before Start.
    EXPECT_EQ(m.Caption(), c.config.caption);
    EXPECT_EQ(m.LanguageItems(), c.languages);
    EXPECT_EQ(m.TypeItems(), c.types);
    ASSERT_TRUE(m.Start());
    m.SetLanguageIndex(c.languageIndex);
    m.SetTypeIndex(c.typeIndex);
    EXPECT_EQ(m.TypeIndex(), c.typeIndex);
    std::vector<std::string> got = Comments(m.Items());
    std::vector<std::string> want = c.listed;
    // Both sides are sorted because these cases are about which modules are listed, not about
    // their order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // Initial filters are indexes of the full combos.
  ws::ModuleOpenModel preset(P(), {"", false, true, false, 0, 3});
  // Index 3 of the full combo is CFMs. Without Programs the same entry stands at 2, so the preset
  // has to be shifted or it would point past the end.
  EXPECT_EQ(preset.TypeIndex(), 2);
  preset.Start();
  EXPECT_EQ(Comments(preset.Items()), (std::vector<std::string>{"imported cfm", "ldr cfm"}));
  // A config left at its defaults gets this caption.
  EXPECT_EQ(ws::ModuleOpenModel(P(), {}).Caption(), "Open Program");
}

TEST_F(ModuleDialogsTest, OpenProgramChoiceAndItsNotices) {
  ws::ModuleOpenModel empty(P(), {});
  // False tells the caller not to show the dialog; the notice has already been given.
  EXPECT_FALSE(empty.Start());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "There are no programs or modules in this project for the current controller type.");
  EXPECT_TRUE(boxes_.flags[0] & plat::MB_ICONINFORMATION);
  // With the import offered the empty dialog stays.
  ws::ModuleOpenModel withImport(P(), {"Select Module", false, true, true, 0, 0});
  EXPECT_TRUE(withImport.Start());
  EXPECT_FALSE(withImport.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please select a program.");

  core::ModuleEntry* a = Add(core::kLangStl, core::kKindProgram, 1, 1, "a");
  Add(core::kLangStl, core::kKindProgram, 2, 1, "b");
  ws::ModuleOpenModel m(P(), {});
  ASSERT_TRUE(m.Start());
  EXPECT_EQ(m.Selected(), 0);  // the first item is selected at start
  // An index of -1 clears the selection. The refused Accept must leave the result null.
  m.Select(-1);
  EXPECT_FALSE(m.Accept());
  EXPECT_EQ(m.Result(), nullptr);
  m.Select(0);
  ASSERT_TRUE(m.Accept());
  // The rows start out sorted by file name, so row 0 is program 1.
  EXPECT_EQ(m.Result(), a);
}

TEST_F(ModuleDialogsTest, SortStatesLastAndStayApart) {
  Add(core::kLangStl, core::kKindProgram, 3, 1, "beta");
  Add(core::kLangStl, core::kKindProgram, 1, 1, "Gamma");
  Add(core::kLangStl, core::kKindProgram, 2, 1, "alpha");
  {
    // This model is gone at the end of the block, so the order found by the next one can only come
    // from the state kept outside.
    ws::ModuleOpenModel m(P(), {});
    m.Start();
    // Column 0: the file names CZ0P01.., CZ0P02.., CZ0P03...
    EXPECT_EQ(Comments(m.Items()), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
    m.SortBy(1);
    // Case is ignored: by character code Gamma would stand before alpha. The second click on the
    // same column turns the order round.
    EXPECT_EQ(Comments(m.Items()), (std::vector<std::string>{"alpha", "beta", "Gamma"}));
    m.SortBy(1);
    EXPECT_EQ(Comments(m.Items()), (std::vector<std::string>{"Gamma", "beta", "alpha"}));
  }
  ws::ModuleOpenModel again(P(), {});
  again.Start();
  EXPECT_EQ(Comments(again.Items()), (std::vector<std::string>{"Gamma", "beta", "alpha"}));
  // New Program and the download selection have their own.
  ws::ModuleNewModel fresh(P());
  fresh.Fill();
  // Column 1 descending was the last choice in the open dialog, yet the file name order holds
  // here.
  EXPECT_EQ(Comments(fresh.Items()), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
  ws::ModuleSelectModel select(P());
  select.Fill();
  EXPECT_EQ(Comments(select.Items()), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
  // A click on the other column sorts it ascending.
  again.SortBy(0);
  EXPECT_EQ(Comments(again.Items()), (std::vector<std::string>{"Gamma", "alpha", "beta"}));
}

TEST_F(ModuleDialogsTest, DownloadSelectionLeavesHiddenMarks) {
  Add(core::kLangStl, core::kKindProgram, 5, 1, "p5v1", true);
  Add(core::kLangStl, core::kKindProgram, 5, 2, "p5v2", false);
  Add(core::kLangLdr, core::kKindProgram, 6, 1, "ldr", true);
  Add(core::kLangStl, core::kKindCmp, 7, 1, "cmp", false);
  P().SaveModules();
  ws::ModuleSelectModel m(P());
  m.Fill();
  m.SetLanguageIndex(1);  // STL only: the ladder program is hidden
  ASSERT_EQ(m.Items().size(), 3u);
  // Marks may be set on two versions of one program; the model does not clear the other one.
  for (int i = 0; i < 3; ++i) m.SetChecked(i, true);  // both versions of program 5 end up linked
  m.SortBy(1);  // the marks follow their rows
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.Checked(i));
  // By comment the rows are now cmp, p5v1, p5v2, so row 2 is a different question from row 2
  // before the sort.
  m.SetChecked(2, false);  // sorted by comment: p5v2 last
  EXPECT_EQ(m.Items()[2]->comment, "p5v2");
  m.Accept();
  // The list is dropped and loaded again, so the marks compared are the stored ones and not those
  // still in memory.
  P().FreeModules();
  P().LoadModules();
  std::map<std::string, int> marks;
  for (int i = 0; i < P().GetModuleCount(); ++i) marks[P().GetModule(i)->comment] = P().GetModule(i)->selected;
  // The ladder program was hidden by the filter when Accept ran and keeps its 1. cmp went from 0
  // to 1, and p5v2 is back at 0.
  EXPECT_EQ(marks, (std::map<std::string, int>{{"p5v1", 1}, {"p5v2", 0}, {"ldr", 1}, {"cmp", 1}}));
}

TEST_F(ModuleDialogsTest, NewProgramNumbersAndOverwrite) {
  core::ModuleEntry* cmp = Add(core::kLangStl, core::kKindCmp, 12, 3, "twelve");
  EXPECT_EQ(ws::ModuleNewModel::VersionItems(),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // Programs go up to 63, CMPs and CFMs up to 99. Text that is no integer gets its own message,
  // while -1 is an integer and gets the range message.
  struct Case {
    int type;
    const char* number;
    bool ok;
    const char* message;  // empty: none
  } cases[] = {
      {core::kKindProgram, "63", true, ""},
      {core::kKindProgram, "64", false, "Please enter an integer between 0 and 63."},
      {core::kKindCmp, "99", true, ""},
      {core::kKindCfm, "100", false, "Please enter an integer between 0 and 99."},
      {core::kKindCmp, "-1", false, "Please enter an integer between 0 and 99."},
      {core::kKindProgram, "x7", false, "Please enter an integer."},
      {core::kKindProgram, "", false, "Please enter an integer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    boxes_.texts.clear();
    ws::ModuleNewModel m(P());
    // The fields are set directly, without Fill, so the checks must sit in Accept and not in the
    // list handling.
    m.type = c.type;
    m.numberText = c.number;
    EXPECT_EQ(m.Accept(), c.ok);
    EXPECT_EQ(boxes_.texts.empty() ? std::string() : boxes_.texts[0], c.message);
  }
  // The numbers of an existing module ask; No keeps the dialog, Yes hands the module over.
  ws::ModuleNewModel m(P());
  m.Fill();
  m.SetType(core::kKindCmp);
  ASSERT_EQ(m.Items().size(), 1u);
  // Choosing a row copies the module's comment, number and version into the fields, which then
  // name an existing module.
  m.SelectItem(0);
  EXPECT_EQ(m.comment, "twelve");
  EXPECT_EQ(m.numberText, "12");
  EXPECT_EQ(m.Version(), 3);
  boxes_.texts.clear();
  // The answers are used in order: No for the first Accept, Yes for the second.
  boxes_.answers = {plat::IDNO, plat::IDYES};
  EXPECT_FALSE(m.Accept());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "This program already exists.\nOverwrite the existing program?");
  ASSERT_TRUE(m.Accept());
  EXPECT_EQ(m.existing, cmp);
  EXPECT_EQ(m.Number(), 12);
  // The preset module's own numbers raise no question; other numbers clear existing.
  ws::ModuleNewModel own(P());
  // The caller may hand in a module beforehand. Its own numbers are then no conflict, although
  // number 12 version 3 exists.
  own.existing = cmp;
  own.type = core::kKindCmp;
  own.numberText = "12";
  own.SetVersion(3);
  boxes_.texts.clear();
  ASSERT_TRUE(own.Accept());
  EXPECT_TRUE(boxes_.texts.empty());
  // There is no version 4 of number 12, so nothing is to be overwritten and the preset pointer has
  // to go; otherwise the caller would take the old module for the target.
  own.SetVersion(4);
  ASSERT_TRUE(own.Accept());
  EXPECT_EQ(own.existing, nullptr);
  // Version 0 is not offered; a preset 0 selects nothing and stays 0.
  own.SetVersion(0);
  // Version is the index plus one, so no selection reads as 0.
  EXPECT_EQ(own.versionIndex, -1);
  EXPECT_EQ(own.Version(), 0);
  // 10 lies beyond the nine versions offered and is not taken over.
  own.SetVersion(10);
  EXPECT_EQ(own.Version(), 0);
  own.SetVersion(9);
  EXPECT_EQ(own.Version(), 9);
  // The comment is limited to 255 characters; the number is checked first.
  own.comment.assign(256, 'c');
  EXPECT_FALSE(own.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please enter no more than 255 characters.");
  // The comment is still too long here, so the message shows which check runs first.
  own.numberText = "100";
  EXPECT_FALSE(own.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please enter an integer between 0 and 99.");
}

TEST_F(ModuleDialogsTest, LanguageChoiceNeedsASelection) {
  ws::ModuleLangModel m;
  ASSERT_EQ(m.items.size(), 2u);
  // Nothing is selected at the start. Index 0 stands for STL, index 1 for LDR.
  EXPECT_FALSE(m.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please select a language for the new program.");
  for (int i : {0, 1}) {
    m.selected = i;
    ASSERT_TRUE(m.Accept());
    EXPECT_EQ(m.Language(), i == 0 ? core::kLangStl : core::kLangLdr);
  }
}

// ---- the Module Call dialog and the Parameters page ----

TEST_F(ModuleDialogsTest, CallTakesTheLinkedVersionElseTheHighest) {
  // Number 4 gives version 2, since its link outweighs the higher version 3. Number 8 has no link
  // and gives version 3, although that one is in the other language. Number 9 has just a version
  // 0, which is not picked even when linked. The CFM with number 4 does not mix with the CMPs.
  Add(core::kLangStl, core::kKindCmp, 4, 2, "v2", true);
  Add(core::kLangStl, core::kKindCmp, 4, 3, "v3");
  Add(core::kLangStl, core::kKindCmp, 8, 2, "8v2");
  Add(core::kLangLdr, core::kKindCmp, 8, 3, "8v3");
  Add(core::kLangStl, core::kKindCmp, 9, 0, "only v0", true);
  Add(core::kLangStl, core::kKindCfm, 4, 1, "cfm");
  struct Case {
    int kind, number;
    const char* comment;  // nullptr: no module
  } cases[] = {{core::kKindCmp, 4, "v2"},
               {core::kKindCmp, 8, "8v3"},
               {core::kKindCmp, 9, nullptr},
               {core::kKindCfm, 4, "cfm"},
               {core::kKindCfm, 8, nullptr}};
  for (const Case& c : cases) {
    core::ModuleEntry* e = ws::PickModuleVersion(P(), c.kind, c.number);
    if (!c.comment) {
      EXPECT_EQ(e, nullptr) << c.number;
    } else {
      ASSERT_NE(e, nullptr) << c.number;
      EXPECT_EQ(e->comment, c.comment);
    }
  }
}

TEST_F(ModuleDialogsTest, ComposedCallLines) {
  // Row r belongs to flag word 32 + r: input 3 is FU35, output 4 is FU36. The rows cover
  // description and operand together, description alone and operand alone.
  core::ModuleParams d;
  d.info = "Mixer";
  d.inputs[0] = "Start";
  d.inputs[3] = "Speed";  // no operand
  d.outputs[4] = "Level";
  ws::ModuleCallRows ops;
  ops.inputs[0] = "F0.0";
  ops.outputs[1] = "MW10";
  ops.inputs[6] = "MW1";
  struct Case {
    int notation, kind;
    std::string text;
  } cases[] = {
      {editors::kEnglish, core::kKindCmp,
       "CMP5 \" Mixer\r\nWITH F0.0 \" Start\r\nWITH FU35 \" Speed\r\nWITH MW1\r\n"
       "LOAD FU33 \r\nTO MW10\r\nLOAD FU36  \" Level\r\nTO FU36\r\n"},
      {editors::kGerman, core::kKindCfm,
       "BAF5 \" Mixer\r\nMIT F0.0 \" Start\r\nMIT FE35 \" Speed\r\nMIT MW1\r\n"
       "LADE FE33 \r\nNACH MW10\r\nLADE FE36  \" Level\r\nNACH FE36\r\n"},
  };
  // A described row without an operand uses its own flag word instead, so output 4 becomes a load
  // of FU36 and a transfer to FU36. Rows with neither leave no line. The comparison is exact down
  // to the blanks: one after FU33, two before the quotation mark after FU36.
  for (const Case& c : cases) EXPECT_EQ(ws::ComposeModuleCall(c.notation, c.kind, 5, d, ops), c.text);
  // With no descriptions and no operands the call line stands alone, without a quotation mark.
  EXPECT_EQ(ws::ComposeModuleCall(editors::kGerman, core::kKindCmp, 5, {}, {}), "BAP5\r\n");
}

TEST_F(ModuleDialogsTest, CallDialogFollowsNumberAndType) {
  core::ModuleEntry* v1 = Add(core::kLangStl, core::kKindCmp, 5, 1, "v1");
  core::ModuleEntry* v2 = Add(core::kLangStl, core::kKindCmp, 5, 2, "v2", true);
  // The texts are stored under GB while the model below asks for D, which makes it fall back.
  ASSERT_TRUE(core::WriteModuleParams(P().GetModuleMfuPath(*v1), "GB", {"One", {"in1"}, {}}));
  ASSERT_TRUE(core::WriteModuleParams(P().GetModuleMfuPath(*v2), "GB", {"Two", {"in2"}, {}}));
  ws::ModuleCallModel m(P(), editors::kEnglish, "D");
  // The chosen version stays until number or type change.
  m.Choose(v1);
  EXPECT_EQ(m.TypeIndex(), 1);
  EXPECT_EQ(m.NumberText(), "5");
  EXPECT_EQ(m.Module(), v1);
  EXPECT_EQ(m.Descriptions().info, "One");  // the "GB" text under another word
  // Number 5 exists as a CMP only, so under the other type there is no module and its texts are
  // cleared.
  m.SetTypeIndex(0);
  EXPECT_EQ(m.Module(), nullptr);
  EXPECT_EQ(m.Descriptions().info, "");
  m.SetTypeIndex(1);
  // Coming back searches by number again: the linked version 2 is found, and the earlier choice of
  // version 1 is not remembered.
  EXPECT_EQ(m.Module(), v2);
  EXPECT_EQ(m.Descriptions().inputs[0], "in2");
  m.SetNumberText("5x");
  EXPECT_EQ(m.Module(), nullptr);
  // No module for the number: OK still composes the call; out of range stays.
  m.operands.inputs[1] = "E1.1";
  m.SetNumberText("100");
  EXPECT_FALSE(m.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please enter an integer between 0 and 99.");
  // The operand entered before the number changed is still in the call text, though no module 77
  // exists to describe it.
  m.SetNumberText("77");
  ASSERT_TRUE(m.Accept());
  EXPECT_EQ(m.CallText(), "CMP77\r\nWITH E1.1\r\n");
}

// The call dialog's descriptions come from a file that may be cut or unreadable: said once per
// file (not at each keystroke that finds the module again), with the file and why.
TEST_F(ModuleDialogsTest, CallDialogSaysAParameterFileNotReadWhole) {
  using zvktest::Damage;
  core::ModuleEntry* m = Add(core::kLangStl, core::kKindCmp, 8, 1, "cmp", true);
  const std::string mfu = P().GetModuleMfuPath(*m);
  // The text in why is searched for inside the message, so the cut case can stop at the opening
  // bracket and leave the details after it unchecked.
  struct Case {
    const char* what;
    std::optional<Damage> damage;
    std::string why;  // empty: no box
  } const cases[] = {
      {"whole", std::nullopt, ""},
      {"cut", Damage::kTruncated, ": it ends inside a line ("},
      {"garbage", Damage::kGarbage, ": it holds bytes that are not settings text"},
      {"unreadable", Damage::kMode000, ": it could not be read (" + plat::SystemErrorText(EACCES) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is written whole for each case, so that one kind of damage does not carry over into
    // the next.
    zvktest::WriteBytes(mfu, "[MODULE]\r\nINFO_GB=Dosing pump\r\nFU32_GB=Start dosing\r\nFO32_GB=Amount dosed\r\n");
    std::optional<zvktest::FileDamage> d;
    if (c.damage) {
      d.emplace(*c.damage, mfu);
      // GTEST_SKIP leaves the whole test, so the cases after this one are not run either.
      if (!d->Why().empty()) GTEST_SKIP() << d->Why();
    }
    boxes_.texts.clear();
    ws::ModuleCallModel model(P(), editors::kEnglish, "GB");
    // Choose and the number below both lead to the same module and its file, which would give two
    // boxes if the model did not remember what it had said.
    model.Choose(m);
    model.SetNumberText("8");  // found again: not said again
    ASSERT_EQ(model.Module(), m);
    // Boxes about other matters are left out of the count by looking for the file's path.
    const auto said = zvktest::BoxesNaming(boxes_.texts, mfu);
    ASSERT_EQ(said.size(), c.why.empty() ? 0u : 1u) << ::testing::PrintToString(boxes_.texts);
    if (!c.why.empty()) {
      EXPECT_NE(said[0].find("not read whole" + c.why), std::string::npos) << said[0];
    } else {
      EXPECT_EQ(model.Descriptions().outputs[0], "Amount dosed");
    }
  }
}

// Clearing every text of the page's language: the other languages' texts stay (also those the
// page showed in place of missing ones); the file goes only when no text is left.
TEST_F(ModuleDialogsTest, ClearingOneLanguagesTextsKeepsTheOthers) {
  core::ModuleEntry* e = Add(core::kLangStl, core::kKindCmp, 6, 1, "cmp");
  const std::string mfu = P().GetModuleMfuPath(*e);
  // keptKey and keptValue are null where the file is expected to go, and the loop must not read
  // them then.
  struct Case {
    const char* what;
    const char* file;
    const char* word;
    bool fileStays;
    const char* keptKey;  // a text that must stay
    const char* keptValue;
    const char* goneKey;  // a text of the cleared word
  } const cases[] = {
      {"both languages, German cleared", "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Start\r\nINFO_D=Mischer\r\nFU32_D=Ein\r\n",
       "D", true, "FU32_GB", "Start", "FU32_D"},
      {"English shown for German, cleared", "[MODULE]\r\nINFO_GB=Mixer\r\nFO33_GB=Level\r\n", "D", true, "FO33_GB",
       "Level", "INFO_D"},
      {"both languages, English cleared", "[MODULE]\r\nINFO_GB=Mixer\r\nINFO_D=Mischer\r\n", "GB", true, "INFO_D",
       "Mischer", "INFO_GB"},
      {"only German", "[MODULE]\r\nINFO_D=Mischer\r\nFU34_D=Ein\r\n", "D", false, nullptr, nullptr, "INFO_D"},
      {"German cleared, English keys empty", "[MODULE]\r\nINFO_GB=\r\nINFO_D=Mischer\r\n", "D", false, nullptr,
       nullptr, "INFO_D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(mfu, std::ios::binary) << c.file; }
    // The page takes its texts from the file when it is built, so the file is written first. In
    // the second case the D page shows the English texts, and clearing them must not touch the GB
    // keys.
    ws::ModuleParamsPage page(P(), e, c.word);
    page.description.clear();
    for (int list : {0, 1})
      for (int r = 0; r < 7; ++r) page.SetCell(list, r, "");
    ASSERT_TRUE(page.Apply());
    // In the last case INFO_GB is present but empty. An empty key is no text, so the file goes
    // although a key of another language was in it.
    ASSERT_EQ(std::filesystem::exists(mfu), c.fileStays);
    if (!c.fileStays) continue;
    EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", c.keptKey, c.keptValue));
    // The default "none" tells a removed key from one that is there with an empty value.
    EXPECT_EQ(plat::GetProfileString(mfu, "MODULE", c.goneKey, "none"), "none");
  }
}

TEST_F(ModuleDialogsTest, ParametersPageWritesTheCurrentWord) {
  core::ModuleEntry* e = Add(core::kLangStl, core::kKindCfm, 3, 1, "cfm");
  const std::string mfu = P().GetModuleMfuPath(*e);
  {
    std::ofstream(mfu) << "[MODULE]\r\nINFO_GB=Scale\r\nFU32_GB=Raw\r\nFO32_GB=Scaled\r\n";
  }
  ws::ModuleParamsPage page(P(), e, "D");
  // No D texts exist yet, so the page shows the GB ones. List 0 holds the FU keys and list 1 the
  // FO keys, with row 0 for 32.
  EXPECT_EQ(page.description, "Scale");
  EXPECT_EQ(page.Cell(0, 0), "Raw");
  EXPECT_EQ(page.Cell(1, 0), "Scaled");
  EXPECT_EQ(ws::ModuleParamsPage::OperandName(editors::kGerman, 6), "FE38");
  EXPECT_EQ(ws::ModuleParamsPage::OperandName(editors::kEnglish, 0), "FU32");
  page.SetCell(0, 1, std::string(32, 'x'));  // the edit takes 31
  EXPECT_EQ(page.Cell(0, 1), std::string(31, 'x'));
  ASSERT_TRUE(page.Leave());
  ASSERT_TRUE(page.Apply());
  // Apply stores what the page shows, so the borrowed English text becomes a German one of its
  // own, and the GB keys stay as they were.
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "INFO_D", "Scale"));
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FU33_D", std::string(31, 'x')));
  // Once a word has any text, its empty rows are written as empty keys too.
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FO38_D", ""));
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "INFO_GB", "Scale"));
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FU32_GB", "Raw"));

  // All but one empty keeps the file; all of a word empty removes that word's texts, and the
  // file goes with the last text.
  ws::ModuleParamsPage again(P(), e, "GB");
  again.description.clear();
  for (int list : {0, 1})
    for (int r = 0; r < 7; ++r) again.SetCell(list, r, "");
  // One remaining text, in the last row of the second list, is enough to count the word as not
  // empty.
  again.SetCell(1, 6, "last");
  ASSERT_TRUE(again.Apply());
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FO38_GB", "last"));
  // The key is kept with an empty value here, unlike INFO_D further down, which is removed with
  // its whole word.
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "INFO_GB", ""));
  ws::ModuleParamsPage d(P(), e, "D");
  d.description.clear();
  for (int list : {0, 1})
    for (int r = 0; r < 7; ++r) d.SetCell(list, r, "");
  ASSERT_TRUE(d.Apply());
  ASSERT_TRUE(std::filesystem::exists(mfu)) << "the English text went with the German ones";
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FO38_GB", "last"));
  EXPECT_EQ(plat::GetProfileString(mfu, "MODULE", "INFO_D", "none"), "none");
  ws::ModuleParamsPage gb(P(), e, "GB");
  // After the D texts went, FO38_GB was the last one with a value, so clearing it takes the file
  // along.
  gb.SetCell(1, 6, "");
  ASSERT_TRUE(gb.Apply());
  EXPECT_FALSE(std::filesystem::exists(mfu));

  // A longer description from the file must be shortened before the page is left.
  { std::ofstream(mfu) << "[MODULE]\r\nINFO_GB=" << std::string(40, 'L') << "\r\n"; }
  ws::ModuleParamsPage longer(P(), e, "GB");
  // Loading does not shorten the text, whereas SetCell cuts at 31; Leave therefore has to check
  // the length.
  EXPECT_EQ(longer.description.size(), 40u);
  EXPECT_FALSE(longer.Leave());
  EXPECT_EQ(boxes_.texts.back(), "Please enter no more than 31 characters.");
  // Without a module the page writes nothing.
  ws::ModuleParamsPage none(P(), nullptr, "GB");
  none.description = "x";
  // Apply reports success without a module, so the dialog can still close although the description
  // was filled in.
  EXPECT_TRUE(none.Apply());
}

}  // namespace
