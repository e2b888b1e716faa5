/*
 * Carries a command number from an action to its handler and the resulting state back to the
 * action. A triggered action goes to CommandRouter::Execute, which walks the chain of targets
 * until one takes it; Query walks the chain for the enabled, checked and text state. CommandMap
 * answers both from one list of number ranges. CommandActions refreshes its actions after a
 * command, before a watched menu opens, on a timer and on a matching key.
 */
#include "platui/commands.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include "platui/ansi.h"

namespace platui {

void CommandMap::On(unsigned id, Handler handler, Update update) {
  entries_.push_back({id, id, std::move(handler), std::move(update)});
}

void CommandMap::OnRange(unsigned first, unsigned last, Handler handler, Update update) {
  entries_.push_back({first, last, std::move(handler), std::move(update)});
}

void CommandMap::OnUpdate(unsigned id, Update update) { entries_.push_back({id, id, {}, std::move(update)}); }

// The first match in order of registration wins, so a single number must be added before a range
// that contains it. The pointer holds only until the next entry is added.
const CommandMap::Entry* CommandMap::Find(unsigned id, bool needHandler) const {
  for (const Entry& e : entries_)
    if (id >= e.first && id <= e.last && (!needHandler || e.handler)) return &e;
  return nullptr;
}

bool CommandMap::Has(unsigned id) const { return Find(id, false) != nullptr; }

bool CommandMap::OnCommand(unsigned id) {
  const Entry* e = Find(id, true);
  if (!e) return false;
  // Copy: a handler may change the map (a view that closes itself).
  Handler h = e->handler;
  h(id);
  return true;
}

// The first entry with an update rule decides, even if an earlier one holds the handler. A handler
// without a rule counts as enabled; false lets the router ask the next target.
bool CommandMap::OnUpdateCommand(CmdUI& ui) {
  for (const Entry& e : entries_) {
    if (ui.id < e.first || ui.id > e.last) continue;
    if (e.update) {
      e.update(ui);
      return true;
    }
  }
  if (Find(ui.id, true)) {
    ui.Enable(true);
    return true;
  }
  return false;
}

bool CommandRouter::Execute(unsigned id) const {
  if (!chain_) return false;
  // The update rule guards the command too: an accelerator may arrive while its item is disabled.
  for (CommandTarget* t : chain_()) {
    if (!t) continue;
    // Fresh for each target, so no state carries over from the one before.
    CmdUI ui;
    ui.id = id;
    // A target that disables the command ends the search: no later target gets to run it.
    if (t->OnUpdateCommand(ui) && !ui.enabled) return false;
    if (t->OnCommand(id)) return true;
  }
  return false;
}

CmdUI CommandRouter::Query(unsigned id) const {
  CmdUI ui;
  ui.id = id;
  if (!chain_) return ui;
  for (CommandTarget* t : chain_()) {
    if (t && t->OnUpdateCommand(ui)) return ui;
  }
  ui.enabled = false;
  return ui;
}

CommandActions::CommandActions(CommandRouter& router, QObject* parent) : QObject(parent), router_(router) {
  // A key may come before the idle update has caught up with what the last keys changed (Ctrl+S
  // right after typing): its command is brought up to date just before the shortcut is tried.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool CommandActions::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    const auto* k = static_cast<QKeyEvent*>(e);
    const QKeySequence typed(QKeyCombination(k->modifiers(), static_cast<Qt::Key>(k->key())));
    for (auto& [id, a] : actions_)
      for (const QKeySequence& s : a->shortcuts())
        if (s.matches(typed) == QKeySequence::ExactMatch) UpdateAction(id, a);
  }
  // The event is only observed, not consumed, so the key goes on to the shortcut.
  return QObject::eventFilter(watched, e);
}

QAction* CommandActions::Find(unsigned id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QAction* CommandActions::Action(unsigned id, const std::string& text) {
  if (QAction* a = Find(id)) {
    if (!text.empty() && a->text().isEmpty()) a->setText(platui::AnsiToQString(text));
    return a;
  }
  auto* a = new QAction(platui::AnsiToQString(text), this);
  a->setObjectName(QString::number(id));
  // Disabled until an update has asked the router.
  a->setEnabled(false);
  connect(a, &QAction::triggered, this, [this, id] {
    router_.Execute(id);
    Update();
  });
  actions_[id] = a;
  return a;
}

void ShowAsRadio(QAction* action) {
  // An existing group is kept, so repeated updates create just one.
  if (!action || action->actionGroup()) return;
  auto* group = new QActionGroup(action);
  group->setExclusive(true);
  group->addAction(action);
}

void CommandActions::UpdateAction(unsigned id, QAction* a) {
  CmdUI ui = router_.Query(id);
  a->setEnabled(ui.enabled);
  if (ui.checkable) {
    a->setCheckable(true);
    if (ui.radio) ShowAsRadio(a);
    a->setChecked(ui.checked);
  } else if (a->isCheckable()) {
    // Once checkable, an action stays so; only its mark is removed.
    a->setChecked(false);
  }
  if (ui.text) a->setText(platui::AnsiToQString(*ui.text));
}

void CommandActions::Update() {
  for (auto& [id, a] : actions_) UpdateAction(id, a);
}

void CommandActions::Watch(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this] { Update(); });
}

void CommandActions::StartIdleUpdates(int intervalMs) {
  // A second call restarts the same timer with the new interval.
  if (!timer_) {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { Update(); });
  }
  timer_->start(intervalMs);
}

}  // namespace platui
