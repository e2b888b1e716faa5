// The document's dialog commands against the simulated terminal: every progress window closes by
// itself, the comparison and Default Settings are answered through the dialog hook.
#include "remoteioui/commands.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "core/settings.h"
#include "online_sim.h"
#include "project_sandbox.h"
#include "plat/ini.h"
#include "platui/widgets.h"
#include "remoteio/link.h"
#include "rioui_fixture.h"
#include "sim/rio_terminal.h"

namespace {

using platui::Control;

// Each test starts with a running simulated controller, two modules on its terminal and a link
// that is not yet connected. Tests whose command works on an open link call Connect() first; the
// comparison test does not, because Compare opens and closes the link itself.
class RioCommands : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    sim::Options o;
    o.pace = false;
    sim_ = std::make_unique<onlinetest::Sim>(188, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    {
      // The simulator is already running at this point, so its terminal is changed only under the
      // terminal's own mutex.
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
      node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
      node.outputs = 1, node.outputWidth = 8, node.outputKind = 2;
      node.iw = 128, node.ow = 128;
      node.Fit();
      sim::rio::Module di;
      di.code = 10, di.terminalId = 3, di.type = "DI-8", di.description = "Inputs";
      di.inputs = 8, di.inputWidth = 1, di.inputKind = 1;
      di.iw = 0;
      di.paramCount = 1;
      // This byte shows where parameters came from. Saving writes it as PARAM_1 = 01 and the
      // comparison brings it in as params[0] == 1, while a refreshed document holds 0 there.
      di.params = {1};
      di.paramLines.push_back({1, 64, 0, 0, 8});
      di.Fit();
      // The order gives the slots: the bus node becomes module 0 and the inputs become module 1 in
      // every test below.
      terminal->modules = {node, di};
      terminal->sysParams = {0x10, 0x20};
    }
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    connection = sim_->Connection();
  }
  void TearDown() override {
    // The hook goes first because the tests' lambdas capture their locals by reference, and those
    // are gone once the test body has ended.
    rioui::SetDialogHook({});
    // The link was given the owner window and the simulator's connection, so it is closed before
    // either of them is destroyed.
    link.Disconnect();
    // TearDown also runs when an ASSERT ended SetUp early; the owner is then still 0.
    if (owner) plat::DestroyWindowTarget(owner);
    sim_.reset();
    RioDialogs::TearDown();
  }
  void Connect() {
    // The two calls report success differently: Connect with 0, StartLogin with 1.
    ASSERT_EQ(link.Connect(owner, connection), 0);
    ASSERT_EQ(link.StartLogin(0, plat::CurrentThreadId(), 1), 1);
  }

  std::shared_ptr<sim::rio::Terminal> terminal;
  rio::CQJVLink link;
  plat::HWND owner = 0;
  std::string connection;

 private:
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(RioCommands, RefreshReadsTheTerminalIntoTheDocument) {
  Connect();
  // Texts learned before go first.
  zvktest::Spit(rio::LearnedTextsPathForTesting(), "[ErrorCodes]\nText(9)=old\n");
  rio::CQJVKonfDoc doc;
  doc.SetOnline(true);
  // The terminal has nothing in slot 7. The module must be gone afterwards, which shows that a
  // refresh replaces the document's modules and does not merge into them.
  doc.SetModule(7, rio::NewModuleByCode(20, 0, 0, 16, 1));
  ASSERT_TRUE(rioui::Refresh(nullptr, link, doc));
  EXPECT_FALSE(std::filesystem::exists(rio::LearnedTextsPathForTesting()));
  ASSERT_TRUE(doc.GetModule(0) && doc.GetModule(1));
  EXPECT_EQ(doc.GetModule(0)->terminalType, "BN-208");
  EXPECT_EQ(doc.GetModule(1)->iwStart, 0);
  EXPECT_EQ(doc.GetModule(7), nullptr);
  EXPECT_TRUE(doc.menu.idle && doc.menu.failSafe);
  EXPECT_FALSE(doc.IsModified());  // online: never asks to save
}

TEST_F(RioCommands, SaveActualAsNominalAsksReadsSavesAndRefreshes) {
  Connect();
  const std::string file = root + "/Project.ZQ4";
  rio::CQJVKonfDoc doc;
  doc.SetOnline(true);
  answer = plat::IDNO;
  EXPECT_FALSE(rioui::SaveActualAsNominal(nullptr, link, doc, file));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Declining costs one question and nothing more: the command returns false and no project file
  // appears.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Do you want to save the actual configuration as nominal configuration?");

  answer = plat::IDYES;
  ASSERT_TRUE(rioui::SaveActualAsNominal(nullptr, link, doc, file));
  // The fields follow the module set up above: code 208, 1 input of 8, 1 output of 8, then the
  // input and output start, both 128.
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_0", ""), "208,1,8,1,8,128,128,\"\"");
  // With no outputs, their count and width are written as 0 and the output start as -1. The input
  // start 0 is a real position.
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", ""), "10,8,1,0,0,0,-1,\"\"");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "PARAM_1", ""), "01");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "SYS_DATA", ""), "10 20");
  EXPECT_TRUE(std::filesystem::exists(root + "/QXWQJV.BIN"));
  // The refresh afterwards holds the diagnosis read, not the parameters.
  ASSERT_TRUE(doc.GetModule(1));
  EXPECT_EQ(doc.GetModule(1)->params[0], 0);
}

TEST_F(RioCommands, CompareConnectsShowsAppliesAndDisconnects) {
  rio::CQJVKonfDoc doc;
  rio::ModulePtr node = rio::NewModuleByCode(208, 1, 8, 1, 8);
  // Slot 0 equals the terminal's bus node and the system bytes below match too, so the module
  // missing in slot 1 is the only difference and gives the one expected row.
  node->iwStart = node->owStart = 128;
  doc.SetModule(0, std::move(node));
  std::memcpy(doc.sysParams, "\x10\x20\0\0\0\0\0\0", 8);
  std::memset(doc.traceParams, 0, 8);  // as the terminal holds them
  doc.SetModified(false);
  int compared = 0;
  rioui::SetDialogHook([&](QDialog& d) {
    auto* cmp = dynamic_cast<rioui::CQJVCompareDlg*>(&d);
    // The hook may be handed other dialogs as well, such as the progress windows; only the
    // comparison is counted and answered.
    if (!cmp) return;
    ++compared;
    EXPECT_EQ(cmp->Rows().size(), 1u);
    EXPECT_TRUE(link.ConnectedForTesting());
    // The click is queued with a zero timer, so it arrives when the dialog's own event loop runs.
    // With cmp as context it is dropped if the dialog has gone by then.
    QTimer::singleShot(0, cmp, [cmp] { Control<QPushButton>(cmp, rioui::CQJVCompareDlg::kIdApply)->click(); });
  });
  EXPECT_TRUE(rioui::Compare(nullptr, link, owner, connection, doc));
  EXPECT_EQ(compared, 1);
  EXPECT_FALSE(link.ConnectedForTesting());
  ASSERT_NE(doc.GetModule(1), nullptr);  // the missing module taken over
  EXPECT_EQ(doc.GetModule(1)->code, 10);
  EXPECT_EQ(doc.GetModule(1)->params[0], 1);

  // No controller there: the login window fails and is closed, nothing shown, the link closed.
  compared = 0;
  QTimer closer;
  closer.setInterval(200);
  // The call to Compare below blocks in modal windows, so nothing after it could close them. The
  // timer keeps firing inside their event loops and closes whichever one is active, every 200 ms.
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  closer.start();
  EXPECT_FALSE(rioui::Compare(nullptr, link, owner, "TCPIP 127.0.0.189", doc));
  closer.stop();
  EXPECT_EQ(compared, 0);
  EXPECT_FALSE(link.ConnectedForTesting());
}

TEST_F(RioCommands, DefaultSettingsThroughItsDialog) {
  rio::CQJVKonfDoc doc;
  rio::ModulePtr m = rio::NewCatalogModule(1);
  m->iwStart = 9;
  ASSERT_TRUE(doc.AllocateIO(0, m));
  rioui::SetDialogHook([](QDialog& d) {
    QTimer::singleShot(0, &d, [&d] {
      // The boxes start ticked, so this click takes the mapping out of the reset and the start
      // address 9 must survive.
      Control<QCheckBox>(&d, rioui::CDefaultSettingsDlg::kIdMapping)->click();
      Control<QPushButton>(&d, 1)->click();
    });
  });
  ASSERT_TRUE(rioui::DefaultSettings(nullptr, doc));
  EXPECT_EQ(doc.GetModule(0)->iwStart, 9);
  rioui::SetDialogHook([](QDialog& d) { QTimer::singleShot(0, &d, [&d] { d.reject(); }); });
  EXPECT_FALSE(rioui::DefaultSettings(nullptr, doc));
}

}  // namespace
