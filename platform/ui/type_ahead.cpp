#include "platui/type_ahead.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <vector>

// The toolkit's own road of a key: the focus object is asked first whether it takes the key
// itself, then the shortcuts are tried; true when a shortcut took it. Exported by the toolkit
// for its test library; the held keys take the same road as typed keys.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace platui {

namespace {

// A little longer than the pause between two keys of a fast typist.
constexpr int kTypingPauseMs = 300;

struct HeldKey {
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode, virtualKey, nativeModifiers;
  QString text;
  bool autoRepeat;
  ushort count;
  ulong timestamp;
};

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

QWindow* TopWindowOf(QObject* o) {
  QWindow* w = nullptr;
  if (o->isWindowType()) w = static_cast<QWindow*>(o);
  else if (o->isWidgetType()) w = static_cast<QWidget*>(o)->window()->windowHandle();
  while (w && w->parent()) w = w->parent();
  return w;
}

class Keeper : public QObject {
 public:
  QPointer<QWidget> target;
  int depth = 0;
  std::vector<QPointer<QDialog>> boxes;  // the boxes up now, the innermost last
  std::deque<HeldKey> held;
  bool holding = false;    // a box was up in this run of scopes: keys wait for the held ones
  bool replaying = false;  // the held keys are being handed on
  bool installed = false;
  QTimer* settle = nullptr;  // gives the innermost box the keyboard once the typing pauses

  void Install() {
    if (installed) return;
    installed = true;
    qApp->installEventFilter(this);
  }
  void Uninstall() {
    if (!installed) return;
    installed = false;
    qApp->removeEventFilter(this);
  }

  // The innermost box, its popups and tips, and what it opened itself.
  bool InBox(QWindow* w) const {
    if (w->type() == Qt::Popup || w->type() == Qt::ToolTip) return true;
    if (QWidget* m = QApplication::activeModalWidget(); m && m->windowHandle() == w) return true;
    if (boxes.empty() || !boxes.back()) return false;
    const QWindow* box = boxes.back()->windowHandle();
    for (const QWindow* p = w; p; p = p->transientParent())
      if (p == box) return true;
    return false;
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    // Only what the user does: the held keys handed on come back here as sent events.
    if (!e->spontaneous() || !IsInput(e->type())) return false;
    QWindow* w = TopWindowOf(o);
    if (!w) return false;
    const bool boxUp = !boxes.empty();
    if (boxUp && InBox(w)) return false;
    QWindow* targetWindow = target ? TopWindowOf(target) : nullptr;
    const bool forTarget = w == targetWindow;
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        // No shortcut now: the key waits with the others and takes its road when handed on.
        if (forTarget || boxUp) {
          e->accept();
          return true;
        }
        return false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (forTarget) {
          auto* k = static_cast<QKeyEvent*>(e);
          held.push_back({k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                          k->nativeModifiers(), k->text(), k->isAutoRepeat(), static_cast<ushort>(k->count()),
                          static_cast<ulong>(k->timestamp())});
          if (settle && boxUp) settle->start();
          return true;
        }
        return boxUp;
      case QEvent::Close:
        if (!boxUp) return false;
        e->ignore();
        return true;
      default:
        return boxUp;
    }
  }

  void HandOn(const HeldKey& h) {
    QWidget* t = target;
    if (!t) return;
    if (h.type == QEvent::KeyPress &&
        qt_sendShortcutOverrideEvent(t, h.timestamp, h.key, h.modifiers, h.text, h.autoRepeat, h.count))
      return;
    QKeyEvent ev(h.type, h.key, h.modifiers, h.scanCode, h.virtualKey, h.nativeModifiers, h.text, h.autoRepeat,
                 h.count);
    QApplication::sendEvent(t, &ev);
  }

  void Replay() {
    replaying = true;
    // A key handed on may ask again; what is typed behind that box joins the end of the line.
    while (!held.empty() && target) {
      const HeldKey h = held.front();
      held.pop_front();
      HandOn(h);
    }
    held.clear();
    replaying = false;
    if (depth > 0) return;
    holding = false;
    target = nullptr;
    Uninstall();
  }
};

Keeper& K() {
  static Keeper* k = new Keeper;  // lives as long as the application's event filters may call it
  return *k;
}

}  // namespace

TypeAheadScope::TypeAheadScope(QWidget* keysTo) {
  Keeper& k = K();
  if (k.depth++ == 0 && !k.replaying && !k.holding) k.target = keysTo;
}

TypeAheadScope::~TypeAheadScope() {
  Keeper& k = K();
  if (--k.depth > 0 || k.replaying) return;
  if (!k.holding) {
    k.target = nullptr;
    return;
  }
  // Handed on from the event loop, after the work that asked has ended, and before any key
  // typed later: those are held too until then.
  QMetaObject::invokeMethod(&k, [&k] { if (k.depth == 0 && !k.replaying) k.Replay(); }, Qt::QueuedConnection);
}

int ExecBox(QDialog& box) {
  Keeper& k = K();
  if (k.depth == 0 || !k.target) return box.exec();
  box.setWindowModality(Qt::NonModal);
  box.setModal(false);
  k.holding = true;
  k.Install();
  QPointer<QDialog> guard(&box);
  k.boxes.push_back(guard);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(&box, &QObject::destroyed, &loop, &QEventLoop::quit);
  // While keys keep coming the user has not read the box yet: it comes up without the keyboard,
  // which it takes once the typing pauses (or at a click), so that a run of typing goes on into
  // the editor and none of it into the box.
  QTimer settle;
  settle.setSingleShot(true);
  settle.setInterval(kTypingPauseMs);
  QObject::connect(&settle, &QTimer::timeout, &box, [&box] {
    box.raise();
    box.activateWindow();
  });
  QTimer* outer = k.settle;
  k.settle = &settle;
  box.setResult(0);
  box.setAttribute(Qt::WA_ShowWithoutActivating, true);
  box.show();
  box.raise();
  settle.start();
  if (box.isVisible()) loop.exec(QEventLoop::DialogExec);
  k.settle = outer;
  k.boxes.pop_back();
  // Back to the window the box came from, as a modal box gives it back.
  if (QWidget* t = k.target) {
    t->window()->activateWindow();
    t->setFocus(Qt::ActiveWindowFocusReason);
  }
  return guard ? guard->result() : 0;
}

QWidget* ActiveBoxForTesting() {
  if (QWidget* m = QApplication::activeModalWidget()) return m;
  const Keeper& k = K();
  return k.boxes.empty() ? nullptr : k.boxes.back().data();
}

bool TypeAheadPendingForTesting() {
  const Keeper& k = K();
  return k.holding || !k.held.empty();
}

}  // namespace platui
