// The online display window against the simulated controller: its sheet, its drawn cells and
// boxes filled from the controller, its commands, the dialogs' buttons; screenshots go to the
// build's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <functional>

#include "displayui/online_view.h"
#include "fakes.h"
#include "onlinedisplay/ci_display.h"
#include "online_sim.h"
#include "panelui/goto_dialog.h"
#include "panelui/views.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "platui/widgets.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using namespace onlinedisplay;
using namespace displayui;

class OnlineViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "online_display_ui_tests";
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
    CiDisplay::SetRefreshInterval(40);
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
  static void Shot(QWidget& w, const char* name) {
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
  }
  // Until a whole cycle has passed, so a screenshot shows every row.
  static bool FullCycle(COnlineView& v) {
    const unsigned n = v.Model()->CyclesDoneForTesting() + 2;
    return Until([&] { return v.Model()->CyclesDoneForTesting() >= n; });
  }
  static int Tab(QTabWidget* sheet, const char* caption) {
    for (int i = 0; i < sheet->count(); ++i)
      if (sheet->tabText(i) == caption) return i;
    return -1;
  }
  // The view shown on the page of that caption.
  static COnlinePg* ShowPage(COnlineView& view, const char* caption) {
    view.resize(640, 420);
    view.show();
    QTabWidget* sheet = view.Sheet();
    sheet->setCurrentIndex(Tab(sheet, caption));
    return static_cast<COnlinePg*>(sheet->currentWidget());
  }
  std::vector<std::string> boxes;
  plat::HWND owner = 0;
};

TEST_F(OnlineViewTest, PagesShowTheControllerAndSendTheirModifies) {
  onlinetest::Sim s(151);
  ASSERT_TRUE(s.started) << s.error;
  auto run = [&s](const std::string& c) { return s.controller->Execute(sim::Transport::Udp, c).text; };
  // Operands as a program would leave them.
  for (const char* c : {"MAW0=$8001", "MAW1=4660", "MAW3=65535", "MZV2=10", "MZW2=7", "MZ2=1", "MTV1=500", "MTW1=250"})
    ASSERT_EQ(run(c), " ") << c;
  Context(s.Connection());
  displaytest::Dialogs dialogs;
  COnlineView view(&dialogs);
  view.resize(640, 420);
  view.show();
  QTabWidget* sheet = view.Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->tabText(0), "Inputs");
  sheet->setCurrentIndex(Tab(sheet, "Outputs"));
  QWidget* page = sheet->currentWidget();
  ASSERT_TRUE(Until([&] { return view.Model()->PageAt(1).Rows()[0].cells[0].text == "32769"; }));
  ASSERT_TRUE(Until([&] { return view.windowTitle() == "Outputs OW0 - [ONLINE " + QString::fromStdString(s.Connection()) + "]"; }))
      << view.windowTitle().toStdString();
  // The leftmost and the rightmost box of OW0 are on.
  EXPECT_NE(platui::Control(page, kBitBox), nullptr);
  EXPECT_EQ(platui::Control<QLabel>(page, kLabel + 3)->text(), "OW3");
  // The hexadecimal mode through the view's command, enabled and checked by its rule.
  ASSERT_TRUE(view.OnCommand(32863));
  platui::CmdUI ui;
  ui.id = 32863;
  ASSERT_TRUE(view.OnUpdateCommand(ui));
  EXPECT_TRUE(ui.enabled && ui.checked);
  ASSERT_TRUE(Until([&] { return view.Model()->PageAt(1).Rows()[1].cells[0].text == "$1234"; }));
  ASSERT_TRUE(FullCycle(view));
  QApplication::processEvents();
  Shot(view, "online-display-outputs.png");
  // A click on the rightmost box of OW1 sets A1.0 on the controller.
  QWidget* box = platui::Control(page, kBitBox + 16 + 15);
  ASSERT_NE(box, nullptr);
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  ASSERT_TRUE(Until([&] { return run("DAW1") == "=4661"; })) << run("DAW1");

  sheet->setCurrentIndex(Tab(sheet, "Counters"));
  ASSERT_TRUE(Until([&] { return view.Model()->PageAt(view.Model()->ActivePage()).Rows()[2].cells[1].text == "000A"; }));
  ASSERT_TRUE(FullCycle(view));
  QApplication::processEvents();
  Shot(view, "online-display-counters.png");
  sheet->setCurrentIndex(Tab(sheet, "Timers"));
  ASSERT_TRUE(Until([&] { return view.Model()->PageAt(view.Model()->ActivePage()).Rows()[1].cells[1].text == "5.00"; }));
  ASSERT_TRUE(FullCycle(view));
  QApplication::processEvents();
  Shot(view, "online-display-timers.png");
  // A double click on a value cell opens the modify dialog of its operand.
  dialogs.timerWord = [](TimerWordDialog& t) {
    t.newValue = "1.25";
    return true;
  };
  QWidget* cell = platui::Control(sheet->currentWidget(), kValue2 + 3);
  ASSERT_NE(cell, nullptr);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), cell->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell, &dbl);
  ASSERT_TRUE(Until([&] { return run("DTV3") == "=125"; })) << run("DTV3");
  EXPECT_EQ(dialogs.timerWords.at(0).operand, "TP3 [s]");
  // The user page: operands of several kinds typed on its label buttons.
  ASSERT_EQ(run("MMW5=1234"), " ");
  sheet->setCurrentIndex(Tab(sheet, "User defined"));
  auto* user = static_cast<COnlinePg*>(sheet->currentWidget());
  const char* typed[] = {"FW5", "TP1", "C2", "O1.0"};
  user->SetUserOperandAnswer([&typed](int row) { return std::string(typed[row]); });
  for (int r = 0; r < 4; ++r) platui::Control<QPushButton>(user, kLabel + r)->click();
  EXPECT_EQ(platui::Control<QPushButton>(user, kLabel + 1)->text(), "TP1");
  ASSERT_TRUE(FullCycle(view));
  ASSERT_TRUE(FullCycle(view));
  const auto& rows = view.Model()->PageAt(view.Model()->ActivePage()).Rows();
  EXPECT_EQ(rows[0].cells[0].text, "$04D2");
  EXPECT_EQ(rows[1].cells[0].text, "5.00s");
  EXPECT_EQ(rows[2].cells[0].text, "ON");
  EXPECT_EQ(rows[3].cells[0].text, "ON");
  Shot(view, "online-display-user.png");
  // Goto is never offered on the user page.
  ui = {};
  ui.id = 32868;
  view.OnUpdateCommand(ui);
  EXPECT_FALSE(ui.enabled);
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  // Goto on a page that scrolls: the goto dialog with the page's operand prefix and first row;
  // a number past the last full screen scrolls to the last full screen.
  const struct {
    const char* page;
    const char* label;
    const char* typed;
    int first;
  } gotos[] = {{"Flag Words", "FW", "200", 200}, {"Counters", "C", "300", -1}, {"Counters", "C", "255", 246},
               {"Registers", "R", "7", 7}};
  for (const auto& g : gotos) {
    sheet->setCurrentIndex(Tab(sheet, g.page));
    QApplication::processEvents();
    const int before = view.Model()->PageAt(view.Model()->ActivePage()).ScrollBar().pos;
    std::string label, preset;
    QTimer::singleShot(0, &view, [&] {
      auto* d = dynamic_cast<panelui::CGotoDlg*>(QApplication::activeModalWidget());
      if (!d) return;
      label = d->label->text().toStdString();
      preset = d->edit->text().toStdString();
      d->edit->setText(g.typed);
      d->accept();
      // Out of the range: the dialog stays open after its message.
      if (d->isVisible()) d->reject();
    });
    ASSERT_TRUE(view.OnCommand(32868));
    EXPECT_EQ(label, g.label) << g.page;
    EXPECT_EQ(preset, std::to_string(before)) << g.page;
    const int first = view.Model()->PageAt(view.Model()->ActivePage()).ScrollBar().pos;
    EXPECT_EQ(first, g.first < 0 ? before : g.first) << g.page << " " << g.typed;
  }
  EXPECT_EQ(boxes.size(), 1u) << "the range message of the number past the range";
}

// Answers the next context menu with one of its entries, and notes the entries it offered.
void ChooseFromNextMenu(QObject* context, const QString& entry, QStringList* offered) {
  QTimer::singleShot(0, context, [entry, offered] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator()) offered->push_back(a->text());
      if (a->text() == entry) menu->setActiveAction(a);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
    if (menu->isVisible()) menu->close();
  });
}

// The status lists of the programs page open the page's menu by the mouse, the Menu key and
// Shift+F10, and its Modify Operand asks for the program's action.
TEST_F(OnlineViewTest, AProgramsStatusListOpensThePagesMenuFromMouseAndKeyboard) {
  onlinetest::Sim s(154);
  ASSERT_TRUE(s.started) << s.error;
  Context(s.Connection());
  displaytest::Dialogs dialogs;
  COnlineView view(&dialogs);
  auto* page = ShowPage(view, "Programs");
  // P2 holds no program: the controller answers it inactive.
  ASSERT_TRUE(Until([&] { return view.Model()->PageAt(view.Model()->ActivePage()).Rows()[2].list == 0; }));
  QApplication::processEvents();
  auto* list = platui::Control<QComboBox>(page, kBitBox + 2);
  ASSERT_NE(list, nullptr);
  const struct {
    const char* road;
    std::function<void()> ask;
  } roads[] = {
      {"right click",
       [&] {
         QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(4, 4), list->mapToGlobal(QPoint(4, 4)));
         QApplication::sendEvent(list, &e);
       }},
      {"Menu key",
       [&] {
         list->setFocus();
         QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
         QApplication::sendEvent(list, &e);
       }},
      {"Shift+F10",
       [&] {
         list->setFocus();
         QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
         QApplication::sendEvent(list, &e);
       }},
  };
  for (const auto& r : roads) {
    dialogs.programs.clear();
    QStringList offered;
    ChooseFromNextMenu(&view, "Modify Operand...", &offered);
    r.ask();
    ASSERT_TRUE(Until([&] { return !dialogs.programs.empty(); }, 5s)) << r.road << ": " << offered.join(", ").toStdString();
    EXPECT_EQ(dialogs.programs.back().program, "P2") << r.road;
    EXPECT_EQ(dialogs.programs.back().status, "inactive") << r.road;
    EXPECT_TRUE(offered.contains("Change Update Speed...")) << r.road;
  }
}

// A wheel notch over the programs page moves the rows one down, and the title names the new
// first row at once, not only after the next read.
TEST_F(OnlineViewTest, TheWheelMovesTheRowsAndTheTitleTogether) {
  onlinetest::Sim s(155);
  ASSERT_TRUE(s.started) << s.error;
  Context(s.Connection());
  // One cycle at the opening, then none for a minute: no read comes between the notch and the
  // look at the title.
  CiDisplay::SetRefreshInterval(60000);
  displaytest::Dialogs dialogs;
  COnlineView view(&dialogs);
  auto* page = ShowPage(view, "Programs");
  const QString online = " - [ONLINE " + QString::fromStdString(s.Connection()) + "]";
  ASSERT_TRUE(Until([&] { return view.Model()->CyclesDoneForTesting() >= 1 && view.Model()->GetState() == OnlineDisplay::kIdle; }));
  EXPECT_EQ(view.windowTitle(), "Programs P0" + online);
  auto* first = platui::Control<QLabel>(page, kLabel);
  ASSERT_NE(first, nullptr);
  // Over the first row's label, which leaves the wheel to its page (Qt hands only the window
  // system's wheel events on to the parents, so this one goes to the page itself).
  const QPointF at = first->mapTo(page, QPointF(2, 2));
  QWheelEvent notch(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(page, &notch);
  QApplication::processEvents();
  EXPECT_EQ(first->text(), "P1");
  EXPECT_EQ(view.windowTitle(), "Programs P1" + online);
  CiDisplay::SetRefreshInterval(40);
}

TEST_F(OnlineViewTest, TheDialogsEnableTheirButtonsByTheirRules) {
  BitDialog bit;
  bit.choice = 1;
  {
    CModifyBitDlg d(bit);
    EXPECT_FALSE(d.force->isEnabled());
    EXPECT_FALSE(d.release->isEnabled());
    EXPECT_TRUE(d.on->isChecked());
    EXPECT_TRUE(d.modify->isEnabled());
  }
  bit.forceAllowed = true;
  {
    CModifyBitDlg d(bit);
    d.release->click();
    EXPECT_FALSE(d.modify->isEnabled()) << "N only through Force";
    d.force->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(bit.force);
    EXPECT_EQ(bit.choice, 2);
  }
  TimerDialog timer;
  timer.mode = -1;
  {
    CModifyTimerDlg d(timer);
    EXPECT_FALSE(d.start->isEnabled());
    EXPECT_TRUE(d.stop->isEnabled());
    d.modes[1]->click();
    EXPECT_TRUE(d.start->isEnabled());
  }
  TimerWordDialog word;
  {
    CModifyTimerWordDlg d(word);
    d.edit->setText("655.36");
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(boxes, std::vector<std::string>{TimerWordDialog::RangeText()});
    d.edit->setText("655.35");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(word.hundredths, 65535);
  }
  OperandDialog operand;
  operand.newValue = "12";
  {
    CModifyOperandDlg d(operand);
    EXPECT_FALSE(d.hint->isEnabled());
    d.edit->setText("13");
    d.accept();
    EXPECT_EQ(operand.newValue, "13");
  }
  StringDialog str;
  {
    CModifyStringDlg d(str);
    d.edit->setText(QString(130, 'x'));
    d.accept();
    EXPECT_EQ(str.newValue.size(), kMaxStringValue);
  }
}

}  // namespace
