/*
 * Shows the windows for opening, selecting and creating modules and for choosing a language, while
 * the data and the decisions stay in the models. In the dialogs with a module list, a filter or a
 * click on a heading changes the model, and ShowItems then rebuilds the rows from it through
 * ShowModuleRows. Rows and model items are matched by position alone, so a selection or a tick has
 * to reach the model before the model reorders its items. On OK, accept first moves the state of
 * the controls into the model and then calls the model's own Accept.
 */
#include "module_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "wsframe/ansi_text.h"
#include "wsframe/ids.h"
#include "wsframe/ws_strings.h"
#include "dialog_parts.h"
#include "platui/icons.h"
#include "platui/widgets.h"
#include "tree_images.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// The index is set before the callers connect the box, so the initial choice starts no refill. An
// index of -1 leaves the box without a choice.
QComboBox* Combo(QWidget* parent, int id, const std::vector<std::string>& items, int index) {
  auto* c = new QComboBox(parent);
  platui::SetControlId(c, id);
  for (const std::string& s : items) c->addItem(platui::AnsiToQString(s));
  c->setCurrentIndex(index);
  return c;
}

// Qt can keep an item current after its selection is gone, so both are asked; -1 stands for no
// choice.
int Row(QTreeWidget* list) {
  QTreeWidgetItem* cur = list->currentItem();
  return cur && cur->isSelected() ? list->indexOfTopLevelItem(cur) : -1;
}

// Row 0: the language and type filters and the list's style buttons; the list below them.
void PlaceModuleList(QGridLayout* grid, QComboBox* language, QComboBox* type, QPushButton* listBtn, QPushButton* repBtn,
                     QTreeWidget* list) {
  grid->addWidget(language, 0, 0);
  grid->addWidget(type, 0, 1);
  grid->addWidget(listBtn, 0, 2);
  grid->addWidget(repBtn, 0, 3);
  grid->addWidget(list, 1, 0, 1, 4);
}

// The language and type filters of the Open Program and Select Programs dialogs.
template <class Model>
void ConnectModuleFilters(QDialog* dlg, QComboBox* language, QComboBox* type, Model& model, std::function<void()> show) {
  // The model is captured by reference and has to outlive these connections.
  ConnectRefill(language, dlg, [&model](int i) { model.SetLanguageIndex(i); }, show);
  ConnectRefill(type, dlg, [&model](int i) { model.SetTypeIndex(i); }, show);
}

// A row outside the list changes nothing. That covers -1 for no selection as well as row 0 of an
// empty list.
void SelectRow(QTreeWidget* list, int row) {
  if (row < 0 || row >= list->topLevelItemCount()) return;
  list->setCurrentItem(list->topLevelItem(row));
}

}  // namespace

// The list belongs to the dialog as its Qt parent. The two style buttons go back through the
// pointers, which must not be null, because each dialog places them in its own layout.
QTreeWidget* MakeModuleList(QWidget* dialog, bool report, QPushButton** listButton, QPushButton** repButton) {
  auto* list = new QTreeWidget(dialog);
  platui::SetControlId(list, kIdModuleList);
  list->setColumnCount(2);
  list->setHeaderLabels({AnsiToQString(Str(str::kModuleColumnName)), AnsiToQString(Str(str::kModuleColumnComment))});
  list->setColumnWidth(0, 135);
  // A click on a heading sorts by its column: Qt's header takes clicks only when told to.
  list->header()->setSectionsClickable(true);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  const ListStyleButtons style = MakeListStyleButtons(dialog);
  ConnectListStyle(list, style, report);
  *listButton = style.list;
  *repButton = style.rep;
  return list;
}

// The name column keeps its width unless a name with its image (and check box) needs more.
void FitNameColumn(QTreeWidget* list) {
  // A name that needs 180 pixels gets 180, one that needs 90 still gets 135.
  list->resizeColumnToContents(0);
  list->setColumnWidth(0, std::max(135, list->columnWidth(0)));
}

// Builds all rows anew, so selection and check marks are gone afterwards and the caller has to
// restore them.
void ShowModuleRows(QTreeWidget* list, const std::vector<core::ModuleEntry*>& items) {
  // Without the blocker the rebuild could send currentItemChanged, which the New Program dialog
  // answers by loading a row into its fields.
  const QSignalBlocker block(list);
  list->clear();
  for (const core::ModuleEntry* e : items) {
    auto* row = new QTreeWidgetItem(list, {platui::AnsiToQString(ModuleRowName(*e)),
                                           AnsiToQString(e->comment)});
    row->setIcon(0, StripIcon(LanguageImage(e->language)));
  }
  FitNameColumn(list);
  list->resizeColumnToContents(1);
  // An empty list is disabled, and comes back to life with the next refill that has rows.
  list->setEnabled(!items.empty());
}

// ---- Open Program ----

CModuleOpenDlg::CModuleOpenDlg(ModuleOpenModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("376");
  setWindowTitle(platui::AnsiToQString(model_.Caption()));
  auto* grid = new QGridLayout(this);
  auto* language = Combo(this, kIdLanguageCombo, model_.LanguageItems(), model_.LanguageIndex());
  auto* type = Combo(this, kIdTypeCombo, model_.TypeItems(), model_.TypeIndex());
  QPushButton *listBtn = nullptr, *repBtn = nullptr;
  list_ = MakeModuleList(this, true, &listBtn, &repBtn);
  PlaceModuleList(grid, language, type, listBtn, repBtn, list_);
  auto* buttons = OkCancel(this);
  auto* import = buttons->addButton("Import...", QDialogButtonBox::ActionRole);
  platui::SetControlId(import, kIdImportButton);
  import->setVisible(model_.Config().offerImport);
  grid->addWidget(buttons, 2, 0, 1, 4);

  ConnectModuleFilters(this, language, type, model_, [this] { ShowItems(); });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    // The row number counts in the order now shown, so the model has to get it before SortBy.
    // ShowItems then selects the row the model reports.
    model_.Select(Row(list_));
    model_.SortBy(c);
    ShowItems();
  });
  // Activating a row takes the same way as OK, so the model can refuse here too.
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  connect(import, &QPushButton::clicked, this, [this] {
    // importModule is looked up at the click, not in the constructor, because Run assigns it only
    // after the dialog is built. With no function set, or null from it, the dialog just stays
    // open.
    core::ModuleEntry* m = importModule ? importModule() : nullptr;
    if (!m) return;
    model_.SetResult(m);
    // The base class is called directly: this class's own accept would pass the list's row to the
    // model and could put it in place of the imported module.
    QDialog::accept();
  });
  resize(420, 340);
  ShowItems();
}

// Start has to succeed before the window is built. True means both that the dialog was accepted
// and that the model holds a result, so the caller can use Result() without a null check.
bool CModuleOpenDlg::Run(ModuleOpenModel& model, QWidget* parent, const std::function<core::ModuleEntry*()>& import) {
  if (!model.Start()) return false;
  CModuleOpenDlg dlg(model, parent);
  dlg.importModule = import;
  return dlg.exec() == QDialog::Accepted && model.Result();
}

void CModuleOpenDlg::ShowItems() {
  ShowModuleRows(list_, model_.Items());
  SelectRow(list_, model_.Selected());
}

// With no row selected the model gets -1; if it refuses, the dialog stays open.
void CModuleOpenDlg::accept() {
  model_.Select(Row(list_));
  if (model_.Accept()) QDialog::accept();
}

// ---- Select Programs for Download ----

CModuleSelectDlg::CModuleSelectDlg(ModuleSelectModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("372");
  setWindowTitle("Select Programs for Download");
  auto* grid = new QGridLayout(this);
  auto* language = Combo(this, kIdLanguageCombo, {Str(str::kFilterAllLanguages), "STL", "LDR", "OBJ"}, model_.LanguageIndex());
  auto* type = Combo(this, kIdTypeCombo,
                     {Str(str::kFilterAllTypes), Str(str::kTreePrograms), Str(str::kTreeCmps), Str(str::kTreeCfms)},
                     model_.TypeIndex());
  QPushButton *listBtn = nullptr, *repBtn = nullptr;
  list_ = MakeModuleList(this, true, &listBtn, &repBtn);
  PlaceModuleList(grid, language, type, listBtn, repBtn, list_);
  grid->addWidget(OkCancel(this), 2, 0, 1, 4);
  ConnectModuleFilters(this, language, type, model_, [this] { ShowItems(); });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    // The ticks exist only in the rows, which ShowItems throws away, and they are stored by
    // position, so they are taken before the sort.
    TakeChecks();
    model_.SortBy(c);
    ShowItems();
  });
  resize(420, 340);
  model_.Fill();
  ShowItems();
}

void CModuleSelectDlg::ShowItems() {
  ShowModuleRows(list_, model_.Items());
  // Setting a check state is what gives a row its check box; ShowModuleRows creates the rows
  // without one.
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setCheckState(0, model_.Checked(i) ? Qt::Checked : Qt::Unchecked);
  // ShowModuleRows measured the column before the check boxes were there, so it is fitted again to
  // make room for them.
  FitNameColumn(list_);
  SelectRow(list_, 0);
}

// Has to run while the rows still stand in the order of the model's items, since row i is stored
// as item i.
void CModuleSelectDlg::TakeChecks() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    model_.SetChecked(i, list_->topLevelItem(i)->checkState(0) == Qt::Checked);
}

// The model has no say in closing here: the dialog ends as accepted whatever is ticked, even
// nothing.
void CModuleSelectDlg::accept() {
  TakeChecks();
  model_.Accept();
  QDialog::accept();
}

// ---- New Program ----

CModuleNewDlg::CModuleNewDlg(ModuleNewModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("370");
  setWindowTitle(platui::AnsiToQString(model_.Caption()));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Type:", this), 0, 0);
  type_ = Combo(this, kIdKind, {"Program", "CMP", "CFM"}, model_.type);
  grid->addWidget(type_, 0, 1);
  grid->addWidget(new QLabel("Number:", this), 0, 2);
  number_ = new QLineEdit(this);
  platui::SetControlId(number_, kIdNumber);
  grid->addWidget(number_, 0, 3);
  grid->addWidget(new QLabel("Version:", this), 0, 4);
  std::vector<std::string> versions = ModuleNewModel::VersionItems();
  version_ = Combo(this, kIdVersion, versions, model_.versionIndex);
  // Version 0 is not offered, but a module of version 0 keeps it until another is chosen: the box
  // shows it rather than nothing.
  version_->setPlaceholderText("0");
  grid->addWidget(version_, 0, 5);
  grid->addWidget(new QLabel("Comment:", this), 1, 0);
  comment_ = new QLineEdit(this);
  platui::SetControlId(comment_, kIdComment);
  comment_->setMaxLength(static_cast<int>(ModuleNewModel::kMaxComment));
  grid->addWidget(comment_, 1, 1, 1, 5);
  QPushButton *listBtn = nullptr, *repBtn = nullptr;
  list_ = MakeModuleList(this, true, &listBtn, &repBtn);
  auto* styles = new QHBoxLayout;
  styles->addStretch();
  styles->addWidget(listBtn);
  styles->addWidget(repBtn);
  grid->addLayout(styles, 2, 0, 1, 6);
  grid->addWidget(list_, 3, 0, 1, 6);
  grid->addWidget(OkCancel(this), 4, 0, 1, 6);

  // A new type refills only the list; this connection does not call ShowFields, so the other
  // fields keep what was typed.
  ConnectRefill(type_, this, [this](int i) { model_.SetType(i); }, [this] { ShowItems(); });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    model_.SortBy(c);
    ShowItems();
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    // No current row means there is nothing to copy, and the fields keep their contents.
    if (!cur) return;
    model_.SelectItem(list_->indexOfTopLevelItem(cur));
    ShowFields();
  });
  resize(460, 360);
  // Fill comes first, so that the fields and the list show what it prepared.
  model_.Fill();
  ShowFields();
  ShowItems();
  // The number is what the user types first: the field starts with the focus, its text selected
  // so that typing replaces the proposal.
  number_->setFocus();
  number_->selectAll();
}

void CModuleNewDlg::ShowItems() {
  ShowModuleRows(list_, model_.Items());
  // No row is current after a refill, so the list does not put a module into the fields until one
  // is chosen.
  list_->setCurrentItem(nullptr);
}

// Copies the model into the controls, replacing what was typed; TakeFields is the way back.
void CModuleNewDlg::ShowFields() {
  comment_->setText(AnsiToQString(model_.comment));
  number_->setText(platui::AnsiToQString(model_.numberText));
  version_->setCurrentIndex(model_.versionIndex);
  if (type_->currentIndex() != model_.type) {
    // The box is connected to SetType and ShowItems. Without the blocker, choosing a row that
    // changes the type would refill the list while that choice is still being handled.
    const QSignalBlocker block(type_);
    type_->setCurrentIndex(model_.type);
  }
}

void CModuleNewDlg::TakeFields() {
  model_.comment = QStringToAnsi(comment_->text());
  model_.numberText = platui::QStringToAnsi(number_->text());
  // The index is -1 while the box shows its placeholder, so the model can tell a kept version 0
  // from the offered ones.
  model_.versionIndex = version_->currentIndex();
  model_.type = type_->currentIndex();
}

void CModuleNewDlg::accept() {
  TakeFields();
  if (model_.Accept()) {
    QDialog::accept();
  } else {
    // After a refusal the dialog stays open with what was typed, and the cursor goes to the
    // number.
    number_->setFocus();
  }
}

// ---- language ----

CModuleLangDlg::CModuleLangDlg(ModuleLangModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("373");
  setWindowTitle("New Program");
  auto* grid = new QGridLayout(this);
  list_ = new QTreeWidget(this);
  platui::SetControlId(list_, kIdModuleList);
  list_->setHeaderLabels({"Language"});
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row per item in the same order, so the row number taken in accept is also the index into
  // items.
  for (const ModuleLangModel::Item& it : model_.items) {
    auto* row = new QTreeWidgetItem(list_, {platui::AnsiToQString(it.name)});
    row->setIcon(0, StripIcon(LanguageImage(it.language)));
  }
  list_->resizeColumnToContents(0);
  // The list shows its first row as current once it has the focus: that row is the choice, so
  // OK takes what the user sees.
  list_->setCurrentItem(list_->topLevelItem(0));
  grid->addWidget(list_, 0, 0);
  grid->addWidget(OkCancel(this), 1, 0);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(260, 200);
}

void CModuleLangDlg::accept() {
  // Row gives -1 when the selection was cleared, and the model's Accept then decides whether the
  // dialog may close.
  model_.selected = Row(list_);
  if (model_.Accept()) QDialog::accept();
}

}  // namespace ws
