/*
 * Shows the installed IO modules and driver scripts on two tab pages of one dialog, each page a
 * view over its own LibraryPageModel. A page hands the user's actions to its model and then calls
 * Show(), which rebuilds the list and sets the buttons from the model's state. The page itself
 * keeps just the choice between the list and report styles. Show() looks its controls up by their
 * id, so they must be created before its first call at the end of the constructor. The sheet asks
 * both pages for the width of their columns and sizes itself to the wider one.
 */
#include "library_pages.h"
#include "tree_images.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include "platui/icons.h"
#include "platui/filedialog.h"
#include "dialog_parts.h"
#include "platui/widgets.h"
#include "plat/files.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// The page's file dialogs: the file and folder must exist, the read-only box is hidden and the
// current folder stays.
std::optional<std::string> Ask(bool save, const LibraryPageModel::FileDialogRequest& r, QWidget* owner) {
  platui::FileDialogRequest q;
  q.kind = save ? platui::FileDialogRequest::kSave : platui::FileDialogRequest::kOpen;
  q.filter = r.filter;
  q.defaultExt = r.defaultExtension;
  // The model keeps the folder in its stored form, such as "A:\ZVK", so it is turned into a local
  // path before the slash test and JoinPath work on it.
  const std::string folder = plat::StoredToLocalPath(r.folder);
  // Without a file name the dialog starts in the folder itself, its name not taken for a file's.
  if (r.fileName.empty()) q.initial = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  else q.initial = folder.empty() ? r.fileName : plat::JoinPath(folder, r.fileName);
  q.flags = platui::kFdHideReadOnly | platui::kFdNoChangeDir | platui::kFdPathMustExist |
            (save ? platui::kFdOverwritePrompt : platui::kFdFileMustExist);
  q.owner = owner;
  std::string path;
  if (!platui::RunFileDialog(q, path)) return std::nullopt;
  return path;
}

}  // namespace

// Builds the controls, connects them to the model and opens the model last. The grid is the same
// for both kinds; the object name, the columns and the note differ.
CLibraryPage::CLibraryPage(LibraryPageModel::Kind kind, QWidget* parent) : QWidget(parent), model_(kind) {
  const bool drivers = kind == LibraryPageModel::kDrivers;
  setObjectName(drivers ? "380" : "381");
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel("Controller Type:", this), 0, 0);
  auto* types = Id(new QComboBox(this), 1052);
  // The names go in before currentTextChanged is connected below: the first item added becomes the
  // current one, and a connected slot would take that for the user's choice and overwrite the
  // remembered type.
  for (const std::string& t : model_.TypeNames()) types->addItem(Q(t));
  g->addWidget(types, 0, 1);
  auto* listButton = Id(new QPushButton("List", this), 1044);
  auto* repButton = Id(new QPushButton("Rep", this), 1007);
  for (QPushButton* b : {listButton, repButton}) b->setCheckable(true);
  repButton->setChecked(true);
  platui::SetListStyleIcons(listButton, repButton);
  auto* styles = new QHBoxLayout;
  styles->addWidget(listButton);
  styles->addWidget(repButton);
  g->addLayout(styles, 0, 2);

  list_ = Id(new QTreeWidget(this), 1055);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  const auto columns = model_.Columns();
  const auto widths = model_.ColumnWidths();
  QStringList labels;
  for (const auto& c : columns) labels << Q(c);
  list_->setHeaderLabels(labels);
  for (std::size_t i = 0; i < widths.size(); ++i) list_->setColumnWidth(static_cast<int>(i), widths[i]);
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionsClickable(true);
  // The list would otherwise keep its key presses to itself; the filter lets the page take Insert
  // and Delete.
  list_->installEventFilter(this);
  g->addWidget(list_, 1, 0, 1, 3);

  auto* note = Id(new QLabel(Q(LibraryPageModel::NoteText()), this), 2033);
  note->setWordWrap(true);
  g->addWidget(note, 2, 0, 1, 3);
  if (drivers) note->setVisible(false);

  auto* install = Id(new QPushButton("Install...", this), 1120);
  auto* deinstall = Id(new QPushButton("Deinstall", this), 1122);
  auto* extract = Id(new QPushButton("Extract...", this), 1125);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(install);
  buttons->addWidget(deinstall);
  buttons->addWidget(extract);
  buttons->addStretch();
  g->addLayout(buttons, 3, 0, 1, 3);

  // The model asks for files through these two callbacks. They capture the page, which is sound
  // because the model is its member and does not outlive it.
  model_.openFile = [this](const LibraryPageModel::FileDialogRequest& r) { return Ask(false, r, this); };
  model_.saveFile = [this](const LibraryPageModel::FileDialogRequest& r) { return Ask(true, r, this); };

  connect(types, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    model_.ChooseType(platui::QStringToAnsi(t));
    Show();
  });
  // Passes the row on as the model's index; the rows stand in the list in the model's order, so
  // both numbers agree. An empty selection becomes -1.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto items = list_->selectedItems();
    model_.Select(items.isEmpty() ? -1 : list_->indexOfTopLevelItem(items.front()));
    Show();
  });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    model_.SortBy(column);
    Show();
  });
  // Sets both buttons explicitly, since a checkable button toggles itself on a click: a second
  // click on the active style would otherwise leave neither button pressed. setChecked() does not
  // emit clicked, so this does not call itself.
  auto style = [this, listButton, repButton](bool report) {
    reportStyle_ = report;
    listButton->setChecked(!report);
    repButton->setChecked(report);
    Show();
  };
  connect(listButton, &QPushButton::clicked, this, [style] { style(false); });
  connect(repButton, &QPushButton::clicked, this, [style] { style(true); });
  connect(install, &QPushButton::clicked, this, [this] {
    model_.Install();
    Show();
  });
  connect(deinstall, &QPushButton::clicked, this, [this] {
    model_.Deinstall();
    Show();
  });
  connect(extract, &QPushButton::clicked, this, [this] {
    model_.Extract();
    Show();
  });
  model_.Open();
  Show();
}

// Handles Insert and Delete pressed in the list. Returning true ends the event there, so the tree
// does not process the key as well; other events take the normal way.
bool CLibraryPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
      if (key == Qt::Key_Insert) model_.InsertKey();
      else model_.DeleteKey();
      Show();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Everything the page shows, from the model.
void CLibraryPage::Show() {
  auto* types = findChild<QComboBox*>("1052");
  {
    // Without the blocker setCurrentIndex() could emit currentTextChanged, and its slot would
    // reload the model, drop the selection and call Show() again from within Show().
    QSignalBlocker block(types);
    types->setCurrentIndex(model_.TypeIndex());
  }
  {
    // clear() and setSelected() change the selection. Unblocked, the slot would call Select(-1)
    // while the list is being rebuilt and lose the row that is to be selected again below.
    QSignalBlocker block(list_);
    list_->clear();
    for (std::size_t r = 0; r < model_.RowCount(); ++r) {
      QStringList cells;
      for (const auto& c : model_.Row(r)) cells << Q(c);
      auto* item = new QTreeWidgetItem(cells);
      // Drivers show the gears, IO modules the switch of the module strip.
      item->setIcon(0, StripIcon(model_.GetKind() == LibraryPageModel::kDrivers ? 8 : 7));
      // Right-aligns the number columns: 2 to 5 (In, Out, IW, OW) for IO modules, but just column
      // 1 (Number) for drivers.
      for (int c : {1, 2, 3, 4, 5})
        if (model_.GetKind() == LibraryPageModel::kIoModules ? c >= 2 : c == 1) item->setTextAlignment(c, Qt::AlignRight);
      if (model_.GetKind() == LibraryPageModel::kDrivers) item->setTextAlignment(2, Qt::AlignHCenter);
      list_->addTopLevelItem(item);
    }
    if (model_.Selected() >= 0) list_->topLevelItem(model_.Selected())->setSelected(true);
  }
  list_->setHeaderHidden(!reportStyle_);
  // The list style shows the first column without a header; the other columns are hidden, not
  // removed, so switching back needs no new setup.
  for (int c = 1; c < list_->columnCount(); ++c) list_->setColumnHidden(c, !reportStyle_);
  // The columns fit their texts: an IO module's description is shown whole.
  platui::FitColumnsToTexts(*list_, model_.ColumnWidths());
  list_->setVisible(model_.ListShown());
  list_->setEnabled(model_.ListEnabled());
  if (auto* note = findChild<QLabel*>("2033")) note->setVisible(model_.NoteShown());
  findChild<QPushButton*>("1120")->setEnabled(model_.InstallEnabled());
  findChild<QPushButton*>("1122")->setEnabled(model_.DeinstallEnabled());
  findChild<QPushButton*>("1125")->setEnabled(model_.ExtractEnabled());
}

// Adds the page's side margins to the width the list needs. With a list of 600 pixels and margins
// of 9 on both sides the page asks for 618.
int CLibraryPage::WidthForColumns() const {
  const QMargins m = layout()->contentsMargins();
  // Height 0: room for the scroll bar that a list longer than the page brings.
  return platui::ListWidthForColumns(*list_, platui::FitColumnsToTexts(*list_, model_.ColumnWidths()), 0) + m.left() +
         m.right();
}

CLibrarySheet::CLibrarySheet(QWidget* parent) : QDialog(parent) {
  setObjectName("8216");
  setWindowTitle("ZVK Library");
  auto* top = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  io_ = new CLibraryPage(LibraryPageModel::kIoModules, tabs);
  drivers_ = new CLibraryPage(LibraryPageModel::kDrivers, tabs);
  tabs->addTab(io_, "IO Modules");
  tabs->addTab(drivers_, "Drivers");
  top->addWidget(tabs);
  // The pages change nothing that could be cancelled: the sheet only closes.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  platui::SetControlId(buttons->button(QDialogButtonBox::Close), 2);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
  // Wide enough for the pages' columns (the tab pane's frame and the sheet's margins around them),
  // within the screen.
  const QMargins m = top->contentsMargins();
  // With pages of 618 and 500 pixels, sheet margins of 9 and a frame of 1 this gives 618 + 18 + 2
  // = 638, which is above the lower bound of 560 used in resize().
  int width = std::max(io_->WidthForColumns(), drivers_->WidthForColumns()) + m.left() + m.right() +
              2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
  if (QScreen* screen = QGuiApplication::primaryScreen()) width = std::min(width, screen->availableGeometry().width());
  resize(std::max(560, width), 400);
}

}  // namespace ws
