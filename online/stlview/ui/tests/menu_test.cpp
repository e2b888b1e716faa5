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

}  // namespace
}  // namespace wstest
