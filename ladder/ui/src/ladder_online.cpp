/*
 * Runs the live display of a ladder program inside its editor view. GoOnline settles unsaved
 * changes, collects the program's watch items in items_ and opens a model over them; GoOffline
 * takes that down again. In between, Prepare lends the drawing code the flow pens and tells the
 * model which items are on screen, while the event filter turns mouse input on the viewport into
 * selections, toggles and menus. Commands from menus and bars arrive through OnCommand, and
 * OnUpdateCommand decides how they look. Elements must forget their items before items_ is
 * emptied, and the model goes before both.
 */
#include "ladderui/ladder_online.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "wsframe/window_host.h"
#include "core/project.h"
#include "core/util.h"
#include "displayui/online_view.h"
#include "editors/project_glue.h"
#include "wsframe/ids.h"
#include "ladder/options.h"
#include "ladderui/ladder_editor.h"
#include "panelui/breakpoints_view.h"
#include "panelui/goto_dialog.h"
#include "panelui/views.h"
#include "platui/context_menu.h"
#include "plat/resources.h"

namespace ws {

namespace {
constexpr unsigned kModify = 32866, kToggle = 32867, kRun = 34010, kStop = 34011, kBreak = 34012,
                   kEnableForce = 34033, kClearForce = 32873, kBreakpoint = 34044, kRemoveBreakpoints = 34042,
                   kRunCycle = 34039, kSigned = 32861, kUnsigned = 32862, kHex = 32863, kUpdateSpeed = 32860,
                   kGoto = 32868;

// The commands that change the program: refused while the view shows it online.
bool IsEditCommand(unsigned id) {
  // The zoom box's number lies among the element commands; it only changes the view.
  if (id == cmd::kZoom) return false;
  // Both ranges include their ends: 46560 and 46645 are edits, 46646 is not. The online commands
  // 32860 to 32873 lie below the second range and so stay usable.
  switch (id) {
    case cmd::kUndo: case cmd::kRedo: case cmd::kCut: case cmd::kPaste: case cmd::kDelete: case cmd::kReplace:
    case 34021: case 34022: case 32825: case 32826:
      return true;
    default:
      return (id >= 46560 && id <= 46645) || (id >= 32916 && id <= 32956);
  }
}

// Must run before the item list is cleared, while the elements may still point into it.
void Forget(ladder::NetworkList& list) {
  for (int i = 0; i < list.GetSize(); ++i) ladder::ForgetMonitorItems(list.GetAt(i)->root.get());
}
}  // namespace

LadderOnlineMode::LadderOnlineMode(CLadderView& view, CLadderDoc& doc) : view_(view), doc_(doc) {}

// The model was built on this object and items_, so it is destroyed here, before any member goes.
LadderOnlineMode::~LadderOnlineMode() { model_.reset(); }

// Returns true when the display is running, also if it already was; false when saving was refused
// or the model could not open, and the view then stays in editing.
bool LadderOnlineMode::GoOnline() {
  if (IsOnline()) return true;
  if (!doc_.SaveModified()) return false;
  // "No" to saving: the display shows the program as stored.
  if (doc_.IsModified() && !doc_.Path().empty()) {
    // Reloading comes before the items are collected, so that they belong to the networks now in
    // the document.
    doc_.Load(doc_.Path());
    view_.Reload();
  }
  view_.EndEdit(false);
  items_.Clear();
  doc_.Core().Working().RegisterMonitor(&items_, doc_.Core().host());
  WindowHost& app = Host();
  // Preset, so that the model gets a usable interval even if the settings write none.
  int interval = core::kDefaultRefreshInterval;
  app.Settings().GetOnlineRefreshInterval(interval);
  // Stays null without an open project; the name below is then empty.
  const core::CProject* project = core::IsProjectOpen() ? &core::GetProject() : nullptr;
  model_ = std::make_unique<ldonline::LadderOnline>(*this, app.MainWindowHandle(), app.Settings().GetCIConnection(),
                                                    doc_.Path(), items_, interval, doc_.Core().host(),
                                                    editors::GetAllocList(project));
  state_.clear();
  error_.clear();
  mode_.clear();
  flowColour_ = static_cast<ladder::Colour>(ladder::Library().colorMonitor);
  const std::string name = project ? project->GetName() : std::string();
  // On failure the same order holds as in GoOffline: model, element pointers, list. The event
  // filter is not installed yet, so the editor's mouse handling is untouched.
  if (!model_->Open({name, core::GetFileLocalTime(doc_.Path())})) {
    model_.reset();
    Forget(doc_.Core().Working());
    items_.Clear();
    view_.viewport()->update();
    return false;
  }
  view_.viewport()->installEventFilter(this);
  view_.viewport()->update();
  Notify();
  return true;
}

// Does nothing when already offline, so a deferred call from SwitchToEditor may come late or
// twice.
void LadderOnlineMode::GoOffline() {
  if (!IsOnline()) return;
  view_.viewport()->removeEventFilter(this);
  model_.reset();
  // The elements keep no pointer into a list that is gone.
  Forget(doc_.Core().Working());
  doc_.Core().Working().RegisterMonitor(nullptr, doc_.Core().host());
  items_.Clear();
  state_.clear();
  error_.clear();
  mode_.clear();
  view_.viewport()->update();
  Notify();
}

// Adds the online parts to a layout context and, from the scroll position, narrows the model to
// the items in sight. Offline the context is left as it came.
void LadderOnlineMode::Prepare(ladder::LayoutContext& lc) {
  if (!IsOnline()) return;
  lc.flow = &pens_;
  lc.flowColour = flowColour_;
  lc.unknownColour = view_.Window().Options().numberBack;
  // The items of the networks that meet the viewport.
  ladder::NetworkListWindow& w = view_.Window();
  // A network that only touches an edge is left out: with top 100 and height 300, one ending at
  // 100 or starting at 400 is skipped. Top(i + 1) serves as the lower edge of network i, for the
  // last one too.
  const int top = w.ScrollY(), bottom = top + w.ViewportHeight();
  int first = -1, end = 0;
  for (int i = 0; i < w.Count(); ++i) {
    if (w.Top(i + 1) <= top || w.Top(i) >= bottom) continue;
    const ladder::Network* n = w.List()->GetAt(i);
    if (first < 0) first = n->firstWatch;
    end = n->lastWatch + 1;
  }
  // The range is half open: networks with items 4 to 6 and 7 to 9 give 4 and 10. With no network
  // in sight, -1 and 0 become the empty range 0, 0.
  model_->SetVisible(std::max(first, 0), std::max(end, 0));
}

int LadderOnlineMode::Message(const std::string& text, unsigned flags) {
  return plat::MessageBox(text, "ZVK", flags);
}

// A window merely hidden behind others does not count as covered, since Qt still calls it visible.
bool LadderOnlineMode::Covered() {
  QWidget* top = view_.window();
  if (top && top->isMinimized()) return true;
  return !view_.isVisible();
}

void LadderOnlineMode::Changed() { view_.viewport()->update(); }

void LadderOnlineMode::Notify() { view_.OnlineChanged(); }

// Deferred to the event loop because GoOffline destroys the model, which may be the caller. With
// this object as context, the timer's call is dropped if the object goes first.
void LadderOnlineMode::SwitchToEditor() {
  QTimer::singleShot(0, this, [this] { GoOffline(); });
}

bool LadderOnlineMode::EditBreakpoint(panel::BreakpointEditor& editor) {
  panelui::CBreakpointDlg dlg(editor, &view_);
  return dlg.exec() == QDialog::Accepted;
}

// Dialogs set in dialogs_ take precedence; otherwise the screen ones are made at first use and
// kept.
onlinedisplay::ModifyDialogs& LadderOnlineMode::Dialogs() {
  if (dialogs_) return *dialogs_;
  if (!screenDialogs_) screenDialogs_ = displayui::MakeScreenDialogs(&view_);
  return *screenDialogs_;
}

// Keeps the editor's and the model's selection in step, since Modify and Toggle work on the
// model's. A hit beside the elements still selects the network; a miss leaves the network
// selection alone but clears the element in both.
void LadderOnlineMode::SelectAt(const QPoint& p) {
  int net = -1;
  ladder::Hit hit;
  bool found = false;
  view_.Measure([&](const ladder::LayoutContext& lc) { found = view_.Window().HitTest(lc, p.x(), p.y(), net, hit); });
  if (found && hit.element) {
    view_.Editor().SelectElement(net, hit);
    model_->Select(ladder::WatchItemOf(hit));
  } else {
    if (found) view_.Window().Select(net, false);
    view_.Editor().ClearElement();
    model_->Select(nullptr);
  }
  view_.viewport()->update();
}

// Returning true keeps the event from the viewport, so clicks online never reach the editor's own
// handling; painting, scrolling and the rest pass through.
bool LadderOnlineMode::eventFilter(QObject* watched, QEvent* e) {
  if (!IsOnline() || watched != view_.viewport()) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      SelectAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      return true;
    case QEvent::MouseButtonDblClick:
      SelectAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      // Toggling wins where both are possible; the dialog opens only for items that cannot be
      // toggled.
      if (model_->ToggleEnabled()) model_->Toggle();
      else if (model_->ModifyEnabled()) model_->Modify(Dialogs());
      return true;
    case QEvent::ContextMenu: {
      auto* c = static_cast<QContextMenuEvent*>(e);
      // A menu called from the keyboard keeps the current selection, as its position is no click
      // on an element.
      if (c->reason() == QContextMenuEvent::Mouse) SelectAt(c->pos());
      platui::ExecContextMenu(*ContextMenu(), c->globalPos());
      return true;
    }
    default:
      return false;
  }
}

void LadderOnlineMode::Goto() {
  ladder::NetworkListWindow& w = view_.Window();
  if (w.Count() == 0) return;
  // Rungs count from 1 in the dialog and from 0 in the window: current index 4 is offered as 5,
  // and entering 8 shows index 7.
  panelui::CGotoDlg dlg("Rung", w.Current() + 1, 1, w.Count(), &view_);
  if (dlg.exec() != QDialog::Accepted) return;
  view_.ShowNetwork(dlg.Number() - 1);
}

// The result says whether the command was dealt with, not whether it succeeded: a failed GoOnline
// still gives true.
bool LadderOnlineMode::OnCommand(unsigned id) {
  if (id == cmd::kOnline) return GoOnline(), true;
  if (id == cmd::kEditor) return GoOffline(), true;
  if (id == kGoto) return Goto(), true;
  if (!IsOnline()) return false;
  // Swallowed as handled, so that the caller does not pass the edit on.
  if (IsEditCommand(id)) return true;
  ldonline::LadderOnline& m = *model_;
  stlview::StlOnlineView& p = m.Poll();
  switch (id) {
    case kModify: m.Modify(Dialogs()); break;
    case kToggle: m.Toggle(); break;
    case kRun: if (m.IsProgram()) p.RunProgram(); break;
    case kStop: if (m.IsProgram()) p.StopProgram(); break;
    case kBreak: if (p.BreakEnabled()) p.BreakProgram(); break;
    case kEnableForce: p.EnableForceTable(); break;
    case kClearForce: p.ClearForceTable(); break;
    case kBreakpoint: p.Breakpoint(); break;
    case kRemoveBreakpoints: p.RemoveBreakpoints(); break;
    case kRunCycle: p.RunOneCycle(); break;
    case kSigned: m.SetFormat(stlview::kSigned); break;
    case kUnsigned: m.SetFormat(stlview::kUnsigned); break;
    case kHex: m.SetFormat(stlview::kHex); break;
    // The interval is set on the class, not on this model alone.
    case kUpdateSpeed: {
      panelui::CUpdateSpeedDlg dlg(ldonline::LadderOnline::RefreshInterval(), &Host().Settings(), &view_);
      if (dlg.exec() == QDialog::Accepted && dlg.Interval() > 0) ldonline::LadderOnline::SetRefreshInterval(dlg.Interval());
      break;
    }
    default: return false;
  }
  view_.viewport()->update();
  return true;
}

bool LadderOnlineMode::OnUpdateCommand(platui::CmdUI& ui) {
  const bool on = IsOnline();
  switch (ui.id) {
    case cmd::kOnline: ui.Enable(!doc_.Path().empty()); ui.SetRadio(on); return true;
    case cmd::kEditor: ui.Enable(true); ui.SetRadio(!on); return true;
    case kGoto: ui.Enable(true); return true;
    default: break;
  }
  // Offline the online commands are greyed here; everything else, edit commands included, is left
  // to the caller.
  if (!on) {
    switch (ui.id) {
      case kModify: case kToggle: case kRun: case kStop: case kBreak: case kEnableForce: case kClearForce:
      case kBreakpoint: case kRemoveBreakpoints: case kRunCycle: case kSigned: case kUnsigned: case kHex:
      case kUpdateSpeed:
        ui.Enable(false);
        return true;
      default:
        return false;
    }
  }
  if (IsEditCommand(ui.id)) {
    ui.Enable(false);
    return true;
  }
  const ldonline::LadderOnline& m = *model_;
  const stlview::StlOnlineView& p = m.Poll();
  const bool breakpoints = m.IsProgram() && p.BreakpointsPossible();
  switch (ui.id) {
    case kModify: ui.Enable(m.ModifyEnabled()); return true;
    case kToggle: ui.Enable(m.ToggleEnabled()); return true;
    case kRun: ui.Enable(m.IsProgram()); ui.SetCheck(m.RunChecked()); return true;
    case kStop: ui.Enable(m.IsProgram()); ui.SetCheck(m.StopChecked()); return true;
    case kBreak: ui.Enable(p.BreakEnabled()); ui.SetCheck(m.BreakChecked()); return true;
    case kEnableForce: ui.Enable(p.EnableForceTableEnabled()); ui.SetCheck(p.ForceTable() == 1); return true;
    case kClearForce: ui.Enable(p.ForcePossible()); return true;
    case kBreakpoint: case kRunCycle: ui.Enable(breakpoints); return true;
    case kRemoveBreakpoints: ui.Enable(p.RemoveBreakpointsEnabled()); return true;
    case kSigned: ui.Enable(true); ui.SetCheck(m.Format() == stlview::kSigned); return true;
    case kUnsigned: ui.Enable(true); ui.SetCheck(m.Format() == stlview::kUnsigned); return true;
    case kHex: ui.Enable(true); ui.SetCheck(m.Format() == stlview::kHex); return true;
    case kUpdateSpeed: ui.Enable(true); return true;
    default: return false;
  }
}

// One menu is kept and refilled at each opening, so its entries show the state of that moment.
QMenu* LadderOnlineMode::ContextMenu() {
  if (!menu_) menu_ = new QMenu("STL Online", &view_);
  menu_->clear();
  // Each entry takes its state from OnUpdateCommand and runs through OnCommand, so the menu
  // follows the same rules as the other command sources.
  auto add = [this](const char* text, unsigned id) {
    QAction* a = menu_->addAction(text);
    a->setObjectName(QString::number(id));
    platui::CmdUI ui;
    ui.id = id;
    OnUpdateCommand(ui);
    a->setEnabled(ui.enabled);
    if (ui.checkable) {
      a->setCheckable(true);
      a->setChecked(ui.checked);
    }
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  add("Modify...", kModify);
  add("Toggle", kToggle);
  menu_->addSeparator();
  add("Clear Force Table", kClearForce);
  add("Enable Force Table", kEnableForce);
  menu_->addSeparator();
  add("RUN Program\tF12", kRun);
  add("STOP Program", kStop);
  add("BREAK Program", kBreak);
  menu_->addSeparator();
  add("Breakpoint...", kBreakpoint);
  add("Remove Breakpoints", kRemoveBreakpoints);
  add("Run one cycle\tF11", kRunCycle);
  menu_->addSeparator();
  add("Goto ...\tCtrl+G", kGoto);
  add("Signed", kSigned);
  add("Unsigned", kUnsigned);
  add("Hexadecimal", kHex);
  add("Change Update Speed...", kUpdateSpeed);
  return menu_;
}

}  // namespace ws
