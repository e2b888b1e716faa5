/*
 * Puts a window over the export model and passes user actions on to it. An action changes the
 * model first, then ShowItems rewrites the folder edit and the list from it, so row n of the list
 * is item n of the model. The name goes both ways: a row that becomes current fills the field, and
 * accept reads the field back before the model checks it.
 */
#include "export_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "dialog_parts.h"
#include "platui/icons.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// Ids of the dialog's own controls.
constexpr int kName = 1000, kForm = 1053;

}  // namespace

// The model is held by reference and must outlive the dialog. The first fill comes last, through
// Refill, because ShowItems needs folder_ and list_ to exist.
CModuleExportDlg::CModuleExportDlg(ModuleExportModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("509");
  setWindowTitle("Export Module to Library");
  auto* grid = new QGridLayout(this);

  const LibraryFolderRow folderRow =
      AddLibraryFolderRow(this, grid, [this](const std::string& folder) { ChooseTypedFolder(folder); });
  folder_ = folderRow.folder;
  list_ = AddLibraryFileList(this, grid, 110, QAbstractItemView::SingleSelection);

  grid->addWidget(new QLabel("Name:", this), 3, 0);
  name_ = new QLineEdit(platui::AnsiToQString(model_.Name()), this);
  platui::SetControlId(name_, kName);
  grid->addWidget(name_, 3, 1);
  form_ = new QComboBox(this);
  platui::SetControlId(form_, kForm);
  for (const std::string& f : model_.Forms()) form_->addItem(platui::AnsiToQString(f));
  form_->setCurrentIndex(model_.Source());
  // A statement list module (language 1) gives two entries with index 1 chosen; an imported module
  // gives one entry and a disabled box.
  form_->setEnabled(model_.FormsEnabled());
  grid->addWidget(form_, 3, 2, 1, 2);

  grid->addWidget(OkCancel(this), 4, 0, 1, 4);

  auto chooseTyped = [this](const std::string& folder) { ChooseTypedFolder(folder); };
  ConnectLibraryForm(
      form_, this, folder_, [this](int i) { model_.SetSource(i); }, chooseTyped, [this] { ShowItems(); });
  // The chooser starts at the folder shown, or at the one typed there.
  ConnectLibraryBrowse(folderRow.browse, this, [this] { return platui::QStringToPath(folder_->text()); }, chooseTyped);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    model_.SortBy(c);
    ShowItems();
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    // There may be no current row, and then the name in the field stays.
    if (!cur) return;
    model_.SelectItem(list_->indexOfTopLevelItem(cur));
    name_->setText(platui::AnsiToQString(model_.Name()));
  });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(420, 360);
  // The name first: Return then exports under it, as OK does.
  name_->setFocus();
  Refill();
}

void CModuleExportDlg::Refill() {
  model_.Fill();
  ShowItems();
}

// setText also resets the edit's modified flag, so the folder shown counts as listed. The signal
// block keeps the rebuilding of rows away from the currentItemChanged handler, which would replace
// a name the user typed.
void CModuleExportDlg::ShowItems() {
  folder_->setText(platui::PathToQString(model_.Folder()));
  const QSignalBlocker block(list_);
  FillLibraryFileList(list_, model_.Items());
}

void CModuleExportDlg::ChooseTypedFolder(const std::string& folder) {
  model_.ChooseFolder(folder);
  ShowItems();
}

// With a typed folder pending, the first OK only lists it and the dialog stays open; a second OK
// goes on to the export. The typed name reaches the model only here, and a false from the model's
// Accept keeps the window open for another try.
void CModuleExportDlg::accept() {
  // A folder typed but not yet listed is listed first: the files to take are chosen there.
  if (TakeTypedFolder(folder_, [this](const std::string& folder) { ChooseTypedFolder(folder); })) return;
  model_.SetName(platui::QStringToAnsi(name_->text()));
  if (model_.Accept()) QDialog::accept();
}

}  // namespace ws
