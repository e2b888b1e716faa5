// The configuration window's client against the simulated terminal: online and back, the
// periodic diagnosis refresh, a forced output read back, and the trace memory window.
#include "remoteioui/frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "platui/widgets.h"
#include "project_sandbox.h"
#include "remoteio/download.h"
#include "remoteio/hidden_upload.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/graph_view.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/online_view.h"
#include "rioui_fixture.h"
#include "sim/rio_terminal.h"
#include "timer/delta_timer.h"

namespace {

using platui::Control;
using namespace std::chrono_literals;

// Each test starts offline on a small project file, calls MakeFrame, and goes online with
// GoOnline, which swaps the file's modules in the shared doc for those read from the terminal.
// GoOffline(true) reverses this through the reload callback. The callbacks write what the frame
// asks for into fixture members, so a test checks a request by reading a vector or counter. The
// terminal's tables are touched only under its mutex, and a change made there reaches the window
// through a later read over the link. Tests wait for such reads with Until rather than assuming
// they are done.
class RioFrame : public riouitest::RioDialogs {
 protected:
  static void SetUpTestSuite() {
    // A static function hides the base's version instead of overriding it, so the base suite setup
    // has to be called by name.
    RioDialogs::SetUpTestSuite();
    ASSERT_TRUE(DeltaTimerStart());
  }
  void SetUp() override {
    RioDialogs::SetUp();
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    sim::Options o;
    o.pace = false;
    sim_ = std::make_unique<onlinetest::Sim>(202, o);
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. It must
    // therefore cope with members that were never filled.
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
      // One channel of 8 bits in each direction is what the list later prints as "I:1x8, O:1x8":
      // count first, then width.
      node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
      node.outputs = 1, node.outputWidth = 8, node.outputKind = 2;
      node.iw = 128, node.ow = 128;
      node.Fit();
      sim::rio::Module valves;
      valves.code = 100, valves.terminalId = 3, valves.type = "VM-8", valves.description = "Valves";
      // Eight outputs of one bit and no inputs. This becomes slot 1, the module the fault and
      // force tests work on.
      valves.outputs = 8, valves.outputWidth = 1, valves.outputKind = 1;
      valves.ow = 0;
      valves.Fit();
      terminal->modules = {node, valves};
      // Days, hours, minutes, seconds: the trace window shows these values as "2 Days, 03:04:05".
      terminal->time = {2, 3, 4, 5, 0};
      // With status 2 the trace window shows its Stopped box enabled and ticked, and its Full box
      // disabled.
      terminal->traceStatus = 2;
      // The second record is one second later than the first (4 against 3 in the fourth field),
      // which the sort check relies on. Its 7, 5 and 4 at the end come out as "5 - Short circuit
      // (7, 4)".
      terminal->trace = {{0, 1, 2, 3, 45, 0, 1, 3, 5, 2}, {0, 1, 2, 4, 145, 0, 63, 7, 5, 4}};
    }
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    // The file the configuration reloads when it goes offline: a node in slot 0.
    file = root + "/Project.ZQ4";
    // The file fills slot 0 only, while the terminal also has a module in slot 1. A module in slot
    // 1 therefore shows that doc holds the terminal's state, and an empty slot 1 with the comment
    // "node" in slot 0 shows that the file was reloaded.
    zvktest::Spit(file, "[QXWX_IO]\nIO_0=208,1,8,1,8,128,128,\"node\"\n");
    ASSERT_TRUE(doc.Open(file));
    rio::FrameState::SetRefreshInterval(100);
  }
  void TearDown() override {
    // The order matters. The frame goes first because its callbacks use the fixture, then the
    // trace window, then the link, and the simulator last, so that nothing is still talking to it
    // when it ends.
    frame.reset();
    rioui::CQJVTraceDlg::CloseInstance();
    // Hooks capture a test's locals by reference, so none may stay set after its test.
    rioui::SetDialogHook({});
    link.Disconnect();
    // Zero when SetUp ended before the window was created.
    if (owner) plat::DestroyWindowTarget(owner);
    sim_.reset();
    RioDialogs::TearDown();
  }
  void MakeFrame() {
    rioui::FrameEnvironment env;
    env.link = &link;
    env.onlineTitle = [](const std::string& t) { return t + " - [ONLINE test]"; };
    env.mainWindow = owner;
    env.connection = [this] { return sim_->Connection(); };
    env.canClose = [this] {
      // Counts every time the question is put, whether the answer lets the frame go on or not.
      ++saveQuestions;
      return canClose;
    };
    env.reload = [this] { doc.Open(file); };
    env.refresh = [this] { rioui::Refresh(frame.get(), link, doc); };
    env.properties = [this](int slot) { properties.push_back(slot); };
    // The one id answered with false. The editor menu shows it as the disabled
    // Actual-Nominal-Comparison entry.
    env.commands.enabled = [](unsigned id) { return id != 40011; };
    env.commands.run = [this](unsigned id) { commands.push_back(id); };
    bar.show();
    frame = std::make_unique<rioui::CQJVFrameView>(doc, &bar, env);
    frame->resize(640, 420);
    frame->show();
  }
  // Needs the frame online and a row for the slot, since there is no online list in the other
  // mode.
  std::string Cell(int slot, int column) const {
    return frame->OnlineViewForTesting()->topLevelItem(slot)->text(column).toStdString();
  }

  std::shared_ptr<sim::rio::Terminal> terminal;
  rio::CQJVLink link;
  plat::HWND owner = 0;
  std::string file;
  rio::CQJVKonfDoc doc;
  rioui::CQJVCatalogBar bar;
  // Declared after link, doc and bar, which it refers to, so that it is also destroyed before them
  // if TearDown does not reset it.
  std::unique_ptr<rioui::CQJVFrameView> frame;
  int saveQuestions = 0;
  bool canClose = true;
  std::vector<int> properties;
  std::vector<unsigned> commands;

 private:
  // Declared last, it would be destroyed first; the explicit reset in TearDown keeps it alive
  // until the frame and the link are done.
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(RioFrame, OnlineShowsTheTerminalAndOfflineTheFileAgain) {
  MakeFrame();
  ASSERT_NE(frame->KonfViewForTesting(), nullptr);
  Shot(*frame, "qjv-frame.png");
  // Refused at the save question: offline, no link.
  canClose = false;
  EXPECT_FALSE(frame->GoOnline());
  EXPECT_EQ(saveQuestions, 1);
  EXPECT_FALSE(link.ConnectedForTesting());
  EXPECT_NE(frame->KonfViewForTesting(), nullptr);

  canClose = true;
  ASSERT_TRUE(frame->GoOnline());
  ASSERT_NE(frame->OnlineViewForTesting(), nullptr);
  // The two lists replace each other: one accessor gives null whenever the other gives a view.
  EXPECT_EQ(frame->KonfViewForTesting(), nullptr);
  EXPECT_TRUE(link.ConnectedForTesting());
  EXPECT_TRUE(doc.IsOnline());
  EXPECT_TRUE(bar.isHidden());
  ASSERT_TRUE(doc.GetModule(1));
  EXPECT_EQ(Cell(0, 1), "BN-208 - Bus node (I:1x8, O:1x8)");
  EXPECT_EQ(Cell(1, 3), "0");
  EXPECT_EQ(Cell(1, 4), "");

  // A fault appears on the terminal: the periodic refresh shows it.
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // The first byte is the channel and the second the code, so 2 and 5 read as "5 - Short circuit
    // (O2)". Slot 1 showed no text before, so the new text can only come from a refresh.
    terminal->modules[1].diag = {2, 5, 0, 0};
  }
  ASSERT_TRUE(Until([&] { return Cell(1, 4) == "5 - Short circuit (O2)"; }, 30s)) << Cell(1, 4);
  EXPECT_EQ(frame->OnlineViewForTesting()->topLevelItem(1)->icon(0).pixmap(16).toImage().pixelColor(8, 8),
            QColor(0xF0, 0xA0, 0x00));  // the image of codes 1 to 127
  Shot(*frame, "qjv-frame-online.png");

  // Double click and Enter ask for the selected slot's sheet.
  frame->OnlineViewForTesting()->setCurrentItem(frame->OnlineViewForTesting()->topLevelItem(1));
  // The command goes straight to the list, which passes the current row's slot on to the
  // properties callback.
  frame->OnlineViewForTesting()->OnCommand(rioui::CQJVOnlineView::kProperties);
  EXPECT_EQ(properties, std::vector<int>{1});

  frame->GoOffline(true);
  EXPECT_FALSE(link.ConnectedForTesting());
  EXPECT_FALSE(doc.IsOnline());
  ASSERT_NE(frame->KonfViewForTesting(), nullptr);
  EXPECT_EQ(frame->OnlineViewForTesting(), nullptr);
  ASSERT_TRUE(doc.GetModule(0));
  EXPECT_EQ(doc.GetModule(0)->comment, "node");
  EXPECT_EQ(doc.GetModule(1), nullptr);
  EXPECT_FALSE(bar.isHidden());
  // One question for the refused GoOnline and one for the accepted one; going offline asked
  // nothing.
  EXPECT_EQ(saveQuestions, 2);
}

// The picture of 48 slots wider than the window scrolls, and End and Home bring the last
// and the first slot into view.
TEST_F(RioFrame, ThePictureScrollsToTheSelectedSlot) {
  MakeFrame();
  frame->resize(300, 420);
  QApplication::processEvents();
  rioui::CQJVGraphView* graph = frame->GraphForTesting();
  // A scroll area puts its widget inside a viewport, so the area is the picture's grandparent. The
  // cast gives null if that nesting changes.
  auto* area = qobject_cast<QScrollArea*>(graph->parentWidget()->parentWidget());
  ASSERT_NE(area, nullptr);
  // Hides the fixture's catalogue bar of the same name for the rest of this test.
  QScrollBar* bar = area->horizontalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  graph->setFocus();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(graph, &end);
  QApplication::processEvents();
  EXPECT_EQ(graph->SelectedSlot(), 47);
  const rio::PixRect last = graph->LayoutForTesting().SlotRect(47);
  // The visible stretch runs from the bar's value to that value plus the viewport width. Both
  // edges of the slot must lie inside it, so a partly visible slot fails.
  EXPECT_GE(bar->value() + area->viewport()->width(), last.right);
  EXPECT_LE(bar->value(), last.left);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(graph, &home);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
}

// The entries of a context menu: text and whether enabled.
std::vector<std::pair<std::string, bool>> Entries(QMenu& m) {
  std::vector<std::pair<std::string, bool>> e;
  for (QAction* a : m.actions()) e.emplace_back(a->text().toStdString(), a->isEnabled());
  return e;
}

TEST_F(RioFrame, ContextMenusOfBothModesRunTheirCommands) {
  MakeFrame();
  // The test owns the menu. Deleting a Qt child removes it from its parent, and this pointer ends
  // with the test body, before TearDown destroys the frame.
  std::unique_ptr<QMenu> editor(frame->NewContextMenu(frame.get()));
  EXPECT_EQ(Entries(*editor), (std::vector<std::pair<std::string, bool>>{{"System Settings", true},
                                                                         {"Default Settings...", true},
                                                                         {"Check Configuration", true},
                                                                         {"Actual-Nominal-Comparison", false},
                                                                         {"Editor", true},
                                                                         {"Online", true},
                                                                         {"Catalog", true},
                                                                         {"Properties", true}}));
  // Triggered by position, third entry then second, so the ids arrive as 40012 and then 34032.
  editor->actions()[2]->trigger();
  editor->actions()[1]->trigger();
  EXPECT_EQ(commands, (std::vector<unsigned>{40012, 34032}));
  ASSERT_TRUE(frame->GoOnline());
  // The menu is built for the mode at the time of the call, so going online needs a new one.
  std::unique_ptr<QMenu> online(frame->NewContextMenu(frame.get()));
  ASSERT_EQ(online->actions().size(), 7);
  EXPECT_EQ(online->actions()[3]->text().toStdString(), "Diagnosis-Trace");
  online->actions()[3]->trigger();
  EXPECT_EQ(commands.back(), 40009u);
  frame->GoOffline(true);
}

// Editor from the online list's own menu replaces that list: the menu has returned by then.
TEST_F(RioFrame, EditorFromTheOnlineListsMenuPutsTheNominalListBack) {
  MakeFrame();
  ASSERT_TRUE(frame->GoOnline());
  rioui::CQJVOnlineView* online = frame->OnlineViewForTesting();
  ASSERT_TRUE(online);
  std::vector<unsigned> routed;
  // Takes the place of the list's own command route. GoOffline here removes the very list that
  // sent the command, so the pointer online must not be used once the menu has been answered.
  online->commands.run = [&](unsigned id) {
    routed.push_back(id);
    if (id == rioui::CQJVFrameView::kCmdEditor) frame->GoOffline(true);
  };
  // Armed before the right click, because a menu with its own event loop keeps sendEvent from
  // returning until an entry is chosen. The timer fires inside that loop and picks Editor with
  // Enter.
  QTimer::singleShot(50, [] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return;
    for (QAction* a : m->actions())
      if (a->text() == "Editor") m->setActiveAction(a);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m, &enter);
  });
  // visualItemRect gives viewport coordinates, so the event goes to the viewport and not to the
  // list itself. Row 2 is an empty slot.
  const QPoint at = online->visualItemRect(online->topLevelItem(2)).center();
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, online->viewport()->mapToGlobal(at));
  QApplication::sendEvent(online->viewport(), &right);
  ASSERT_TRUE(Until([&] { return frame->KonfViewForTesting() != nullptr; }, 5s));
  EXPECT_EQ(routed, std::vector<unsigned>{rioui::CQJVFrameView::kCmdEditor});
  EXPECT_EQ(frame->OnlineViewForTesting(), nullptr);
  EXPECT_FALSE(link.ConnectedForTesting());
  ASSERT_TRUE(doc.GetModule(0));
  EXPECT_EQ(doc.GetModule(0)->comment, "node");
}

// Every type text fits its column; an empty slot offers no sheet.
TEST_F(RioFrame, TheOnlineListShowsWholeTypesAndNoSheetForAnEmptySlot) {
  MakeFrame();
  ASSERT_TRUE(frame->GoOnline());
  rioui::CQJVOnlineView* online = frame->OnlineViewForTesting();
  ASSERT_TRUE(online);
  QApplication::processEvents();
  const QFontMetrics fm(online->font());
  for (int s = 0; s < 2; ++s) {
    const QString type = online->topLevelItem(s)->text(1);
    ASSERT_FALSE(type.isEmpty()) << s;
    // Strictly greater, because a column exactly as wide as the bare text leaves no room for the
    // cell's margins.
    EXPECT_GT(online->columnWidth(1), fm.horizontalAdvance(type)) << type.toStdString();
  }
  // Sends the command even when the update has disabled it. The empty properties vector after slot
  // 5 thus shows that the command itself refuses an empty slot, not just that its entry is greyed.
  auto enabled = [&](int slot) {
    online->setCurrentItem(online->topLevelItem(slot));
    platui::CmdUI ui;
    ui.id = rioui::CQJVOnlineView::kProperties;
    EXPECT_TRUE(online->OnUpdateCommand(ui));
    online->OnCommand(rioui::CQJVOnlineView::kProperties);
    return ui.enabled;
  };
  EXPECT_FALSE(enabled(5));
  EXPECT_TRUE(properties.empty());
  EXPECT_TRUE(enabled(1));
  EXPECT_EQ(properties, std::vector<int>{1});
  frame->GoOffline(true);
}

TEST_F(RioFrame, NoRefreshWhileMinimisedAndOneAtATime) {
  MakeFrame();
  rio::FrameState::WindowState w;
  w.minimised = true;
  ASSERT_TRUE(frame->GoOnline());
  // Ticks of a minimised frame start nothing.
  frame->State().OnTimer(0, w);
  EXPECT_FALSE(frame->RefreshRunning());
  w.minimised = false;
  frame->State().OnTimer(0, w);
  EXPECT_TRUE(frame->RefreshRunning());
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  frame->GoOffline(true);
}

// The user's Refresh holds the link from its window's start to its end: a tick meanwhile starts
// no diagnosis upload beside it; after it the ticks refresh again.
TEST_F(RioFrame, TheUsersRefreshHoldsThePeriodicOne) {
  MakeFrame();
  ASSERT_TRUE(frame->GoOnline());
  // Starts from an idle link, so that a refresh seen running later can only come from a later
  // tick.
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  // Both start at the opposite of the expected value, so the test also fails if the hook never
  // runs.
  bool heldInside = false, refreshInside = true;
  rioui::SetDialogHook([&](QDialog&) {
    heldInside = link.HeldForUser();
    frame->State().OnTimer(0, {});
    refreshInside = frame->RefreshRunning();
  });
  EXPECT_TRUE(rioui::Refresh(frame.get(), link, doc));
  rioui::SetDialogHook({});
  EXPECT_TRUE(heldInside);
  EXPECT_FALSE(refreshInside);
  EXPECT_FALSE(link.HeldForUser());
  // The same tick that did nothing inside the dialog starts a refresh now that the hold is
  // released.
  frame->State().OnTimer(0, {});
  EXPECT_TRUE(frame->RefreshRunning());
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  frame->GoOffline(true);
}

// A refresh under way when the user's sequence takes the link ends at its next reply, without
// sending again or taking what it read; the next tick after the user's sequence reads anew.
TEST_F(RioFrame, ARefreshUnderWayEndsWhenTheUserTakesTheLink) {
  MakeFrame();
  ASSERT_TRUE(frame->GoOnline());
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  ASSERT_TRUE(doc.GetModule(0));
  ASSERT_EQ(doc.GetModule(0)->diagnosis[1], 0);
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // Set before the tick, so a refresh that kept its reading would bring code 9 into doc. The 0
    // found after the hold shows that the reading was dropped.
    terminal->modules[0].diag = {128, 9, 0, 0};
  }
  frame->State().OnTimer(0, {});
  ASSERT_TRUE(frame->RefreshRunning());
  // Taken right after the tick, before the event loop gets a turn, so the refresh is still waiting
  // for a reply. The hold also keeps further ticks from starting another one during the wait.
  link.HoldForUser();
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  link.ReleaseForUser();
  // No events are processed between the release and this check, so no new tick can have changed
  // the value.
  EXPECT_EQ(doc.GetModule(0)->diagnosis[1], 0);
  frame->State().OnTimer(0, {});
  ASSERT_TRUE(frame->RefreshRunning());
  ASSERT_TRUE(Until([&] { return !frame->RefreshRunning(); }, 30s));
  EXPECT_EQ(doc.GetModule(0)->diagnosis[1], 9);
  frame->GoOffline(true);
}

TEST_F(RioFrame, AForcedOutputReadsBack) {
  MakeFrame();
  ASSERT_TRUE(frame->GoOnline());
  ASSERT_TRUE(doc.GetModule(1));
  // The force is set on a copy and checked on a fresh upload, so the value found has been through
  // the terminal.
  rio::CQJVModule m = *doc.GetModule(1);
  m.Output(2)->forced = true;
  m.Output(2)->forceValue = 1;
  // One pointer per slot, null for those not sent. The records only point at m, which has to live
  // until the download returns.
  rio::CQJVModule* records[rio::kSlots] = {};
  records[1] = &m;
  ASSERT_TRUE(rioui::RunDownload(frame.get(), link, [&](rio::DownloadSequence& d) {
    d.flags = 1u << 9;
    d.slot = 1;
    std::copy(std::begin(records), std::end(records), d.modules.begin());
  }));
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    EXPECT_TRUE(terminal->modules[1].out[2].forced);
    // The neighbouring output guards against a force that spreads over the whole module.
    EXPECT_FALSE(terminal->modules[1].out[1].forced);
  }
  auto back = rioui::RunUpload(frame.get(), link, 1u << 9, 1);
  ASSERT_TRUE(back && back->modules[1]);
  EXPECT_TRUE(back->modules[1]->Output(2)->forced);
  EXPECT_EQ(back->modules[1]->Output(2)->forceValue, 1u);
  EXPECT_FALSE(back->modules[1]->Output(1)->forced);
  frame->GoOffline(true);
}

TEST_F(RioFrame, TraceWindowListsRefreshesAndClears) {
  MakeFrame();
  frame->OpenTrace();
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), nullptr);  // offline: no trace window
  ASSERT_TRUE(frame->GoOnline());
  // These settings are shared by the whole process and this test leaves them changed, so it starts
  // by resetting them.
  rio::TraceSettings::Shared() = {};
  rio::TraceSettings::Shared().speedMs = 300;
  frame->OpenTrace();
  rioui::CQJVTraceDlg* trace = rioui::CQJVTraceDlg::Instance();
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->windowTitle().toStdString(), "Trace-Memory - [ONLINE test]");
  QTreeWidget* list = trace->List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "1 (0)");
  EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), "O3-5");
  EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "2 (0)*");
  EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "5 - Short circuit (7, 4)");
  EXPECT_EQ(Control<QLineEdit>(trace, rioui::CQJVTraceDlg::kIdNow)->text().toStdString(), "2 Days, 03:04:05");
  auto* full = Control<QCheckBox>(trace, rioui::CQJVTraceDlg::kIdFull);
  auto* stopped = Control<QCheckBox>(trace, rioui::CQJVTraceDlg::kIdStopped);
  EXPECT_FALSE(full->isEnabled());
  EXPECT_TRUE(stopped->isEnabled() && stopped->isChecked());
  // A second opening keeps the one window.
  frame->OpenTrace();
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), trace);
  // The time column twice: descending.
  list->header()->sectionClicked(rio::kTraceTime);
  list->header()->sectionClicked(rio::kTraceTime);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "2 (0)");
  Shot(*trace, "qjv-trace.png");

  // A new entry on the terminal comes with the background refresh.
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->trace.push_back({0, 1, 2, 9, 10, 0, 2, 130, 5, 0});
  }
  ASSERT_TRUE(Until([&] { return list->topLevelItemCount() == 3; }, 30s));

  // Clear asks; No keeps the entries, Yes empties the terminal's memory and the list.
  answer = plat::IDNO;
  Control<QPushButton>(trace, rioui::CQJVTraceDlg::kIdClear)->click();
  EXPECT_EQ(list->topLevelItemCount(), 3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Do you want to delete all trace entries?");
  rio::TraceSettings::Shared().speedMs = 60000;  // no background read beside the clear
  // The longer interval only holds off the next read. One already under way could still bring the
  // old entries back after the clear, so it has to finish first.
  ASSERT_TRUE(Until([&] { return !trace->BackgroundRunningForTesting(); }, 30s));
  answer = plat::IDYES;
  Control<QPushButton>(trace, rioui::CQJVTraceDlg::kIdClear)->click();
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    EXPECT_TRUE(terminal->trace.empty());
  }
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_TRUE(doc.traceEntries.empty());
  EXPECT_FALSE(stopped->isEnabled());
  auto* stack = trace->findChild<QStackedWidget*>();
  ASSERT_NE(stack, nullptr);
  // With no entries left, the stack shows its other page in place of the list.
  EXPECT_NE(stack->currentWidget(), list);

  // Close ends it; the next opening makes a new one.
  Control<QPushButton>(trace, rioui::CQJVTraceDlg::kIdClose)->click();
  // The instance is given up at once, while the object itself goes with the pending events, so
  // trace and the pointers taken from it are not used from here on.
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), nullptr);
  QApplication::processEvents();  // the closed one goes
  frame->OpenTrace();
  // Compared with null and not with the old pointer, since the new window may be given the same
  // address.
  EXPECT_NE(rioui::CQJVTraceDlg::Instance(), nullptr);

  // Going offline closes it.
  frame->GoOffline(true);
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), nullptr);
}

}  // namespace
