// View > Driver Configuration and View > IO Configuration open the build side's windows on the
// open project.
#include <algorithm>

#include "app.h"
#include "makeui/config_views.h"
#include "core/project.h"
#include "core/runtime.h"
#include "plat/text.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "main_frame.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, ViewMenuOpensTheDriverAndIoConfigurationWindows) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::GetProject().WriteString("QXW2_DRV", "DRV_0", "GONE");
  core::GetProject().WriteString("QXW2_IO", "IO_0", "GONE.IOD,1,2,3");

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewDrivers));
  ws::CDocument* drivers = app_->OpenDocumentFile("Drivers");
  ASSERT_NE(drivers, nullptr);
  auto* drv = dynamic_cast<buildui::CDrvCfgView*>(drivers->View());
  ASSERT_NE(drv, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return drv->topLevelItemCount() == 1; }));
  EXPECT_EQ(drv->topLevelItem(0)->text(0).toStdString(), "[ GONE ]");
  EXPECT_TRUE(PumpUntil([&] { return app_->Frame()->LinePaneText() == "1 Entries"; }))
      << app_->Frame()->LinePaneText();

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
  ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
  ASSERT_NE(io, nullptr);
  auto* iov = dynamic_cast<buildui::CIOCfgView*>(io->View());
  ASSERT_NE(iov, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return iov->topLevelItemCount() == 1; }));
  EXPECT_EQ(iov->topLevelItem(0)->text(0).toStdString(), "[ GONE.IOD ]");
  // Each with the line of the project file that names it and why it is unknown.
  const std::string file = plat::PathText(core::GetProject().GetFileName());
  const std::string rt = plat::PathText(core::GetRuntimeDir("QXW2"));
  EXPECT_NE(std::find(boxes_.texts.begin(), boxes_.texts.end(),
                      "'GONE'\n\nUnknown Driver.\n\n'" + file + "' [QXW2_DRV] DRV_0=GONE\nNo driver script " + rt +
                          "/GONE.dmk is installed."),
            boxes_.texts.end())
      << testing::PrintToString(boxes_.texts);
  EXPECT_NE(std::find(boxes_.texts.begin(), boxes_.texts.end(),
                      "'GONE.IOD'\n\nUnknown IO Module.\n\n'" + file +
                          "' [QXW2_IO] IO_0=GONE.IOD,1,2,3\nNo IO module definition of that name is installed in " + rt +
                          "."),
            boxes_.texts.end())
      << testing::PrintToString(boxes_.texts);
}

}  // namespace
}  // namespace wstest
