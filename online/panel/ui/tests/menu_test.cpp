// Online > Control Panel, Terminal and Logout from the workspace's menu, offscreen, against the
// simulated controller on the link of the preferences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "app.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "breakpoint_commands.h"
#include "online_sim.h"
#include "panel/breakpoints.h"
#include "panelui/breakpoints_view.h"
#include "panelui/views.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, OnlineWindowsOpenFromTheMenuAndLogoutClosesThem) {
  onlinetest::Sim s(59);
  ASSERT_TRUE(s.started) << s.error;
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", prog_ + "/Kobalink.so");
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());
  BreakpointCommands(*s.controller);
  for (unsigned id : {ws::cmd::kControlPanel, ws::cmd::kTerminal, ws::cmd::kLogout, ws::cmd::kBreakpoints})
    EXPECT_TRUE(app_->Router().Query(id).enabled) << id;

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kControlPanel));
  auto panels = app_->Documents(ws::kTplControlPanel);
  ASSERT_EQ(panels.size(), 1u);
  auto* panel = dynamic_cast<panelui::CControlPanel*>(panels[0]->View());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return panel->project->text() == "DEMO"; }, 10000)) << panel->project->text().toStdString();
  // A second use activates the one window.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kControlPanel));
  EXPECT_EQ(app_->Documents(ws::kTplControlPanel).size(), 1u);

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kTerminal));
  auto terminals = app_->Documents(ws::kTplTerminal);
  ASSERT_EQ(terminals.size(), 1u);
  auto* terminal = dynamic_cast<panelui::CTerminal*>(terminals[0]->View());
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !terminal->output->toPlainText().isEmpty(); }, 10000));

  // One breakpoints window, however often it is asked for.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kBreakpoints));
  panel::BreakpointsWindow* bp = panel::BreakpointsWindow::Instance();
  ASSERT_NE(bp, nullptr);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kBreakpoints));
  EXPECT_EQ(panel::BreakpointsWindow::Instance(), bp);
  ASSERT_TRUE(PumpUntil([&] { return bp->ListsReadForTesting() > 0; }, 10000));

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kLogout));
  Pump();
  EXPECT_EQ(panel::BreakpointsWindow::Instance(), nullptr);
  EXPECT_TRUE(app_->Documents(ws::kTplControlPanel).empty());
  EXPECT_TRUE(app_->Documents(ws::kTplTerminal).empty());
  // Freeing the port for a tool closes them only on a serial link: this one is UDP.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kControlPanel));
  EXPECT_TRUE(app_->CloseOnlineWindows(true));
  EXPECT_EQ(app_->Documents(ws::kTplControlPanel).size(), 1u);
}

}  // namespace
}  // namespace wstest
