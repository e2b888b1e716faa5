// Extras > Preferences > Communication changed while online windows are open, offscreen: every
// online window closes without a box, the old link is dropped, and the next login reaches the
// controller of the new settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <QTimer>
#include <memory>

#include "app.h"
#include "controller_settings_dlg.h"
#include "displayui/online_view.h"
#include "filewindow/window.h"
#include "filewindowui/views.h"
#include "fixture.h"
#include "onlineaccess/interface_ci.h"
#include "online_sim.h"
#include "panel/breakpoints.h"
#include "panelui/views.h"
#include "platui/widgets.h"
#include "preferences_model.h"
#include "stlviewui/stl_view.h"
#include "workspace_link.h"
#include "wsframe/document.h"
#include "wsframe/ids.h"

namespace wstest {
namespace {

using onlinetest::Link;

// Runs the workspace through one change of link per case. The test starts one simulated
// controller, and a second one where the method, port or address changes. OpenOnlineWindows then
// brings up four online documents, the breakpoints window and a program online, and ChangeLink
// works the preferences dialog. OpenOnlineWindows also sets program_, which ProgramOnline reads,
// so it has to run first. Afterwards the command logs of the controllers tell which of them the
// new terminal talked to; the unchanged cases instead expect all windows to stay.
enum class Change { Method, Port, Address, Baud, Nothing };

struct Case {
  const char* name;
  Link from;
  Change change;
  Link to;  // for a change of method; else the link stays of its kind
};

// The name becomes part of the test's name, so it must be unique in the suite and made of letters,
// digits or underscores.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LinkChange : public WorkspaceTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The online windows of the Online menu and the statement-list program online, each opened
  // once the one before has logged in (one login at a time) and has reached the controller.
  void OpenOnlineWindows(onlinetest::Sim& on) {
    // Given straight to the simulated controller, not through the workspace, so it needs no login;
    // the display's wait below looks for this 77 in row 7 of page 1.
    ASSERT_EQ(on.controller->Execute(sim::Transport::Udp, "MAW7=77").text, " ");
    // An idle link alone does not show that a window got its answer, so each wait below also asks
    // for something the window has read.
    const auto loggedIn = [] { return !CInterfaceCI::HeldLinkIsActive(); };
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kControlPanel));
    auto* panel = View<panelui::CControlPanel>(ws::kTplControlPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return loggedIn() && panel->project->text() == "DEMO"; }));
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kTerminal));
    auto* terminal = View<panelui::CTerminal>(ws::kTplTerminal);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return loggedIn() && !terminal->output->toPlainText().isEmpty(); }));
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kFileTransfer));
    auto* files = View<filewindowui::CFileTransferView>(ws::kTplFileTransfer);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return loggedIn() && files->Model().Idle() && !files->Model().Folders().empty(); }));
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnlineDisplay));
    auto* display = View<displayui::COnlineView>(ws::kTplOnlineDisplay);
    ASSERT_NE(display, nullptr);
    display->Sheet()->setCurrentIndex(1);  // Outputs: the controller's OW7 is 77
    ASSERT_TRUE(PumpUntil([&] { return loggedIn() && display->Model()->PageAt(1).Rows()[7].cells[0].text == "77"; }));
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kBreakpoints));
    ASSERT_TRUE(PumpUntil([&] {
      panel::BreakpointsWindow* bp = panel::BreakpointsWindow::Instance();
      return loggedIn() && bp && bp->ListsReadForTesting() > 0;
    }));
    program_ = app_->OpenDocumentFile("CZ0P01V0.awl");
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(program_->OnCommand(ws::cmd::kOnline));
    // The view is fetched anew at each poll, because going online gives the document a view of
    // another type.
    ASSERT_TRUE(PumpUntil([&] {
      auto* stl = dynamic_cast<stlviewui::CSTLView*>(program_->View());
      return loggedIn() && stl && stl->Model().CyclesForTesting() > 0;
    }));
    ASSERT_EQ(OnlineDocuments(), 4u) << "each window logged in and stayed";
  }
  // Null unless exactly one document of the template is open and its view is a V, so the null
  // checks of the callers also catch a second window.
  template <class V>
  V* View(int tpl) {
    auto docs = app_->Documents(tpl);
    return docs.size() == 1 ? dynamic_cast<V*>(docs[0]->View()) : nullptr;
  }
  // One document of each of the four templates gives 4. The breakpoints window and the program are
  // not counted here and need their own checks.
  std::size_t OnlineDocuments() {
    std::size_t n = 0;
    for (int tpl : {ws::kTplControlPanel, ws::kTplTerminal, ws::kTplFileTransfer, ws::kTplOnlineDisplay})
      n += app_->Documents(tpl).size();
    return n;
  }
  // The document stays open when the link goes and only its view changes, so the type of the view
  // tells whether it is online.
  bool ProgramOnline() { return dynamic_cast<stlviewui::CSTLView*>(program_->View()) != nullptr; }

  // Extras > Preferences, the Communication page set as the case says, OK.
  void ChangeLink(const Case& c, const onlinetest::Sim& to) {
    bool seen = false;
    // Execute below returns only after the dialog closes, so the work is queued first and runs in
    // the dialog's own event loop. A failed ASSERT in here leaves just the lambda; seen tells the
    // caller whether the dialog was found.
    QTimer::singleShot(0, [&] {
      QWidget* dlg = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "8500" && w->isVisible()) dlg = w;
      ASSERT_NE(dlg, nullptr);
      seen = true;
      platui::Control<QTabWidget>(dlg, ws::kSheetTabControl)->setCurrentIndex(ws::PreferencesSheet::kCommunication);
      QWidget* page = dlg->findChild<QWidget*>("321");
      ASSERT_NE(page, nullptr);
      // An empty comPort marks a network controller: UdpToSerial clicks 1044, SerialToUdp clicks
      // 1007.
      if (c.change == Change::Method)
        platui::Control<QRadioButton>(page, to.comPort.empty() ? 1007 : 1044)->click();
      // An unchanged case also comes through here and selects the port already set, so OK is
      // pressed on equal settings.
      if (!to.comPort.empty() && c.change != Change::Baud) {
        auto* port = platui::Control<QComboBox>(page, 1048);
        const int at = port->findText(QString::fromStdString(to.comPort));
        ASSERT_GE(at, 0) << to.comPort;
        port->setCurrentIndex(at);
      }
      if (to.comPort.empty())
        platui::Control<QLineEdit>(page, 1071)->setText(QString::fromStdString(to.controller->GetOptions().udpAddress));
      if (c.change == Change::Baud) platui::Control<QComboBox>(page, 1020)->setCurrentText("19200");
      platui::Control<QPushButton>(dlg, 1)->click();
    });
    EXPECT_TRUE(app_->Router().Execute(ws::cmd::kPreferences));
    EXPECT_TRUE(seen);
  }

  ws::CDocument* program_ = nullptr;
};

TEST_P(LinkChange, ClosesEveryOnlineWindowAndTheNextLoginTakesTheNewLink) {
  const Case& c = GetParam();
  // Serial controllers on COM11 and COM12, network ones on 127.7.x.111 and .112.
  auto host = [](Link l, int n) { return l == Link::Pty ? 10 + n : 110 + n; };
  // The numbers differ even within one kind of link, so both controllers can run at once:
  // SerialPort takes 11 and 12, UdpToSerial 111 and 12.
  onlinetest::Sim from(host(c.from, 1), {}, c.from);
  ASSERT_TRUE(from.started) << from.error;
  const Link toKind = c.change == Change::Method ? c.to : c.from;
  std::unique_ptr<onlinetest::Sim> other;
  if (c.change != Change::Baud && c.change != Change::Nothing) {
    other = std::make_unique<onlinetest::Sim>(host(toKind, 2), sim::Options{}, toKind);
    ASSERT_TRUE(other->started) << other->error;
  }
  // With no second controller, to is from itself; the comparison of addresses at the end relies on
  // this.
  const onlinetest::Sim& to = other ? *other : from;
  onlinetest::LinkProgram(from, prog_, ini_);
  onlinetest::CopyDemo(projects_);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  // An ASSERT in the helper ends only the helper; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(OpenOnlineWindows(from));
  ASSERT_EQ(OnlineDocuments(), 4u);
  // Later checks compare with this count, so a box from the start or the logins is not blamed on
  // the change.
  const std::size_t boxes = boxes_.texts.size();

  ChangeLink(c, to);
  EXPECT_EQ(boxes_.texts.size(), boxes) << "no box: " << (boxes_.texts.empty() ? "" : boxes_.texts.back());
  if (c.change == Change::Nothing) {
    // Gives a close that is merely queued the chance to happen before the windows are counted.
    Pump();
    EXPECT_EQ(OnlineDocuments(), 4u);
    EXPECT_NE(panel::BreakpointsWindow::Instance(), nullptr);
    EXPECT_TRUE(ProgramOnline());
    return;
  }
  // Closed, and with them the link: no window holds it any more.
  ASSERT_TRUE(PumpUntil([&] {
    // The closed windows' views go as the program's event loop deletes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return OnlineDocuments() == 0 && !panel::BreakpointsWindow::Instance() && !ProgramOnline() &&
           CInterfaceCI::UserCountForTesting() == 0;
  }))
      << OnlineDocuments() << " online windows, link users " << CInterfaceCI::UserCountForTesting();
  // The simulated controller is not told of the rate picked in the dialog, so the expected text is
  // put together here: COM11 gives "COM11 19200".
  EXPECT_EQ(app_->Settings().GetCIConnection(),
            c.change == Change::Baud ? to.comPort + " 19200" : to.Connection());

  // The next login goes over the new link, to the controller it names.
  from.controller->ClearCommandLogForTesting();
  // Emptied only once the old windows are gone, so nothing they sent can pass for traffic of the
  // new login.
  to.controller->ClearCommandLogForTesting();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kTerminal));
  auto* terminal = View<panelui::CTerminal>(ws::kTplTerminal);
  ASSERT_NE(terminal, nullptr);
  // Waits for the login to end before a line is typed, so that LB goes out on an idle link.
  ASSERT_TRUE(PumpUntil([&] { return !terminal->output->toPlainText().isEmpty() && !CInterfaceCI::HeldLinkIsActive(); }));
  terminal->command->setEditText("LB");
  terminal->send->click();
  ASSERT_TRUE(PumpUntil([&] { return terminal->output->toPlainText().endsWith("=0"); }))
      << terminal->output->toPlainText().toStdString();
  const auto log = to.controller->CommandLogForTesting();
  EXPECT_NE(std::find(log.begin(), log.end(), "LB"), log.end());
  // After a change of baud rate the one controller has rightly heard LB, so silence is expected
  // only where there are two.
  if (&to != &from) {
    EXPECT_TRUE(from.controller->CommandLogForTesting().empty()) << "the old controller heard nothing";
  }
  EXPECT_EQ(boxes_.texts.size(), boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkChange,
    ::testing::Values(Case{"UdpToSerial", Link::Udp, Change::Method, Link::Pty},
                      Case{"SerialToUdp", Link::Pty, Change::Method, Link::Udp},
                      Case{"UdpAddress", Link::Udp, Change::Address, Link::Udp},
                      Case{"SerialPort", Link::Pty, Change::Port, Link::Pty},
                      Case{"SerialBaudRate", Link::Pty, Change::Baud, Link::Pty},
                      Case{"UdpUnchanged", Link::Udp, Change::Nothing, Link::Udp},
                      Case{"SerialUnchanged", Link::Pty, Change::Nothing, Link::Pty}),
    CaseName);

}  // namespace
}  // namespace wstest
