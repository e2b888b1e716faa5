// Edit > Global Find: the dialog's rule for "Match case", the search over the project's
// programs into the message window, and a double click on a hit that opens the program there.
#include <QCheckBox>

#include "global_find.h"
#include "file_damage.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "editorsui/stl_editor.h"
#include "wsframe/document.h"
#include "editors/alloclist.h"
#include "editors/project_glue.h"
#include "editors/operand.h"
#include "ladder/find.h"
#include "ladder/network.h"
#include "ladderui/ladder_editor.h"

namespace wstest {
namespace {

// Drives the global find command from end to end on a throwaway project and checks the text it
// leaves in the message window. The fixture's helpers write statement-list and ladder programs
// with known operands, answer the find dialog through a hook, and hand back the log. Tests compare
// hit counts and file names in that log, then feed a log line's index back to the message window
// and check which editor opens and where it stands. Projects have to be made and opened before
// programs are added, since the helpers work on the current project.
class GlobalFindTest : public WorkspaceTest {
 protected:
  // The hook is a member of the application, so it is cleared before the base class closes and
  // destroys the application; app_ is null in a test that never started it.
  void TearDown() override {
    if (app_) app_->askGlobalFind = {};
    WorkspaceTest::TearDown();
  }
  // Creates the module through the normal command, then overwrites its source with text in the
  // stored form, where a search for I0.0 has to hit uE0.0. The ofstream is a temporary, so the
  // file is closed before the function returns. The selected flag matters only to searches limited
  // to selected programs.
  core::ModuleEntry* Program(int number, const std::string& internal, bool selected) {
    core::ModuleEntry* m = NewStl(0, number, 0, "P");
    if (!m) return nullptr;
    std::ofstream(core::GetProject().GetModuleSourcePath(*m), std::ios::binary) << internal;
    m->selected = selected ? 1 : 0;
    return m;
  }
  // A ladder program of one rung: a contact on the input and a coil, saved with its letter code.
  core::ModuleEntry* Ladder(int number, const char* input, const char* output) {
    return Ladder(number, {{input, output}});
  }
  // One such rung for each pair.
  core::ModuleEntry* Ladder(int number, std::vector<std::pair<const char*, const char*>> rungs) {
    // Set on every call, because NewStl leaves the shared dialog script on the statement-list
    // language.
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, number, 0, "L", nullptr};
    core::ModuleEntry* m = core::NewProgram(0, dialogs_);
    if (!m) return nullptr;
    ladder::NetworkList list;
    // Each pair becomes one network in list order, so the pair at index 2 is network 2, counted
    // from 0; the network selection test relies on this.
    for (auto [input, output] : rungs) {
      auto rung = std::make_unique<ladder::Rung>();
      auto serial = std::make_unique<ladder::Serial>();
      serial->children.push_back(std::make_unique<ladder::Contact>(input));
      rung->input = std::move(serial);
      rung->coils.Add(output);
      auto net = std::make_unique<ladder::Network>(std::move(rung));
      list.Add(net);
    }
    // Saving also has to produce the letter code file, because ladder hits and read errors are
    // reported against that .OUT file, not the .kop source.
    if (!ladder::SaveLadderFile(list, core::GetProject().GetModuleSourcePath(*m), ladder::DefaultHost())) return nullptr;
    return m;
  }
  // Runs one search and returns the whole log. The hook fills in the request and returns true, as
  // an accepted dialog would; it holds its own copy of r because it stays installed after this
  // function returns. Callers count on the log holding the latest search only.
  std::string Find(const ws::GlobalFindRequest& r) {
    app_->askGlobalFind = [r](ws::GlobalFindRequest& out) {
      out = r;
      return true;
    };
    EXPECT_TRUE(app_->Router().Execute(ws::cmd::kGlobalFind));
    Pump();
    return ws::GetMessageWindowBarForTesting()->Log().Text();
  }
};

TEST_F(GlobalFindTest, DialogClearsAndDisablesMatchCaseForOperandSearches) {
  Qt();
  // Starts with every flag on, a combination the dialog must not keep: the operand search wins and
  // match case is dropped at construction.
  ws::CGlobalFindDlg dlg(nullptr, {"x", true, true, true});
  EXPECT_FALSE(dlg.MatchCase()->isChecked());
  EXPECT_FALSE(dlg.MatchCase()->isEnabled());
  dlg.OperandsOnly()->click();
  EXPECT_TRUE(dlg.MatchCase()->isEnabled());
  dlg.MatchCase()->setChecked(true);
  EXPECT_TRUE(dlg.Request().matchCase);
  EXPECT_FALSE(dlg.Request().operandsOnly);
  // Match case was on just before this click, so turning the operand search back on must clear it
  // and not merely grey it out.
  dlg.OperandsOnly()->click();
  EXPECT_FALSE(dlg.Request().matchCase);
}

TEST_F(GlobalFindTest, HitsInThreeProgramsAndADoubleClickOpensEachAtItsLine) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_NE(Program(1, "uE0.0\r\n=A0.0\r\n", true), nullptr);
  ASSERT_NE(Program(2, "uE0.1\r\nuE0.0\r\n=A0.1\r\n", false), nullptr);
  ASSERT_NE(Program(3, "uE0.2\r\nuE0.3\r\nuE0.0\r\n=A0.2\r\n", true), nullptr);
  // A program whose source is gone contributes nothing; the search goes on.
  core::ModuleEntry* gone = Program(4, "uE0.0\r\n", true);
  ASSERT_NE(gone, nullptr);
  std::filesystem::remove(core::GetProject().GetModuleSourcePath(*gone));

  std::string log = Find({"I0.0", false, true, false});
  EXPECT_EQ(log.rfind("Searching for 'I0.0'...\n", 0), 0u) << log;
  EXPECT_NE(log.find("3 occurrence(s) have been found."), std::string::npos) << log;
  // Only the selected programs.
  log = Find({"I0.0", false, true, true});
  EXPECT_NE(log.find("2 occurrence(s) have been found."), std::string::npos) << log;
  EXPECT_EQ(log.find("CZ0P02"), std::string::npos) << log;

  // Searches all programs again, since the previous log has no line for program 2 to click on.
  log = Find({"I0.0", false, true, false});
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  struct Want {
    const char* file;
    int line;
  } const want[] = {{"CZ0P01V0", 1}, {"CZ0P02V0", 2}, {"CZ0P03V0", 3}};
  for (const Want& w : want) {
    long index = -1;
    for (std::size_t i = 0; i < bar->Log().LineCount(); ++i)
      if (bar->Log().Line(i).find(w.file) != std::string::npos) index = static_cast<long>(i);
    ASSERT_GE(index, 0) << w.file << "\n" << log;
    // Takes the index of a line in the log, not a line number in the program; this stands in for
    // the double click.
    bar->GoToErrorLine(index);
    Pump();
    core::ModuleEntry* m = core::GetProject().FindModuleByFile(std::string(w.file) + ".awl");
    ASSERT_NE(m, nullptr);
    ws::CDocument* d = app_->GetModuleDocument(*m);
    ASSERT_NE(d, nullptr) << w.file;
    auto* ed = dynamic_cast<ws::CSTLEditor*>(d->View());
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->CaretLine(), w.line) << w.file;
  }
}

// A program that is there and cannot be searched is said with its file and why; the others are
// searched and counted.
TEST_F(GlobalFindTest, ASourceThatCannotBeReadIsNamed) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_NE(Program(1, "uE0.0\r\n=A0.0\r\n", false), nullptr);
  core::ModuleEntry* locked = Program(2, "uE0.0\r\n=A0.1\r\n", false);
  ASSERT_NE(locked, nullptr);
  core::ModuleEntry* rung = Ladder(3, "I0.0", "O0.2");
  ASSERT_NE(rung, nullptr);
  const std::string awl = core::GetProject().GetModuleSourcePath(*locked);
  const std::string out = ladder::OutNameFor(core::GetProject().GetModuleSourcePath(*rung));
  std::string log;
  {
    // Both files stay unreadable only within this block, so just program 1 is counted here; the
    // next search finds all three.
    zvktest::FileDamage a(zvktest::Damage::kMode000, awl), b(zvktest::Damage::kMode000, out);
    log = Find({"I0.0", false, true, false});
  }
  EXPECT_NE(log.find("ERROR: '" + awl + "' cannot be read: Permission denied"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: '" + out + "' cannot be read: Permission denied"), std::string::npos) << log;
  EXPECT_NE(log.find("1 occurrence(s) have been found."), std::string::npos) << log;
  // Readable again: searched, and nothing said.
  log = Find({"I0.0", false, true, false});
  EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
  EXPECT_NE(log.find("3 occurrence(s) have been found."), std::string::npos) << log;
}

TEST_F(GlobalFindTest, LadderProgramsAndTheAllocationListTakePart) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  editors::CAllocList* alloc = editors::GetAllocList(&core::GetProject());
  ASSERT_NE(alloc, nullptr);
  // Ties the symbol Start to I0.0. Program 1 and ladder 3 use the symbol, ladder 2 the absolute
  // operand, so either search term must give 3 hits; program 4 uses another input and must stay
  // out.
  alloc->Add(editors::MakeAllocEntry(editors::OperandToInternalString("I0.0", 1), "Start", "", 1));
  ASSERT_NE(Program(1, "u:Start;\r\n=A0.0\r\n", false), nullptr);
  ASSERT_NE(Ladder(2, "I0.0", "O0.1"), nullptr);
  ASSERT_NE(Ladder(3, "Start", "O0.2"), nullptr);
  ASSERT_NE(Program(4, "uE0.1\r\n=A0.3\r\n", false), nullptr);
  // The symbol in the statement list and in the ladder, the absolute operand in the ladder: all
  // the same entry.
  for (const char* what : {"Start", "I0.0"}) {
    const std::string log = Find({what, false, true, false});
    EXPECT_NE(log.find("3 occurrence(s) have been found."), std::string::npos) << what << "\n" << log;
    EXPECT_NE(log.find("CZ0P01V0.awl(1) "), std::string::npos) << log;
    EXPECT_NE(log.find("CZ0P02V0.OUT("), std::string::npos) << log;
    EXPECT_NE(log.find("CZ0P03V0.OUT("), std::string::npos) << log;
    EXPECT_EQ(log.find("CZ0P04V0"), std::string::npos) << log;
  }
  // A ladder hit is a tag line: a double click opens that ladder program in its editor.
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  long index = -1;
  for (std::size_t i = 0; i < bar->Log().LineCount(); ++i)
    if (bar->Log().Line(i).rfind("CZ0P03V0.OUT(", 0) == 0) index = static_cast<long>(i);
  ASSERT_GE(index, 0);
  const std::size_t before = boxes_.texts.size();
  bar->GoToErrorLine(index);
  Pump();
  // Opening the hit must not raise a message box. The streamed text is evaluated only on failure,
  // when at least one box has been recorded.
  EXPECT_EQ(boxes_.texts.size(), before) << boxes_.texts.back();
  const auto ladders = app_->Documents(ws::kTplLdr);
  ASSERT_EQ(ladders.size(), 1u);
  EXPECT_NE(ladders[0]->Path().find("CZ0P03V0.kop"), std::string::npos) << ladders[0]->Path();
}

TEST_F(GlobalFindTest, ADoubleClickOnALadderHitSelectsItsNetwork) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_NE(Ladder(5, {{"I1.0", "O1.0"}, {"I1.1", "O1.1"}, {"I1.2", "O1.2"}}), nullptr);
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  // The hit's network, first with the program closed, then with it open on another network.
  for (auto [what, network] : {std::pair{"O1.2", 2}, std::pair{"I1.1", 1}, std::pair{"O1.0", 0}}) {
    const std::string log = Find({what, false, true, false});
    long index = -1;
    for (std::size_t i = 0; i < bar->Log().LineCount(); ++i)
      if (bar->Log().Line(i).rfind("CZ0P05V0.OUT(", 0) == 0) index = static_cast<long>(i);
    ASSERT_GE(index, 0) << log;
    bar->GoToErrorLine(index);
    Pump();
    const auto ladders = app_->Documents(ws::kTplLdr);
    // Still one document after the second and third rounds: a hit in an open program reuses its
    // editor.
    ASSERT_EQ(ladders.size(), 1u);
    auto* view = dynamic_cast<ws::CLadderView*>(ladders[0]->View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Window().Current(), network) << what;
    // The anchor must move along with the current network; left at 2 while the current one goes to
    // 1, the selection would not be that single network.
    EXPECT_EQ(view->Window().Anchor(), network) << what;
  }
}

TEST_F(GlobalFindTest, WithoutAProjectOnlyTheErrorLine) {
  ASSERT_TRUE(Start());
  // Compares the entire log, so neither the searching line nor a count may appear.
  EXPECT_EQ(Find({"x", false, true, true}), "ERROR: No project open\n");
}

}  // namespace
}  // namespace wstest
