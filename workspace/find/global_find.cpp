/*
 * Searches a project's modules one after another and hands each result line to a callback, and
 * builds the dialog that collects what to search for. The dialog does not search: its Request
 * gives the GlobalFindRequest that RunGlobalFind takes.
 */
#include "global_find.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editorsui/alloc_operand_dlg.h"
#include "wsframe/ansi_text.h"
#include "core/project.h"
#include "ladder/find.h"

namespace ws {

// The return value counts hits, not lines: three hits in one program and a second that only
// reports an error make four calls of out and a result of 3.
int RunGlobalFind(const core::CProject& project, const GlobalFindRequest& r, const editors::StlOptions& opt,
                  const std::function<void(const std::string&)>& out) {
  int total = 0;
  for (int i = 0; i < project.GetModuleCount(); ++i) {
    const core::ModuleEntry* m = project.GetModule(i);
    if (!m || (r.selectedOnly && !m->selected)) continue;
    const std::string source = project.GetModuleSourcePath(*m);
    std::vector<std::string> hits;
    // Declared inside the loop, so one module's error is not reported again for the next.
    std::string unreadable;
    if (m->language == core::kLangStl)
      hits = editors::FindInStlFile(source, r.text, r.matchCase, r.operandsOnly, opt, &unreadable);
    else if (m->language == core::kLangLdr)
      hits = ladder::FindOperandInLadder(source, r.text, r.matchCase, r.operandsOnly, opt, &unreadable);
    // A program that could not be searched is said: its hits are not in the count.
    if (!unreadable.empty()) out("ERROR: " + unreadable + "\r\n");
    for (const std::string& hit : hits) {
      out(hit);
      ++total;
    }
  }
  return total;
}

CGlobalFindDlg::CGlobalFindDlg(QWidget* parent, const GlobalFindRequest& start) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Global Find"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
  find_ = new QLineEdit(AnsiToQString(start.text), this);
  find_->setObjectName(QStringLiteral("1018"));
  grid->addWidget(find_, 0, 1);
  auto* pick = new QPushButton(QStringLiteral("..."), this);
  pick->setObjectName(QStringLiteral("1089"));
  // Push buttons in a dialog are auto-default; without this, Enter could open the operand picker
  // instead of accepting the dialog.
  pick->setAutoDefault(false);
  grid->addWidget(pick, 0, 2);
  matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
  matchCase_->setObjectName(QStringLiteral("1000"));
  matchCase_->setChecked(start.matchCase);
  operandsOnly_ = new QCheckBox(QStringLiteral("Match operands only"), this);
  operandsOnly_->setObjectName(QStringLiteral("1001"));
  operandsOnly_->setChecked(start.operandsOnly);
  selectedOnly_ = new QCheckBox(QStringLiteral("Selected programs only"), this);
  selectedOnly_->setObjectName(QStringLiteral("1002"));
  selectedOnly_->setChecked(start.selectedOnly);
  grid->addWidget(matchCase_, 1, 0, 1, 3);
  grid->addWidget(operandsOnly_, 2, 0, 1, 3);
  grid->addWidget(selectedOnly_, 3, 0, 1, 3);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, 4, 0, 1, 3);
  connect(operandsOnly_, &QCheckBox::clicked, this, [this] { OperandsOnlyChanged(); });
  connect(pick, &QPushButton::clicked, this, [this] {
    std::string text = QStringToAnsi(find_->text());
    if (PickOperand(this, text)) find_->setText(AnsiToQString(text));
  });
  // The clicked signal comes from the user's click, not from setChecked, so the starting state has
  // to be applied here once.
  OperandsOnlyChanged();
}

void CGlobalFindDlg::OperandsOnlyChanged() {
  // The earlier tick is not remembered: switching operand search off again enables the box but
  // leaves it cleared.
  if (operandsOnly_->isChecked()) matchCase_->setChecked(false);
  matchCase_->setEnabled(!operandsOnly_->isChecked());
}

GlobalFindRequest CGlobalFindDlg::Request() const {
  // The values follow the field order of GlobalFindRequest; the three flags are all bool, so a
  // swapped pair would still compile.
  return {QStringToAnsi(find_->text()), matchCase_->isChecked(), operandsOnly_->isChecked(),
          selectedOnly_->isChecked()};
}

}  // namespace ws
