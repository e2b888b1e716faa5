// A statement-list program switched online from the workspace, offscreen, against the simulated
// controller on the link of the preferences: the view takes the commands that make no sense
// while the program is shown as the controller runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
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
#include "make_download.h"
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
      return view && view->Model().CyclesForTesting() > 0;
    }));
    return view && view->Model().CyclesForTesting() > 0 ? view : nullptr;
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

// The sample's program made, downloaded and shown online over the serial line: the status, the
// error and every value cell read from the replies behind the CR LF of the echo.
TEST_F(WorkspaceTest, TheOnlineStatementListViewOverTheSerialLineShowsValues) {
  sim::Options o;
  o.identity.project = "";
  onlinetest::Sim s(156, o, onlinetest::Link::Pty);
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::LinkProgram(s, prog_, ini_);
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/ErrorDld.txt", prog_ + "/ErrorDld.txt");
  std::filesystem::copy(std::string(ZVK_PROGRAM_DIR) + "/RUNTIME.QXW2", prog_ + "/RUNTIME.QXW2");
  onlinetest::CopyDemo(projects_);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_TRUE(MakeFromMenu(*app_));
  ASSERT_TRUE(DownloadFromMenu(*app_));
  s.controller->Execute(sim::Transport::Udp, "R");

  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P01V0.awl");
  ASSERT_NE(doc, nullptr);
  app_->Frame()->Mdi()->setActiveSubWindow(doc->Frame());
  Pump();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnline));
  stlviewui::CSTLView* view = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    view = dynamic_cast<stlviewui::CSTLView*>(doc->View());
    return view && view->Model().CyclesForTesting() > 1;
  }, 30000));
  const auto& m = view->Model();
  EXPECT_EQ(m.StatusText().find('<'), std::string::npos) << m.StatusText();
  EXPECT_EQ(m.ErrorText().find('<'), std::string::npos) << m.ErrorText();
  int values = 0;
  for (const auto& line : m.Lines()) {
    if (line.valueText.empty()) continue;
    ++values;
    EXPECT_EQ(line.valueText.find('<'), std::string::npos) << line.operand << ": " << line.valueText;
  }
  EXPECT_GT(values, 0);
  doc->Frame()->showMaximized();
  Pump();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(app_->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/serial-stl-online.png"));
}

// The display format, Goto and the update speed are the view's in the Online menu as in its
// context menu, Ctrl+G included.
// Shift+F10 is the keyboard's menu request: it opens the view's menu and runs no step.
TEST_F(StlOnlineMenu, TheLinePaneShowsTheFirstVisibleLineOfTheOnlineView) {
  OpenEditor(158, "CZ0P01V0.awl");
  stlviewui::CSTLView* view = GoOnline();
  ASSERT_NE(view, nullptr);
  const std::size_t lines = view->Model().Lines().size();
  app_->Frame()->OnIdle();
  EXPECT_EQ(app_->Frame()->LinePaneText(), "Line 1 of " + std::to_string(lines));
}

TEST_F(StlOnlineMenu, ShiftF10OpensTheMenuAndRunsNoStep) {
  OpenEditor(157, "CZ0P00V0.awl");
  stlviewui::CSTLView* view = GoOnline();
  ASSERT_NE(view, nullptr);
  QStringList offered;
  QTimer::singleShot(0, view, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) offered << a->text().section('\t', 0, 0);
    menu->close();
  });
  QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  QApplication::sendEvent(view, &shiftF10);
  EXPECT_TRUE(offered.contains("Run active step")) << offered.join(", ").toStdString();
  EXPECT_TRUE(view->Model().Pending().empty()) << view->Model().Pending();
}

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
