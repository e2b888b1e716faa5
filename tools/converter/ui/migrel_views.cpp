/*
 * Shows the windows in which a user picks a folder, the projects and a controller type, and passes
 * each choice to the models that do the work. The folder page changes its FolderTree first and
 * then rebuilds the matching part of the widget, whose nodes hold raw pointers to the tree's
 * items. The chosen folder reaches the project page through the wizard's chosenFolder, which the
 * project picker may rewrite. Finish converts the selected rows and leaves the results in the
 * wizard for its caller.
 */
#include "migrel_views.h"
#include "platui/ansi.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/services.h"
#include "platui/widgets.h"

namespace migrel {

namespace {

QString Res(unsigned id, const char* english) { return platui::AnsiToQString(core::ResText(id, english)); }
// Texts of the old files are in the ANSI code page.
QString FromAnsi(const std::string& s) { return platui::AnsiToQString(s); }

// Drives get the style's drive icons, and other images the folder icon. The open folder is added
// for the Selected mode, so a selected row shows an open folder without any code on selection.
QIcon FolderIcon(int image) {
  QStyle* st = QApplication::style();
  switch (image) {
    case kImageRemovable: return st->standardIcon(QStyle::SP_DriveFDIcon);
    case kImageCdRom: return st->standardIcon(QStyle::SP_DriveCDIcon);
    case kImageFixed: return st->standardIcon(QStyle::SP_DriveHDIcon);
    default: {
      QIcon icon = st->standardIcon(QStyle::SP_DirClosedIcon);
      icon.addPixmap(st->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
      return icon;
    }
  }
}

// Gives null for a null node and also for a placeholder node, which carries no pointer.
FolderItem* ItemOf(QTreeWidgetItem* node) {
  return node ? static_cast<FolderItem*>(node->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

SelectControllerDialog::SelectControllerDialog(int proposal, QWidget* parent)
    : QDialog(parent), proposal_(proposal), choice_(proposal) {
  platui::SetControlId(this, kIdSelectControllerDialog);
  setWindowTitle("Select Controller");
  auto* lay = new QVBoxLayout(this);
  auto* group = new QButtonGroup(this);
  // One index serves as type number, as id in the button group and as offset from
  // kIdFirstTypeButton, so the order of kTypeLabels decides what Ask returns.
  for (int i = 0; i < static_cast<int>(kTypeLabels.size()); ++i) {
    auto* b = new QRadioButton(kTypeLabels[static_cast<std::size_t>(i)], this);
    platui::SetControlId(b, kIdFirstTypeButton + i);
    group->addButton(b, i);
    lay->addWidget(b);
    if (i == proposal) b->setChecked(true);
  }
  auto* ok = new QPushButton("OK", this);
  platui::SetControlId(ok, kIdOk);
  ok->setDefault(true);
  lay->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this, group] {
    // checkedId is -1 when no button is checked, as with a proposal outside the labels; choice_
    // then keeps the proposal.
    if (group->checkedId() >= 0) choice_ = group->checkedId();
    accept();
  });
  // Closing it any other way keeps the proposal: the conversion cannot be cancelled here.
  connect(this, &QDialog::rejected, this, [this] { choice_ = proposal_; });
  platui::KeepCaptionWhole(*this);
}

int SelectControllerDialog::Ask(int proposal, QWidget* parent) {
  SelectControllerDialog d(proposal, parent);
  d.exec();
  return d.Choice();
}

void ShowAboutBox(QWidget* parent) {
  QMessageBox box(QMessageBox::NoIcon, "About Migrel", "ZVK  V3 to V4 Conversion", QMessageBox::Ok, parent);
  box.exec();
}

DirPage::DirPage(MigrelWizard* sheet, std::vector<std::string> roots)
    : sheet_(sheet), roots_(std::move(roots)), view_(new QTreeWidget(this)) {
  platui::SetControlId(this, kIdDirPage);
  setTitle(Res(129, "ZVK 3 to 4 Converter - Select ZVK 3.x Project Directory"));
  platui::SetControlId(view_, kIdFolderTree);
  view_->setHeaderHidden(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(view_);
  connect(view_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { Expanded(n); });
  connect(view_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) { Collapsed(n); });
  // The guard drops changes made while the page rebuilds its own nodes, as well as a null or
  // placeholder item. completeChanged makes the wizard ask isComplete again and so updates Next.
  connect(view_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n, QTreeWidgetItem*) {
    if (busy_ || !ItemOf(n)) return;
    tree_.Select(ItemOf(n));
    sheet_->chosenFolder = tree_.Chosen();
    emit completeChanged();
  });
}

// Rebuilds everything below node from the model. It has to follow each Expand or Collapse of the
// tree, because these replace model children and the old nodes would keep pointers to items that
// are gone.
void DirPage::Fill(QTreeWidgetItem* node, const FolderItem& item) {
  for (QTreeWidgetItem* c : node->takeChildren()) delete c;
  for (const auto& child : item.children) {
    // A placeholder becomes an empty node without text or pointer. It is there so that the parent
    // shows a handle to open it.
    auto* c = new QTreeWidgetItem(node);
    if (child->placeholder) continue;
    c->setText(0, platui::AnsiToQString(child->label));
    c->setIcon(0, FolderIcon(child->image));
    c->setData(0, Qt::UserRole, QVariant::fromValue<void*>(child.get()));
    Fill(c, *child);
  }
}

void DirPage::initializePage() {
  // Only the Next button: the first page has no Back.
  if (built_) return;
  // A second call, as after a restart of the wizard, keeps the tree as it is.
  built_ = true;
  busy_ = true;
  tree_.Build(roots_);
  for (const auto& root : tree_.Roots()) {
    auto* n = new QTreeWidgetItem(view_);
    n->setText(0, platui::AnsiToQString(root->label));
    n->setIcon(0, FolderIcon(root->image));
    n->setData(0, Qt::UserRole, QVariant::fromValue<void*>(root.get()));
    Fill(n, *root);
  }
  // Build has already selected and expanded the first root in the model. busy_ is still set, so
  // showing this in the widget does not run Expand or Select a second time.
  if (QTreeWidgetItem* first = view_->topLevelItem(0)) {
    view_->setCurrentItem(first);
    first->setExpanded(true);
  }
  busy_ = false;
  sheet_->chosenFolder = tree_.Chosen();
  emit completeChanged();
}

void DirPage::Expanded(QTreeWidgetItem* node) {
  if (busy_) return;
  FolderItem* item = ItemOf(node);
  busy_ = true;
  // setExpanded(false) emits itemCollapsed at once; busy_ keeps Collapsed from answering it.
  if (!tree_.Expand(item)) node->setExpanded(false);  // an item without subfolders does not open
  else Fill(node, *item);
  busy_ = false;
}

void DirPage::Collapsed(QTreeWidgetItem* node) {
  if (busy_) return;
  FolderItem* item = ItemOf(node);
  busy_ = true;
  tree_.Collapse(item);
  Fill(node, *item);
  busy_ = false;
}

bool DirPage::isComplete() const { return tree_.CanGoNext(); }

ProjPage::ProjPage(MigrelWizard* sheet) : sheet_(sheet), list_(new QListWidget(this)) {
  platui::SetControlId(this, kIdProjPage);
  setTitle(Res(130, "ZVK 3 to 4 Converter - Select one or more ZVK Projects"));
  platui::SetControlId(list_, kIdProjectList);
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(list_);
  setFinalPage(true);
}

void ProjPage::initializePage() {
  list_->clear();
  // The picker may replace chosenFolder with the folder where it found the list, and validatePage
  // later passes that one on. List row i is line i of the picker, so rows can be given to Finish
  // as plain indexes.
  picker_.FillProjectList(sheet_->chosenFolder);
  for (const std::string& line : picker_.Lines()) list_->addItem(FromAnsi(line));
}

// Returns true in each case, so the wizard closes even when a conversion failed or nothing was
// selected; the caller looks at results, which is empty when no row was selected.
bool ProjPage::validatePage() {
  std::vector<int> rows;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) rows.push_back(i);
  sheet_->results.clear();
  if (rows.empty()) return true;
  // Override cursors are stacked by Qt, so this one needs the matching restore after Finish.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  sheet_->results = picker_.Finish(rows, sheet_->ProjectsDir(), sheet_->chosenFolder, sheet_->RuntimeBase(),
                                   sheet_->SelectController());
  QApplication::restoreOverrideCursor();
  return true;
}

MigrelWizard::MigrelWizard(std::string projectsDir, std::string runtimeBase, std::vector<std::string> roots,
                           std::function<int(int)> selectController, QWidget* parent)
    : QWizard(parent),
      projectsDir_(std::move(projectsDir)),
      runtimeBase_(std::move(runtimeBase)),
      selectController_(std::move(selectController)) {
  setWindowTitle(Res(102, "ZVK-XKJ V3.x to V4 Converter"));
  setWizardStyle(QWizard::ClassicStyle);
  setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon));
  addPage(new DirPage(this, std::move(roots)));
  addPage(new ProjPage(this));
  const QString about = Res(101, "&About ZVK 3 to 4 Converter...");
  // An empty text leaves the wizard without the About button.
  if (!about.isEmpty()) {
    setButtonText(QWizard::CustomButton1, about);
    setOption(QWizard::HaveCustomButton1, true);
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
      if (which == QWizard::CustomButton1) ShowAboutBox(this);
    });
  }
  setOption(QWizard::NoCancelButton, false);
  resize(560, 420);
}

}  // namespace migrel
