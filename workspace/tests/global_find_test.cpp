// Edit > Global Find: the dialog's rule for "Match case", the search over the project's
// programs into the message window, and a double click on a hit that opens the program there.
#include <QCheckBox>

#include "global_find.h"
#include "fixture.h"
#include "ids.h"
#include "message_window.h"
#include "stl_editor.h"

namespace wstest {
namespace {

class GlobalFindTest : public WorkspaceTest {
 protected:
  void TearDown() override {
    if (app_) app_->askGlobalFind = {};
    WorkspaceTest::TearDown();
  }
  core::ModuleEntry* Program(int number, const std::string& internal, bool selected) {
    core::ModuleEntry* m = NewStl(0, number, 0, "P");
    if (!m) return nullptr;
    std::ofstream(core::GetProject().GetModuleSourcePath(*m), std::ios::binary) << internal;
    m->selected = selected ? 1 : 0;
    return m;
  }
  std::string Find(const ws::GlobalFindRequest& r) {
    app_->askGlobalFind = [r](ws::GlobalFindRequest& out) {
      out = r;
      return true;
    };
    EXPECT_TRUE(app_->Router().Execute(ws::cmd::kGlobalFind));
    Pump();
    return ws::GetMessageWindowBar()->Log().Text();
  }
};

TEST_F(GlobalFindTest, DialogClearsAndDisablesMatchCaseForOperandSearches) {
  Qt();
  ws::CGlobalFindDlg dlg(nullptr, {"x", true, true, true});
  EXPECT_FALSE(dlg.MatchCase()->isChecked());
  EXPECT_FALSE(dlg.MatchCase()->isEnabled());
  dlg.OperandsOnly()->click();
  EXPECT_TRUE(dlg.MatchCase()->isEnabled());
  dlg.MatchCase()->setChecked(true);
  EXPECT_TRUE(dlg.Request().matchCase);
  EXPECT_FALSE(dlg.Request().operandsOnly);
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

  log = Find({"I0.0", false, true, false});
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBar();
  struct Want {
    const char* file;
    int line;
  } const want[] = {{"CZ0P01V0", 1}, {"CZ0P02V0", 2}, {"CZ0P03V0", 3}};
  for (const Want& w : want) {
    long index = -1;
    for (std::size_t i = 0; i < bar->Log().LineCount(); ++i)
      if (bar->Log().Line(i).find(w.file) != std::string::npos) index = static_cast<long>(i);
    ASSERT_GE(index, 0) << w.file << "\n" << log;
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

TEST_F(GlobalFindTest, WithoutAProjectOnlyTheErrorLine) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Find({"x", false, true, true}), "ERROR: No project open\n");
}

}  // namespace
}  // namespace wstest
