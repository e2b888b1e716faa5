// A statement-list program switched online from the workspace, offscreen, against the simulated
// controller on the link of the preferences: the view takes the commands that make no sense
// while the program is shown as the controller runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "make_download.h"
#include "online_sim.h"
#include "workspace_link.h"
#include "stlviewui/stl_view.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, TheOnlineStatementListViewDisablesSaveSaveAsAndCompile) {
  onlinetest::Sim s(154);
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::LinkProgram(s, prog_, ini_);
  onlinetest::CopyDemo(projects_);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P01V0.awl");
  ASSERT_NE(doc, nullptr);
  app_->Frame()->Mdi()->setActiveSubWindow(doc->Frame());
  Pump();
  const unsigned ids[] = {ws::cmd::kSaveAs, ws::cmd::kCompile};
  for (unsigned id : ids) EXPECT_TRUE(app_->Router().Query(id).enabled) << id << " in the editor";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnline));
  stlviewui::CSTLView* view = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    view = dynamic_cast<stlviewui::CSTLView*>(doc->View());
    return view && view->Model().Cycles() > 0;
  }));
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
  onlinetest::Sim s(155, o, onlinetest::Link::Pty);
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
    return view && view->Model().Cycles() > 1;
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

}  // namespace
}  // namespace wstest
