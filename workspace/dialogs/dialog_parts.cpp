/*
 * Builds and wires the controls that both library dialogs place in their grid: the folder row on
 * top, the style buttons on row 1 and the file list on row 2. Control runs through callbacks: a
 * helper reads a combo index or a typed folder from its widget, runs the caller's function under
 * the wait cursor, and leaves the redrawing to the caller's code. The folder edit's modified flag
 * is the state the helpers share; it marks a text that was typed but not yet listed.
 */
#include "dialog_parts.h"

#include "platui/icons.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "platui/filedialog.h"
#include "tree_images.h"

namespace ws {

namespace {
constexpr int kFolder = 1064, kBrowse = 1089, kFileList = 1055, kListStyle = 1044, kReportStyle = 1007;

// The loop starts at column 1, so the first column stays visible in either style. Both buttons are
// set by hand because they form no exclusive group: a click on the button already down would pop
// it up, and this puts it down again.
void SetListStyle(QTreeWidget* list, const ListStyleButtons& b, bool report) {
  b.list->setChecked(!report);
  b.rep->setChecked(report);
  list->setHeaderHidden(!report);
  for (int c = 1; c < list->columnCount(); ++c) list->setColumnHidden(c, !report);
}
}  // namespace

QDialogButtonBox* OkCancel(QDialog* dlg) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  platui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  platui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  return buttons;
}

// Connect only after the combo is filled and its index set, since currentIndexChanged also fires
// for changes made by code. With dlg as the context object the connection ends with the dialog.
void ConnectRefill(QComboBox* combo, QDialog* dlg, std::function<void(int)> apply, std::function<void()> show) {
  QObject::connect(combo, &QComboBox::currentIndexChanged, dlg, [apply, show](int i) {
    // Override cursors are stacked, so each set needs its own restore. ConnectLibraryForm relies
    // on this when TakeTypedFolder sets a second one inside apply.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    apply(i);
    QApplication::restoreOverrideCursor();
    show();
  });
}

ListStyleButtons MakeListStyleButtons(QWidget* parent) {
  ListStyleButtons b{Id(new QPushButton("List", parent), kListStyle), Id(new QPushButton("Rep", parent), kReportStyle)};
  platui::SetListStyleIcons(b.list, b.rep);
  b.list->setCheckable(true);
  b.rep->setCheckable(true);
  return b;
}

// The first style is applied directly, because clicked comes only from a button press. The lambdas
// keep copies of the two button pointers, so the caller's struct may go out of scope.
void ConnectListStyle(QTreeWidget* list, const ListStyleButtons& buttons, bool report) {
  SetListStyle(list, buttons, report);
  QObject::connect(buttons.list, &QPushButton::clicked, list, [list, buttons] { SetListStyle(list, buttons, false); });
  QObject::connect(buttons.rep, &QPushButton::clicked, list, [list, buttons] { SetListStyle(list, buttons, true); });
}

namespace {
// Return and Enter in the folder edit list the typed folder; the dialog's default button does
// not see them.
class TypedFolderKeys : public QObject {
 public:
  // The filter is a child of the edit it watches, so folder_ stays valid for as long as events
  // arrive.
  TypedFolderKeys(QLineEdit* folder, std::function<void(const std::string&)> choose)
      : QObject(folder), folder_(folder), choose_(std::move(choose)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Qt offers a key as ShortcutOverride before it sends the KeyPress. Accepting the first makes
    // the key arrive as a plain key press; only the second does the listing, so one stroke lists
    // once. Returning true keeps the key from the edit and from the dialog behind it.
    if (watched == folder_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        e->accept();
        if (e->type() == QEvent::KeyPress) {
          folder_->setModified(true);  // Return lists the folder shown even when nothing was typed
          TakeTypedFolder(folder_, choose_);
        }
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QLineEdit* folder_;
  std::function<void(const std::string&)> choose_;
};
}  // namespace

// The modified flag is cleared before choose runs, so a further call returns false until the text
// is edited again. The result is true even for an emptied edit: choose then gets an empty string,
// which the models ignore, and the dialog's redraw puts the former folder back.
bool TakeTypedFolder(QLineEdit* folder, const std::function<void(const std::string&)>& choose) {
  if (!folder->isModified()) return false;
  folder->setModified(false);
  const std::string typed = platui::QStringToPath(folder->text().trimmed());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  choose(typed);
  QApplication::restoreOverrideCursor();
  return true;
}

// The typed folder is taken before show, which rewrites the edit from the model and would lose it.
// For the same reason apply must change the model only and leave the edit alone.
void ConnectLibraryForm(QComboBox* combo, QDialog* dlg, QLineEdit* folder, std::function<void(int)> apply,
                        std::function<void(const std::string&)> chooseTyped, std::function<void()> show) {
  ConnectRefill(
      combo, dlg,
      [folder, apply = std::move(apply), chooseTyped = std::move(chooseTyped)](int i) {
        apply(i);
        TakeTypedFolder(folder, chooseTyped);
      },
      std::move(show));
}

LibraryFolderRow AddLibraryFolderRow(QDialog* dlg, QGridLayout* grid, std::function<void(const std::string&)> choose) {
  LibraryFolderRow row;
  grid->addWidget(new QLabel("Directory:", dlg), 0, 0);
  row.folder = Id(new QLineEdit(dlg), kFolder);
  row.folder->installEventFilter(new TypedFolderKeys(row.folder, std::move(choose)));
  grid->addWidget(row.folder, 0, 1, 1, 2);
  row.browse = Id(new QPushButton("...", dlg), kBrowse);
  grid->addWidget(row.browse, 0, 3);
  return row;
}

void ConnectLibraryBrowse(QPushButton* browse, QDialog* dlg, std::function<std::string()> folder,
                          std::function<void(const std::string&)> choose) {
  // folder() is called at the click, not when connecting, so the chooser starts at the text shown
  // at that moment. When RunFileDialog returns false, choose is not called.
  QObject::connect(browse, &QPushButton::clicked, dlg, [dlg, folder, choose] {
    platui::FileDialogRequest r;
    r.kind = platui::FileDialogRequest::kFolder;
    r.title = "Please select a directory";
    r.initial = folder();
    r.owner = dlg;
    std::string chosen;
    if (platui::RunFileDialog(r, chosen)) choose(chosen);
  });
}

// The widget's own sorting stays off, so rows keep the order in which FillLibraryFileList adds
// them. The dialogs depend on this: they use a row number as an index into the model's items.
QTreeWidget* AddLibraryFileList(QDialog* dlg, QGridLayout* grid, int dateWidth,
                                QAbstractItemView::SelectionMode selection) {
  const ListStyleButtons style = MakeListStyleButtons(dlg);
  grid->addWidget(style.list, 1, 2);
  grid->addWidget(style.rep, 1, 3);
  auto* list = Id(new QTreeWidget(dlg), kFileList);
  list->setColumnCount(3);
  list->setHeaderLabels({"File", "Date", "Size"});
  list->setColumnWidth(0, 200);
  list->setColumnWidth(1, dateWidth);
  list->setColumnWidth(2, 70);
  list->header()->setSectionsClickable(true);  // a heading's click sorts by its column
  list->setRootIsDecorated(false);
  list->setSelectionMode(selection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  ConnectListStyle(list, style, false);
  grid->addWidget(list, 2, 0, 1, 4);
  return list;
}

void FillLibraryFileList(QTreeWidget* list, const std::vector<LibraryItem>& items) {
  list->clear();
  for (const LibraryItem& it : items) {
    auto* row = new QTreeWidgetItem(list, {Q(it.fileName), Q(LibraryDateText(it.date)), Q(LibrarySizeText(it.size))});
    row->setTextAlignment(2, Qt::AlignRight);
    row->setIcon(0, StripIcon(LanguageImage(it.language)));
  }
  // The width can be measured only once the rows are in; it replaces the fixed 70 given at
  // creation.
  list->resizeColumnToContents(2);
}

}  // namespace ws
