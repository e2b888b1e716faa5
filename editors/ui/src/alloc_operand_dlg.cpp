/*
 * Builds the operand picker and runs it for a caller. The rows come from an editor model of the
 * dialog's own over the allocation list; a header click goes to that model, and Fill() then
 * rebuilds the tree from it. Choosing a row copies its text into the field, and the field alone is
 * the result, so a typed operand need not be in the list. PickOperand() passes the request to the
 * hook if one is set, and otherwise changes the caller's text only on OK.
 */
#include "editorsui/alloc_operand_dlg.h"
#include "platui/icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "wsframe/ansi_text.h"
#include "core/project.h"
#include "editors/project_glue.h"

namespace ws {

namespace {

// An empty hook, the state at the start, means that the real dialog runs.
OperandPickerHook& Hook() {
  static OperandPickerHook hook;
  return hook;
}

}  // namespace

CAllocOperandDlg::CAllocOperandDlg(QWidget* parent, editors::CAllocList* list, const std::string& text)
    : QDialog(parent) {
  setObjectName("311");
  setWindowTitle("Allocation List Operand");
  auto* lay = new QVBoxLayout(this);
  auto* styles = new QHBoxLayout;
  auto* listStyle = new QPushButton("List", this);
  listStyle->setObjectName("1044");
  listStyle->setCheckable(true);
  auto* report = new QPushButton("Rep", this);
  report->setObjectName("1007");
  report->setCheckable(true);
  report->setChecked(true);
  platui::SetListStyleIcons(listStyle, report);
  styles->addWidget(listStyle);
  styles->addWidget(report);
  styles->addStretch();
  lay->addLayout(styles);
  rows_ = new QTreeWidget(this);
  rows_->setObjectName("1055");
  rows_->setRootIsDecorated(false);
  rows_->setHeaderLabels({"Operand", "Symbol", "Comment"});
  rows_->setColumnWidth(0, 70);
  rows_->setColumnWidth(1, 100);
  rows_->setColumnWidth(2, 200);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lay->addWidget(rows_);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(new QLabel("Operand:", this));
  field_ = new QLineEdit(AnsiToQString(text), this);
  field_->setObjectName("1042");
  fieldRow->addWidget(field_);
  lay->addLayout(fieldRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  lay->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The two buttons are checkable but not grouped, so each click sets both states. Without that,
  // clicking the pressed button again would release it and leave neither pressed.
  connect(listStyle, &QPushButton::clicked, this, [this, listStyle, report] {
    SetReportStyle(false);
    listStyle->setChecked(true);
    report->setChecked(false);
  });
  connect(report, &QPushButton::clicked, this, [this, listStyle, report] {
    SetReportStyle(true);
    listStyle->setChecked(false);
    report->setChecked(true);
  });
  connect(rows_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!model_) return;
    model_->HeaderClick(column);
    Fill();
  });
  // Fill() adds the items in model order, so an item's index in the tree is also its row in the
  // model.
  connect(rows_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!model_ || !item) return;
    const int row = rows_->indexOfTopLevelItem(item);
    if (row >= 0 && static_cast<std::size_t>(row) < model_->RowCount())
      field_->setText(AnsiToQString(editors::AllocPickerText(*model_->RowEntry(static_cast<std::size_t>(row)))));
  });
  // The header reports clicks on its sections only while they are clickable, and the sorting above
  // depends on that signal.
  rows_->header()->setSectionsClickable(true);
  if (list) {
    model_ = std::make_unique<editors::CAllocEditorModel>(*list, editors::AllocPickerSortState());
    model_->Refill();
  }
  // Fill() reads and restores the field's text, so it must come after field_ is created.
  Fill();
  // Selecting row 0 puts its text in the field through currentItemChanged. A text passed in must
  // not be overwritten that way, so then no row is selected here.
  if (text.empty() && rows_->topLevelItemCount() > 0) SelectRow(0);
  rows_->setEnabled(rows_->topLevelItemCount() > 0);
  // What the user types first is the operand, not a key for the style buttons ahead of it.
  field_->setFocus();
  // The first key typed replaces the whole text.
  field_->selectAll();
}

CAllocOperandDlg::~CAllocOperandDlg() = default;

// Rebuilds the tree with its signals blocked, so that a change of the current item on the way
// cannot overwrite what the user typed. The selected row is lost, the field's text stays.
void CAllocOperandDlg::Fill() {
  const QString keep = field_->text();
  rows_->blockSignals(true);
  rows_->clear();
  if (model_) {
    for (std::size_t r = 0; r < model_->RowCount(); ++r) {
      auto* item = new QTreeWidgetItem(rows_);
      for (int c = 0; c < 3; ++c) item->setText(c, AnsiToQString(model_->CellText(r, c)));
    }
  }
  rows_->blockSignals(false);
  field_->setText(keep);
}

// A row out of range has no item, and the call does nothing.
void CAllocOperandDlg::SelectRow(int row) {
  if (QTreeWidgetItem* item = rows_->topLevelItem(row)) rows_->setCurrentItem(item);
}

// The plain list shows the operands alone. Its header is hidden as well, so the order can be
// changed only in the report style.
void CAllocOperandDlg::SetReportStyle(bool report) {
  rows_->setHeaderHidden(!report);
  rows_->setColumnHidden(1, !report);
  rows_->setColumnHidden(2, !report);
}

std::string CAllocOperandDlg::Text() const { return QStringToAnsi(field_->text()); }

void SetOperandPickerHookForTesting(OperandPickerHook hook) { Hook() = std::move(hook); }

bool PickOperand(QWidget* parent, std::string& text) {
  if (Hook()) return Hook()(text);
  CAllocOperandDlg dlg(parent, editors::GetAllocList(core::IsProjectOpen() ? &core::GetProject() : nullptr), text);
  if (dlg.exec() != QDialog::Accepted) return false;
  text = dlg.Text();
  return true;
}

}  // namespace ws
