// The program and module dialogs as windows, driven offscreen by control id through the
// program commands: New, Delete, Select for Download, the property sheet with its Parameters
// page, and Insert Module Call compiled into a calling object.
#include "fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include <QHeaderView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "backend/object.h"
#include "file_damage.h"
#include "core/module_params.h"
#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "wsframe/message_window.h"
#include "module_call_dlg.h"
#include "module_dialogs.h"
#include "platui/widgets.h"
#include "editorsui/stl_editor.h"

namespace {

using namespace wstest;

// Runs fn on the top-level window named (object name or title) once it shows; polled for 10 s.
void WhenShown(const QString& name, std::function<void(QWidget*)> fn, bool* seen) {
  // Only arms the watch and returns at once. The commands under test do not return until their
  // dialogs close, so a test arms the watch first, and the timer then fires inside the dialog's
  // own event loop. The timer and clock are on the heap because they outlive this call.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  // Captures are copies, but seen is a copied pointer and fn may hold references to the test's
  // locals, so those locals must still exist when the window shows.
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && (w->objectName() == name || w->windowTitle() == name)) found = w;
    // After 10 s without the window the timer ends quietly: fn does not run and *seen keeps its
    // value, so the caller has to check the flag to notice.
    if (!found && clock->elapsed() < 10000) return;
    // Stopped before fn runs, since fn may process events itself. A further tick would then run fn
    // a second time and use the deleted clock.
    timer->stop();
    // Deferred, because this code runs inside the timer's own signal.
    timer->deleteLater();
    delete clock;
    if (!found) return;
    // Set before fn, so it tells that the window came up, not that fn reached its end. Tests that
    // need the latter set a second flag themselves.
    if (seen) *seen = true;
    fn(found);
  });
  timer->start(10);
}

// Presses the button with this control id; in these dialogs id 1 is OK. The ASSERT leaves only
// this helper, so the caller carries on after a failure. The click is handled before this returns,
// including any message box it raises, so scripted answers must be set beforehand.
void Click(QWidget* dlg, int id) {
  auto* b = platui::Control<QPushButton>(dlg, id);
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

// Replaces the field's text by simulated key presses rather than setText, so that length limits,
// validators and edit signals act as they do for a user.
void Type(QWidget* dlg, int id, const QString& text) {
  auto* e = platui::Control<QLineEdit>(dlg, id);
  ASSERT_NE(e, nullptr) << id;
  e->clear();
  QTest::keyClicks(e, text);
}

// The row of the list whose name column reads text.
void SelectRow(QWidget* dlg, const QString& text) {
  // Compares the whole text exactly, for example "Program  3 (V1)" with its two spaces, and makes
  // the first match current, which also runs the dialog's reaction to a new selection. A missing
  // row is reported without stopping the caller.
  auto* list = platui::Control<QTreeWidget>(dlg, ws::kIdModuleList);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0) == text) {
      list->setCurrentItem(list->topLevelItem(i));
      return;
    }
  ADD_FAILURE() << "no row " << text.toStdString();
}

// The in-place edit open on the list (a closed one waits for its deletion a while).
QLineEdit* CellEditor(QWidget* list) {
  // The search goes through all descendants, as an item view parents its edits to the viewport and
  // not to itself. The result is null when no edit is open.
  for (QLineEdit* e : list->findChildren<QLineEdit*>(QString::number(ws::kIdCellEdit)))
    if (e->isVisible()) return e;
  return nullptr;
}

// Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at the end of
// the statement, so the data is on disk for the next reader.
void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Renders the widget into the artifact directory, creating it if needed. A failed save is a
// non-fatal test failure.
void Shot(QWidget* w, const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w->grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

// Gives each test an open, empty project "Demo" in a started workspace. Modules are added by the
// tests themselves, so they know the order, and with it the SRC_n index, of each one.
class ModuleWindowsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The lists' sort order outlives the dialogs that show them. It is cleared here and again in
    // TearDown, so no test sees the headings clicked in another.
    ws::ForgetModuleListSorts();
    MakeProject("Demo");
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can rely
    // on the open project.
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
  }
  void TearDown() override {
    ws::ForgetModuleListSorts();
    WorkspaceTest::TearDown();
  }
  core::CProject& P() { return core::GetProject(); }
  // The workspace's own dialogs instead of the scripted ones.
  void RealDialogs() { app_->SetModuleDialogs(nullptr); }
};

TEST_F(ModuleWindowsTest, NewProgramThroughTheDialogs) {
  // Created out of number order and with a CMP among them. These three take SRC_0 to SRC_2, so the
  // program made through the dialogs must appear as SRC_3.
  ASSERT_TRUE(NewStl(core::kKindProgram, 3, 1, "Conveyor"));
  ASSERT_TRUE(NewStl(core::kKindProgram, 1, 2, "Alarm handling"));
  ASSERT_TRUE(NewStl(core::kKindCmp, 2, 1, "Mixer"));
  RealDialogs();
  // WhenShown sets lang when the first dialog appears; fresh is set by hand just before the last
  // OK, so it also proves that the steps before it were reached.
  bool lang = false, fresh = false;
  WhenShown("373", [&](QWidget* dlg) {
    auto* list = platui::Control<QTreeWidget>(dlg, ws::kIdModuleList);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Ladder Diagram");
    // The first row, current once the list has the focus, is the one selected.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    // OK without a choice stays.
    list->clearSelection();
    Click(dlg, 1);
    EXPECT_TRUE(dlg->isVisible());
    // Message boxes are recorded instead of waiting for a user; the newest text is at the back.
    EXPECT_EQ(boxes_.texts.back(), "Please select a language for the new program.");
    list->setCurrentItem(list->topLevelItem(0));
    Click(dlg, 1);
    // Arming this after the click is in time: the language dialog's loop cannot return, and the
    // next dialog cannot open, until this callback has ended.
    WhenShown("370", [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), "New Program");
      EXPECT_EQ(platui::Control<QComboBox>(d, ws::kIdKind)->currentIndex(), 0);
      EXPECT_EQ(platui::Control<QLineEdit>(d, ws::kIdComment)->text(), "No comment");
      auto* list = platui::Control<QTreeWidget>(d, ws::kIdModuleList);
      EXPECT_EQ(list->topLevelItemCount(), 2);  // the programs, not the CMP
      auto* version = platui::Control<QComboBox>(d, ws::kIdVersion);
      EXPECT_EQ(version->count(), 9);
      EXPECT_EQ(version->itemText(0), "1");
      // One above the highest program number, to test the edge of the range.
      Type(d, ws::kIdNumber, "64");
      Click(d, 1);
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(boxes_.texts.back(), "Please enter an integer between 0 and 63.");
      // Picking a row takes its numbers: OK then asks before overwriting; No stays.
      SelectRow(d, "Program  3 (V1)");
      EXPECT_EQ(platui::Control<QLineEdit>(d, ws::kIdNumber)->text(), "3");
      // The answer must be in place before the click, because the question is asked and answered
      // while Click runs.
      boxes_.answers = {plat::IDNO};
      Click(d, 1);
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(boxes_.texts.back(), "This program already exists.\nOverwrite the existing program?");
      Type(d, ws::kIdNumber, "7");
      // Item 0 reads "1", so index 1 is version 2, which is the version looked up after the
      // command.
      version->setCurrentIndex(1);
      Type(d, ws::kIdComment, "Filling");
      Shot(d, "new-program-dialog.png");
      fresh = true;
      Click(d, 1);
    }, nullptr);
  }, &lang);
  // Returns only after both dialogs are closed, so the flags and the project can be checked
  // straight away.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kNewProgram));
  EXPECT_TRUE(lang);
  EXPECT_TRUE(fresh);
  core::ModuleEntry* m = P().FindModule(core::kLangStl, core::kKindProgram, 7, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->comment, "Filling");
  EXPECT_TRUE(std::filesystem::exists(P().GetModuleSourcePath(*m)));
  // The entry holds the file name, the download mark (1, as a new module is marked) and the
  // comment.
  EXPECT_TRUE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_3", m->fileName + ",1,Filling"));
  EXPECT_NE(app_->GetModuleDocument(*m), nullptr);
}

// Program > New as a user goes through it from the keyboard: Enter takes the first language, and
// the keys typed next are the new program's number.
TEST_F(ModuleWindowsTest, NewProgramTakesTheNumberTypedFirst) {
  RealDialogs();
  // Types into the widget that has the keyboard once the dialog is active, then Enter there.
  const auto typed = [](QWidget* dlg, const char* text, QWidget* expected) {
    dlg->activateWindow();
    // Qt reports a focus widget only for the active window, so activation has to be waited for
    // before asking.
    ASSERT_TRUE(PumpUntil([dlg] { return QApplication::activeWindow() == dlg; }));
    // The keys go to whatever has the focus, not to a control looked up by id. That is what makes
    // this a test of the dialog's initial focus.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The language dialog passes null here: any widget may have its focus, as long as Enter
    // accepts the first language.
    if (expected) {
      EXPECT_EQ(focus, expected) << focus->metaObject()->className();
    }
    if (*text) QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Return);
  };
  bool lang = false, number = false;
  WhenShown("373", [&](QWidget* dlg) {
    // This watch is armed before the first dialog is answered. Its timer ticks harmlessly until
    // the second dialog appears.
    WhenShown("370", [&](QWidget* d) { typed(d, "5", platui::Control<QLineEdit>(d, ws::kIdNumber)); }, &number);
    typed(dlg, "", nullptr);
  }, &lang);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kNewProgram));
  EXPECT_TRUE(lang);
  EXPECT_TRUE(number);
  // Only the number was typed, so version 1 is the dialog's default.
  EXPECT_NE(P().FindModule(core::kLangStl, core::kKindProgram, 5, 1), nullptr);
}

TEST_F(ModuleWindowsTest, DeleteAsksAndRemovesTheFiles) {
  core::ModuleEntry* keep = NewStl(core::kKindProgram, 1, 1, "Keep");
  core::ModuleEntry* gone = NewStl(core::kKindCfm, 4, 1, "Gone");
  ASSERT_TRUE(keep && gone);
  // Path and file name are copied now, because the entry must not be touched once the module is
  // deleted.
  const std::string src = P().GetModuleSourcePath(*gone);
  const std::string fileName = gone->fileName;
  RealDialogs();
  // No to the question keeps the module.
  for (int answer : {plat::IDNO, plat::IDYES}) {
    bool seen = false;
    WhenShown("376", [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), "Delete Program");
      auto* types = platui::Control<QComboBox>(d, ws::kIdTypeCombo);
      // Limits the list to one type, which hides the program "Keep" and leaves a single row.
      types->setCurrentIndex(3);  // CFMs
      auto* list = platui::Control<QTreeWidget>(d, ws::kIdModuleList);
      ASSERT_EQ(list->topLevelItemCount(), 1);
      EXPECT_EQ(list->topLevelItem(0)->text(1), "Gone");
      if (answer == plat::IDYES) Shot(d, "open-program-dialog.png");
      boxes_.answers = {answer};
      Click(d, 1);
    }, &seen);
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProgramDelete));
    EXPECT_TRUE(seen);
    // Both sides are true for No and false for Yes, so one line checks that the module stays after
    // the first pass and goes after the second.
    EXPECT_EQ(P().FindModuleByFile(fileName) != nullptr, answer == plat::IDNO);
    EXPECT_EQ(std::filesystem::exists(src), answer == plat::IDNO);
  }
  EXPECT_EQ(P().GetModuleCount(), 1);
  EXPECT_FALSE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_1", fileName + ",0,Gone"));
}

// Program > Delete of a module with a read-only file: Yes to the question removes nothing, the
// module stays listed and in the tree, and the box names the file and why.
TEST_F(ModuleWindowsTest, DeleteOfAModuleWithAReadOnlyFileRemovesNothing) {
  zvktest::NoFileOverride asUser;
  core::ModuleEntry* held = NewStl(core::kKindCfm, 4, 1, "Held");
  ASSERT_NE(held, nullptr);
  const std::string src = P().GetModuleSourcePath(*held);
  const std::string mfu = P().GetModuleMfuPath(*held);
  std::ofstream(mfu) << "[MODULE]\r\nINFO_GB=held\r\n";
  // Replaces all permission bits, leaving only read access for the owner.
  std::filesystem::permissions(mfu, std::filesystem::perms::owner_read);
  RealDialogs();
  bool seen = false;
  WhenShown("376", [&](QWidget* d) {
    platui::Control<QComboBox>(d, ws::kIdTypeCombo)->setCurrentIndex(3);  // CFMs
    boxes_.answers = {plat::IDYES};
    // No row is picked first: the only CFM is already the selected one when the type is chosen.
    Click(d, 1);
  }, &seen);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProgramDelete));
  // Write access is given back before the first check, so a fatal failure below cannot leave a
  // read-only file behind for the clean-up.
  std::filesystem::permissions(mfu, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(seen);
  ASSERT_FALSE(boxes_.texts.empty());
  EXPECT_EQ(boxes_.texts.back(), "'" + mfu + "'\n\nFailed to delete the file: it is read-only.\n"
                                 "The module and its files were left as they are.");
  // Compares pointers: the entry must be the same object as before, not one removed and added
  // again.
  EXPECT_EQ(P().FindModuleByFile(held->fileName), held);
  EXPECT_TRUE(std::filesystem::exists(src));
  EXPECT_TRUE(std::filesystem::exists(mfu));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_0", held->fileName + ",1,Held"));
}

TEST_F(ModuleWindowsTest, SelectForDownloadWritesTheMarks) {
  core::ModuleEntry* a = NewStl(core::kKindProgram, 1, 1, "A");
  core::ModuleEntry* b = NewStl(core::kKindProgram, 2, 1, "B");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kSelectForDownload).enabled);
  bool seen = false;
  WhenShown("372", [&](QWidget* d) {
    auto* list = platui::Control<QTreeWidget>(d, ws::kIdModuleList);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    // The name column holds the check box, the image and the whole name.
    const QRect text = list->visualItemRect(list->topLevelItem(0));
    // A lower bound without margins: check box, icon and the text's width in the list's font. A
    // narrower column would cut the name.
    const int need = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + list->iconSize().width() +
                     list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0));
    EXPECT_GE(list->columnWidth(0), need) << text.width();
    // Row 0 is program 1, that is a. Row 1 keeps its check mark, so the files must show 0 for a
    // and 1 for b.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    Click(d, 1);
  }, &seen);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSelectForDownload));
  EXPECT_TRUE(seen);
  // The marks are checked twice: in the entries in memory here, and as the middle field of the
  // project file's lines below.
  EXPECT_EQ(a->selected, 0);
  EXPECT_EQ(b->selected, 1);
  EXPECT_TRUE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_0", a->fileName + ",0,A"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_1", b->fileName + ",1,B"));
}

// Clicks on the headings of the three module lists, as the mouse gives them: the first click on
// a column sorts by it ascending (comments without regard to case), a click on the sorted column
// turns the direction.
TEST_F(ModuleWindowsTest, HeadingClicksSortTheModuleLists) {
  // The comments are chosen so that the orders differ. By name they read Gamma, alpha, beta; by
  // comment alpha, beta, Gamma. A case-sensitive sort would put Gamma first and so fail the
  // Comment case.
  ASSERT_TRUE(NewStl(core::kKindProgram, 3, 1, "beta"));
  ASSERT_TRUE(NewStl(core::kKindProgram, 1, 1, "Gamma"));
  ASSERT_TRUE(NewStl(core::kKindProgram, 2, 1, "alpha"));
  using Order = std::vector<std::string>;
  // The columns whose headings are clicked, in order, and the comments then expected from top to
  // bottom.
  struct Case {
    std::vector<int> clicks;
    Order comments;
  };
  // The lists start sorted by name ascending, so a first click on Name already turns the
  // direction. Traced for clicks 0, 1, 1, 1: name descending, comment ascending, comment
  // descending, comment ascending, which ends at alpha, beta, Gamma.
  const Case cases[] = {
      {{}, {"Gamma", "alpha", "beta"}},      // by file name: programs 1, 2, 3
      {{1}, {"alpha", "beta", "Gamma"}},     // Comment
      {{1, 1}, {"Gamma", "beta", "alpha"}},  // Comment again: descending
      {{1, 0}, {"Gamma", "alpha", "beta"}},  // Name after Comment: ascending
      {{0}, {"beta", "alpha", "Gamma"}},     // Name, the sorted column: descending
      {{0, 1, 1, 1}, {"alpha", "beta", "Gamma"}},
  };
  const char* dialogs[] = {"Open Program", "Select Programs for Download", "New Program"};
  for (const char* which : dialogs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(which) + ", clicks " + ::testing::PrintToString(c.clicks));
      // Without this, each case would start with the sort order the previous case left behind.
      ws::ForgetModuleListSorts();
      // The models are declared before dlg, so the dialog is destroyed first and never outlives
      // the model it works on.
      ws::ModuleOpenModel open(P(), {});
      ws::ModuleSelectModel select(P());
      ws::ModuleNewModel fresh(P());
      std::unique_ptr<QDialog> dlg;
      // Comparing the pointers is enough, because which is itself an element of dialogs.
      if (which == dialogs[0]) {
        ASSERT_TRUE(open.Start());
        dlg = std::make_unique<ws::CModuleOpenDlg>(open, nullptr);
      } else if (which == dialogs[1]) {
        dlg = std::make_unique<ws::CModuleSelectDlg>(select, nullptr);
      } else {
        dlg = std::make_unique<ws::CModuleNewDlg>(fresh, nullptr);
      }
      dlg->show();
      // The headings have their final positions only once the window is laid out and shown; clicks
      // computed earlier could miss.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
      auto* list = platui::Control<QTreeWidget>(dlg.get(), ws::kIdModuleList);
      ASSERT_NE(list, nullptr);
      for (int column : c.clicks) {
        QHeaderView* header = list->header();
        // The middle of the section, in viewport coordinates, keeps clear of the edges, where a
        // press would start resizing the column.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // Sent to the viewport, since that is the widget of a Qt header that receives the mouse.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
      }
      Order shown;
      for (int i = 0; i < list->topLevelItemCount(); ++i) shown.push_back(list->topLevelItem(i)->text(1).toStdString());
      EXPECT_EQ(shown, c.comments);
      if (which == dialogs[0] && c.clicks == std::vector<int>{1}) Shot(dlg.get(), "program-list-by-comment.png");
    }
  }
}

TEST_F(ModuleWindowsTest, PropertiesWithTheParametersPage) {
  core::ModuleEntry* m = NewStl(core::kKindCmp, 5, 1, "Mixer");
  ASSERT_TRUE(m);
  RealDialogs();
  bool seen = false;
  WhenShown("Program Properties", [&](QWidget* d) {
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);  // no log yet: General and Parameters
    // Control ids are unique only within a page: 1051 is a label here and a line edit on page
    // "517". Lookups therefore start from the page and not from the sheet.
    QWidget* general = d->findChild<QWidget*>("377");
    auto* info = platui::Control<QLabel>(general, 1051);
    EXPECT_NE(info->text().indexOf("File"), -1);
    // The information lines, the file's path among them, are not cut.
    EXPECT_GE(info->width(), info->sizeHint().width()) << info->text().toStdString();
    Type(general, 1027, "Mixer 2");
    QWidget* page = d->findChild<QWidget*>("517");
    ASSERT_NE(page, nullptr);
    // A page with a bad value cannot be left.
    Type(general, 1049, "100");
    // Switching tabs checks the page being left. With 100 in the number field the sheet goes back
    // to the General page, so the current tab is unchanged.
    tabs->setCurrentWidget(page);
    EXPECT_EQ(tabs->currentWidget(), general);
    EXPECT_EQ(boxes_.texts.back(), "Please enter an integer between 0 and 99.");
    // The module's own number again, so the sheet can be left and the module keeps its identity
    // and file paths.
    Type(general, 1049, "5");
    tabs->setCurrentWidget(page);
    ASSERT_EQ(tabs->currentWidget(), page);
    // One character more than the page accepts. The field itself takes all 32; they are refused
    // only on leaving the page or on OK.
    Type(page, 1051, QString(32, 'd'));
    tabs->setCurrentWidget(general);
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_EQ(boxes_.texts.back(), "Please enter no more than 31 characters.");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    Type(page, 1051, "Mixes two inputs");
    auto* inputs = platui::Control<QTreeWidget>(page, ws::kIdInputList);
    // The rows are FU32 to FU38, so row n belongs to number 32 + n. Output row 6, filled in below,
    // is therefore stored as FO38.
    ASSERT_EQ(inputs->topLevelItemCount(), 7);
    EXPECT_EQ(inputs->topLevelItem(0)->text(0), "FU32");
    inputs->topLevelItem(0)->setText(1, "Start");
    platui::Control<QTreeWidget>(page, ws::kIdOutputList)->topLevelItem(6)->setText(1, "Level");
    Shot(d, "module-properties-parameters.png");
    Click(d, 1);
  }, &seen);
  ASSERT_TRUE(core::ShowModuleProperties(m, app_->ModuleDialogs()));
  EXPECT_TRUE(seen);
  const std::string mfu = P().GetModuleMfuPath(*m);
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "INFO_GB", "Mixes two inputs"));
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FU32_GB", "Start"));
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FO38_GB", "Level"));
  // A row left empty reads back as an empty text.
  EXPECT_TRUE(ConfigParserReads(mfu, "MODULE", "FU33_GB", ""));
  EXPECT_EQ(m->comment, "Mixer 2");
  EXPECT_TRUE(ConfigParserReads(ProjectFile("Demo"), "MODULES", "SRC_0", m->fileName + ",1,Mixer 2"));
}

TEST_F(ModuleWindowsTest, PropertiesCellEditsLogAndANewNumber) {
  core::ModuleEntry* m = NewStl(core::kKindCfm, 5, 1, "Scale");
  ASSERT_TRUE(m);
  // Written before the sheet opens, because the log page is there only when the module has a log:
  // three tabs here, two without.
  Put(P().GetModuleLogPath(*m), "compiled fine\r\n");
  // Taken before the number changes, to check later that nothing stays under the old name.
  const std::string oldMfu = P().GetModuleMfuPath(*m);
  RealDialogs();
  bool seen = false;
  WhenShown("Program Properties", [&](QWidget* d) {
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_EQ(tabs->count(), 3);
    QWidget* log = d->findChild<QWidget*>("374");
    ASSERT_NE(log, nullptr);
    // The text widget turns the file's "\r\n" into a single "\n".
    EXPECT_EQ(platui::Control<QPlainTextEdit>(log, ws::kIdLogText)->toPlainText(), "compiled fine\n");
    QWidget* page = d->findChild<QWidget*>("517");
    tabs->setCurrentWidget(page);
    auto* outputs = platui::Control<QTreeWidget>(page, ws::kIdOutputList);
    // Enter takes the cell over and leaves the sheet open; the edit takes 31 characters.
    outputs->editItem(outputs->topLevelItem(2), 1);
    QLineEdit* cell = CellEditor(outputs);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, QString(32, 'y'));
    QTest::keyClick(cell, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view takes the edit over queued
    EXPECT_TRUE(d->isVisible());
    // 32 characters were typed and 31 kept: unlike the description field, the cell edit stops at
    // its limit without a message.
    EXPECT_EQ(outputs->topLevelItem(2)->text(1), QString(31, 'y'));
    // Escape drops the change; Enter on a row opens its edit.
    outputs->setCurrentItem(outputs->topLevelItem(3));
    // The key goes to the list, where it must open the row's edit and not press the sheet's OK
    // button.
    QTest::keyClick(outputs, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // Looked up again: the earlier edit is closed and may already be deleted, so the old pointer
    // must not be used.
    cell = CellEditor(outputs);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, "dropped");
    QTest::keyClick(cell, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(outputs->topLevelItem(3)->text(1), "");
    QWidget* general = d->findChild<QWidget*>("377");
    tabs->setCurrentWidget(general);
    ASSERT_EQ(tabs->currentWidget(), general);
    // A new number is a new identity: on OK the module becomes CFM 6, and its parameter and log
    // files have to follow.
    Type(general, 1049, "6");
    Click(d, 1);
  }, &seen);
  ASSERT_TRUE(core::ShowModuleProperties(m, app_->ModuleDialogs()));
  ASSERT_TRUE(seen);
  core::ModuleEntry* moved = P().FindModule(core::kLangStl, core::kKindCfm, 6, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(P().FindModule(core::kLangStl, core::kKindCfm, 5, 1), nullptr);
  // The page wrote its file before the new identity moved it.
  EXPECT_FALSE(std::filesystem::exists(oldMfu));
  // Output row 2 is FO34, with the 31 characters the edit let through. Finding them under the new
  // path shows that the cell edit was saved and then moved along.
  EXPECT_TRUE(ConfigParserReads(P().GetModuleMfuPath(*moved), "MODULE", "FO34_GB", std::string(31, 'y')));
  EXPECT_EQ(ReadFile(P().GetModuleLogPath(*moved)), "compiled fine\r\n");
}

TEST_F(ModuleWindowsTest, SelectModuleImportEndsWithTheImportedModule) {
  core::ModuleEntry* cmp = NewStl(core::kKindCmp, 2, 1, "Listed");
  ASSERT_TRUE(cmp);
  // A bare entry outside the project. Only its address matters, to tell whether the dialog hands
  // back exactly what the import returned.
  core::ModuleEntry imported;
  // Whether the dialog offers the import at all, and whether the import then returns a module or
  // null, as for a cancelled one.
  struct Case {
    bool offer;
    bool importYields;
  } cases[] = {{true, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    ws::ModuleOpenModel model(P(), {"Select Module", false, true, c.offer, 0, 0});
    ASSERT_TRUE(model.Start());
    ws::CModuleOpenDlg dlg(model, nullptr);
    int calls = 0;
    dlg.importModule = [&]() -> core::ModuleEntry* {
      ++calls;
      return c.importYields ? &imported : nullptr;
    };
    dlg.show();
    auto* button = platui::Control<QPushButton>(&dlg, ws::kIdImportButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isVisible(), c.offer);
    // The button is hidden in this case, so there is nothing to click.
    if (!c.offer) continue;
    button->click();
    EXPECT_EQ(calls, 1);
    // A dialog that has not finished also reports Rejected, so the visibility check that follows
    // is what shows it is still open after an empty import.
    EXPECT_EQ(dlg.result(), c.importYields ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(dlg.isVisible(), !c.importYields);
    EXPECT_EQ(model.Result(), c.importYields ? &imported : nullptr);
  }
}

TEST_F(ModuleWindowsTest, InsertModuleCallCompilesToACall) {
  core::ModuleEntry* cmp = NewStl(core::kKindCmp, 5, 1, "Mixer");
  core::ModuleEntry* main = NewStl(core::kKindProgram, 1, 1, "Main");
  ASSERT_TRUE(cmp && main);
  core::ModuleParams d;
  d.info = "Mixer";
  d.inputs[0] = "Start";
  // The call dialog reads its description and input names from this file, so it must exist before
  // the command runs.
  ASSERT_TRUE(core::WriteModuleParams(P().GetModuleMfuPath(*cmp), "GB", d));
  ws::CDocument* doc = app_->OpenDocumentFile(main->fileName);
  ASSERT_NE(doc, nullptr);
  Pump();
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  ed->setFocus();
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kModuleCall).enabled);
  // The inserted lines offer their new operands for the allocation list, as typed lines do, in
  // the allocation list's own entry dialog; each is cancelled.
  std::vector<std::string> offered;
  // An empty hook lets the real entry dialog come up, which the timer below then answers.
  ws::SetStlDeclareHookForTesting({});
  QTimer entries;
  // A repeating timer instead of WhenShown, because the entry dialog may come up several times,
  // once for each new operand.
  QObject::connect(&entries, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<QDialog*>(w);
      if (!dlg || !dlg->isVisible() || dlg->objectName() != "310") continue;
      EXPECT_EQ(dlg->windowTitle(), "Allocation List Entry");
      QStringList labels;
      for (QLabel* l : dlg->findChildren<QLabel*>()) labels << l->text();
      EXPECT_TRUE(labels.contains("Absolute Operand:") && labels.contains("Symbolic Operand:") &&
                  labels.contains("Comment:"))
          << labels.join('|').toStdString();
      auto* operand = dlg->findChild<QLineEdit*>("1042");
      EXPECT_NE(operand, nullptr);
      // A missing field must not end the callback early: reject() below has to be reached, or the
      // dialog would stay open and hold up the command.
      if (operand) offered.push_back(operand->text().toStdString());
      dlg->reject();
    }
  });
  entries.start(10);
  bool select = false, call = false;
  WhenShown("376", [&](QWidget* s) {
    EXPECT_EQ(s->windowTitle(), "Select Module");
    auto* types = platui::Control<QComboBox>(s, ws::kIdTypeCombo);
    EXPECT_EQ(types->count(), 3);
    SelectRow(s, "CMP  5 (V1)");
    Click(s, 1);
    WhenShown("371", [&](QWidget* c) {
      EXPECT_EQ(platui::Control<QLineEdit>(c, 1049)->text(), "5");
      EXPECT_EQ(platui::Control<QComboBox>(c, 1052)->currentText(), "CMP");
      EXPECT_EQ(platui::Control<QLineEdit>(c, ws::kIdCallDescription)->text(), "Mixer");
      EXPECT_EQ(platui::Control<QLineEdit>(c, ws::kIdInputText)->text(), "Start");
      Type(c, ws::kIdInputOperand, "FW2");  // parameters are words
      // The operand fields of the outputs have consecutive ids, so + 1 is the second output.
      Type(c, ws::kIdOutputOperand + 1, "FW10");
      Shot(c, "module-call-dialog.png");
      // Set just before OK, so it shows that the call dialog was filled in and not merely opened.
      call = true;
      Click(c, 1);
    }, nullptr);
  }, &select);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kModuleCall));
  // Stopped before the test processes more events; the callback refers to the local list offered.
  entries.stop();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "FW10"), offered.end());
  EXPECT_TRUE(select);
  ASSERT_TRUE(call);
  const std::string text = ed->toPlainText().toStdString();
  EXPECT_NE(text.find("CMP 5"), std::string::npos) << text;
  EXPECT_NE(text.find("WITH"), std::string::npos) << text;
  EXPECT_NE(text.find("FW10"), std::string::npos) << text;
  // The streamed text is evaluated only when the check fails, that is when the list is not empty,
  // so front() is valid.
  EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kCompile));
  // The compiler runs apart from the command that starts it, so the test processes events until no
  // run is left, for at most 60 s.
  ASSERT_TRUE(PumpUntil([] { return jobs::IsStlCompilerRunning() == 0; }, 60000));
  Pump();
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << ws::GetMessageWindowBarForTesting()->Log().Text();
  auto bytes = plat::ReadFile(P().GetModuleObjPath(*main));
  ASSERT_TRUE(bytes);
  auto obj = backend::ParseObject(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(obj);
  // cmpCalls is indexed by the CMP number. Entry 5 must be set by the inserted call, while its
  // neighbour 4 stays 0, which rules out an index that is off by one or a table filled throughout.
  EXPECT_NE(obj->cmpCalls[5], 0);
  EXPECT_EQ(obj->cmpCalls[4], 0);
}

}  // namespace
