/*
 * Shows the allocation list as a table and turns commands, keys, mouse actions and find requests
 * into calls on an editor model. The model holds the rows and the selection: SelectionFromView()
 * copies the table's selection into it before a command acts, and SyncRows() rebuilds the table
 * from it afterwards. Edits end in Changed(), which has the other views updated and then redraws
 * this one. The flags syncing_ and sending_ keep these two steps from feeding back into the view.
 * New and changed entries are typed in a dialog that stays open until its check passes.
 */
#include "editorsui/alloc_view.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

#include "wsframe/ansi_text.h"
#include "wsframe/window_host.h"
#include "core/project.h"
#include "core/projects.h"
#include "wsframe/document.h"
#include "editors/project_glue.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/sound.h"
#include "platui/widgets.h"
#include "wsframe/print_entry.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// While this is empty, RunEntryDialog() shows the real dialog.
CAllocView::EntryDialog& EntryDialogHook() {
  static CAllocView::EntryDialog d;
  return d;
}

// Images of bitmap 182: 0 other operands, 1 inputs, 2 outputs.
QIcon OperandImage(int index) {
  QPixmap pm(16, 16);
  // A new pixmap has undefined content, so it is cleared before anything is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = index == 1 ? QColor(0, 128, 0) : index == 2 ? QColor(192, 0, 0) : QColor(96, 96, 160);
  p.setPen(QPen(colour, 2));
  p.setBrush(colour.lighter(170));
  if (index == 0) {
    p.drawRect(3, 3, 10, 10);
  } else {
    // An arrow into the controller for inputs, out of it for outputs.
    const bool in = index == 1;
    // The tip is at x 13, pointing right, for inputs and at x 3, pointing left, for outputs; the
    // base of the head lies 6 pixels behind it in both cases.
    const QPointF tip = in ? QPointF(13, 8) : QPointF(3, 8);
    const QPointF base = in ? QPointF(7, 8) : QPointF(9, 8);
    p.drawLine(in ? QPointF(2, 8) : QPointF(14, 8), tip);
    const QPointF pts[] = {tip, base + QPointF(0, -4), base + QPointF(0, 4)};
    p.drawPolygon(pts, 3);
  }
  return QIcon(pm);
}

}  // namespace

// A text that is too long gets its message here, because it names the limit of the field
// concerned. A check without a message shows no box.
void ShowAllocCheckMessage(const editors::AllocCheck& c) {
  std::string text = c.Message();
  if (c.code == editors::AllocCheck::kTooLong) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "Please enter no more than %zu characters.", c.limit);
    text = buf;
  }
  if (!text.empty()) DoMessageBox(text, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// ---- entry dialog ----

CAllocEntryDlg::CAllocEntryDlg(QWidget* parent, const editors::AllocTexts& texts, int focus, Check check)
    : QDialog(parent), check_(std::move(check)) {
  setObjectName(QStringLiteral("310"));
  setWindowTitle(QStringLiteral("Allocation List Entry"));
  auto* form = new QFormLayout(this);
  // Adds one labelled row; the order of the calls is the order in the form. setMaxLength() also
  // cuts a text that is already longer than the limit.
  auto field = [&](const char* label, const std::string& text, int limit, const char* id) {
    auto* e = new QLineEdit(AnsiToQString(text), this);
    e->setMaxLength(limit);
    e->setObjectName(QString::fromLatin1(id));  // not text: a Qt object name
    form->addRow(QString::fromLatin1(label), e);  // not text: a literal of the source, only for the window
    return e;
  };
  operand_ = field("Absolute Operand:", texts.display, 9, "1042");
  symbol_ = field("Symbolic Operand:", texts.symbol, 9, "1037");
  comment_ = field("Comment:", texts.comment, 36, "1027");
  // Room for the 36 characters of a full comment and two more.
  comment_->setMinimumWidth(QFontMetrics(comment_->font()).averageCharWidth() * 38);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept() is virtual, so OK arrives in the override below and its check, not directly in
  // QDialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // 1 and 2 are the symbol and comment columns of the list; 0 and -1 both lead to the operand.
  QLineEdit* first = focus == 1 ? symbol_ : focus == 2 ? comment_ : operand_;
  first->setFocus();
  first->selectAll();
}

editors::AllocTexts CAllocEntryDlg::Texts() const {
  auto bytes = [](const QLineEdit* e) { return QStringToAnsi(e->text()); };
  return {bytes(operand_), bytes(symbol_), bytes(comment_)};
}

// A failed check shows its message, selects the field it names, or the operand for any other, and
// returns before QDialog::accept(), which keeps the dialog open with the typed texts. Without a
// check, OK closes at once.
void CAllocEntryDlg::accept() {
  if (check_) {
    const editors::AllocCheck c = check_(Texts());
    if (!c.ok()) {
      ShowAllocCheckMessage(c);
      QLineEdit* f = c.field == editors::kFieldSymbol ? symbol_ : c.field == editors::kFieldComment ? comment_ : operand_;
      f->setFocus();
      f->selectAll();
      return;
    }
  }
  QDialog::accept();
}

// ---- view ----

void CAllocView::SetEntryDialogForTesting(EntryDialog d) { EntryDialogHook() = std::move(d); }

// The model works on the project's list, or on the view's own fallback_ when there is none.
// fallback_ has to stay declared before model_, since members are built in that order and the
// model is given a reference to it.
CAllocView::CAllocView(CDocument* doc)
    : doc_(doc),
      model_([this]() -> editors::CAllocList& {
        editors::CAllocList* l = editors::GetAllocList(core::IsProjectOpen() ? &core::GetProject() : nullptr);
        return l ? *l : fallback_;
      }()) {
  setObjectName(QStringLiteral("AllocList"));
  setColumnCount(3);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
  QFont f = font();
  core::FontDesc fd;
  // Only the family of the preferred font is taken; the size stays that of the widget.
  if (Host().Settings().GetStlFont(fd) && fd.height != 0 && !fd.faceName.empty())
    f.setFamily(platui::AnsiToQString(fd.faceName));
  setFont(f);
  setIconSize(QSize(16, 16));
  setHorizontalHeaderLabels({QStringLiteral("Operand"), QStringLiteral("Symbol"), QStringLiteral("Comment")});
  // One pixel more than the average character; the first column gets another 16 for its icon.
  const int cw = QFontMetrics(f).averageCharWidth() + 1;
  setColumnWidth(0, 12 * cw + 16);
  setColumnWidth(1, 10 * cw);
  setColumnWidth(2, 36 * cw);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    // The selection is read before the header click changes the row order, while the table's row
    // numbers still match the model's.
    SelectionFromView();
    model_.HeaderClick(col);
    SyncRows();
  });
  connect(this, &QTableWidget::itemSelectionChanged, this, [this] { SelectionFromView(); });
  if (doc_ && core::IsProjectOpen()) doc_->SetPath(core::GetProject().GetFolder() + "/C.BEL");
  // The rows must be filled before the first one can be selected.
  model_.Refill();
  if (model_.RowCount() > 0) {
    model_.Selection().SelectOnly(0);
    model_.Selection().focus = 0;
  }
  SyncRows();
}

QSize CAllocView::sizeHint() const {
  return {columnWidth(0) + columnWidth(1) + columnWidth(2) + 24, 260};
}

// Rebuilds all cells, the selection and the current row from the model. Clearing and selecting
// both raise itemSelectionChanged, so syncing_ stays set throughout; otherwise SelectionFromView()
// would overwrite the model's selection with the half-built one of the table.
void CAllocView::SyncRows() {
  syncing_ = true;
  clearSelection();
  setRowCount(static_cast<int>(model_.RowCount()));
  // Drawn once, on the first call, and shared by all rows after that.
  static const QIcon images[] = {OperandImage(0), OperandImage(1), OperandImage(2)};
  for (std::size_t r = 0; r < model_.RowCount(); ++r) {
    for (int c = 0; c < 3; ++c) {
      const std::string t = model_.CellText(r, c);
      auto* item = new QTableWidgetItem(AnsiToQString(t));
      if (c == 0) item->setIcon(images[editors::CAllocEditorModel::ImageIndex(*model_.RowEntry(r))]);
      // The table owns the new item and deletes the one it replaces.
      setItem(static_cast<int>(r), c, item);
    }
  }
  const editors::RowSelection& sel = model_.Selection();
  // The ranges are collected first and applied in one step. Each spans columns 0 to 2, because
  // selectedRows() reports a row only when all its columns are selected.
  QItemSelection qs;
  for (std::size_t r : sel.Rows())
    qs.select(model()->index(static_cast<int>(r), 0), model()->index(static_cast<int>(r), 2));
  selectionModel()->select(qs, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the current row without touching the selection just made. A focus of -1, or one
  // behind the last row, leaves the current row as it is.
  if (sel.focus >= 0 && sel.focus < rowCount()) {
    selectionModel()->setCurrentIndex(model()->index(static_cast<int>(sel.focus), 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(static_cast<int>(sel.focus), 0));
  }
  syncing_ = false;
  ShowStatus();
}

// Takes over the table's selection and current row, with focus -1 when there is no current one.
// The selection is first sized to the model's rows, so that the indexes set below fit.
void CAllocView::SelectionFromView() {
  if (syncing_) return;
  editors::RowSelection& sel = model_.Selection();
  sel.Resize(model_.RowCount());
  sel.Clear();
  for (const QModelIndex& i : selectionModel()->selectedRows()) sel.Select(static_cast<std::size_t>(i.row()));
  const QModelIndex cur = currentIndex();
  sel.focus = cur.isValid() ? cur.row() : -1;
}

void CAllocView::ShowStatus() {
  // The status line belongs to the host, so a view in the background leaves it alone.
  if (hasFocus() || isActiveWindow()) Host().SetStatusText(model_.StatusText());
}

void CAllocView::focusInEvent(QFocusEvent* e) {
  QTableWidget::focusInEvent(e);
  Host().SetStatusText(model_.StatusText());
}

void CAllocView::Refill() {
  if (sending_) return;
  model_.Refill();
  SyncRows();
}

// A save that failed has been said by the list itself.
void CAllocView::Changed(bool refillSelf) {
  // With refillSelf false the model already shows the change, and sending_ makes Refill() return
  // at once if the update comes back to this view. With true, this view is refilled like the
  // others.
  sending_ = !refillSelf;
  Host().UpdateEditorViews();
  sending_ = false;
  SyncRows();
}

bool CAllocView::HasUnsavedChanges() const { return model_.List().HasUnsavedChanges(); }

// Any result of Save() other than 1 counts as a failure.
bool CAllocView::SaveChanges() { return model_.List().Save() == 1; }

void CAllocView::DropChanges() {
  // The list goes back to the file first, so that the refill and the other views work from the
  // entries it has then.
  model_.List().RevertToFile();
  model_.Refill();
  Changed(true);
}

// A script set by a test gets the same check as the dialog and has to run it itself. The caller's
// texts change only on OK.
bool CAllocView::RunEntryDialog(editors::AllocTexts& texts, int focus, const CAllocEntryDlg::Check& check) {
  if (EntryDialogHook()) return EntryDialogHook()(this, texts, focus, check);
  CAllocEntryDlg dlg(this, texts, focus, check);
  if (dlg.exec() != QDialog::Accepted) return false;
  texts = dlg.Texts();
  return true;
}

// Starts with empty texts and no focus field, which puts the caret in the operand. If the dialog
// is cancelled or the model refuses the entry, the other views are not told.
void CAllocView::InsertEntry() {
  SelectionFromView();
  editors::AllocTexts t;
  editors::CAllocList& list = *editors::GetAllocList(&core::GetProject());
  const int notation = list.Notation();
  auto check = [&list, notation](const editors::AllocTexts& x) { return editors::CheckAllocTexts(list, x, notation); };
  if (!RunEntryDialog(t, -1, check)) return;
  if (!model_.Insert(t).ok()) return;
  Changed(false);
}

void CAllocView::EditEntry() {
  SelectionFromView();
  // Properties applies to one entry, so no row or several rows do nothing.
  if (model_.Selection().Count() != 1) return;
  const std::size_t row = static_cast<std::size_t>(model_.Selection().First());
  const editors::AllocEntry* e = model_.RowEntry(row);
  editors::AllocTexts t{model_.CellText(row, 0), model_.CellText(row, 1), model_.CellText(row, 2)};
  editors::CAllocList& list = *editors::GetAllocList(&core::GetProject());
  const int notation = list.Notation();
  auto check = [&list, e, notation](const editors::AllocTexts& x) {
    // The list knows which entry is being edited only while the check runs; the mark is taken back
    // before the result is returned.
    list.SetEntryUnderEdit(e);
    editors::AllocCheck c = editors::CheckAllocTexts(list, x, notation);
    list.SetEntryUnderEdit(nullptr);
    return c;
  };
  // The column of a double click or context menu counts once: column 1 opens the dialog in the
  // symbol field. It is reset before the dialog runs, so the next edit does not inherit it.
  const int focus = focusColumn_;
  focusColumn_ = -1;
  if (!RunEntryDialog(t, focus, check)) return;
  if (!model_.Edit(row, t).ok()) return;
  Changed(false);
}

void CAllocView::Paste() {
  std::string text;
  if (!platui::GetClipboardText(text)) return;
  SelectionFromView();
  editors::CAllocList& list = *editors::GetAllocList(&core::GetProject());
  const int notation = list.Notation();
  auto check = [&list, notation](const editors::AllocTexts& x) { return editors::CheckAllocTexts(list, x, notation); };
  // The dialog checks on OK, so the model's own check passes; a failed one shows again.
  const std::size_t added = model_.Paste(text, [&](editors::AllocTexts& t, const editors::AllocCheck* failed) {
    // After a failed check the message comes first, then the dialog opens in the field that
    // failed. The false of a cancelled dialog goes back to the model.
    if (failed) ShowAllocCheckMessage(*failed);
    return RunEntryDialog(t, failed ? failed->field : -1, check);
  });
  // If nothing was added, the other views need no update.
  if (added > 0) Changed(false);
}

// A command this view knows returns true even when there was nothing to do, such as Delete without
// a selection; false is left for unknown ids.
bool CAllocView::OnCommand(unsigned id) {
  SelectionFromView();
  switch (id) {
    case cmd::kInsertOperand: InsertEntry(); return true;
    case cmd::kViewProperties: EditEntry(); return true;
    case cmd::kDelete:
      if (model_.Selection().Count() == 0) return true;
      model_.Delete();
      Changed(false);
      return true;
    case cmd::kCopy:
      // Without a selection the clipboard keeps what it holds.
      if (model_.Selection().Count() > 0) platui::SetClipboardText(model_.Copy());
      return true;
    case cmd::kCut:
      if (model_.Selection().Count() == 0) return true;
      // Copy() needs the selected rows, so it must come before Delete().
      platui::SetClipboardText(model_.Copy());
      model_.Delete();
      Changed(false);
      return true;
    case cmd::kPaste: Paste(); return true;
    case cmd::kSelectAll:
      model_.Selection().SelectAll();
      SyncRows();
      return true;
    case cmd::kFind:
    case cmd::kReplace:
      if (WindowFrame* f = Host().MainFrame()) f->ShowFindReplace(id == cmd::kFind);
      return true;
    case cmd::kFindNext:
      // Repeats the last search text and flags, which the main frame keeps for its views.
      if (WindowFrame* f = Host().MainFrame()) FindNext(f->FindState().LastFind(), f->FindState().Flags());
      return true;
    case cmd::kPrint:
    case cmd::kPrintDirect:
      PrintProject("AllocList");
      return true;
    default: return false;
  }
}

// The states follow what OnCommand() can do: Properties needs exactly one row; Delete, Copy and
// Cut need at least one; printing and searching need a list that is not empty.
bool CAllocView::OnUpdateCommand(platui::CmdUI& ui) {
  SelectionFromView();
  const std::size_t selected = model_.Selection().Count();
  const bool any = model_.RowCount() > 0;
  switch (ui.id) {
    case cmd::kInsertOperand: ui.Enable(true); return true;
    case cmd::kViewProperties: ui.Enable(selected == 1); return true;
    case cmd::kDelete:
    case cmd::kCopy:
    case cmd::kCut: ui.Enable(selected > 0); return true;
    case cmd::kPaste: {
      std::string t;
      // Any text enables Paste; whether it makes an entry shows only when it is pasted.
      ui.Enable(platui::GetClipboardText(t) && !t.empty());
      return true;
    }
    case cmd::kSelectAll:
    case cmd::kFind:
    case cmd::kReplace:
    case cmd::kPrint:
    case cmd::kPrintDirect: ui.Enable(any); return true;
    case cmd::kFindNext: {
      WindowFrame* f = Host().MainFrame();
      // There must be rows to search and an earlier search text to repeat.
      ui.Enable(any && f && !f->FindState().LastFind().empty());
      return true;
    }
    default: return false;
  }
}

// Shows the result of a search. A negative row means no hit and beeps; otherwise the find dialog,
// if it is open, is moved when it would be in the way of the row.
void CAllocView::Hit(std::ptrdiff_t row) {
  if (row < 0) {
    SyncRows();
    plat::ErrorBeep();
    return;
  }
  // SyncRows() may scroll the table, so the cell's position is measured only after it.
  SyncRows();
  WindowFrame* f = Host().MainFrame();
  QWidget* dlg = f ? f->FindDialog() : nullptr;
  if (!dlg || !dlg->isVisible()) return;
  const QRect cell = visualRect(model()->index(static_cast<int>(row), 2));
  const QPoint pt = viewport()->mapToGlobal(cell.topLeft());
  const QRect d = dlg->frameGeometry();
  // Without a screen, a square of 16384 pixels stands in for the available area.
  const QRect s = dlg->screen() ? dlg->screen()->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
  // QRect's right() and bottom() are the last pixels inside, so 1 is added to pass the edge behind
  // them: a dialog at x 100, 200 wide, has right() 299 and is passed as 300.
  auto placed = editors::PlaceFindDialog({d.left(), d.top(), d.right() + 1, d.bottom() + 1}, pt.x(), pt.y(),
                                         {s.left(), s.top(), s.right() + 1, s.bottom() + 1});
  if (placed) dlg->move(placed->left, placed->top);
}

bool CAllocView::FindNext(const std::string& what, const editors::FindFlags& flags) {
  SelectionFromView();
  const std::ptrdiff_t row = model_.Find(what, flags.down, flags.matchCase);
  Hit(row);
  return row >= 0;
}

void CAllocView::OnFindReplace(const FindReplaceRequest& r) {
  SelectionFromView();
  switch (r.action) {
    case FindAction::kFindNext: FindNext(r.findWhat, r.flags); break;
    case FindAction::kReplace: {
      const std::ptrdiff_t row = model_.Replace(r.findWhat, r.replaceWith, r.flags.down, r.flags.matchCase);
      // Replacing passes true, unlike the dialog edits, so this view is refilled along with the
      // others before the hit is shown.
      Changed(true);
      Hit(row);
      break;
    }
    case FindAction::kReplaceAll:
      if (model_.ReplaceAll(r.findWhat, r.replaceWith, r.flags.matchCase) == 0) {
        // With nothing replaced there is only the beep, and no update of the other views.
        Hit(-1);
        break;
      }
      Changed(true);
      break;
    case FindAction::kTerminate: break;
  }
}

// The enabled states are asked for once, here, so a menu is made afresh for each popup. An item
// without a text is a separator.
QMenu* CAllocView::CreateContextMenu() {
  struct Item {
    unsigned id;
    const char* text;
  };
  static constexpr Item kItems[] = {{cmd::kInsertOperand, "Insert Operand..."}, {0, nullptr}, {cmd::kCut, "Cut"},
                                    {cmd::kCopy, "Copy"}, {cmd::kPaste, "Paste"}, {cmd::kDelete, "Delete"},
                                    {0, nullptr}, {cmd::kViewProperties, "Properties"}};
  auto* menu = new QMenu(QStringLiteral("Alloc List"), this);
  platui::CommandRouter& router = Host().Router();
  for (const Item& it : kItems) {
    if (!it.text) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromUtf8(it.text));  // not text: a literal of the source, only for the window
    a->setEnabled(router.Query(it.id).enabled);
    a->setData(it.id);
    const unsigned id = it.id;
    // The id is captured by value, since the handler runs after the loop has ended; the menu as
    // context drops the connection together with the menu.
    connect(a, &QAction::triggered, menu, [id] { Host().Router().Execute(id); });
  }
  return menu;
}

// Plain Insert and Delete go through the router like the menu commands. With a modifier, such as
// Shift+Delete, they are left to the table.
void CAllocView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
    Host().Router().Execute(cmd::kInsertOperand);
    return;
  }
  if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
    SelectionFromView();
    // Delete without a selection is swallowed here and does not reach the table.
    if (model_.Selection().Count() > 0) Host().Router().Execute(cmd::kDelete);
    return;
  }
  QTableWidget::keyPressEvent(e);
}

// A double click on a row edits it, starting in the field of the clicked column; one on the empty
// area inserts a new entry.
void CAllocView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->position().toPoint());
  if (i.isValid()) {
    focusColumn_ = i.column();
    model_.Selection().SelectOnly(static_cast<std::size_t>(i.row()));
    model_.Selection().focus = i.row();
    // Needed before EditEntry(), which reads the selection back from the table and goes on only
    // with exactly one row.
    SyncRows();
    EditEntry();
  } else {
    InsertEntry();
  }
}

void CAllocView::contextMenuEvent(QContextMenuEvent* e) {
  // indexAt() expects viewport coordinates, so the global position is converted through the
  // viewport, not the widget with its header.
  const QModelIndex i = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (i.isValid()) focusColumn_ = i.column();
  QMenu* menu = CreateContextMenu();
  // popup() returns while the menu is still open, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

}  // namespace ws
