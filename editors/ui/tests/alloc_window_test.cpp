// The allocation list window driven offscreen: entries added, edited and deleted through its
// commands with a scripted entry dialog, the list saved to C.BEL and the compiler finding the
// new symbol; find, paste and the refused entries.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <chrono>
#include <deque>
#include <thread>

#include "editorsui/alloc_view.h"
#include "wsframe/document.h"
#include "editors/project_glue.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "plat/sound.h"

namespace wstest {
namespace {

class AllocWindowTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    editors::AllocViewSortState() = {};
    oldSink_ = plat::SetSoundSink({[](const std::string&) {},
                                   [this](plat::Beep kind) {
                                     if (kind == plat::Beep::kCriticalStop) ++beeps_;
                                   }});
    // Each answer: the texts typed, or nullopt for Cancel. OK runs the dialog's check; a failed
    // check shows its message and the script goes on with the next answer, as a user would.
    ws::CAllocView::SetEntryDialogForTesting([this](QWidget*, editors::AllocTexts& t, int focus,
                                          const ws::CAllocEntryDlg::Check& check) {
      shown_.push_back(t);
      focus_.push_back(focus);
      while (!answers_.empty()) {
        auto a = answers_.front();
        answers_.pop_front();
        if (!a) return false;
        const editors::AllocCheck c = check(*a);
        if (c.ok()) {
          t = *a;
          return true;
        }
        ws::ShowAllocCheckMessage(c);
      }
      return false;
    });
  }
  void TearDown() override {
    ws::CAllocView::SetEntryDialogForTesting({});
    WorkspaceTest::TearDown();
    plat::SetSoundSink(std::move(oldSink_));
  }
  ws::CAllocView* Open() {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    ws::CDocument* d = app_->OpenDocumentFile("AllocList");
    return d ? dynamic_cast<ws::CAllocView*>(d->View()) : nullptr;
  }
  void Answer(editors::AllocTexts t) { answers_.push_back(std::move(t)); }
  void Cancel() { answers_.push_back(std::nullopt); }
  std::string Cell(ws::CAllocView* v, int r, int c) { return v->item(r, c)->text().toStdString(); }
  std::vector<int> SelectedRows(ws::CAllocView* v) {
    std::vector<int> out;
    for (const QModelIndex& i : v->selectionModel()->selectedRows()) out.push_back(i.row());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string BelPath() const { return core::GetProject().GetFolder() + "/C.BEL"; }

  std::deque<std::optional<editors::AllocTexts>> answers_;
  std::vector<editors::AllocTexts> shown_;
  std::vector<int> focus_;
  int beeps_ = 0;
  plat::SoundSink oldSink_;
};

TEST_F(AllocWindowTest, InsertEditDeleteSaveAndTheCompilerResolvesTheNewSymbol) {
  ws::CAllocView* v = Open();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->rowCount(), 0);
  EXPECT_EQ(v->horizontalHeaderItem(0)->text().toStdString(), "Operand");

  Answer({"O0.0", "Lamp", "Lamp on"});
  ASSERT_TRUE(v->OnCommand(ws::cmd::kInsertOperand));
  Answer({"I0.0", "Start", "Start button"});
  v->OnCommand(ws::cmd::kInsertOperand);
  // Refused: the operand is used, then a symbol that is an operand; the third try passes.
  Answer({"I0.0", "X", ""});
  Answer({"I0.1", "I1.2", ""});
  Answer({"I0.1", "", "spare"});
  v->OnCommand(ws::cmd::kInsertOperand);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_EQ(boxes_.texts[0], "Absolute operand already used.");
  EXPECT_EQ(boxes_.texts[1], "Invalid symbolic operand!");
  EXPECT_EQ(shown_[0].display, "");
  EXPECT_EQ(focus_[0], -1);

  // Operand order: outputs before inputs.
  ASSERT_EQ(v->rowCount(), 3);
  EXPECT_EQ(Cell(v, 0, 0), "O0.0");
  EXPECT_EQ(Cell(v, 1, 0), "I0.0");
  EXPECT_EQ(Cell(v, 2, 0), "I0.1");
  EXPECT_EQ(Cell(v, 1, 1), "Start");

  // Properties on the row of I0.0: the dialog shows its texts; the operand unchanged is fine.
  v->Model().Selection().SelectOnly(1);
  v->SyncRows();
  Answer({"I0.0", "Go", "Start button"});
  v->OnCommand(ws::cmd::kViewProperties);
  EXPECT_EQ(shown_.back().symbol, "Start");
  EXPECT_EQ(Cell(v, 1, 1), "Go");
  // A refused edit keeps the old entry.
  Answer({"I0.0", "Lamp", ""});
  Cancel();
  v->OnCommand(ws::cmd::kViewProperties);
  EXPECT_EQ(boxes_.texts.back(), "Symbolic operand already used.");
  EXPECT_EQ(Cell(v, 1, 1), "Go");

  // Delete the last row: the new last row is selected.
  v->Model().Selection().SelectOnly(2);
  v->SyncRows();
  v->OnCommand(ws::cmd::kDelete);
  ASSERT_EQ(v->rowCount(), 2);
  EXPECT_EQ(SelectedRows(v), std::vector<int>{1});

  // Saved after every change: a fresh read of C.BEL has the entries.
  editors::CAllocList reread(1);
  ASSERT_EQ(reread.Load(BelPath()), 1) << BelPath();
  ASSERT_NE(reread.FindSymbol("Go"), nullptr);
  EXPECT_EQ(reread.FindSymbol("Go")->comment, "Start button");
  EXPECT_EQ(reread.FindSymbol("Start"), nullptr);
  EXPECT_EQ(reread.FindOperand("E0.1"), nullptr);

  // The compiler resolves the new symbols from the saved list.
  const std::string folder = core::GetProject().GetFolder();
  std::ofstream(folder + "/CZ0P77V1.AWL", std::ios::binary) << "w:Go;\r\nds:Lamp;\r\n";
  ASSERT_EQ(jobs::StartStlCompiler(folder, "CZ0P77V1"), 1);
  ASSERT_TRUE(PumpUntil([] { return !jobs::IsStlCompilerRunning(); }, 60000));
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << ReadFile(folder + "/CZ0P77V1.LOG");

  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  app_->Frame()->resize(900, 500);
  if (ws::CDocument* d = app_->Documents(ws::kTplAlloc).front(); d->Frame()) d->Frame()->resize(620, 260);
  Pump();
  v->grab().save(QString(ZVK_ARTIFACT_DIR) + "/alloclist.png");
}

TEST_F(AllocWindowTest, PasteStopsAtACancelledLineAndFindFollowsMatchCase) {
  ws::CAllocView* v = Open();
  ASSERT_NE(v, nullptr);
  QApplication::clipboard()->setText("  I0.1\tA\tMotor on\r\nI0.2\tB\tx\r\nI0.3\tC\tMotor off\r\n");
  Answer({"I0.1", "A", "Motor on"});
  Cancel();
  v->OnCommand(ws::cmd::kPaste);
  ASSERT_EQ(v->rowCount(), 1);
  // The dialog showed the pasted line split at its tabs, leading blanks skipped.
  EXPECT_EQ(shown_[0].display, "I0.1");
  EXPECT_EQ(shown_[0].comment, "Motor on");
  EXPECT_EQ(shown_.size(), 2u);

  Answer({"O1.0", "Fan", "fan motor"});
  v->OnCommand(ws::cmd::kInsertOperand);
  v->Model().Selection().Clear();
  v->SyncRows();
  struct Case {
    const char* text;
    bool matchCase;
    int row;
  } cases[] = {{"motor", false, 0}, {"motor", false, 1}, {"motor", false, -1}, {"Motor", true, 1}};
  // Rows: O1.0 "fan motor", then I0.1 "Motor on"; the third search runs off the end.
  for (const Case& c : cases) {
    const int before = beeps_;
    const bool found = v->FindNext(c.text, {true, c.matchCase, false});
    EXPECT_EQ(found, c.row >= 0) << c.text;
    if (c.row >= 0) {
      EXPECT_EQ(SelectedRows(v), std::vector<int>{c.row}) << c.text;
    } else {
      EXPECT_TRUE(SelectedRows(v).empty());
      EXPECT_EQ(beeps_, before + 1);
    }
  }
  // Copy puts the selected row's three texts on the clipboard.
  v->OnCommand(ws::cmd::kCopy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "I0.1\tA\tMotor on\r\n");
}

TEST_F(AllocWindowTest, HeaderClickSortsAndAChangeFromElsewhereRefills) {
  ws::CAllocView* v = Open();
  ASSERT_NE(v, nullptr);
  Answer({"I0.0", "b", ""});
  v->OnCommand(ws::cmd::kInsertOperand);
  Answer({"O0.0", "a", ""});
  v->OnCommand(ws::cmd::kInsertOperand);
  EXPECT_EQ(Cell(v, 0, 0), "O0.0");
  v->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Cell(v, 0, 0), "I0.0");
  v->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Cell(v, 0, 0), "O0.0");
  // Another part adds an entry and tells the editors.
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  list->Add(editors::MakeAllocEntry("M0.0", "flag", "", list->Notation()));
  app_->UpdateEditorViews();
  EXPECT_EQ(v->rowCount(), 3);
}

}  // namespace
}  // namespace wstest
