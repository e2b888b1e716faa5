#include "import_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "platui/icons.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "tree_images.h"

namespace ws {

namespace {

constexpr int kFolder = 1064, kBrowse = 1089, kForm = 1053, kList = 1055, kListStyle = 1044, kReportStyle = 1007,
              kInfo = 1051;

}  // namespace

CModuleImportDlg::CModuleImportDlg(ModuleImportModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("375");
  setWindowTitle("Import Module from Library");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Directory:", this), 0, 0);
  folder_ = new QLineEdit(this);
  folder_->setReadOnly(true);
  platui::SetControlId(folder_, kFolder);
  grid->addWidget(folder_, 0, 1, 1, 2);
  auto* browse = new QPushButton("...", this);
  platui::SetControlId(browse, kBrowse);
  grid->addWidget(browse, 0, 3);

  auto* form = new QComboBox(this);
  platui::SetControlId(form, kForm);
  for (const std::string& f : ModuleImportModel::Forms()) form->addItem(QString::fromStdString(f));
  form->setCurrentIndex(model_.Language());
  grid->addWidget(form, 1, 0, 1, 2);
  auto* listBtn = new QPushButton("List", this);
  auto* repBtn = new QPushButton("Rep", this);
  platui::SetControlId(listBtn, kListStyle);
  platui::SetControlId(repBtn, kReportStyle);
  platui::SetListStyleIcons(listBtn, repBtn);
  listBtn->setCheckable(true);
  repBtn->setCheckable(true);
  listBtn->setChecked(true);
  grid->addWidget(listBtn, 1, 2);
  grid->addWidget(repBtn, 1, 3);

  list_ = new QTreeWidget(this);
  platui::SetControlId(list_, kList);
  list_->setColumnCount(3);
  list_->setHeaderLabels({"File", "Date", "Size"});
  list_->setColumnWidth(0, 200);
  list_->setColumnWidth(1, 120);
  list_->setColumnWidth(2, 70);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(model_.single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderHidden(true);
  list_->setColumnHidden(1, true);
  list_->setColumnHidden(2, true);
  grid->addWidget(list_, 2, 0, 1, 4);
  info_ = new QLabel(this);
  platui::SetControlId(info_, kInfo);
  info_->setWordWrap(true);
  grid->addWidget(info_, 3, 0, 1, 4);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  platui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  platui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  grid->addWidget(buttons, 4, 0, 1, 4);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto style = [this, listBtn, repBtn](bool report) {
    listBtn->setChecked(!report);
    repBtn->setChecked(report);
    list_->setHeaderHidden(!report);
    list_->setColumnHidden(1, !report);
    list_->setColumnHidden(2, !report);
  };
  connect(listBtn, &QPushButton::clicked, this, [style] { style(false); });
  connect(repBtn, &QPushButton::clicked, this, [style] { style(true); });
  connect(form, &QComboBox::currentIndexChanged, this, [this](int i) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.SetLanguage(i);
    QApplication::restoreOverrideCursor();
    ShowItems();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    platui::FileDialogRequest r;
    r.kind = platui::FileDialogRequest::kFolder;
    r.title = "Please select a directory";
    r.initial = model_.Folder();
    r.owner = this;
    std::string chosen;
    if (!platui::RunFileDialog(r, chosen)) return;
    model_.ChooseFolder(chosen);
    ShowItems();
  });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    TakeSelection();
    model_.SortBy(c);
    ShowItems();
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    TakeSelection();
    info_->setText(QString::fromStdString(model_.Information()));
  });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(440, 380);
  model_.Fill();
  ShowItems();
}

void CModuleImportDlg::ShowItems() {
  folder_->setText(QString::fromStdString(model_.Folder()));
  {
    const QSignalBlocker block(list_);
    list_->clear();
    for (const LibraryItem& it : model_.Items()) {
      auto* row = new QTreeWidgetItem(list_, {QString::fromStdString(it.fileName),
                                              QString::fromStdString(LibraryDateText(it.date)),
                                              QString::fromStdString(LibrarySizeText(it.size))});
      row->setTextAlignment(2, Qt::AlignRight);
      row->setIcon(0, StripIcon(LanguageImage(it.language)));
    }
    list_->resizeColumnToContents(2);
    // The current item first: setting it selects it alone.
    if (!model_.Selection().empty()) list_->setCurrentItem(list_->topLevelItem(model_.Selection().back()));
    for (int r : model_.Selection()) list_->topLevelItem(r)->setSelected(true);
  }
  info_->setText(QString::fromStdString(model_.Information()));
}

void CModuleImportDlg::TakeSelection() {
  std::vector<int> rows;
  for (QTreeWidgetItem* it : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(it));
  model_.SetSelection(rows);
}

void CModuleImportDlg::accept() {
  TakeSelection();
  switch (model_.Accept()) {
    case ModuleImportModel::Outcome::kOk: QDialog::accept(); break;
    case ModuleImportModel::Outcome::kCancel: reject(); break;
    case ModuleImportModel::Outcome::kStay: break;
  }
}

}  // namespace ws
