#include "export_dialog.h"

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

// Ids of the dialog's controls.
constexpr int kName = 1000, kFolder = 1064, kBrowse = 1089, kForm = 1053, kList = 1055, kListStyle = 1044,
              kReportStyle = 1007;

}  // namespace

CModuleExportDlg::CModuleExportDlg(ModuleExportModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("509");
  setWindowTitle("Export Module to Library");
  auto* grid = new QGridLayout(this);

  grid->addWidget(new QLabel("Directory:", this), 0, 0);
  folder_ = new QLineEdit(this);
  folder_->setReadOnly(true);
  platui::SetControlId(folder_, kFolder);
  grid->addWidget(folder_, 0, 1, 1, 2);
  auto* browse = new QPushButton("...", this);
  platui::SetControlId(browse, kBrowse);
  grid->addWidget(browse, 0, 3);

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
  list_->setColumnWidth(1, 110);
  list_->setColumnWidth(2, 70);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // List style at start: the file names alone.
  list_->setHeaderHidden(true);
  list_->setColumnHidden(1, true);
  list_->setColumnHidden(2, true);
  grid->addWidget(list_, 2, 0, 1, 4);

  grid->addWidget(new QLabel("Name:", this), 3, 0);
  name_ = new QLineEdit(QString::fromStdString(model_.Name()), this);
  platui::SetControlId(name_, kName);
  grid->addWidget(name_, 3, 1);
  form_ = new QComboBox(this);
  platui::SetControlId(form_, kForm);
  for (const std::string& f : model_.Forms()) form_->addItem(QString::fromStdString(f));
  form_->setCurrentIndex(model_.Source());
  form_->setEnabled(model_.FormsEnabled());
  grid->addWidget(form_, 3, 2, 1, 2);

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
  connect(form_, &QComboBox::currentIndexChanged, this, [this](int i) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.SetSource(i);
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
    model_.SortBy(c);
    ShowItems();
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    if (!cur) return;
    model_.SelectItem(list_->indexOfTopLevelItem(cur));
    name_->setText(QString::fromStdString(model_.Name()));
  });
  connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(420, 360);
  Refill();
}

void CModuleExportDlg::Refill() {
  model_.Fill();
  ShowItems();
}

void CModuleExportDlg::ShowItems() {
  folder_->setText(QString::fromStdString(model_.Folder()));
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
}

void CModuleExportDlg::accept() {
  model_.SetName(name_->text().toStdString());
  if (model_.Accept()) QDialog::accept();
}

}  // namespace ws
