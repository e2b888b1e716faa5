// The remote-I/O configuration window online against the simulated terminal, through the
// command router: Online and Editor, the title's online mark, the trace window, close online.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>
#include <QTimer>

#include "fixture.h"
#include "main_frame.h"
#include "ids.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "platui/widgets.h"
#include "riowindow/qjv_document.h"
#include "riowindow/qjv_frame.h"
#include "remoteioui/commands.h"
#include "remoteioui/online_view.h"
#include "remoteioui/property_sheet.h"
#include "remoteioui/trace_window.h"
#include "sim/rio_terminal.h"
#include "timer/delta_timer.h"

namespace wstest {
namespace {

class QjvOnlineTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    sim::Options o;
    o.pace = false;
    sim_ = std::make_unique<onlinetest::Sim>(231, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    auto terminal = sim::rio::TerminalOf(*sim_->controller);
    ASSERT_TRUE(terminal);
    {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
      node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
      node.iw = 128;
      node.diag = {128, 5, 0, 0};
      node.Fit();
      terminal->modules = {node};
    }
    std::filesystem::create_directories(prog_ + "/QJV");
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI", prog_ + "/QJV/QJV_GB.INI");
    // The access library is looked for in the program folder.
    std::filesystem::create_symlink(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", prog_ + "/Kobalink.so");
    ASSERT_TRUE(Start());
    MakeProject("Rio", "Remote", "QXWX");
    file = ProjectFile("Rio");
    plat::WriteProfileString(file, "QXWX_IO", "IO_1", "10,8,1,0,0,3,-1,\"in\"");
    const std::string address = sim_->Connection().substr(6);
    plat::WriteProfileString(file, "PREFERENCES", "CI_METHOD", "1");
    plat::WriteProfileString(file, "PREFERENCES", "IP_CI_ADDRESS", address);
    ASSERT_TRUE(app_->OpenProject("Rio"));
    ASSERT_EQ(app_->Settings().GetCIConnection(), sim_->Connection());
    doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
    ASSERT_NE(doc, nullptr);
    Pump();
  }
  void TearDown() override {
    rioui::SetDialogHook({});
    rioui::CQJVTraceDlg::CloseInstance();
    WorkspaceTest::TearDown();
    sim_.reset();
  }
  std::string Title() const { return doc->Frame()->windowTitle().toStdString(); }

  std::string file;
  ws::CQJVDoc* doc = nullptr;
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(QjvOnlineTest, OnlineAndEditorThroughTheMenu) {
  auto* frame = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).enabled);
  EXPECT_FALSE(app_->Router().Query(ws::CQJVDoc::kTrace).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kEditor).checked);
  // Tool bar 141, its buttons following the commands' states.
  QToolBar* bar = frame->ToolBar();
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> buttons;
  for (QAction* a : bar->actions()) buttons.push_back(a->isSeparator() ? "|" : a->text().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"Refresh", "|", "System Settings", "Diagnosis-Trace", "|",
                                               "Actual-Nominal-Comparison"}));
  app_->Frame()->Actions().Update();
  EXPECT_FALSE(bar->actions()[3]->isEnabled());
  EXPECT_TRUE(bar->actions()[5]->isEnabled());

  // Unsaved changes: the save question; Cancel keeps it offline.
  doc->Model().GetModule(1)->comment = "changed";
  doc->Model().SetModified(true);
  boxes_.answers = {plat::IDCANCEL};
  app_->Router().Execute(ws::cmd::kOnline);
  EXPECT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(boxes_.texts.back(), "Save changes to QJV Configuration?");

  boxes_.answers = {plat::IDNO};
  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_TRUE(doc->Model().IsOnline());
  EXPECT_NE(dynamic_cast<rioui::CQJVOnlineView*>(doc->View()), nullptr);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).checked);
  const std::string mark = " - [ONLINE " + sim_->Connection() + "]";
  EXPECT_EQ(Title(), "QJV Configuration" + mark);
  frame->UpdateTitle();
  EXPECT_EQ(Title(), "QJV Configuration" + mark);  // added once
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(bar->actions()[3]->isEnabled());
  EXPECT_FALSE(bar->actions()[5]->isEnabled());  // the comparison is offline only
  frame->resize(700, 480);
  Pump();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(frame->grab().save(QString(ZVK_ARTIFACT_DIR) + "/qjv-window-online.png"));
  ASSERT_NE(doc->Model().GetModule(0), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1), nullptr);  // the terminal's configuration, not the file's

  // Enter on a row of the online view: the module's sheet, read from the terminal.
  auto* online = dynamic_cast<rioui::CQJVOnlineView*>(doc->View());
  online->setCurrentItem(online->topLevelItem(0));
  int sheets = 0;
  bool traceButton = false;
  rioui::SetDialogHook([&](QDialog& d) {
    if (auto* sheet = dynamic_cast<rioui::CQJVPropertySheet*>(&d)) {
      ++sheets;
      EXPECT_GT(sheet->PageCount(), 0);
      // The sheet reads the terminal in a progress window of its own while it opens: close it
      // only once it is the window the user works in.
      // Its Trace button (the terminal's System Status page) ends it and opens the trace window.
      auto* timer = new QTimer(sheet);
      QObject::connect(timer, &QTimer::timeout, sheet, [sheet, &traceButton] {
        if (QApplication::activeModalWidget() != sheet) return;
        auto* trace = platui::Control<QPushButton>(sheet, 1012);
        traceButton = trace && trace->isEnabled();
        if (traceButton) trace->click();
        else sheet->reject();
      });
      timer->start(10);
    }
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(online, &enter);
  rioui::SetDialogHook({});
  EXPECT_EQ(sheets, 1);
  EXPECT_TRUE(traceButton);
  EXPECT_NE(rioui::CQJVTraceDlg::Instance(), nullptr);

  // Diagnosis-Trace opens the one trace window.
  ASSERT_TRUE(app_->Router().Query(ws::CQJVDoc::kTrace).enabled);
  app_->Router().Execute(ws::CQJVDoc::kTrace);
  EXPECT_NE(rioui::CQJVTraceDlg::Instance(), nullptr);

  app_->Router().Execute(ws::cmd::kEditor);
  EXPECT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), nullptr);
  EXPECT_EQ(Title(), "QJV Configuration");
  ASSERT_NE(doc->Model().GetModule(1), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1)->comment, "in");  // read again from the file
}

TEST_F(QjvOnlineTest, ClosingOnlineLeavesTheTerminalWithoutAskingToSave) {
  // Online > IO Configuration opens the configuration online.
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kOnlineIoConfig).enabled);
  app_->Router().Execute(ws::cmd::kOnlineIoConfig);
  ASSERT_TRUE(doc->Model().IsOnline());
  const std::size_t asked = boxes_.texts.size();
  doc->Frame()->close();
  Pump();
  EXPECT_EQ(boxes_.texts.size(), asked);
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", ""), "10,8,1,0,0,3,-1,\"in\"");
}

}  // namespace
}  // namespace wstest
