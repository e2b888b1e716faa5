// A statement-list program switched online from the workspace, offscreen, against the simulated
// controller on the link of the preferences: the view takes the commands that make no sense
// while the program is shown as the controller runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "online_sim.h"
#include "workspace_link.h"
#include "panelui/goto_dialog.h"
#include "stlviewui/stl_view.h"

namespace wstest {
namespace {

// The sample on the simulated controller, one of its programs in the active editor window.
class StlOnlineMenu : public WorkspaceTest {
 protected:
  void OpenEditor(int host, const char* file) {
    sim_ = std::make_unique<onlinetest::Sim>(host);
    ASSERT_TRUE(sim_->started) << sim_->error;
    onlinetest::LinkProgram(*sim_, prog_, ini_);
    onlinetest::CopyDemo(projects_);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    doc_ = app_->OpenDocumentFile(file);
    ASSERT_NE(doc_, nullptr);
    app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
    Pump();
  }
  // Online, once the view has polled.
  stlviewui::CSTLView* GoOnline() {
    EXPECT_TRUE(app_->Router().Execute(ws::cmd::kOnline));
    stlviewui::CSTLView* view = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      view = dynamic_cast<stlviewui::CSTLView*>(doc_->View());
      return view && view->Model().Cycles() > 0;
    }));
    return view && view->Model().Cycles() > 0 ? view : nullptr;
  }
  void TearDown() override {
    WorkspaceTest::TearDown();
    sim_.reset();
  }
  std::unique_ptr<onlinetest::Sim> sim_;
  ws::CDocument* doc_ = nullptr;
};

TEST_F(StlOnlineMenu, TheOnlineStatementListViewDisablesSaveSaveAsAndCompile) {
  OpenEditor(154, "CZ0P01V0.awl");
  ws::CDocument* doc = doc_;
  const unsigned ids[] = {ws::cmd::kSaveAs, ws::cmd::kCompile};
  for (unsigned id : ids) EXPECT_TRUE(app_->Router().Query(id).enabled) << id << " in the editor";
  stlviewui::CSTLView* view = GoOnline();
  ASSERT_NE(view, nullptr);
  for (unsigned id : {ws::cmd::kSave, ws::cmd::kSaveAs, ws::cmd::kCompile}) {
    EXPECT_FALSE(app_->Router().Query(id).enabled) << id << " online";
    EXPECT_FALSE(app_->Router().Execute(id)) << id;
  }
  EXPECT_EQ(doc->View(), view) << "still online";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kEditor));
  Pump();
  for (unsigned id : ids) EXPECT_TRUE(app_->Router().Query(id).enabled) << id << " in the editor again";
}

// The display format, Goto and the update speed are the view's in the Online menu as in its
// context menu, Ctrl+G included.
TEST_F(StlOnlineMenu, TheOnlineMenuReachesTheFormatGotoAndUpdateSpeedOfTheOnlineView) {
  OpenEditor(155, "CZ0P00V0.awl");
  ws::CDocument* doc = doc_;
  stlviewui::CSTLView* view = GoOnline();
  ASSERT_NE(view, nullptr);
  for (unsigned id : {ws::cmd::kSigned, ws::cmd::kUnsigned, ws::cmd::kHex, ws::cmd::kGoto, ws::cmd::kUpdateSpeed})
    EXPECT_TRUE(app_->Router().Query(id).enabled) << id;

  struct Case {
    unsigned id;
    int format;
  } const formats[] = {{ws::cmd::kHex, stlview::kHex}, {ws::cmd::kUnsigned, stlview::kUnsigned},
                       {ws::cmd::kSigned, stlview::kSigned}};
  for (const Case& c : formats) {
    ASSERT_TRUE(app_->Router().Execute(c.id)) << c.id;
    EXPECT_EQ(view->Model().Format(), c.format) << c.id;
    for (const Case& other : formats) {
      const platui::CmdUI ui = app_->Router().Query(other.id);
      EXPECT_TRUE(ui.checkable && ui.radio) << other.id << " is one of a choice";
      EXPECT_EQ(ui.checked, other.id == c.id) << other.id << " after " << c.id;
    }
  }

  // Ctrl+G in a window too low for the program: the step dialog, and its step at the top.
  ASSERT_GE(view->Model().Steps().size(), 2u);
  doc->Frame()->resize(500, 110);
  app_->Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app_->Frame()));
  view->setFocus();
  QAction* gotoItem = app_->Frame()->Actions().Find(ws::cmd::kGoto);
  ASSERT_NE(gotoItem, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return gotoItem->isEnabled(); })) << "the menu item stays grey";
  ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
  view->verticalScrollBar()->setValue(0);
  std::string shown;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* d = dynamic_cast<panelui::CGotoDlg*>(QApplication::activeModalWidget());
    if (!d) return;
    shown = d->windowTitle().toStdString();
    d->edit->setText("2");
    d->accept();
  });
  driver.start();
  QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
  driver.stop();
  EXPECT_FALSE(shown.empty()) << "no step dialog";
  EXPECT_EQ(view->verticalScrollBar()->value(),
            std::min(view->Model().Steps()[1], view->verticalScrollBar()->maximum()));
  EXPECT_GT(view->verticalScrollBar()->value(), 0);

  // Change Update Speed... asks for the interval.
  bool asked = false;
  QObject::disconnect(&driver, nullptr, nullptr, nullptr);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d || dynamic_cast<panelui::CGotoDlg*>(d)) return;
    asked = true;
    d->close();
  });
  driver.start();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kUpdateSpeed));
  driver.stop();
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace wstest
