// Online > Online Display from the workspace's menu, offscreen, against the simulated controller
// on the link of the preferences: every use opens one more display, the button's drop-down lists
// them by page and first operand, and the view takes the display commands of the Online menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include "app.h"
#include "core/project.h"
#include "displayui/online_view.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "online_sim.h"
#include "workspace_link.h"
#include "plat/ini.h"
#include "platui/widgets.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, OnlineDisplaysOpenFromTheMenuAndAreListedByTheirPage) {
  onlinetest::Sim s(152);
  ASSERT_TRUE(s.started) << s.error;
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "MAW7=77").text, " ");
  onlinetest::LinkProgram(s, prog_, ini_);
  onlinetest::CopyDemo(projects_);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnlineDisplay));
  auto docs = app_->Documents(ws::kTplOnlineDisplay);
  ASSERT_EQ(docs.size(), 2u);
  auto* first = dynamic_cast<displayui::COnlineView*>(docs[0]->View());
  auto* second = dynamic_cast<displayui::COnlineView*>(docs[1]->View());
  ASSERT_TRUE(first && second) << "the display windows are the online display, not placeholders";
  first->Sheet()->setCurrentIndex(1);  // Outputs
  ASSERT_TRUE(PumpUntil([&] { return first->Model()->PageAt(1).Rows()[7].cells[0].text == "77"; }, 10000));
  // The frame's title names the page, its first operand and the link.
  EXPECT_EQ(docs[0]->Frame()->windowTitle().toStdString(),
            "Outputs OW0 - [ONLINE TCPIP " + s.controller->GetOptions().udpAddress + "]");
  // Tooltips name the symbol of the allocation list: I1.0 is the start button, O1.0 the motor.
  EXPECT_EQ(first->PageWidget(0)->ToolTipOf(onlinedisplay::kBitBox + 16 + 15), "StartBtn");
  EXPECT_EQ(first->PageWidget(1)->ToolTipOf(onlinedisplay::kBitBox + 16 + 15), "MotorOn");
  EXPECT_EQ(first->PageWidget(1)->ToolTipOf(onlinedisplay::kBitBox + 16 + 14), "");
  ws::CMainFrame* f = app_->Frame();
  f->FillOnlineDisplayDropDown();
  std::vector<std::string> texts;
  for (QAction* a : f->OnlineDisplayDropDown()->actions()) texts.push_back(a->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Outputs OW0", "Inputs IW0"}));
  // The Online menu's display commands reach the active display.
  f->Mdi()->setActiveSubWindow(docs[0]->Frame());
  Pump();
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kHex).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kHex));
  ASSERT_TRUE(PumpUntil([&] { return first->Model()->PageAt(1).Rows()[7].cells[0].text == "$004D"; }, 10000));
  // The project keeps the tab of the display that closed last.
  second->Sheet()->setCurrentIndex(4);
  first->Sheet()->setCurrentIndex(4);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kLogout));
  Pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(app_->Documents(ws::kTplOnlineDisplay).empty());
  EXPECT_EQ(core::GetProject().GetString("PREFERENCES", "ONLINETAB", ""), "4");
}

// A display that is not maximised stands in its frame whole: every tab of the row, each cell at
// its width. Open at the program's end, it leaves its tab in the project as a Logout does.
TEST_F(WorkspaceTest, ADisplayWindowFitsItsSheetAndKeepsItsTabAtTheExit) {
  onlinetest::Sim s(153);
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::LinkProgram(s, prog_, ini_);
  onlinetest::CopyDemo(projects_);
  ASSERT_TRUE(Start());
  app_->Frame()->resize(1024, 720);
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnlineDisplay));
  auto docs = app_->Documents(ws::kTplOnlineDisplay);
  ASSERT_EQ(docs.size(), 1u);
  auto* view = dynamic_cast<displayui::COnlineView*>(docs[0]->View());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return view->Model()->CyclesDoneForTesting() >= 2; }, 10000));
  Pump();
  QMdiSubWindow* frame = docs[0]->Frame();
  ASSERT_FALSE(frame->isMaximized());
  QTabBar* tabs = view->Sheet()->tabBar();
  const int last = tabs->count() - 1;
  EXPECT_LE(tabs->tabRect(last).right(), tabs->width()) << "the last tab is cut";
  EXPECT_GE(view->width(), tabs->sizeHint().width());
  for (int i = 0; i <= last; ++i) EXPECT_TRUE(tabs->tabRect(i).isValid()) << i;
  // A value cell holds the longest text of the cycle.
  QWidget* cell = platui::Control(view->PageWidget(0), onlinedisplay::kValue);
  ASSERT_NE(cell, nullptr);
  EXPECT_GE(cell->width(), cell->fontMetrics().horizontalAdvance("<access error>")) << cell->width();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(app_->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/online-display-window.png"));

  view->Sheet()->setCurrentIndex(6);
  Pump();
  Stop();
  EXPECT_EQ(plat::GetProfileString(ProjectFile("Demo"), "PREFERENCES", "ONLINETAB", ""), "6");
}

}  // namespace
}  // namespace wstest
