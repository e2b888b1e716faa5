#include "platui/context_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <vector>

namespace platui {
namespace {

struct Entry {
  QPointer<QAction> action;
  bool blocked;
  bool checked;
};

void Collect(QMenu& menu, std::vector<Entry>& out) {
  for (QAction* a : menu.actions()) {
    out.push_back({a, a->signalsBlocked(), a->isChecked()});
    if (QMenu* sub = a->menu()) Collect(*sub, out);
  }
}

bool OwnedBy(const QAction* a, const QMenu& menu) {
  for (const QObject* p = a->parent(); p; p = p->parent())
    if (p == &menu) return true;
  return false;
}

}  // namespace

bool ExecContextMenu(QMenu& menu, const QPoint& globalPos) {
  // The entries say nothing while the menu runs: their commands wait for the event loop.
  std::vector<Entry> entries;
  Collect(menu, entries);
  for (Entry& e : entries) e.action->blockSignals(true);

  // Detached, a parent that goes away while the menu is open does not take the menu with it.
  QPointer<QWidget> parent = menu.parentWidget();
  const Qt::WindowFlags flags = menu.windowFlags();
  if (parent) menu.setParent(nullptr, flags);
  QPointer<QMenu> guard(&menu);
  QAction* chosen = menu.exec(globalPos);
  if (guard && parent) menu.setParent(parent, flags);

  for (Entry& e : entries)
    if (e.action) e.action->blockSignals(e.blocked);
  QPointer<QAction> pick(chosen);
  if (!pick) return false;
  // Choosing toggled a checkable entry; its trigger below toggles it for real.
  for (const Entry& e : entries)
    if (e.action == pick && pick->isCheckable() && pick->isChecked() != e.checked) {
      const bool was = pick->blockSignals(true);
      pick->setChecked(e.checked);
      pick->blockSignals(was);
    }
  // An entry of the menu outlives a menu freed at once. A menu that is kept as it was gets it back in its place, a menu
  // rebuilt meanwhile has its own and the old entry goes.
  QPointer<QMenu> holder = guard && OwnedBy(pick, menu) ? qobject_cast<QMenu*>(pick->parent()) : nullptr;
  QList<QAction*> before;
  if (holder) {
    before = holder->actions();
    pick->setParent(nullptr);
  }
  const bool taken = holder != nullptr;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [pick, holder, before, taken] {
        if (!pick) return;
        pick->trigger();
        if (!pick || !taken) return;
        if (holder && holder->actions() == before) {
          pick->setParent(holder.data());
          return;
        }
        QList<QAction*> rest = before;
        const qsizetype at = rest.indexOf(pick.data());
        rest.removeAt(at);
        if (!holder || at < 0 || holder->actions() != rest) {
          delete pick.data();
          return;
        }
        pick->setParent(holder.data());
        holder->insertAction(at < rest.size() ? rest[at] : nullptr, pick.data());
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace platui
