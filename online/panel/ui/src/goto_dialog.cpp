/*
 * Asks for a number and hands it back only if it lies within the caller's range. The field admits
 * digits alone, and accept does the final check through the panel's rule. A refused entry keeps
 * the dialog open, and a cancelled one leaves the starting number in place.
 */
#include "panelui/goto_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "panel/small_dialogs.h"
#include "plat/resources.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace panelui {

CGotoDlg::CGotoDlg(const std::string& text, int number, int lowest, int highest, QWidget* parent)
    : QDialog(parent), number_(number), lowest_(lowest), highest_(highest) {
  setWindowTitle("Goto ...");
  label = new QLabel(platui::AnsiToQString(text));
  edit = new QLineEdit(QString::number(number));
  // The pattern also matches an empty field, so OK can still be pressed with nothing entered;
  // accept deals with that. A minus sign cannot be typed. The validator belongs to the field and
  // is deleted with it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("^[0-9]*$"), edit));
  platui::SetControlId(label, 1042);
  platui::SetControlId(edit, 1049);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  platui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  platui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CGotoDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGotoDlg::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edit, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(row);
  v->addWidget(buttons);
  // The old number is selected so that the first digit typed replaces it.
  edit->selectAll();
}

void CGotoDlg::accept() {
  bool ok = false;
  // The conversion fails for an empty field and for digits that do not fit an int, such as
  // 99999999999. Both are treated like a number outside the range.
  const int n = edit->text().toInt(&ok);
  const auto taken = ok ? panel::AcceptGotoNumber(n, lowest_, highest_) : std::nullopt;
  if (!taken) {
    plat::MessageBox(panel::GotoRangeText(lowest_, highest_), "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return;
  }
  // Changed only after the check, so Number never returns a refused entry.
  number_ = *taken;
  QDialog::accept();
}

}  // namespace panelui
