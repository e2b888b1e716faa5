/*
 * Shows the nominal module list, one row for each slot, and the catalog bar that modules are taken
 * from. Mouse, keys, clipboard and drops are turned into calls on the list model, and a change
 * then goes through Changed(), which rewrites the texts and tells the owner. The row index is the
 * slot number, so rows are made once and never sorted or removed. One cell editor at most is open;
 * editor_ points to it, and CommitEdit and CloseEdit end it. The drop and command helpers take the
 * model and a slot, so they do not depend on this list.
 */
#include "remoteioui/konf_view.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include "plat/resources.h"
#include "remoteioui/cell_edit.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

// Gives -1 for missing data, a missing format or a payload that is no number, so callers need only
// test for 0 or more.
int SlotOf(const QMimeData* mime, const char* type) {
  if (!mime || !mime->hasFormat(type)) return -1;
  bool ok = false;
  int v = QString::fromLatin1(mime->data(type)).toInt(&ok);  // not text: digits of our own drag data
  return ok ? v : -1;
}

}  // namespace

QMimeData* SlotMimeData(int slot) {
  auto* mime = new QMimeData;
  mime->setData(kSlotMime, QByteArray::number(slot));
  return mime;
}

bool IsModuleDrag(const QMimeData* mime) {
  return mime && (mime->hasFormat(kCatalogMime) || mime->hasFormat(kSlotMime));
}

// The slot format is tried first, and copy matters only for it. Mind the argument order: slot 2
// dropped on slot 5 is DragDrop(2, 5, copy), while catalog index 2 dropped there is
// DropFromCatalog(5, 2).
bool DropOnSlot(rio::KonfListModel& model, const QMimeData* mime, int target, bool copy) {
  if (int source = SlotOf(mime, kSlotMime); source >= 0) return model.DragDrop(source, target, copy);
  if (int index = SlotOf(mime, kCatalogMime); index >= 0) return model.DropFromCatalog(target, index);
  return false;
}

// Off the rows the drag is refused. A slot drag shows copy with Ctrl held and move without it,
// while a catalog drag keeps the action it came with.
void AnswerDragOver(QDragMoveEvent& e, int slot) {
  if (slot < 0) {
    e.ignore();
    return;
  }
  if (e.mimeData()->hasFormat(kSlotMime))
    e.setDropAction(e.modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
  e.accept();
}

// The result tells whether the id is one of these commands, and changed tells whether the document
// was altered. A copy, or a paste without text, therefore returns true with changed false.
bool SlotEditCommand(rio::KonfListModel& model, unsigned id, int slot, bool& changed) {
  changed = false;
  switch (id) {
    case CQJVKonfView::kDelete: changed = model.Delete(slot); return true;
    case CQJVKonfView::kCut:
    case CQJVKonfView::kCopy: {
      const std::string text = model.Copy(slot);
      // With nothing to copy the clipboard keeps what it had, and a cut deletes nothing. Otherwise
      // the text goes to the clipboard before the slot is emptied.
      if (text.empty()) return true;
      platui::SetClipboardText(text);
      if (id == CQJVKonfView::kCut) changed = model.Delete(slot);
      return true;
    }
    case CQJVKonfView::kPaste: {
      std::string text;
      changed = platui::GetClipboardText(text) && model.Paste(slot, text);
      return true;
    }
    default: return false;
  }
}

// With no row selected the slot is -1 and reaches GetModule as it stands, so GetModule has to
// answer for that value too.
bool SlotEditUpdate(const rio::CQJVKonfDoc& doc, platui::CmdUI& ui, int slot) {
  switch (ui.id) {
    case CQJVKonfView::kDelete:
    case CQJVKonfView::kCut:
    case CQJVKonfView::kCopy: ui.Enable(doc.GetModule(slot) != nullptr); return true;
    case CQJVKonfView::kPaste: {
      std::string text;
      // Text on the clipboard is enough to enable the command; whether it describes a module is
      // found out by Paste when the command runs.
      ui.Enable(slot >= 0 && platui::GetClipboardText(text));
      return true;
    }
    default: return false;
  }
}

namespace {

// The bar's tree drags the catalogue index of its module items.
class CatalogTreeWidget : public QTreeWidget {
 protected:
  QStringList mimeTypes() const override { return {kCatalogMime}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    auto* m = new QMimeData;
    // The tree selects a single item, so the first is the whole drag. Headings hold -1, but their
    // drag flag is taken away below.
    if (!items.isEmpty()) m->setData(kCatalogMime, QByteArray::number(items.first()->data(0, Qt::UserRole).toInt()));
    return m;
  }
};

}  // namespace

// ---- catalogue bar ----

CQJVCatalogBar::CQJVCatalogBar(QWidget* parent) : QDockWidget("Catalog", parent) {
  // Qt finds a dock by its object name when it saves and restores a window layout, so the name has
  // to stay the same between runs.
  setObjectName(QString::number(kBarId));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  tree_ = new CatalogTreeWidget;
  platui::SetControlId(tree_, kIdTree);
  tree_->setHeaderHidden(true);
  tree_->setFont(platui::GetDefaultGuiFont());
  tree_->setDragEnabled(true);
  tree_->setDragDropMode(QAbstractItemView::DragOnly);
  setWidget(tree_);
  resize(250, 350);

  const rio::CatalogTree t = rio::BuildCatalogTree();
  auto* root = new QTreeWidgetItem(tree_, {Q(t.title)});
  // -1 marks the title and the group headings as no module. SelectedIndex() hands it on, which
  // keeps a double click or Return there from inserting.
  root->setData(0, Qt::UserRole, -1);
  root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
  for (const rio::CatalogTreeGroup& g : t.groups) {
    auto* group = new QTreeWidgetItem(root, {Q(g.name)});
    group->setData(0, Qt::UserRole, -1);
    group->setFlags(group->flags() & ~Qt::ItemIsDragEnabled);
    for (int n : g.modules) {
      auto* item = new QTreeWidgetItem(group, {Q(rio::CatalogItemText(n))});
      item->setData(0, Qt::UserRole, n);
    }
    group->setExpanded(true);
  }
  root->setExpanded(true);
  tree_->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedIndex() >= 0 && onInsert) onInsert();
  });
}

int CQJVCatalogBar::SelectedIndex() const {
  QTreeWidgetItem* item = tree_->currentItem();
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

// Takes the keys before the tree sees them. Escape asks the owner to hide the bar; Return inserts
// a module item but folds or unfolds a heading. Both are used up here, so the tree does not act on
// them a second time.
bool CQJVCatalogBar::eventFilter(QObject* o, QEvent* e) {
  if (o == tree_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape) {
      if (onHide) onHide();
      return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (SelectedIndex() >= 0) {
        if (onInsert) onInsert();
      } else if (QTreeWidgetItem* item = tree_->currentItem()) {
        item->setExpanded(!item->isExpanded());
      }
      return true;
    }
  }
  return QDockWidget::eventFilter(o, e);
}

// ---- nominal list ----

CQJVKonfView::CQJVKonfView(rio::CQJVKonfDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc), model_(doc) {
  setRootIsDecorated(false);
  setColumnCount(rio::kKonfColumns);
  setHeaderLabels({"Module", "Type", "IW", "OW", "Comment"});
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // Qt's own cell editing stays off, because OpenEdit asks the model first and places its own
  // editor.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(true);
  // The columns start at these widths and widen to their texts, the comment taking the rest.
  const int c = fontMetrics().averageCharWidth() + 1;
  // With an average character width of 6, c is 7 and the columns start at 49, 224, 56 and 56
  // pixels. The comment has 0, as the last section stretches.
  least_ = {7 * c, 32 * c, 8 * c, 8 * c, 0};
  for (int col = 0; col < 4; ++col) setColumnWidth(col, least_[static_cast<std::size_t>(col)]);
  // The rows are made here once. Refill takes topLevelItem(s) for every slot without a test, so
  // the rows must exist before it runs.
  for (int s = 0; s < rio::kSlots; ++s) {
    auto* item = new QTreeWidgetItem(this);
    item->setTextAlignment(rio::kColIW, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(rio::kColOW, Qt::AlignRight | Qt::AlignVCenter);
  }
  Refill();
  SelectSlot(0);
}

void CQJVKonfView::Refill() {
  for (int s = 0; s < rio::kSlots; ++s) {
    QTreeWidgetItem* item = topLevelItem(s);
    for (int col = 0; col < rio::kKonfColumns; ++col) item->setText(col, Q(model_.CellText(s, col)));
  }
  platui::FitColumnsToTexts(*this, least_);
}

int CQJVKonfView::WidthForTexts() const { return platui::ListWidthForColumns(*this, platui::ColumnsWidthForTexts(*this, least_), 0); }

void CQJVKonfView::Changed() {
  Refill();
  if (onChanged) onChanged();
}

// After clearSelection the current item can remain without being selected, so being current is not
// enough to count as the chosen slot.
int CQJVKonfView::SelectedSlot() const {
  QTreeWidgetItem* item = currentItem();
  return item && item->isSelected() ? indexOfTopLevelItem(item) : -1;
}

// A slot outside the list, such as -1, has no item and clears the selection.
void CQJVKonfView::SelectSlot(int slot) {
  if (QTreeWidgetItem* item = topLevelItem(slot)) {
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
  } else {
    clearSelection();
  }
}

int CQJVKonfView::SlotAt(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  return item ? indexOfTopLevelItem(item) : -1;
}

// Refuses while another edit is open, for a column outside Type to Comment, or when the model does
// not allow the cell. The model is asked last, so its BeginEdit runs only when the view itself has
// no objection.
bool CQJVKonfView::OpenEdit(int slot, int column) {
  if (editor_ || column < rio::kColType || column > rio::kColComment || !model_.BeginEdit(slot, column)) return false;
  QTreeWidgetItem* item = topLevelItem(slot);
  scrollToItem(item);
  editor_ = new CCellEdit(this, viewport());
  platui::SetControlId(editor_, kIdEdit);
  editor_->setFont(font());
  editor_->Begin(item->text(column));
  // Measured after scrollToItem, which may have moved the row; an earlier rectangle would put the
  // editor in the wrong place.
  const QRect row = visualItemRect(item);
  editor_->setGeometry(columnViewportPosition(column), row.top(), columnWidth(column), row.height());
  editSlot_ = slot;
  editColumn_ = column;
  editor_->onFocusLost = [this] { CommitEdit(); };
  editor_->show();
  editor_->setFocus();
  return true;
}

// True means that no edit is open any more. A call that comes in while the message box is up gets
// false and does nothing, as the first call is still at work on the same text.
bool CQJVKonfView::CommitEdit() {
  if (!editor_ || committing_) return editor_ == nullptr;
  const QString text = editor_->text();
  // The answer is empty when the model took the text, else it holds the reason, and the editor
  // stays open with the text for correction.
  auto refused = model_.EndEdit(editSlot_, editColumn_, platui::QStringToAnsi(text), editor_->Changed());
  if (refused) {
    // The box takes the focus from the edit; that loss is not a second end.
    committing_ = true;
    plat::MessageBox(*refused, "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    committing_ = false;
    // Back into the edit once the change of focus that ended it is over.
    if (CCellEdit* e = editor_) {
      // editor_ was read again after the box, since the edit may have been closed while the box
      // ran. The editor is also the timer's context, so the call lapses if it is deleted first.
      e->selectAll();
      QTimer::singleShot(0, e, [e] { e->setFocus(); });
    }
    return false;
  }
  CloseEdit();
  Changed();
  return true;
}

void CQJVKonfView::CloseEdit() {
  CCellEdit* e = editor_;
  if (!e) return;
  // Cleared before the focus moves and the editor is hidden. Both can raise a loss of focus, which
  // would otherwise come back as a commit of an edit that is being dropped.
  editor_ = nullptr;
  editSlot_ = editColumn_ = -1;
  e->onFocusLost = nullptr;
  if (e->hasFocus()) setFocus();
  e->hide();
  e->deleteLater();
}

void CQJVKonfView::mousePressEvent(QMouseEvent* e) {
  // A click that took the focus from the open edit has ended it already; one that did not (the
  // right button) ends it now. An edit still open was refused and keeps the click from going on.
  if (editor_ && editor_->hasFocus()) CommitEdit();
  if (editor_) return;
  const int slot = SlotAt(e->position().toPoint());
  const int column = columnAt(e->position().toPoint().x());
  // Must be read before the base class handles the press, as that moves the selection. With slot 3
  // selected, a click on slot 5 only selects it; the next left click there opens the cell for
  // editing.
  const bool again = slot >= 0 && slot == SelectedSlot();
  QTreeWidget::mousePressEvent(e);
  if (again && e->button() == Qt::LeftButton) OpenEdit(slot, column);
}

// Properties open only when no changed text is waiting in an editor. The base handler is left out,
// so the tree does nothing of its own on a double click.
void CQJVKonfView::mouseDoubleClickEvent(QMouseEvent* e) {
  // The click before it may have opened an edit of the cell; an unchanged one goes quietly.
  if (editor_ && !editor_->Changed()) CloseEdit();
  if (!editor_ && doc_.GetModule(SlotAt(e->position().toPoint())) && onProperties) onProperties();
  e->accept();
}

// Only the slot number travels with the drag. The result of exec is not looked at, since the drop
// side changes the model and nothing is left to remove here.
void CQJVKonfView::startDrag(Qt::DropActions) {
  const int slot = SelectedSlot();
  if (editor_ || !doc_.GetModule(slot)) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(SlotMimeData(slot));
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Accepts by kind of data alone; whether there is a row under the pointer is settled in
// dragMoveEvent and again at the drop.
void CQJVKonfView::dragEnterEvent(QDragEnterEvent* e) {
  if (IsModuleDrag(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void CQJVKonfView::dragMoveEvent(QDragMoveEvent* e) { AnswerDragOver(*e, SlotAt(e->position().toPoint())); }

void CQJVKonfView::dropEvent(QDropEvent* e) {
  const int target = SlotAt(e->position().toPoint());
  if (target < 0) {
    e->ignore();
    return;
  }
  // Ctrl is read again at the moment of the drop, so the last state of the key counts and not the
  // one at the start of the drag.
  const bool changed = DropOnSlot(model_, e->mimeData(), target, e->modifiers() & Qt::ControlModifier);
  // The list does the move itself; the source view must not remove anything.
  if (e->mimeData()->hasFormat(kSlotMime)) e->setDropAction(Qt::CopyAction);
  else setFocus();
  e->accept();
  if (changed) Changed();
}

// Delete takes the same path as the menu command. Return is used up even on an empty slot, and
// Insert moves to the catalog only when there is a bar.
void CQJVKonfView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete) {
    OnCommand(kDelete);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!editor_ && doc_.GetModule(SelectedSlot()) && onProperties) onProperties();
    return;
  }
  if (e->key() == Qt::Key_Insert && bar_) {
    bar_->show();
    bar_->Tree()->setFocus();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

bool CQJVKonfView::OnCommand(unsigned id) {
  const int slot = SelectedSlot();
  switch (id) {
    case kInsertModule: {
      // With a slot selected the bar has to name the module, so without a bar there is nothing to
      // do. With no slot selected the model is still called, with slot -1, and its answer is not
      // used.
      if (slot >= 0 && !bar_) return true;
      const int index = bar_ ? bar_->SelectedIndex() : -1;
      // The model answers with the slot to select next, so the selection follows its choice and
      // not the old row.
      const int next = model_.InsertFromCatalog(slot, index);
      if (slot >= 0) {
        SelectSlot(next);
        Changed();
      }
      return true;
    }
    default: {
      bool changed = false;
      if (!SlotEditCommand(model_, id, slot, changed)) return false;
      if (changed) Changed();
      return true;
    }
  }
}

// Insert stays enabled whatever is selected; the conditions are looked at when it runs.
bool CQJVKonfView::OnUpdateCommand(platui::CmdUI& ui) {
  const int slot = SelectedSlot();
  switch (ui.id) {
    case kInsertModule: ui.Enable(true); return true;
    default: return SlotEditUpdate(doc_, ui, slot);
  }
}

}  // namespace rioui
