/*
 * Holds the in-place edit of a list cell and funnels each way of ending it into one callback.
 * Return, Enter and Escape only move the focus to the list; the focus loss that follows calls
 * onFocusLost, where the owner takes the text. Begin keeps the start text so that Escape can put
 * it back first.
 */
#include "remoteioui/cell_edit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>
#include <memory>

namespace rioui {
namespace {

bool OwnKey(const QKeyEvent* k) {
  switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete: return true;
    default: return k->modifiers().testFlag(Qt::ControlModifier);
  }
}

}  // namespace

CCellEdit::CCellEdit(QWidget* list, QWidget* parent) : QLineEdit(parent), list_(list) {}

void CCellEdit::Begin(const QString& text) {
  start_ = text;
  setText(text);
  setModified(false);
  selectAll();
}

bool CCellEdit::event(QEvent* e) {
  // Accepting the override makes Qt deliver the key as a plain key press, so Delete or a Ctrl
  // combination works on the text instead of triggering a shortcut of the window.
  if (e->type() == QEvent::ShortcutOverride && OwnKey(static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QLineEdit::event(e);
}

void CCellEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    if (key == Qt::Key_Escape) setText(start_);
    e->accept();
    if (list_) list_->setFocus(Qt::OtherFocusReason);
    return;
  }
  QLineEdit::keyPressEvent(e);
  // Keys the edit has no use for stay with it all the same.
  if (OwnKey(e)) e->accept();
}

void CCellEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // The edit's own menu borrows the focus; anything else ends the edit.
  if (ownMenu_ && e->reason() == Qt::PopupFocusReason) return;
  if (onFocusLost) onFocusLost();
}

void CCellEdit::wheelEvent(QWheelEvent* e) { e->accept(); }

void CCellEdit::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  ownMenu_ = true;
  menu->exec(e->globalPos());
  ownMenu_ = false;
}

}  // namespace rioui
