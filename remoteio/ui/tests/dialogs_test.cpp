// The remote-I/O dialogs offscreen, driven by their control ids; the sequences run against the
// simulated terminal. Screenshots go to the build's artifacts.
#include "remoteioui/dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/settings.h"
#include "rioui_fixture.h"
#include "online_sim.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "platui/widgets.h"
#include "remoteio/catalog.h"
#include "remoteio/link.h"
#include "remoteio/upload.h"
#include "sim/rio_terminal.h"

using namespace std::chrono_literals;
using platui::Control;

namespace {

using RioDialogs = riouitest::RioDialogs;

TEST_F(RioDialogs, ProgressWithoutConnectionFailsAndOffersTheLog) {
  rio::CQJVLink link;  // never connected: every send is refused
  // The second argument asks the window to close by itself. That holds for success only, as the
  // visibility check after the copy shows.
  rioui::CQJVProgressDlg dlg(rio::ProgressModel::Kind::Upload, true, link, Upload(1u << 5, -1));
  dlg.show();
  ASSERT_TRUE(Until([&] { return dlg.Model().CopyVisible(); }, 5s));
  EXPECT_EQ(dlg.windowTitle(), "Upload");
  EXPECT_EQ(Control<QLabel>(&dlg, 1018)->text(), "Command 'DS' failed.");
  EXPECT_FALSE(Control<QProgressBar>(&dlg, 1026)->isVisible());
  auto* log = Control<QListWidget>(&dlg, 2018);
  // Each try adds two rows, the command and its refusal, so four tries give rows 0 to 7 and the
  // last refusal stands in row 7.
  ASSERT_EQ(log->count(), 8);  // four tries, each refused
  EXPECT_EQ(log->item(7)->text(), "<-- failed to send.");
  EXPECT_EQ(log->currentRow(), 7);
  auto* copy = Control<QPushButton>(&dlg, 57634);
  EXPECT_TRUE(copy->isVisible());
  // After a failure the only way out is the button with id 2, now labelled Close; the one with id
  // 1 is hidden.
  EXPECT_EQ(Control<QPushButton>(&dlg, 2)->text(), "Close");
  EXPECT_FALSE(Control<QPushButton>(&dlg, 1)->isVisible());
  Shot(dlg, "rio-progress-failed.png");
  copy->click();
  std::string clip;
  ASSERT_TRUE(platui::GetClipboardText(clip));
  // The clipboard gets the model's whole log, not just the selected row.
  EXPECT_EQ(clip, dlg.Model().LogText());
  EXPECT_TRUE(dlg.isVisible());  // a failure waits for Close
  Control<QPushButton>(&dlg, 2)->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 2);
}

TEST_F(RioDialogs, ProgressRunsTheUploadAgainstTheTerminal) {
  core::SetProgramFolder(ZVK_PROGRAM_DIR);
  sim::Options o;
  o.pace = false;
  onlinetest::Sim s(187, o);
  ASSERT_TRUE(s.started) << s.error;
  auto terminal = sim::rio::TerminalOfForTesting(*s.controller);
  ASSERT_TRUE(terminal);
  {
    // The simulator has been started above, so the module list is replaced under the terminal's
    // mutex.
    std::lock_guard<std::mutex> lock(terminal->mutex);
    sim::rio::Module node;
    node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
    node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
    node.iw = 128;
    node.Fit();
    terminal->modules = {node};
  }
  // The link needs a window as its owner. This one answers each message with 0, and it must live
  // until the link is disconnected at the end.
  plat::HWND owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
  rio::CQJVLink link;
  ASSERT_EQ(link.Connect(owner, s.Connection()), 0);
  ASSERT_EQ(link.StartLogin(0, plat::CurrentThreadId(), 1), 1);

  // The upload that does not close by itself waits with OK enabled.
  rioui::CQJVProgressDlg dlg(rio::ProgressModel::Kind::Upload, false, link, Upload(1u << 0, 48));
  dlg.show();
  EXPECT_FALSE(Control<QPushButton>(&dlg, 1)->isEnabled());
  // Waiting for either outcome ends the wait at once on a failure, and the next check then prints
  // the status text instead of a bare timeout.
  ASSERT_TRUE(Until([&] { return dlg.Sequence().Done() || dlg.Sequence().Failed(); }));
  ASSERT_TRUE(dlg.Sequence().Done()) << dlg.Model().StatusText();
  EXPECT_EQ(Control<QLabel>(&dlg, 1018)->text(), "Success (1 modules found).");
  EXPECT_EQ(Control<QProgressBar>(&dlg, 1026)->value(), 100);
  // The cast holds because the dialog was made with Kind::Upload, so the sequence it runs is an
  // UploadSequence. The reference belongs to the dialog and must not outlive it.
  auto& up = static_cast<rio::UploadSequence&>(dlg.Sequence());
  ASSERT_TRUE(up.result.modules[0]);
  // The start address is the 128 given to the terminal's node, so the value has travelled the
  // whole way from the simulator into the result.
  EXPECT_EQ(up.result.modules[0]->iwStart, 128);
  EXPECT_TRUE(dlg.isVisible());
  Control<QPushButton>(&dlg, 1)->click();
  // The result is the id of the pressed button: 1 here, 2 for Close in the failure test.
  EXPECT_EQ(dlg.result(), 1);

  // Closing by itself.
  rioui::CQJVProgressDlg closing(rio::ProgressModel::Kind::Upload, true, link, Upload(0, 0));
  closing.show();
  // No button is pressed here, yet the result must be the same 1 that a click on OK gives.
  ASSERT_TRUE(Until([&] { return !closing.isVisible(); }));
  EXPECT_EQ(closing.result(), 1);
  link.Disconnect();
  plat::DestroyWindowTarget(owner);
}

TEST_F(RioDialogs, DefaultSettingsByItsBoxes) {
  rio::CQJVKonfDoc doc;
  rio::ModulePtr m = rio::NewCatalogModule(1);
  // The start address, the parameter and the system byte all get values that differ from the
  // defaults, so each one shows on its own whether the reset reached it.
  m->iwStart = 5;
  m->params[0] = 0x77;
  ASSERT_TRUE(doc.AllocateIO(0, m));
  doc.sysParams[0] = 0x99;
  // Allocating the module may already have marked the document as changed. Clearing the flag makes
  // the later check prove that DefaultSettings sets it.
  doc.SetModified(false);

  rioui::CDefaultSettingsDlg dlg;
  dlg.show();
  EXPECT_GE(dlg.width(), platui::CaptionWidth(dlg));  // the caption is not cut
  for (int id : {1000, 1001, 1002, 1003}) EXPECT_TRUE(Control<QCheckBox>(&dlg, id)->isChecked()) << id;
  // All four boxes start ticked, so one click takes a group out of the reset.
  Control<QCheckBox>(&dlg, 1001)->click();  // keep the mapping
  Control<QCheckBox>(&dlg, 1003)->click();  // and the system settings
  Shot(dlg, "rio-default-settings.png");
  Control<QPushButton>(&dlg, 1)->click();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // The dialog only collects the choice and has no access to the document; the caller applies it,
  // and only after an accepted result.
  doc.DefaultSettings(dlg.Choice());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetModule(0)->iwStart, 5);
  // The parameter box stayed ticked, so 0x77 gives way to the catalogue's 0x0a, while the unticked
  // groups keep 5 and 0x99.
  EXPECT_EQ(doc.GetModule(0)->params[0], 0x0a);  // the catalogue's defaults
  EXPECT_EQ(doc.sysParams[0], 0x99);

  rioui::CDefaultSettingsDlg cancelled;
  cancelled.show();
  Control<QPushButton>(&cancelled, 2)->click();
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(RioDialogs, ComparisonWithoutDifferences) {
  rio::CQJVKonfDoc doc;
  rio::ActualConfiguration actual;
  // The system and trace bytes take part in the comparison, so they are copied over. With no
  // modules on either side, nothing is left to differ.
  std::memcpy(actual.sysParams, doc.sysParams, 8);
  std::memcpy(actual.traceParams, doc.traceParams, 8);
  rioui::CQJVCompareDlg dlg(doc, actual);
  dlg.show();
  EXPECT_TRUE(dlg.Rows().empty());
  EXPECT_FALSE(Control<QTreeWidget>(&dlg, 2018)->isVisible());
  // With nothing to apply, everything that acts on rows is disabled and Cancel becomes the default
  // button, so Enter closes the window.
  for (int id : {2025, 1000, 1001, 1002, 1}) EXPECT_FALSE(Control(&dlg, id)->isEnabled()) << id;
  auto* cancel = Control<QPushButton>(&dlg, 2);
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_TRUE(cancel->isDefault());
}

TEST_F(RioDialogs, ComparisonListsMarksReportsAndApplies) {
  rio::CQJVKonfDoc doc;
  rio::ActualConfiguration actual;
  std::memcpy(actual.sysParams, doc.sysParams, 8);
  std::memcpy(actual.traceParams, doc.traceParams, 8);
  // A start address of -1 goes with a direction the module does not have: the input modules below
  // pass it for ow, the output module for iw.
  auto mod = [](int code, int in, int inw, int out, int outw, int iw, int ow) {
    rio::ModulePtr m = rio::NewModuleByCode(code, in, inw, out, outw);
    m->iwStart = iw;
    m->owStart = ow;
    return m;
  };
  doc.SetModule(0, mod(208, 1, 8, 1, 8, 128, 128));
  // Only the output start differs, 130 against 128. The modules are otherwise equal, so the note
  // names the mapping alone.
  actual.modules[0] = mod(208, 1, 8, 1, 8, 128, 130);  // mapping differs
  doc.SetModule(1, mod(10, 8, 1, 0, 0, 0, -1));        // too much
  actual.modules[2] = mod(20, 0, 0, 16, 1, -1, 0);     // missing
  doc.SetModule(3, mod(10, 8, 1, 0, 0, 1, -1));
  actual.modules[3] = mod(10, 8, 1, 0, 0, 1, -1);
  // The nominal module keeps 0 in this byte, so slot 3 differs in its parameters and nowhere else.
  // The report shows the two values as "off" and "3 ms".
  actual.modules[3]->params[0] = 1;
  actual.modules[3]->terminalParamLines = {{1, 64, 0, 0, 8}};

  rioui::CQJVCompareDlg dlg(doc, actual);
  dlg.show();
  auto* list = Control<QTreeWidget>(&dlg, 2018);
  ASSERT_EQ(list->topLevelItemCount(), 4);
  struct Want {
    const char *slot, *nominal, *actual, *note;
    // True where the row carries a "..." button. Here those are the rows with a module on both
    // sides; a module missing on one side has nothing to set against it.
    bool report;
  };
  const Want want[] = {
      {"#0:", "BN-208 - Bus node (I:1x8, O:1x8)", "BN-208 - Bus node (I:1x8, O:1x8)", "IW/OW mapping different", true},
      {"#1:", "DI-8 - Digital inputs (8 inputs)", "", "Module too much", false},
      {"#2:", "", "DO-16 - Digital outputs (I:0x0, O:16x1)", "Module missing", false},
      {"#3:", "DI-8 - Digital inputs (8 inputs)", "DI-8 - Digital inputs (8 inputs)", "Parameters differ", true},
  };
  for (int i = 0; i < 4; ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    EXPECT_EQ(item->text(0).toStdString(), want[i].slot);
    EXPECT_EQ(item->text(1).toStdString(), want[i].nominal);
    EXPECT_EQ(item->text(2).toStdString(), want[i].actual);
    EXPECT_EQ(item->text(3).toStdString(), want[i].note);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(list->itemWidget(item, 0) != nullptr, want[i].report) << i;
  }
  Shot(dlg, "rio-compare.png");

  // The report of slot 3 through its "..." cell.
  std::string reportText, caption;
  // The report runs inside the click further down. The callback reads its contents while it exists
  // and queues the accept that ends it; without that the click would not return.
  dlg.beforeReport = [&](rioui::CQJVCompareReportDlg& r) {
    caption = r.windowTitle().toStdString();
    reportText = Control<QTextEdit>(&r, 1018)->toPlainText().toStdString();
    r.show();
    Shot(r, "rio-compare-report.png");
    QTimer::singleShot(0, &r, &QDialog::accept);
  };
  // The button sits inside the cell's widget, so it is looked up as a child. When click() returns,
  // the report is closed and the captured strings are filled.
  list->itemWidget(list->topLevelItem(3), 0)->findChild<QToolButton*>()->click();
  EXPECT_EQ(caption, "Module #3");
  EXPECT_NE(reportText.find("Filter: "), std::string::npos);
  EXPECT_NE(reportText.find("off"), std::string::npos);
  EXPECT_NE(reportText.find("3 ms"), std::string::npos);

  // Slot 1 stays as it is; the missing module comes in without its actual parameters.
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(dlg.Rows()[1].marked);
  // This unticks the box for the parameters. Slot 3 is still marked, yet its nominal byte 0 is
  // kept and the terminal's 1 is not taken.
  Control<QCheckBox>(&dlg, 1000)->click();
  Control<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.result(), 1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetModule(0)->owStart, 130);
  // The terminal has no module in slot 1, so applying that row would have removed this one;
  // unmarked, it stays.
  ASSERT_NE(doc.GetModule(1), nullptr);
  ASSERT_NE(doc.GetModule(2), nullptr);
  EXPECT_EQ(doc.GetModule(2)->code, 20);
  EXPECT_EQ(doc.GetModule(3)->params[0], 0);  // the nominal parameters kept
  // Applying moves the module out of the actual configuration, so that object must not be relied
  // on after OK.
  EXPECT_EQ(actual.modules[0], nullptr);
}

}  // namespace
