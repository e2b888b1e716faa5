/*
 * Lays out the project dialogs with Qt widgets and passes input between them and their models,
 * which make the decisions. ProjectListView joins a filter combo, a tree and a ProjectList; its
 * constructor adds no rows, so a dialog fills the list first and then calls Show. Tree rows stand
 * in the order of the model's entries, and the row index is how both sides name a project. An
 * accept takes the typed name into the model and closes the dialog only if the model agrees. The
 * dialogs hold references to their models, which must outlive them.
 */
#include "project_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

#include "wsframe/ansi_text.h"
#include "core/projects.h"
#include "dialog_parts.h"
#include "wsframe/ids.h"
#include "platui/icons.h"
#include "platui/widgets.h"
#include "wsframe/ws_strings.h"

namespace ws {

namespace {

// Letters turn to capitals as they are typed.
class CapitalsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // QLineEdit takes over the changed text, so rewriting input is what makes the capitals appear.
  // The answer is Acceptable for any text; whether a name will do is decided later by the model's
  // Rename.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The in-place edit of a project's name: at most a name's length, in capitals while typing.
class ProjectNameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
    // The base class chooses the editor widget, so length and validator are set only if it is a
    // line edit. The validator is a child of the edit and is deleted with it.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setMaxLength(static_cast<int>(kMaxProjectName));
      e->setValidator(new CapitalsValidator(e));
    }
    return w;
  }
};

// Makes the name field the dialogs share. The parent owns it, and its length limit is the one to
// which the models cut names.
QLineEdit* NameEdit(QWidget* parent, int id, const std::string& text) {
  auto* e = new QLineEdit(AnsiToQString(text), parent);
  platui::SetControlId(e, id);
  e->setMaxLength(static_cast<int>(kMaxProjectName));
  return e;
}

}  // namespace

// The view is a child of the dialog and is deleted with it, while the list is only referenced. The
// caller places Filter() and Tree() in its own layout.
ProjectListView::ProjectListView(QDialog* dlg, ProjectList& list, int w0, int w1, int w2)
    : QObject(dlg), list_(list) {
  filter_ = new QComboBox(dlg);
  platui::SetControlId(filter_, 1054);
  for (const auto& f : list_.FilterEntries()) filter_->addItem(Q(f));
  // Set before the signal is connected below, so showing the remembered filter does not start a
  // refill.
  filter_->setCurrentIndex(list_.FilterIndex());
  tree_ = new QTreeWidget(dlg);
  platui::SetControlId(tree_, kProjectListControl);
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({Q(Str(str::kColumnName)), Q(Str(str::kColumnComment)), Q(Str(str::kColumnType))});
  tree_->setColumnWidth(0, w0);
  tree_->setColumnWidth(1, w1);
  tree_->setColumnWidth(2, w2);
  tree_->header()->setStretchLastSection(true);
  tree_->header()->setSectionsClickable(true);  // a heading's click sorts by its column
  tree_->setRootIsDecorated(false);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(filter_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // SetFilter reads the projects from disk again, which can take time, hence the wait cursor.
    // The tree is redrawn afterwards from the new entries.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_.SetFilter(i);
    QApplication::restoreOverrideCursor();
    Show();
  });
  connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    list_.SortBy(c);
    Show();
  });
}

void ProjectListView::Show() {
  // Clearing and refilling would otherwise emit the tree's signals. In the explorer, itemChanged
  // would be taken for a typed rename and itemSelectionChanged would overwrite the model's
  // selection.
  QSignalBlocker block(tree_);
  tree_->clear();
  for (std::size_t r = 0; r < list_.Size(); ++r) {
    auto* item = new QTreeWidgetItem(tree_);
    for (int c = 0; c < 3; ++c) item->setText(c, AnsiToQString(list_.DisplayText(r, c)));
    if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  tree_->setEnabled(list_.Enabled());
}

CProjectNewDlg::CProjectNewDlg(ProjectNewModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("430");
  setWindowTitle(Q(model_.caption));
  auto* grid = new QGridLayout(this);
  auto* list = new ProjectListView(this, model_.List(), 90, 190, 70);
  grid->addWidget(new QLabel("Name:", this), 0, 0);
  name_ = NameEdit(this, 1000, model_.Name());
  grid->addWidget(name_, 0, 1);
  grid->addWidget(list->Filter(), 0, 2);
  grid->addWidget(list->Tree(), 1, 0, 1, 3);
  grid->addWidget(OkCancel(this), 2, 0, 1, 3);
  // Filling the list leaves the model's name alone, so the proposal stays in the field until a row
  // becomes current.
  model_.List().Fill();
  list->Show();
  connect(list->Tree(), &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    if (!cur) return;
    model_.SelectEntry(static_cast<std::size_t>(list->Tree()->indexOfTopLevelItem(cur)));
    // Read back from the model rather than from the item, because the model cuts the name to its
    // limit.
    name_->setText(AnsiToQString(model_.Name()));
  });
  // The name is what the user types first: the field starts with the focus, its text selected
  // so that typing replaces the proposal.
  setTabOrder(name_, list->Filter());
  setTabOrder(list->Filter(), list->Tree());
  name_->setFocus();
  name_->selectAll();
  resize(420, 300);
}

void CProjectNewDlg::accept() {
  // Typed text reaches the model only here; until then it knows the preset or picked name. After a
  // refusal the dialog stays open with the focus in the name field, so that the user can correct
  // it.
  model_.SetName(QStringToAnsi(name_->text()));
  if (!model_.Accept()) {
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

CProjectOpenDlg::CProjectOpenDlg(ProjectOpenModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("432");
  setWindowTitle(Q(Str(str::kOpenProject)));
  auto* grid = new QGridLayout(this);
  auto* list = new ProjectListView(this, model_.List(), 90, 190, 70);
  grid->addWidget(new QLabel("Name:", this), 0, 0);
  name_ = NameEdit(this, 1000, {});
  grid->addWidget(name_, 0, 1);
  grid->addWidget(list->Filter(), 0, 2);
  grid->addWidget(list->Tree(), 1, 0, 1, 3);
  grid->addWidget(OkCancel(this), 2, 0, 1, 3);
  // Fill also proposes the first project's name, so the field is set after it. With no projects
  // the name stays as the model had it.
  model_.Fill();
  list->Show();
  name_->setText(AnsiToQString(model_.Name()));
  if (list->Tree()->topLevelItemCount() > 0) {
    // Makes the row current that matches the proposed name. The handler is connected only
    // afterwards, so it does not run for this.
    list->Tree()->setCurrentItem(list->Tree()->topLevelItem(0));
    list->Tree()->setFocus();
  }
  connect(list->Tree(), &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    if (!cur) return;
    model_.SelectEntry(static_cast<std::size_t>(list->Tree()->indexOfTopLevelItem(cur)));
    name_->setText(AnsiToQString(model_.Name()));
  });
  // Activating a row, by a double click for instance, counts as OK. accept reads the name field,
  // not the activated item.
  connect(list->Tree(), &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { accept(); });
  resize(420, 300);
}

void CProjectOpenDlg::accept() {
  // The name may be one that the filtered list does not show: the model looks for the project
  // itself, not for a row.
  model_.SetName(QStringToAnsi(name_->text()));
  if (!model_.Accept()) {
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

// The model must have been loaded before, as the fields are preset from it here. Type and comment
// go back at each change, the name in accept and before the rename dialog. host is captured by
// reference and must outlive the dialog.
CProjectSettingsDlg::CProjectSettingsDlg(ProjectSettingsModel& model, ProjectHost& host, QWidget* parent)
    : QDialog(parent), model_(model) {
  setObjectName("435");
  setWindowTitle(Q(model_.caption));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Name:", this), 0, 0);
  name_ = NameEdit(this, 1080, model_.Name());
  grid->addWidget(name_, 0, 1);
  auto* pick = new QPushButton("...", this);
  platui::SetControlId(pick, 1089);
  grid->addWidget(pick, 0, 2);
  grid->addWidget(new QLabel("Controller Type:", this), 1, 0);
  auto* type = new QComboBox(this);
  platui::SetControlId(type, 1052);
  for (const auto& t : model_.TypeEntries()) type->addItem(Q(t));
  // Preset before the signal is connected, so that it does not come back as a choice of the user.
  type->setCurrentIndex(model_.TypeIndex());
  grid->addWidget(type, 1, 1, 1, 2);
  grid->addWidget(new QLabel("Comment:", this), 2, 0);
  auto* comment = new QLineEdit(AnsiToQString(model_.Comment()), this);
  platui::SetControlId(comment, 1027);
  comment->setMaxLength(static_cast<int>(kMaxProjectComment));
  grid->addWidget(comment, 2, 1, 1, 2);
  grid->addWidget(new QLabel("Created:", this), 3, 0);
  auto* created = new QLabel(AnsiToQString(model_.created), this);
  platui::SetControlId(created, 1082);
  grid->addWidget(created, 3, 1, 1, 2);
  grid->addWidget(OkCancel(this), 4, 0, 1, 3);
  connect(type, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetTypeIndex(i); });
  connect(comment, &QLineEdit::textChanged, this, [this](const QString& t) { model_.SetComment(QStringToAnsi(t)); });
  connect(pick, &QPushButton::clicked, this, [this, &host] {
    // ChooseName proposes the model's name, so the typed text goes in first. The name is read back
    // afterwards; after a cancel it is still the typed one.
    model_.SetName(QStringToAnsi(name_->text()));
    model_.ChooseName(host);
    name_->setText(AnsiToQString(model_.Name()));
  });
  resize(400, 160);
}

void CProjectSettingsDlg::accept() {
  // Type and comment are already in the model, so only the name is missing for its check.
  model_.SetName(QStringToAnsi(name_->text()));
  if (!model_.Accept()) {
    name_->setFocus();
    return;
  }
  QDialog::accept();
}

// The buttons must exist before the code below looks them up by id. The handlers that change the
// list call the model and then redraw through after. The model is filled last, when everything is
// connected.
CProjectExplorerDlg::CProjectExplorerDlg(ProjectExplorerModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setObjectName("431");
  setWindowTitle("Project Explorer");
  auto* v = new QVBoxLayout(this);
  list_ = new ProjectListView(this, model_.List(), 100, 210, 40);
  auto* row = new QHBoxLayout;
  struct Button {
    int id;
    const char* tip;
    const char* icon;
  } buttons[] = {{1028, "New...", "list-add"},          {1138, "Open", "document-open"},
                 {1136, "Delete", "list-remove"},       {1137, "Copy...", "edit-copy"},
                 {1128, "Settings", "document-properties"}, {1044, "List", "view-list"},
                 {1007, "Report", "zvk-view-details"}};
  // The ids are used again by the lookups below, in eventFilter and in ShowButtons, so a changed
  // id has to be changed there too.
  for (const Button& b : buttons) {
    auto* p = new QPushButton(this);
    platui::SetControlId(p, b.id);
    p->setToolTip(b.tip);
    platui::SetIcon(p, b.icon);
    p->setIconSize(QSize(16, 16));
    row->addWidget(p);
  }
  row->addStretch();
  row->addWidget(list_->Filter());
  v->addLayout(row);
  v->addWidget(list_->Tree());
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  platui::SetControlId(close->button(QDialogButtonBox::Close), 2);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(close);

  QTreeWidget* tree = list_->Tree();
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  auto* report = platui::Control<QPushButton>(this, 1007);
  auto* listStyle = platui::Control<QPushButton>(this, 1044);
  report->setCheckable(true);
  listStyle->setCheckable(true);
  report->setChecked(true);
  // A click toggles a checkable button by itself. Setting both states here keeps exactly one
  // pressed, even when the pressed one is clicked again. While the header is hidden, there is no
  // heading to sort by.
  auto style = [tree, report, listStyle](bool rep) {
    report->setChecked(rep);
    listStyle->setChecked(!rep);
    tree->setHeaderHidden(!rep);
    tree->setColumnHidden(1, !rep);
    tree->setColumnHidden(2, !rep);
  };
  connect(report, &QPushButton::clicked, this, [style] { style(true); });
  connect(listStyle, &QPushButton::clicked, this, [style] { style(false); });

  // Show rebuilds the rows and so loses the tree's selection; ShowSelection must follow to put the
  // model's selection back.
  auto after = [this] {
    list_->Show();
    ShowSelection();
  };
  connect(platui::Control<QPushButton>(this, 1028), &QPushButton::clicked, this, [this, after] {
    model_.New();
    after();
  });
  connect(platui::Control<QPushButton>(this, 1138), &QPushButton::clicked, this, [this] {
    // The explorer closes only when the model has gone ahead with the opening; after false it
    // stays, with its list unchanged.
    if (model_.Open()) accept();
  });
  connect(platui::Control<QPushButton>(this, 1136), &QPushButton::clicked, this, [this, after] {
    model_.Delete();
    after();
  });
  connect(platui::Control<QPushButton>(this, 1137), &QPushButton::clicked, this, [this, after] {
    model_.Copy();
    after();
  });
  connect(platui::Control<QPushButton>(this, 1128), &QPushButton::clicked, this, [this, after] {
    model_.Settings();
    after();
  });
  connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { TakeSelection(); });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, after](QTreeWidgetItem*, int) {
    model_.Settings();
    after();
  });
  // The label edit: the dialog sets the entry's text itself.
  connect(tree, &QTreeWidget::itemChanged, this, [this, tree, after](QTreeWidgetItem* item, int column) {
    // Rename deals with names only, and these stand in column 0.
    if (column != 0) return;
    // Row and text are taken before after() runs, because Show deletes item. The redraw also puts
    // the old name back when the model has refused the new one.
    const std::size_t row = static_cast<std::size_t>(tree->indexOfTopLevelItem(item));
    const std::string typed = QStringToAnsi(item->text(0));
    model_.Rename(row, typed);
    after();
  });
  // Must come before Show, which gives the rows their editable flag as it creates them.
  list_->editable = true;
  tree->setItemDelegateForColumn(0, new ProjectNameDelegate(tree));
  tree->installEventFilter(this);
  model_.Fill();
  list_->Show();
  ShowButtons();
  resize(460, 320);
}

// The keys act through the buttons and so run the same handlers; click() on a disabled button does
// nothing. Both keys are consumed, even when nothing can be deleted, so the tree does not handle
// them itself. Other events go on to the base class.
bool CProjectExplorerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->Tree() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert) {
      platui::Control<QPushButton>(this, 1028)->click();
      return true;
    }
    if (key == Qt::Key_Delete) {
      if (model_.CanDelete()) platui::Control<QPushButton>(this, 1136)->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CProjectExplorerDlg::TakeSelection() {
  // The order of selectedItems is not to be relied on. The set puts the rows in ascending order,
  // which the model uses when it takes the first one.
  std::set<std::size_t> rows;
  QTreeWidget* tree = list_->Tree();
  for (QTreeWidgetItem* item : tree->selectedItems()) rows.insert(static_cast<std::size_t>(tree->indexOfTopLevelItem(item)));
  model_.Select(rows);
  ShowButtons();
}

void CProjectExplorerDlg::ShowSelection() {
  QTreeWidget* tree = list_->Tree();
  // Each setSelected would otherwise lead to TakeSelection, which would replace the model's
  // selection with the part restored so far while the loop still reads it. As that path is
  // blocked, the buttons are updated explicitly at the end.
  QSignalBlocker block(tree);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    item->setSelected(model_.Selection().count(static_cast<std::size_t>(i)) > 0);
  }
  if (model_.focusList) {
    // focusList is a one-time request, set by the model after it has added a project. Clearing it
    // keeps later redraws from pulling the focus to the list.
    tree->setFocus();
    model_.focusList = false;
  }
  ShowButtons();
}

// Asks the model anew, after the selection was taken from the tree or put back into it, when the
// answers may have changed.
void CProjectExplorerDlg::ShowButtons() {
  platui::Control<QPushButton>(this, 1138)->setEnabled(model_.CanOpen());
  platui::Control<QPushButton>(this, 1137)->setEnabled(model_.CanCopy());
  platui::Control<QPushButton>(this, 1128)->setEnabled(model_.CanSettings());
  platui::Control<QPushButton>(this, 1136)->setEnabled(model_.CanDelete());
}

}  // namespace ws
