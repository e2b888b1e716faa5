#include "platui/buttonpad.h"

#include <QActionEvent>
#include <QDockWidget>
#include <QToolButton>
#include <algorithm>

namespace platui {

namespace {
constexpr int kSeparatorGap = 6;
}

ButtonPad::ButtonPad(QWidget* parent) : QWidget(parent) {
  QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

void ButtonPad::Clear() {
  for (QAction* a : actions()) removeAction(a);
}

QToolButton* ButtonPad::ButtonFor(QAction* action) const {
  for (const Item& it : items_)
    if (it.action == action) return qobject_cast<QToolButton*>(it.widget);
  return nullptr;
}

void ButtonPad::SetPreferredWidth(int width) {
  preferredWidth_ = std::max(1, width);
  updateGeometry();
}

void ButtonPad::actionEvent(QActionEvent* e) {
  QAction* a = e->action();
  switch (e->type()) {
    case QEvent::ActionAdded: {
      QWidget* w = nullptr;
      if (a->isSeparator()) {
        w = new QWidget(this);
        w->setFixedSize(kSeparatorGap, 1);
      } else {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setIconSize(QSize(18, 18));
        // A button with a picture shows the picture; the keyword buttons show their word.
        b->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        // Its own command or one of its menu's, chosen on the bar.
        connect(b, &QToolButton::triggered, this, [this] { GiveBackKeys(); });
        w = b;
      }
      w->setVisible(a->isVisible());
      auto at = std::find_if(items_.begin(), items_.end(), [&](const Item& it) { return it.action == e->before(); });
      items_.insert(at, Item{a, w});
      break;
    }
    case QEvent::ActionRemoved: {
      auto at = std::find_if(items_.begin(), items_.end(), [&](const Item& it) { return it.action == a; });
      if (at != items_.end()) {
        delete at->widget;
        items_.erase(at);
      }
      break;
    }
    case QEvent::ActionChanged:
      for (const Item& it : items_)
        if (it.action == a) {
          it.widget->setVisible(a->isVisible());
          if (auto* b = qobject_cast<QToolButton*>(it.widget))
            b->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        }
      break;
    default:
      break;
  }
  Place(width(), true);
  updateGeometry();
}

int ButtonPad::Place(int width, bool move) const {
  int x = 0, y = 0, row = 0;
  for (const Item& it : items_) {
    if (!it.action->isVisible()) continue;
    const QSize s = it.widget->sizeHint();
    const bool gap = it.action->isSeparator();
    // A full row starts the next; a separator at the start of a row takes no room.
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += row;
      row = 0;
    }
    if (gap && x == 0) {
      if (move) it.widget->hide();
      continue;
    }
    if (move) {
      it.widget->setGeometry(x, y, s.width(), gap ? 1 : s.height());
      it.widget->show();
    }
    x += s.width();
    if (!gap) row = std::max(row, s.height());
  }
  return y + row;
}

int ButtonPad::heightForWidth(int width) const { return Place(width, false); }

QSize ButtonPad::sizeHint() const { return {preferredWidth_, heightForWidth(preferredWidth_)}; }

QSize ButtonPad::minimumSizeHint() const {
  int w = 0, h = 0;
  for (const Item& it : items_) {
    if (!it.action->isVisible() || it.action->isSeparator()) continue;
    w = std::max(w, it.widget->sizeHint().width());
    h = std::max(h, it.widget->sizeHint().height());
  }
  return {w, h};
}

void ButtonPad::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The width a floating bar shows is its length, also once it is hidden: what is stored and
  // shown next time.
  if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()); dock && dock->isFloating() && dock->isVisible())
    preferredWidth_ = std::max(1, dock->width());
  Place(width(), true);
  FitFloatingBar();
}

void ButtonPad::GiveBackKeys() {
  // A floating bar is a palette: what its buttons start is typed in the window it serves, which
  // a click on the bar must not leave without the keys.
  QWidget* bar = window();
  if (!bar->isActiveWindow() || !bar->parentWidget()) return;
  QWidget* owner = bar->parentWidget()->window();
  if (owner != bar && owner->isVisible()) owner->activateWindow();
}

void ButtonPad::FitFloatingBar() {
  // A floating bar is as high as its rows at its width: no row cut off, no empty band.
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  if (!dock || !dock->isFloating() || width() <= 0) return;
  const int want = heightForWidth(width());
  if (want != height()) dock->resize(dock->width(), dock->height() + want - height());
}

}  // namespace platui
