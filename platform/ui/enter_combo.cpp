#include "platui/enter_combo.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platui/widgets.h"

namespace platui {

CEnterComboBox::CEnterComboBox(QWidget* parent) : QComboBox(parent) {
  // The user's choice of an entry is both a selection change and a confirmed selection.
  connect(this, &QComboBox::activated, this, [this](int) {
    if (onSelChange_) SendCommand();
    if (onSelEndOk_) SendCommand();
  });
}

void CEnterComboBox::SetEditable(bool editable) {
  setEditable(editable);
  if (QLineEdit* le = lineEdit()) {
    // Typed text is read by the command's handler, never added to the list, and stays as
    // typed: no entry of the list completes it ("30" is not "300 %").
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    le->installEventFilter(this);
  }
}

void CEnterComboBox::SendCommand() {
  const int id = ControlId(this);
  if (sink_ && id > 0) sink_(static_cast<unsigned>(id));
}

bool CEnterComboBox::TakeEnter(QKeyEvent* e) {
  if (!onEnter_ || (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)) return false;
  // With the list open the box handles the key itself.
  if (view() && view()->isVisible()) return false;
  SendCommand();
  if (QLineEdit* le = lineEdit()) le->selectAll();
  return true;
}

void CEnterComboBox::HandleFocusOut(QFocusEvent* e) {
  // Opening the list is no loss of focus.
  if (onKillFocus_ && e->reason() != Qt::PopupFocusReason) SendCommand();
}

bool CEnterComboBox::eventFilter(QObject* watched, QEvent* e) {
  if (watched == lineEdit()) {
    if (e->type() == QEvent::KeyPress && TakeEnter(static_cast<QKeyEvent*>(e))) return true;
  }
  return QComboBox::eventFilter(watched, e);
}

void CEnterComboBox::keyPressEvent(QKeyEvent* e) {
  if (TakeEnter(e)) {
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

void CEnterComboBox::focusOutEvent(QFocusEvent* e) {
  // The edit control of an editable box has the box as its focus, so this is the one place.
  HandleFocusOut(e);
  QComboBox::focusOutEvent(e);
}

}  // namespace platui
