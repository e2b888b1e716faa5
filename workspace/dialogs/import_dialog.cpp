/*
 * Puts a window over the import model and keeps the selection in step both ways. TakeSelection
 * sends the selected row numbers to the model, whose information text then goes below the list;
 * ShowItems writes folder, rows and selection back after a refill or a sort. Row numbers serve as
 * item indexes, so ShowItems has to follow whatever changes the model's items.
 */
#include "import_dialog.h"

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
constexpr int kForm = 1053, kInfo = 1051;

}  // namespace

// model_.single is read once, for the list's selection mode, so it must be set before the dialog
// is built. The combo gets its index before it is connected, which leaves the one fill at the end
// as the only one during construction.
CModuleImportDlg::CModuleImportDlg(ModuleImportModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("375");
  setWindowTitle("Import Module from Library");
  auto* grid = new QGridLayout(this);
  const LibraryFolderRow folderRow =
      AddLibraryFolderRow(this, grid, [this](const std::string& folder) { ChooseTypedFolder(folder); });
  folder_ = folderRow.folder;

  auto* form = new QComboBox(this);
  platui::SetControlId(form, kForm);
  for (const std::string& f : ModuleImportModel::Forms()) form->addItem(platui::AnsiToQString(f));
  form->setCurrentIndex(model_.Language());
  grid->addWidget(form, 1, 0, 1, 2);
  list_ = AddLibraryFileList(this, grid, 120,
                             model_.single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  info_ = new QLabel(this);
  platui::SetControlId(info_, kInfo);
  info_->setWordWrap(true);
  grid->addWidget(info_, 3, 0, 1, 4);

  grid->addWidget(OkCancel(this), 4, 0, 1, 4);

  auto chooseTyped = [this](const std::string& folder) { ChooseTypedFolder(folder); };
  ConnectLibraryForm(
      form, this, folder_, [this](int i) { model_.SetLanguage(i); }, chooseTyped, [this] { ShowItems(); });
  // The chooser starts at the folder shown, or at the one typed there.
  ConnectLibraryBrowse(folderRow.browse, this, [this] { return platui::QStringToPath(folder_->text()); }, chooseTyped);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    // SortBy finds the selected files again by name in the new order, so the model must know the
    // present selection first.
    TakeSelection();
    model_.SortBy(c);
    ShowItems();
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    TakeSelection();
    info_->setText(platui::AnsiToQString(model_.Information()));
  });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(440, 380);
  // The files first: Return takes the selected ones, as OK does.
  list_->setFocus();
  model_.Fill();
  ShowItems();
}

// Without the signal block, clearing and selecting rows could run the selection handler. That
// would call TakeSelection on a half-built list and replace the model's selection while the loop
// below still walks it.
void CModuleImportDlg::ShowItems() {
  folder_->setText(platui::PathToQString(model_.Folder()));
  {
    const QSignalBlocker block(list_);
    FillLibraryFileList(list_, model_.Items());
    // The current item first: setting it selects it alone.
    if (!model_.Selection().empty()) list_->setCurrentItem(list_->topLevelItem(model_.Selection().back()));
    for (int r : model_.Selection()) list_->topLevelItem(r)->setSelected(true);
  }
  // Signals were blocked above, so the handler that normally sets this text did not run.
  info_->setText(platui::AnsiToQString(model_.Information()));
}

// selectedItems promises no row order; SetSelection sorts the numbers.
void CModuleImportDlg::TakeSelection() {
  std::vector<int> rows;
  for (QTreeWidgetItem* it : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(it));
  model_.SetSelection(rows);
}

void CModuleImportDlg::ChooseTypedFolder(const std::string& folder) {
  model_.ChooseFolder(folder);
  ShowItems();
}

// The window closes as accepted only when every selected file was imported. An import without a
// result closes it as rejected, and an empty selection keeps it open. As in the export dialog, a
// pending typed folder uses up the first OK.
void CModuleImportDlg::accept() {
  // A folder typed but not yet listed is listed first: the files to take are chosen there.
  if (TakeTypedFolder(folder_, [this](const std::string& folder) { ChooseTypedFolder(folder); })) return;
  TakeSelection();
  switch (model_.Accept()) {
    case ModuleImportModel::Outcome::kOk: QDialog::accept(); break;
    case ModuleImportModel::Outcome::kCancel: reject(); break;
    case ModuleImportModel::Outcome::kStay: break;
  }
}

}  // namespace ws
