// View > Driver Configuration and View > IO Configuration open the build side's windows on the
// open project.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "app.h"
#include "makeui/config_views.h"
#include "core/project.h"
#include "core/runtime.h"
#include "plat/text.h"
#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "make/drvcfg.h"
#include "platui/widgets.h"

namespace wstest {
namespace {

// Runs the workspace on a test project and checks the driver and IO configuration windows from the
// outside. Both tests start the application before opening the project, execute a view command,
// then get the document by its name and cast its view to reach the list. The open project behind
// core::GetProject() is the shared state: entries written there before the command are what the
// views list, and what a dialog accepts is read back from it. Message boxes are collected in
// boxes_, and the event loop is pumped before results are looked at.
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
  // The count has no singular form, so one driver still reads "1 Entries".
  EXPECT_TRUE(PumpUntil([&] { return app_->Frame()->LinePaneText() == "1 Entries"; }))
      << app_->Frame()->LinePaneText();

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
  ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
  ASSERT_NE(io, nullptr);
  auto* iov = dynamic_cast<buildui::CIOCfgView*>(io->View());
  ASSERT_NE(iov, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return iov->topLevelItemCount() == 1; }));
  // Only the part of "GONE.IOD,1,2,3" before the first comma is listed as the name, while the box
  // checked below quotes the whole entry.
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

// A new project has no TCP/IP driver (the download over the network warns of it); Insert in the
// driver configuration adds one, and its address, which the project leaves open, is proposed as
// the one the preferences reach the controller at, not the script's example address.
TEST_F(WorkspaceTest, InsertDriverProposesThePreferencesAddressForTheTcpIpDriver) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/runtime/RUNTIME.QXW2", prog_ + "/RUNTIME.QXW2");
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", "10.1.1.5");
  MakeProject("Fresh");
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ASSERT_TRUE(app_->OpenProject("Fresh"));
  // Pins the starting state, so that the same call returning true at the end shows the effect of
  // the insertion.
  EXPECT_FALSE(make::ProjectHasTcpIpDriver(core::GetProject()));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewDrivers));
  ws::CDocument* drivers = app_->OpenDocumentFile("Drivers");
  ASSERT_NE(drivers, nullptr);
  auto* view = dynamic_cast<buildui::CDrvCfgView*>(drivers->View());
  ASSERT_NE(view, nullptr);
  Pump();

  // Both locals are captured by reference in handlers that run during later event processing, so
  // they must outlive the pumping below.
  std::string proposed;
  bool listed = false;
  WhenModal<QDialog>([&](QDialog* select) {
    auto* list = platui::Control<QTreeWidget>(select, buildui::kIdList);
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == "TCPIP") {
        list->setCurrentItem(list->topLevelItem(i));
        listed = true;
      }
    // Set up before OK is clicked, because that click leads on to the options dialog, which this
    // inner handler has to meet and close.
    WhenModal<QDialog>([&](QDialog* options) {
      if (auto* ip = platui::Control<QLineEdit>(options, 101)) proposed = ip->text().toStdString();
      platui::Control<QPushButton>(options, buildui::kIdOk)->click();
    });
    platui::Control<QPushButton>(select, buildui::kIdOk)->click();
  });
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Insert);
  // Also covers the lookup of field 101: a missing or empty field leaves proposed empty, and the
  // wait fails.
  ASSERT_TRUE(PumpUntil([&] { return !proposed.empty(); }));
  EXPECT_TRUE(listed);
  EXPECT_EQ(proposed, "10.1.1.5");
  // The options dialog was closed with OK and no edit, so the value stored here is the proposal
  // itself.
  EXPECT_EQ(core::GetProject().GetString("QXW2_DRV_TCPIP", "IP"), "10.1.1.5");
  EXPECT_TRUE(make::ProjectHasTcpIpDriver(core::GetProject()));
}

}  // namespace
}  // namespace wstest
