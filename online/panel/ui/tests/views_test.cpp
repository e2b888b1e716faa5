// The control panel and the terminal on screen against the simulated controller, and the
// checks of the password and update-speed dialogs; screenshots go to the build's artifacts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "breakpoint_commands.h"
#include "online_sim.h"
#include "panelui/breakpoints_view.h"
#include <QTreeWidget>
#include "panel/control_panel.h"
#include "panel/terminal.h"
#include "support/picture_check.h"
#include "panelui/goto_dialog.h"
#include "panelui/views.h"
#include "platui/widgets.h"
#include <QTest>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>
#include "plat/messages.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

class OnlineViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "online_panel_ui_tests";
    static char* argv[] = {name, nullptr};
    platui::EnsureApplication(argc, argv);
    ASSERT_TRUE(DeltaTimerStart());
  }
  static void TearDownTestSuite() { DeltaTimerStop(); }
  void SetUp() override {
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned) {
      boxes.emplace_back(text);
      return plat::IDOK;
    });
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    panel::ControlPanel::SetRefreshInterval(50);
  }
  void TearDown() override {
    panelui::SetOnlineContext({});
    plat::DestroyWindowTarget(owner);
    plat::SetMessageBoxHandler({});
  }
  void Context(const std::string& connection) {
    panelui::OnlineContext c;
    c.owner = owner;
    c.connection = [connection] { return connection; };
    panelui::SetOnlineContext(c);
  }
  static bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      plat::PumpPending();
    }
    return done();
  }
  // The controller with a run file of 64512 bytes (1024 of 65536 free) and a panel on it, shown,
  // once the panel's memory field has read that.
  void ShowPanel(onlinetest::Sim& s, std::unique_ptr<panelui::CControlPanel>& view) {
    onlinetest::Write(s.Drive("B/PROJECT.RUN"), std::string(64512, 'r'));
    s.RunWithoutProgram();
    Context(s.Connection());  // before the panel: it takes its link when made
    view = std::make_unique<panelui::CControlPanel>();
    view->resize(460, 230);
    view->show();
    ASSERT_TRUE(Until([&] { return view->memory->text() == "1024 of 65536"; })) << view->memory->text().toStdString();
  }
  // The breakpoints window on the controller, shown, once it lists rows breakpoints.
  panelui::CBreakpointsDlg* ShowBreakpoints(onlinetest::Sim& s, int rows) {
    panel::BreakpointsWindow::SetRefreshInterval(50);
    Context(s.Connection());
    auto* dlg = new panelui::CBreakpointsDlg;
    dlg->show();
    return Until([&] { return dlg->list->topLevelItemCount() == rows; }) ? dlg : nullptr;
  }
  static void Shot(QWidget& w, const char* name) {
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
  }
  std::vector<std::string> boxes;
  plat::HWND owner = 0;
};

// Over the serial line the replies come behind the CR LF of the echo: the fields show the same
// values as over the network.
TEST_F(OnlineViews, TheControlPanelOverTheSerialLineShowsTheControllersValues) {
  onlinetest::Sim s(59, {}, onlinetest::Link::Pty);
  ASSERT_TRUE(s.started) << s.error;
  s.controller->Commands().Register("DF", [](sim::Request&) { return sim::Reply::Ok("=3,1,7,"); });
  std::unique_ptr<panelui::CControlPanel> panel;
  ASSERT_NO_FATAL_FAILURE(ShowPanel(s, panel));
  panelui::CControlPanel& view = *panel;
  ASSERT_TRUE(Until([&] { return view.error->text().startsWith("3,1,7,"); })) << view.error->text().toStdString();
  EXPECT_EQ(view.project->text(), "DEMO");
  EXPECT_TRUE(view.reset->isEnabled()) << "the controller reports an error";
  EXPECT_TRUE(boxes.empty());
  Shot(view, "serial-control-panel.png");
}

TEST_F(OnlineViews, TheControlPanelShowsTheControllerAndSendsItsButtons) {
  onlinetest::Sim s(57);
  ASSERT_TRUE(s.started) << s.error;
  // The error report where the simulated controller has none of its own.
  std::size_t n = 0;
  if (!s.controller->Commands().Find("DF", &n) || n != 2)
    s.controller->Commands().Register("DF", [](sim::Request&) { return sim::Reply::Ok("=0,0,0,"); });
  std::unique_ptr<panelui::CControlPanel> panel;
  ASSERT_NO_FATAL_FAILURE(ShowPanel(s, panel));
  panelui::CControlPanel& view = *panel;
  EXPECT_EQ(view.project->text(), "DEMO");
  ASSERT_TRUE(Until([&] { return view.error->text().startsWith("0,"); })) << view.error->text().toStdString();
  EXPECT_TRUE(view.unlock->isChecked()) << "no password: open";
  EXPECT_EQ(view.change->text(), "Set Password");
  EXPECT_TRUE(view.change->isEnabled());
  EXPECT_FALSE(view.reset->isEnabled()) << "the controller reports no error";
  // The state buttons and the access choice are pictures, each with its word as the tip.
  const std::pair<QAbstractButton*, const char*> pictures[] = {
      {view.run, "RUN"},       {view.stop, "STOP"}, {view.brk, "BREAK"}, {view.unload, "UNLOAD"},
      {view.boot, "BOOT"},     {view.unlock, "Unlock"}, {view.lock, "Lock"}};
  for (auto [b, tip] : pictures) {
    EXPECT_FALSE(b->icon().isNull()) << tip;
    EXPECT_EQ(b->toolTip(), tip);
  }
  // An enabled state button must not look disabled: its picture has a dark or a strongly coloured stroke.
  for (QAbstractButton* b : {view.run, view.stop, view.brk, view.unload, view.boot}) {
    const testpics::Stroke pic = testpics::Measure(b->icon(), b->iconSize());
    EXPECT_TRUE(pic.LooksEnabled()) << b->toolTip().toStdString() << ": " << pic.Text();
  }
  view.run->click();
  ASSERT_TRUE(Until([&] {
    return s.controller->WithModel([](sim::Model& m) { return m.runState; }) == sim::RunState::Running;
  }));
  EXPECT_TRUE(boxes.empty());
  Shot(view, "control-panel.png");

  // Update Speed from the menu: the dialog preset with the panels' interval, OK takes the new one.
  platui::CmdUI ui;
  ui.id = panelui::kCmdUpdateSpeed;
  ASSERT_TRUE(view.OnUpdateCommand(ui));
  EXPECT_TRUE(ui.enabled);
  QString preset;
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<panelui::CUpdateSpeedDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    preset = d->Edit()->text();
    d->Edit()->setText("250");
    d->accept();
  });
  ASSERT_TRUE(view.OnCommand(panelui::kCmdUpdateSpeed));
  EXPECT_EQ(preset, "50");
  EXPECT_EQ(panel::ControlPanel::RefreshInterval(), 250);
  EXPECT_FALSE(view.OnCommand(panelui::kCmdEditCopy)) << "not the panel's";
}

TEST_F(OnlineViews, TheTerminalShowsTheSession) {
  onlinetest::Sim s(58);
  ASSERT_TRUE(s.started) << s.error;
  s.controller->Commands().Register("ASK", [](sim::Request&) { return sim::Reply::Prompt("Name"); });
  Context(s.Connection());
  panelui::CTerminal view;
  view.resize(560, 300);
  view.show();
  ASSERT_TRUE(Until([&] { return !view.output->toPlainText().isEmpty(); }));
  // Each line with the end of its reply.
  const std::pair<const char*, const char*> lines[] = {{"L?", "RUN,"}, {"ASK", "Name:"}, {"Joe", "<= ERROR"},
                                                       {"LB", "=0"}};
  for (const auto& [line, tail] : lines) {
    view.command->setEditText(line);
    view.send->click();
    ASSERT_TRUE(Until([&, tail = tail] { return view.output->toPlainText().endsWith(tail); }))
        << line << ": " << view.output->toPlainText().toStdString();
  }
  const QString text = view.output->toPlainText();
  EXPECT_TRUE(text.contains("ASKName:Joe<= ERROR")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("LB=0")) << text.toStdString();
  EXPECT_EQ(view.command->count(), 4);
  Shot(view, "terminal.png");


  // Edit > Copy and Cut only with a selection; Cut leaves the read-only output as it is.
  platui::CmdUI copy, cut, del;
  copy.id = panelui::kCmdEditCopy;
  cut.id = panelui::kCmdEditCut;
  del.id = panelui::kCmdEditDelete;
  ASSERT_TRUE(view.OnUpdateCommand(copy));
  EXPECT_FALSE(copy.enabled);
  QTextCursor c = view.output->textCursor();
  c.setPosition(static_cast<int>(text.indexOf("ASKName")));
  c.setPosition(static_cast<int>(text.indexOf("ASKName") + 7), QTextCursor::KeepAnchor);
  view.output->setTextCursor(c);
  ASSERT_TRUE(view.OnUpdateCommand(copy));
  ASSERT_TRUE(view.OnUpdateCommand(cut));
  EXPECT_TRUE(copy.enabled);
  EXPECT_TRUE(cut.enabled);
  platui::SetClipboardText("before");
  ASSERT_TRUE(view.OnCommand(panelui::kCmdEditCopy));
  std::string clip;
  ASSERT_TRUE(platui::GetClipboardText(clip));
  EXPECT_EQ(clip, "ASKName");
  ASSERT_TRUE(view.OnCommand(panelui::kCmdEditCut));
  EXPECT_EQ(view.output->toPlainText(), text);
  // Edit > Delete empties the output as Clear does.
  ASSERT_TRUE(view.OnUpdateCommand(del));
  EXPECT_TRUE(del.enabled);
  ASSERT_TRUE(view.OnCommand(panelui::kCmdEditDelete));
  EXPECT_TRUE(view.output->toPlainText().isEmpty());
  view.command->setEditText("LB");
  view.send->click();
  ASSERT_TRUE(Until([&] { return view.output->toPlainText().endsWith("=0"); }));
  view.clear->click();
  EXPECT_TRUE(view.output->toPlainText().isEmpty());

  // Typed at the keyboard, the beginning of a history entry goes as typed, not completed.
  const struct {
    const char* typed;
    const char* sent;
  } typedCases[] = {{"L", "L"}, {"lb", "lb"}, {"LB", "LB"}};
  for (const auto& t : typedCases) {
    QLineEdit* edit = view.command->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    for (const char* c = t.typed; *c; ++c) {
      QKeyEvent key(QEvent::KeyPress, QChar(*c).toUpper().unicode(), Qt::NoModifier, QString(QChar(*c)));
      QApplication::sendEvent(edit, &key);
    }
    const QString before = view.output->toPlainText();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    ASSERT_TRUE(Until([&] { return view.output->toPlainText() != before; })) << t.typed;
    ASSERT_FALSE(view.Model().History().empty());
    EXPECT_EQ(view.Model().History()[static_cast<std::size_t>(view.Model().SelectedHistory())], t.sent);
    EXPECT_EQ(view.command->currentText(), t.sent);
  }
  EXPECT_EQ(view.command->count(), 6) << "the exact match kept its one entry";
}

// Lines typed ahead of their replies, through the field's keys: each Return sends exactly the
// text typed before it, once and in order, wherever a reply lands among the keys.
TEST_F(OnlineViews, TheTerminalSendsEachTypedLineOnceWhereverTheRepliesLand) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int replyAfterKey;  // keys of a line typed before the reply to the line before is let in; -1: none
  } kCases[] = {
      {"all keys before any reply", {"LB", "DF", "LM"}, -1},
      {"reply right after Return", {"LB", "DF", "LM"}, 0},
      {"reply after the first key", {"LB", "DF", "LM"}, 1},
      {"reply after the first key, the next line", {"FS", "LB", "DF"}, 1},
      {"reply after the whole line", {"FS", "LB", "DF"}, 2},
      // The prompt's reply empties the sent line for the answer, not the answer typed ahead.
      {"prompt after the first key of the answer", {"ASK", "Joe"}, 1},
  };
  for (const auto link : {onlinetest::Link::Udp, onlinetest::Link::Pty}) {
    onlinetest::Sim s(62, {}, link);
    ASSERT_TRUE(s.started) << s.error;
    // Each line's reply names it, so the output shows which lines have been answered.
    for (const char* c : {"LB", "DF", "LM", "FS", "Joe"})
      s.controller->Commands().Register(c, [c](sim::Request&) { return sim::Reply::Ok(std::string("=") + c + "."); });
    s.controller->Commands().Register("ASK", [](sim::Request&) { return sim::Reply::Prompt("=ASK. Name"); });
    Context(s.Connection());
    panelui::CTerminal view;
    view.resize(560, 300);
    view.show();
    ASSERT_TRUE(Until([&] { return !view.output->toPlainText().isEmpty() && !view.Model().Link().IsActive(); }));
    // Keys reach the box, the field's focus proxy, as the keyboard's do.
    QWidget* field = view.command;
    field->setFocus();
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (link == onlinetest::Link::Pty ? ", serial" : ", UDP"));
      view.clear->click();
      s.controller->ClearCommandLogForTesting();
      const auto answered = [&](const std::string& line) {
        return Until([&] { return view.output->toPlainText().contains(QString::fromStdString("=" + line + ".")); }, 10s);
      };
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const std::string& line = c.lines[i];
        for (std::size_t k = 0; k <= line.size(); ++k) {
          if (i > 0 && static_cast<int>(k) == c.replyAfterKey) {
            ASSERT_TRUE(answered(c.lines[i - 1]));
          }
          if (k < line.size()) QTest::keyClick(field, line[k]);
        }
        QTest::keyClick(field, Qt::Key_Return);
      }
      for (const auto& line : c.lines) EXPECT_TRUE(answered(line)) << line << ": " << view.Model().Output();
      EXPECT_EQ(s.controller->CommandLogForTesting(), c.lines);
    }
  }
}

TEST_F(OnlineViews, GotoTakesOnlyANumberOfItsRange) {
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"1", true}, {"20", true}, {"0", false}, {"21", false}, {"", false}};
  for (const auto& c : cases) {
    panelui::CGotoDlg d("FW", 7, 1, 20);
    auto* edit = platui::Control<QLineEdit>(&d, 1049);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(platui::Control<QLabel>(&d, 1042)->text(), "FW");
    boxes.clear();
    edit->setText(c.text);
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, c.taken) << c.text;
    EXPECT_EQ(boxes.size(), c.taken ? 0u : 1u) << c.text;
    if (c.taken) {
      EXPECT_EQ(d.Number(), std::stoi(c.text));
    } else if (!boxes.empty()) {
      EXPECT_EQ(boxes[0], "Please enter an integer between 1 and 20.");
    }
  }
}

TEST_F(OnlineViews, PasswordDialogsStayOpenOnBadInput) {
  panelui::CChangePasswordDlg change(true);
  change.OldEditForTesting()->setText("old");
  change.NewEditForTesting()->setText("Secret");
  change.AgainEdit()->setText("secret");
  change.accept();
  EXPECT_EQ(change.result(), QDialog::Rejected);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The two inputs for the new password differ!\nPlease enter the same password two times");
  change.NewEditForTesting()->setText("a,b");
  change.AgainEdit()->setText("a,b");
  change.accept();
  EXPECT_EQ(boxes.size(), 2u);
  change.NewEditForTesting()->setText("Secret");
  change.AgainEdit()->setText("Secret");
  change.accept();
  EXPECT_EQ(change.result(), QDialog::Accepted);
  EXPECT_EQ(change.NewPassword(), "Secret");

  panelui::CChangePasswordDlg set(false);
  EXPECT_EQ(set.windowTitle(), "Set Password");
  EXPECT_FALSE(set.OldEditForTesting()->isEnabled());

  panelui::CPasswordDlg pw;
  EXPECT_EQ(pw.Edit()->echoMode(), QLineEdit::Password);
  pw.Edit()->setText(QString(41, 'x'));
  pw.accept();
  EXPECT_EQ(pw.result(), QDialog::Rejected);
  EXPECT_EQ(boxes.size(), 3u);
  pw.Edit()->setText(QString(40, 'x'));
  pw.accept();
  EXPECT_EQ(pw.result(), QDialog::Accepted);

  panelui::CUpdateSpeedDlg speed(500, nullptr);
  speed.Edit()->setText("9");
  speed.accept();
  EXPECT_EQ(speed.result(), QDialog::Rejected);
  EXPECT_EQ(boxes.size(), 4u);
  speed.Edit()->setText("10000");
  speed.accept();
  EXPECT_EQ(speed.result(), QDialog::Accepted);
  EXPECT_EQ(speed.Interval(), 10000);
}

TEST_F(OnlineViews, TheBreakpointsWindowListsWhatTheControllerHolds) {
  onlinetest::Sim s(60);
  ASSERT_TRUE(s.started) << s.error;
  BreakpointCommands(*s.controller);
  for (const char* c : {"BRS3,12,2", "BRS3,4,33281", "BRS1,0,512"})
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, c).kind, sim::Reply::Kind::Text) << c;
  auto* dlg = ShowBreakpoints(s, 3);
  ASSERT_NE(dlg, nullptr);
  QPointer<panelui::CBreakpointsDlg> guard(dlg);
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Breakpoints - [ONLINE " + s.Connection() + "]");
  EXPECT_EQ(dlg->list->topLevelItem(0)->text(0), "1") << "sorted by program and step";
  EXPECT_EQ(dlg->list->topLevelItem(1)->text(1), "4");
  EXPECT_EQ(dlg->list->topLevelItem(1)->text(2), "Break after Each Cycle, Run Single");
  EXPECT_EQ(dlg->list->topLevelItem(1)->text(3), "yes");
  EXPECT_FALSE(dlg->remove->isEnabled());
  // Selecting a row keeps the rows: a list made again under the selection deletes the row
  // being selected (the mark shows whether the row is still the one selected).
  QTreeWidgetItem* row = dlg->list->topLevelItem(2);
  row->setData(0, Qt::UserRole + 1, "selected here");
  row->setSelected(true);
  ASSERT_EQ(dlg->list->topLevelItemCount(), 3);
  EXPECT_EQ(dlg->list->topLevelItem(2)->data(0, Qt::UserRole + 1).toString(), "selected here");
  EXPECT_TRUE(dlg->remove->isEnabled() && dlg->settings->isEnabled());
  // The list commands and the update speed are pictures, each with its words as the tip.
  const std::pair<QAbstractButton*, const char*> pictures[] = {
      {dlg->newButton, "New..."}, {dlg->openProgram, "Open Program"}, {dlg->settings, "Settings"},
      {dlg->remove, "Delete"},    {dlg->speed, "Update Speed"}};
  for (auto [b, tip] : pictures) {
    EXPECT_FALSE(b->icon().isNull()) << tip;
    EXPECT_TRUE(b->text().isEmpty()) << tip;
    EXPECT_EQ(b->toolTip(), tip);
    const testpics::Stroke pic = testpics::Measure(b->icon(), b->iconSize());
    EXPECT_TRUE(pic.LooksEnabled()) << tip << ": " << pic.Text();
  }
  EXPECT_EQ(dlg->clearAll->text(), "Clear All");
  Shot(*dlg, "breakpoints.png");
  dlg->hideTemporary->setChecked(true);
  EXPECT_EQ(dlg->list->topLevelItemCount(), 2) << "the run-single one is hidden";
  dlg->remove->click();
  ASSERT_TRUE(Until([&] { return dlg->list->topLevelItemCount() == 1; }));
  EXPECT_TRUE(boxes.empty());
  dlg->close();
  ASSERT_TRUE(Until([&] { return guard.isNull(); }));
  EXPECT_EQ(panel::BreakpointsWindow::Instance(), nullptr);
}

// A key pressed and released on a widget, as the keyboard gives it.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Insert in the list is New, Delete in the list deletes the selected breakpoint; Delete with
// nothing selected sends nothing.
TEST_F(OnlineViews, InsertAndDeleteKeysInTheBreakpointsList) {
  onlinetest::Sim s(61);
  ASSERT_TRUE(s.started) << s.error;
  BreakpointCommands(*s.controller);
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "BRS3,12,2").kind, sim::Reply::Kind::Text);
  auto* dlg = ShowBreakpoints(s, 1);
  ASSERT_NE(dlg, nullptr);
  QPointer<panelui::CBreakpointsDlg> guard(dlg);

  bool edited = false;
  QTimer::singleShot(0, [&] {
    auto* one = dynamic_cast<panelui::CBreakpointDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(one, nullptr) << "Insert opens the breakpoint dialog";
    edited = true;
    EXPECT_EQ(one->program->text(), "0");
    EXPECT_EQ(one->step->text(), "0");
    one->program->setText("5");
    one->step->clear();
    Key(one->step, Qt::Key_7, "7");
    one->boxes[1]->click();  // permanent "Break on Enter"
    one->accept();
  });
  Key(dlg->list, Qt::Key_Insert);
  EXPECT_TRUE(edited);
  ASSERT_TRUE(Until([&] { return dlg->list->topLevelItemCount() == 2; }));
  EXPECT_EQ(dlg->list->topLevelItem(1)->text(0), "5");
  EXPECT_EQ(dlg->list->topLevelItem(1)->text(1), "7");

  // Nothing selected: Delete asks nothing and sends nothing.
  dlg->list->clearSelection();
  Key(dlg->list, Qt::Key_Delete);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(panel::BreakpointsWindow::Instance()->DeleteEnabled(), false);

  dlg->list->topLevelItem(0)->setSelected(true);
  Key(dlg->list, Qt::Key_Delete);
  ASSERT_TRUE(Until([&] { return dlg->list->topLevelItemCount() == 1; }));
  EXPECT_EQ(dlg->list->topLevelItem(0)->text(0), "5") << "program 3's breakpoint went";
  EXPECT_TRUE(boxes.empty());
  dlg->close();
  ASSERT_TRUE(Until([&] { return guard.isNull(); }));
}

}  // namespace
