// The windows of the workspace offscreen: maximised children, the Window menu's arrangements and
// list, the shortcut bars' own bars and their saved placement, the find dialog's mnemonics, the
// message log's lines and the background letting its client go.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "core/records.h"
#include "jobs/jobs.h"
#include "wsframe/document.h"
#include "wsframe/find_replace.h"
#include "fixture.h"
#include "make_download.h"
#include "wsframe/ids.h"
#include "mdi_client.h"
#include "wsframe/message_log.h"
#include "wsframe/message_window.h"

namespace wstest {
namespace {

class WindowsTest : public WorkspaceTest {
 protected:
  // The sample project open in a frame of a fixed size.
  void OpenSample() {
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(Start());
    app_->Frame()->resize(1100, 720);
    ASSERT_TRUE(app_->OpenProject("Demo"));
    Pump();
  }
  QMdiArea* Mdi() const { return app_->Frame()->Mdi(); }
  QRect Client() const { return Mdi()->viewport()->rect(); }
  // A maximised child fills the client; a maximised state with a smaller box is the fault.
  void ExpectMaximisedChildrenFill(const char* when) {
    for (QMdiSubWindow* w : Mdi()->subWindowList()) {
      if (w->isMaximized()) {
        EXPECT_EQ(w->geometry(), Client()) << when << ": " << w->windowTitle().toStdString();
      }
    }
  }
  void Shot(const char* name) {
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    ASSERT_TRUE(app_->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
  }
};

class WindowOverMaximised : public WindowsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowOverMaximised, ComesUpMaximisedAndFillsTheClient) {
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  editor->Frame()->showMaximized();
  Pump();
  ws::CDocument* d = app_->OpenDocumentFile(GetParam());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return d->Frame() && d->Frame()->isVisible(); }));
  Pump();
  EXPECT_EQ(Mdi()->activeSubWindow(), d->Frame());
  EXPECT_TRUE(d->Frame()->isMaximized());
  ExpectMaximisedChildrenFill(GetParam());
  Shot((std::string("zvk-maximised-") + GetParam() + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Lists, WindowOverMaximised, ::testing::Values("Drivers", "IOConfig"));

// The IO configuration opened beside an editor, where the workspace puts it, shows every column;
// closed, it keeps that width, and a narrow place stored in the bottom right corner comes back
// wide enough.
TEST_F(WindowsTest, IoConfigurationBesideAnEditorShowsEveryColumn) {
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  editor->Frame()->setGeometry(0, 0, Client().width() * 2 / 3, Client().height() * 2 / 3);
  Pump();
  auto openWhole = [&](const char* when) -> ws::CDocument* {
    SCOPED_TRACE(when);
    ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
    auto* list = io ? dynamic_cast<QTreeWidget*>(io->View()) : nullptr;
    if (!list) {
      ADD_FAILURE() << "no IO configuration list";
      return nullptr;
    }
    // The columns are fitted right after the entries are read.
    EXPECT_TRUE(PumpUntil([&] { return list->topLevelItemCount() == 3; }));
    Pump();
    EXPECT_TRUE(Client().contains(io->Frame()->geometry())) << io->Frame()->x() << "," << io->Frame()->width();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const int last = list->columnCount() - 1;
    EXPECT_LE(list->header()->sectionViewportPosition(last) + list->header()->sectionSize(last),
              list->viewport()->width());
    return io;
  };
  ws::CDocument* io = openWhole("placed by the workspace");
  ASSERT_NE(io, nullptr);
  Shot("io-config-beside-editor.png");
  const int width = io->Frame()->width();
  ASSERT_TRUE(app_->CloseProject());
  auto stored = core::ParsePlacement(plat::GetProfileString(ProjectFile("Demo"), "WINDOWS", "IOConfig"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->right - stored->left, width);

  // A narrow window stored at the right edge.
  const int right = Client().width(), bottom = Client().height();
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "IOConfig",
                           "0,1,-1,-1,-1,-1," + std::to_string(right - 264) + "," + std::to_string(bottom - 220) +
                               "," + std::to_string(right) + "," + std::to_string(bottom));
  ASSERT_TRUE(app_->OpenProject("Demo"));
  Pump();
  ASSERT_EQ(app_->Documents(ws::kTplIoCfg).size(), 1u);
  io = openWhole("a narrow stored place");
  ASSERT_NE(io, nullptr);
  EXPECT_GT(io->Frame()->width(), 264);

  // Stored maximised with that narrow normal place: restored by the user, it is wide enough.
  ASSERT_TRUE(app_->CloseProject());
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "IOConfig",
                           "2,3,-1,-1,-1,-1," + std::to_string(right - 264) + "," + std::to_string(bottom - 220) +
                               "," + std::to_string(right) + "," + std::to_string(bottom));
  ASSERT_TRUE(app_->OpenProject("Demo"));
  Pump();
  ASSERT_EQ(app_->Documents(ws::kTplIoCfg).size(), 1u);
  io = app_->Documents(ws::kTplIoCfg).front();
  auto* list = dynamic_cast<QTreeWidget*>(io->View());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return list->topLevelItemCount() == 3; }));
  Pump();
  ASSERT_TRUE(io->Frame()->isMaximized());
  io->Frame()->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return io->Frame()->width() > 264; }, 2000)) << io->Frame()->width();
  EXPECT_TRUE(Client().contains(io->Frame()->geometry()));
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(WindowsTest, ReopenedProjectRestoresMaximisedWindowsWhole) {
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  app_->OpenDocumentFile("Drivers");
  Pump();
  editor->Frame()->showMaximized();
  Mdi()->setActiveSubWindow(editor->Frame());
  Pump();
  ASSERT_TRUE(app_->CloseProject());
  Pump();
  // The editor was written maximised: every window restored after it comes up maximised, the
  // project tree last of all and on top.
  ASSERT_TRUE(app_->OpenProject("Demo"));
  Pump();
  ASSERT_GE(Mdi()->subWindowList().size(), 3);
  ExpectMaximisedChildrenFill("reopened");
  QMdiSubWindow* top = Mdi()->activeSubWindow();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isMaximized());
  EXPECT_EQ(top->geometry(), Client());
  Shot("zvk-reopened.png");
}

TEST_F(WindowsTest, TileHorizontalStacksTileVerticalSetsSideBySide) {
  OpenSample();
  app_->OpenDocumentFile("Drivers");
  Pump();
  ASSERT_EQ(Mdi()->subWindowList().size(), 2);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kTileHorz).enabled);
  app_->Router().Execute(ws::cmd::kTileHorz);
  Pump();
  const QRect c = Client();
  for (QMdiSubWindow* w : Mdi()->subWindowList()) {
    EXPECT_EQ(w->width(), c.width());
    EXPECT_EQ(w->height(), c.height() / 2);
  }
  app_->Router().Execute(ws::cmd::kTileVert);
  Pump();
  for (QMdiSubWindow* w : Mdi()->subWindowList()) {
    EXPECT_EQ(w->width(), c.width() / 2);
    EXPECT_EQ(w->height(), c.height());
  }
  Shot("zvk-tile-vertical.png");
}

TEST_F(WindowsTest, CascadeLeavesLargeWindowsAndArrangeIconsLinesUpTheMinimised) {
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  app_->OpenDocumentFile("Drivers");
  app_->OpenDocumentFile("IOConfig");
  Pump();
  ASSERT_NE(editor, nullptr);
  editor->Frame()->showMaximized();
  Pump();
  app_->Router().Execute(ws::cmd::kCascade);
  Pump();
  const QRect c = Client();
  std::set<int> lefts;
  for (QMdiSubWindow* w : Mdi()->subWindowList()) {
    EXPECT_FALSE(w->isMaximized());
    EXPECT_GT(w->width(), c.width() / 2) << w->windowTitle().toStdString();
    EXPECT_GT(w->height(), c.height() / 2) << w->windowTitle().toStdString();
    lefts.insert(w->x());
  }
  EXPECT_EQ(lefts.size(), static_cast<std::size_t>(Mdi()->subWindowList().size())) << "one step apart";
  Shot("zvk-cascade.png");

  // Two minimised windows moved away: Arrange Icons puts them in a row at the bottom left.
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kArrange).enabled);
  QList<QMdiSubWindow*> all = Mdi()->subWindowList(QMdiArea::CreationOrder);
  all[1]->showMinimized();
  all[2]->showMinimized();
  all[1]->move(300, 40);
  all[2]->move(500, 90);
  app_->Router().Execute(ws::cmd::kArrange);
  Pump();
  EXPECT_EQ(all[1]->geometry().bottomLeft(), QPoint(0, c.bottom()));
  EXPECT_EQ(all[2]->geometry().bottomLeft(), QPoint(all[1]->width(), c.bottom()));
}

TEST_F(WindowsTest, WindowMenuListsTheOpenWindowsAndCtrlF6GoesToTheNext) {
  OpenSample();
  ws::CDocument* drivers = app_->OpenDocumentFile("Drivers");
  ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
  Pump();
  ASSERT_TRUE(drivers && io);
  QMenu* window = app_->Frame()->Popup({"&Window"});
  ASSERT_NE(window, nullptr);
  auto listed = [&] {
    emit window->aboutToShow();
    std::vector<QAction*> out;
    for (QAction* a : window->actions())
      if (a->property("windowlist").toBool() && !a->isSeparator()) out.push_back(a);
    return out;
  };
  std::vector<QAction*> entries = listed();
  const QList<QMdiSubWindow*> windows = Mdi()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(windows.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]->text(), QString("&%1 %2").arg(i + 1).arg(windows[static_cast<int>(i)]->windowTitle()));
    EXPECT_EQ(entries[i]->isChecked(), windows[static_cast<int>(i)] == Mdi()->activeSubWindow());
  }
  // Choosing an entry activates its window; the list is made again, not added to.
  entries[1]->trigger();
  Pump();
  EXPECT_EQ(Mdi()->activeSubWindow(), windows[1]);
  entries = listed();
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(windows.size()));
  EXPECT_TRUE(entries[1]->isChecked());

  // Ctrl+F6 and Ctrl+Shift+F6 step through the windows.
  app_->Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Frame()));
  QMdiSubWindow* before = Mdi()->activeSubWindow();
  QTest::keyClick(app_->Frame(), Qt::Key_F6, Qt::ControlModifier);
  Pump();
  EXPECT_NE(Mdi()->activeSubWindow(), before);
  QTest::keyClick(app_->Frame(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
  Pump();
  EXPECT_EQ(Mdi()->activeSubWindow(), before);
}

// The STL Shortcuts bar: floating apart from the main tool bar, where the settings put it by
// default, with every button in view.
TEST_F(WindowsTest, StlShortcutsFloatOnTheirOwnWithEveryButtonShown) {
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_HIDE_SHORTCUTBAR", "0");
  OpenSample();
  ws::CMainFrame* f = app_->Frame();
  QDockWidget* bar = f->StlShortcutsBar();
  ASSERT_NE(bar, nullptr);
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  Pump();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->isFloating());
  EXPECT_EQ(f->toolBarArea(f->MainToolBar()), Qt::TopToolBarArea);
  // Every button in view, in rows at the bar's width: none cut off behind an overflow.
  QWidget* pad = f->StlShortcuts();
  int shown = 0;
  for (QAction* a : pad->actions()) {
    QToolButton* b = ws::CMainFrame::ButtonOf(pad, a);
    ASSERT_NE(b, nullptr) << a->text().toStdString();
    EXPECT_TRUE(b->isVisible()) << a->text().toStdString();
    EXPECT_TRUE(pad->rect().contains(b->geometry())) << a->text().toStdString();
    ++shown;
  }
  EXPECT_EQ(shown, 32);
  // The floating bar holds all the rows.
  const QRect padInBar(pad->mapTo(bar, QPoint(0, 0)), pad->size());
  EXPECT_TRUE(bar->rect().contains(padInBar)) << bar->height() << " " << pad->height();
  EXPECT_EQ(pad->height(), pad->heightForWidth(pad->width()));
  EXPECT_GT(pad->height(), 3 * pad->fontMetrics().height()) << "several rows";
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(bar->grab().save(QString(ZVK_ARTIFACT_DIR) + "/zvk-stl-shortcuts.png"));
}

// A window that is not the active one draws its content all the same: the statement-list and
// ladder editors left behind the project tree paint their text and rung.
TEST_F(WindowsTest, InactiveEditorsPaintTheirContent) {
  OpenSample();
  dialogs_.language = core::kLangLdr;
  dialogs_.choice = core::ModuleChoice{core::kKindProgram, 7, 1, "Rung", nullptr};
  core::ModuleEntry* rung = core::NewProgram(core::kKindProgram, dialogs_);
  ASSERT_NE(rung, nullptr);
  ws::CDocument* ldr = app_->OpenDocumentFile(rung->fileName);
  ASSERT_NE(ldr, nullptr);
  ws::CDocument* stl = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(stl, nullptr);
  ws::CDocument* tree = app_->OpenDocumentFile("ProjectTree");
  ASSERT_NE(tree, nullptr);
  Pump();
  ASSERT_EQ(Mdi()->activeSubWindow(), tree->Frame());
  for (ws::CDocument* d : {stl, ldr}) {
    SCOPED_TRACE(d->Frame()->windowTitle().toStdString());
    ASSERT_NE(Mdi()->activeSubWindow(), d->Frame());
    const QImage body = d->View()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < body.height(); ++y)
      for (int x = 0; x < body.width(); ++x) dark += qGray(body.pixel(x, y)) < 96;
    EXPECT_GT(dark, 100) << "a blank body";
  }
}

// A bar hidden while no editor is active comes back at the start that restores an editor as
// the active window, as it does when the user activates one.
TEST_F(WindowsTest, StlShortcutsComeBackWithTheRestoredEditor) {
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_HIDE_SHORTCUTBAR", "1");
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  Pump();
  ASSERT_TRUE(app_->Frame()->StlShortcutsBar()->isVisible());
  Stop();
  ASSERT_TRUE(Start());
  Pump();
  ASSERT_EQ(app_->Documents(ws::kTplStl).size(), 1u);
  ASSERT_EQ(app_->Frame()->Mdi()->activeSubWindow(), app_->Documents(ws::kTplStl).front()->Frame());
  EXPECT_TRUE(app_->Frame()->StlShortcutsBar()->isVisible());
  // The tree activated: the bar goes for the time being, and comes back with the editor.
  app_->OpenDocumentFile("ProjectTree");
  Pump();
  EXPECT_FALSE(app_->Frame()->StlShortcutsBar()->isVisible());
  app_->OpenDocumentFile("CZ0P00V0.awl");
  Pump();
  EXPECT_TRUE(app_->Frame()->StlShortcutsBar()->isVisible());
}

// At a start the bars are restored before the window manager makes the frame the active window,
// while the MDI area names no active window: the restored editor's bar comes back all the same.
TEST_F(WindowsTest, TheShortcutBarsFollowTheEditorOfAFrameNotYetActive) {
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_HIDE_SHORTCUTBAR", "1");
  OpenSample();
  ASSERT_NE(app_->OpenDocumentFile("CZ0P00V0.awl"), nullptr);
  Pump();
  Stop();
  ASSERT_TRUE(Start());
  Pump();
  // The application not active: the MDI area names its current window, but no active one.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  QApplication::setActiveWindow(nullptr);
  Pump();
  if (app_->Frame()->Mdi()->activeSubWindow() != nullptr)
    GTEST_SKIP() << "this platform keeps the MDI area's window active without an active application window";
  ASSERT_EQ(app_->Frame()->Mdi()->currentSubWindow(), app_->Documents(ws::kTplStl).front()->Frame());
  app_->Frame()->RestoreShortcutBars();
  EXPECT_TRUE(app_->Frame()->StlShortcutsBar()->isVisible());
}

// The shortcut bars' records: written at the close, read at the next start.
struct BarCase {
  const char* name;
  bool floating;
  Qt::DockWidgetArea area;  // when docked
  unsigned dockBar;
};

class ShortcutBarPlacement : public WindowsTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ShortcutBarPlacement, IsSavedAndRestored) {
  const BarCase& c = GetParam();
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_HIDE_SHORTCUTBAR", "0");
  OpenSample();
  ws::CDocument* editor = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(editor, nullptr);
  Pump();
  QDockWidget* bar = app_->Frame()->StlShortcutsBar();
  ASSERT_TRUE(bar->isVisible());
  if (c.floating) {
    bar->move(300, 200);
    bar->resize(330, bar->height());
  } else {
    bar->setFloating(false);
    app_->Frame()->addDockWidget(c.area, bar);
  }
  Pump();
  Stop();
  auto stl = core::ParseBarRecord(plat::GetProfileString(ini_, "PREFERENCES", "STL_BAR"));
  ASSERT_TRUE(stl) << plat::GetProfileString(ini_, "PREFERENCES", "STL_BAR");
  EXPECT_EQ(stl->shown, 1);
  EXPECT_EQ(stl->floating, c.floating ? 1 : 0);
  if (c.floating) {
    EXPECT_EQ(stl->left, 300);
    EXPECT_EQ(stl->top, 200);
    EXPECT_EQ(stl->length, 330u);
    EXPECT_EQ(stl->dockBar, 0u);
  } else {
    EXPECT_EQ(stl->left, -1);
    EXPECT_EQ(stl->top, -1);
    EXPECT_EQ(stl->dockBar, c.dockBar);
  }
  // The ladder bar has its record too: never shown, still marked, floating at its default.
  auto ldr = core::ParseBarRecord(plat::GetProfileString(ini_, "PREFERENCES", "LDR_BAR"));
  ASSERT_TRUE(ldr);
  EXPECT_EQ(ldr->shown, 1);
  EXPECT_EQ(ldr->floating, 1);
  EXPECT_EQ(ldr->length, 800u);

  ASSERT_TRUE(Start());
  bar = app_->Frame()->StlShortcutsBar();
  EXPECT_TRUE(bar->isVisible()) << "shown: its hide preference is 0";
  EXPECT_EQ(bar->isFloating(), c.floating);
  if (c.floating) {
    EXPECT_EQ(bar->frameGeometry().topLeft(), QPoint(300, 200));
    EXPECT_EQ(bar->width(), 330);
  } else {
    EXPECT_EQ(app_->Frame()->dockWidgetArea(bar), c.area);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, ShortcutBarPlacement,
                         ::testing::Values(BarCase{"Floating", true, Qt::RightDockWidgetArea, 0},
                                           BarCase{"Left", false, Qt::LeftDockWidgetArea, 59420},
                                           BarCase{"Bottom", false, Qt::BottomDockWidgetArea, 59422}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, ShortcutBarsComeUpAtTheirDefaultsOnAnotherScreen) {
  MakeProject("Demo");
  plat::WriteProfileString(ini_, "PREFERENCES", "SCREEN_SIZE", "1,1");
  plat::WriteProfileString(ini_, "PREFERENCES", "STL_BAR", "1,0,150,-1,-1,59420");
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  // The client area the document windows share, below the bars: a bar placed at its top right
  // covers no other bar.
  const QRect client(f->Mdi()->mapToGlobal(QPoint(0, 0)), f->Mdi()->size());
  QDockWidget* stl = f->StlShortcutsBar();
  EXPECT_TRUE(stl->isFloating());
  EXPECT_FALSE(stl->isVisible()) << "hidden by its preference, with the mark";
  EXPECT_TRUE(f->StlShortcutsMarked());
  EXPECT_EQ(f->StlShortcuts()->PreferredWidth(), 230);
  // It comes up there when an editor shows it: below the title bars along the client area's top
  // and below the editor's own, which opens cascaded under the project window's, and moved onto
  // the screen where the client area reaches beyond it.
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::CDocument* editor = app_->OpenDocumentFile(NewStl(0, 1, 0, "Main")->fileName);
  ASSERT_NE(editor, nullptr);
  Pump();
  ASSERT_TRUE(stl->isVisible());
  const int title = std::max(20, editor->Frame()->widget()->mapTo(editor->Frame(), QPoint(0, 0)).y());
  const QRect screen = stl->screen()->availableGeometry();
  const QRect editorTitle(editor->Frame()->mapToGlobal(QPoint(0, 0)),
                          QSize(editor->Frame()->width(), editor->Frame()->widget()->y()));
  ASSERT_GT(editorTitle.top(), client.top() + title - editorTitle.height()) << "its title bar reaches below the default place";
  EXPECT_EQ(stl->frameGeometry().topLeft(),
            QPoint(std::min(client.right() + 1 - 230, screen.right() + 1 - stl->frameGeometry().width()),
                   editorTitle.bottom() + 1));
  QDockWidget* ldr = f->LdrShortcutsBar();
  EXPECT_TRUE(ldr->isFloating());
  EXPECT_EQ(f->LdrShortcuts()->PreferredWidth(), 800);
  // Never shown: its record keeps the default place.
  Stop();
  auto rec = core::ParseBarRecord(plat::GetProfileString(ini_, "PREFERENCES", "LDR_BAR"));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->left, client.right() + 1 - 360);
  EXPECT_EQ(rec->top, client.top() + title);
}

TEST_F(WindowsTest, FindDialogLabelsLeadToTheirFields) {
  ASSERT_TRUE(Start());
  app_->Frame()->ShowFindReplace(false);
  ws::CFindReplaceDialog* dlg = app_->Frame()->FindDialog();
  ASSERT_NE(dlg, nullptr);
  auto* find = dlg->findChild<QLineEdit*>("1152");
  auto* replace = dlg->findChild<QLineEdit*>("1153");
  ASSERT_TRUE(find && replace);
  QApplication::setActiveWindow(dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
  // The "&" of a label is its mnemonic, not a character shown.
  QTest::keyClick(dlg, Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(replace->hasFocus());
  QTest::keyClick(dlg, Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(find->hasFocus());
  for (QLabel* l : dlg->findChildren<QLabel*>()) EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/zvk-replace.png"));
}

TEST_F(WindowsTest, TheMessageWindowShowsTheLogsOwnText) {
  ASSERT_TRUE(Start());
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Edit()->document(), bar->Log().Document()) << "one copy of the text";
  ws::ClearMessageWindow();
  ws::MessageWindowPrintf("%s", "first\r\n");
  EXPECT_EQ(bar->Edit()->toPlainText().toStdString(), "first\n");
}

// The message window follows its last line through a make of more lines than it shows; scrolled
// up, it stays at the line the user reads, and back at the end it follows again.
TEST_F(WindowsTest, TheMessageWindowFollowsItsLastLine) {
  OpenSample();
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ASSERT_NE(bar, nullptr);
  app_->Frame()->resizeDocks({bar}, {110}, Qt::Vertical);
  Pump();
  QTextEdit* edit = bar->Edit();
  QScrollBar* rows = edit->verticalScrollBar();
  // The last line with text (the log ends in a line end) lies wholly inside the view.
  auto lastLineShown = [&] {
    QTextBlock last = edit->document()->lastBlock();
    while (last.isValid() && last.text().isEmpty()) last = last.previous();
    const QRectF r = edit->document()->documentLayout()->blockBoundingRect(last).translated(0, -rows->value());
    return r.top() >= 0 && r.bottom() <= edit->viewport()->height() + 1;
  };
  ws::ClearMessageWindow();
  // Its errors (the test's program folder has no runtime files) are lines as good as any.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  ASSERT_GT(rows->maximum(), 0) << "the make wrote more lines than the window shows";
  EXPECT_TRUE(PumpUntil(lastLineShown, 2000)) << rows->value() << " of " << rows->maximum();
  Shot("message-window-last-line.png");

  rows->setValue(0);
  ws::MessageWindowPrintf("%s", "read later\r\n");
  Pump();
  EXPECT_EQ(rows->value(), 0) << "scrolled up, the view stays";
  rows->setValue(rows->maximum());
  for (int i = 0; i < 5; ++i) jobs::PostMessageWindowText("posted line " + std::to_string(i) + "\r\n", 0);
  EXPECT_TRUE(PumpUntil([&] { return MessageText().find("posted line 4") != std::string::npos; }));
  EXPECT_TRUE(PumpUntil(lastLineShown, 2000)) << rows->value() << " of " << rows->maximum();

  // A line that comes while the bar is closed shows it, with that line in view.
  bar->hide();
  Pump();
  for (int i = 0; i < 30; ++i) ws::MessageWindowPrintf("line %d while closed\r\n", i);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(PumpUntil(lastLineShown, 2000)) << rows->value() << " of " << rows->maximum();

  // A line wider than the window brings the horizontal scroll bar, which takes a row of the view.
  ws::ClearMessageWindow();
  Pump();
  for (int i = 0; i < 10; ++i) ws::MessageWindowPrintf("short line %d\r\n", i);
  Pump();
  ASSERT_FALSE(edit->horizontalScrollBar()->isVisible());
  ws::MessageWindowPrintf("Download File %s\r\n", std::string(400, 'x').c_str());
  ws::MessageWindowPrintf("%s", "\r\nDownload manually terminated\r\n");
  Pump();
  ASSERT_TRUE(edit->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(PumpUntil(lastLineShown, 2000)) << rows->value() << " of " << rows->maximum();

  // The bar made lower after the lines came (as the frame's layout does once it is shown): the
  // view keeps to the last line.
  app_->Frame()->resizeDocks({bar}, {70}, Qt::Vertical);
  Pump();
  EXPECT_TRUE(PumpUntil(lastLineShown, 2000)) << rows->value() << " of " << rows->maximum();
}

// A window's text in the status bar goes with the window, whether the user closes it or the
// project's close does; the bar shows what it shows at the start.
TEST_F(WindowsTest, AClosedWindowTakesItsStatusTextAlong) {
  OpenSample();
  const std::string idle = app_->Frame()->MessageText();
  EXPECT_EQ(idle, "Ready");
  const std::function<void(ws::CDocument*)> closes[] = {
      [](ws::CDocument* d) { d->Frame()->close(); },
      [this](ws::CDocument*) { ASSERT_TRUE(app_->CloseProject()); },
  };
  for (const auto& close : closes) {
    if (!core::IsProjectOpen()) {
      ASSERT_TRUE(app_->OpenProject("Demo"));
    }
    ws::CDocument* list = app_->OpenDocumentFile("AllocList");
    ASSERT_NE(list, nullptr);
    Mdi()->setActiveSubWindow(list->Frame());
    list->View()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return app_->Frame()->MessageText() != idle; })) << "the list shows no text";
    close(list);
    Pump();
    EXPECT_EQ(app_->Frame()->MessageText(), idle);
  }
}

// Lines made of pieces, with the line end split over two appends: the lines F4 finds are the
// lines the window shows.
TEST(MessageLogLines, PiecesAndSplitLineEndsCountAsTheWindowShowsThem) {
  auto known = [](std::string_view n) { return n.substr(0, 8) == "CZ0P03V1"; };
  ws::MessageLog log;
  log.Append("CZ0P0", true);
  log.Append("3V1.AWL(5)", true);
  log.Append(" x\r\n", true);
  log.Append("text\r", false);
  log.Append("\nCZ0P09V1.AWL(6) other module\n", false);
  log.Append("CZ0", false);
  log.Append("P03V1.AWL(7) y", false);  // the last line, still open
  ASSERT_EQ(log.LineCount(), 4u);
  EXPECT_EQ(log.Line(0), "CZ0P03V1.AWL(5) x");
  EXPECT_EQ(log.Line(1), "text");
  EXPECT_EQ(log.Line(3), "CZ0P03V1.AWL(7) y");
  EXPECT_EQ(log.NextError(known), std::optional<std::size_t>(0));
  EXPECT_EQ(log.NextError(known), std::optional<std::size_t>(3));
  EXPECT_FALSE(log.NextError(known));
  // The open line ends and another follows.
  log.Append("\nCZ0P03V1.AWL(8) z\n", false);
  EXPECT_EQ(log.LineCount(), 5u);
  EXPECT_EQ(log.NextError(known), std::optional<std::size_t>(0));
  log.SetCurrentError(3);
  EXPECT_EQ(log.NextError(known), std::optional<std::size_t>(4));
  const auto runs = log.BoldRunsForTesting();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].length, std::string("CZ0P03V1.AWL(5) x").size());
  log.Clear();
  EXPECT_EQ(log.LineCount(), 0u);
  EXPECT_FALSE(log.NextError(known));
  // Bold on both sides of a line end is one run; a plain character between makes two.
  log.Append("ab\ncd", true);
  log.Append("e", false);
  log.Append("f", true);
  const auto two = log.BoldRunsForTesting();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].start, 0u);
  EXPECT_EQ(two[0].length, 5u);
  EXPECT_EQ(two[1].start, 6u);
  EXPECT_EQ(two[1].length, 1u);
}

// The background's filter comes off the client's viewport when the client goes, before the client
// is half destroyed (the sanitizers' build checks the destruction itself).
TEST_F(WindowsTest, TheBackgroundLetsItsClientGo) {
  Qt();
  const std::string ini = prog_ + "/bg.ini";
  auto* area = new QMdiArea;
  area->resize(200, 100);
  ws::CMDIClientWnd& bg = ws::GetMDIClientWnd();
  QMdiArea* before = bg.Client();
  bg.Attach(area, ini);
  bg.SetBkColor(0x0000FF);  // red
  area->show();
  Pump();
  EXPECT_EQ(QColor(area->viewport()->grab().toImage().pixel(50, 50)), QColor(Qt::red));
  bg.Detach();
  EXPECT_EQ(bg.Client(), nullptr);
  EXPECT_EQ(plat::GetProfileString(ini, "MDIClient", "BkColor"), std::to_string(0x0000FF)) << "written back";
  area->viewport()->update();
  Pump();
  EXPECT_NE(QColor(area->viewport()->grab().toImage().pixel(50, 50)), QColor(Qt::red)) << "no longer painted";
  bg.Attach(area, ini);
  delete area;
  EXPECT_EQ(bg.Client(), nullptr);
  if (before) bg.Attach(before, app_ ? app_->Settings().Path() : ini);
}

}  // namespace
}  // namespace wstest
