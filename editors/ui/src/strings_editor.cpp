/*
 * Loads a project's strings file into a model, shows it as a two-column table and saves it back.
 * The model owns the rows and the selection, and the table is a copy rebuilt from it by SyncRows,
 * while SelectionFromView carries the user's selection the other way. Editing commands therefore
 * first pull the selection into the model, then change the model, then rebuild the table and
 * refresh title and status. Dragging rows is handled by the mouse methods here instead of Qt's own
 * drag and drop, and ends in the same rebuild.
 */
#include "editorsui/strings_editor.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include "wsframe/ansi_text.h"
#include "wsframe/window_host.h"
#include "core/project.h"
#include "core/write_failure.h"
#include "core/projects.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "plat/sound.h"
#include "platui/widgets.h"
#include "wsframe/print_entry.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

// ---- document ----

CStringsDoc::CStringsDoc(WindowHost& app) : CDocument(app, kTplStrings) {}

// Returns false only when the file is there but cannot be read. No open project, an unusable file
// name or a missing file all count as success and leave the document without file text.
bool CStringsDoc::OpenProjectFile() {
  // Set before anything can fail, so CreateView does not try the load a second time.
  opened_ = true;
  if (!core::IsProjectOpen()) return true;
  core::CProject& p = core::GetProject();
  const std::string key = p.GetString(p.GetTarget() + "_DRV_STRINGS", "FILE");
  std::string path;
  // With an empty path the document still opens, but Save then reports a failure.
  if (editors::StringsFilePath(p.GetFolder(), key, path) != editors::StringsNameStatus::kOk) path.clear();
  oem_ = p.IsStringsOem();
  const long count = p.GetStringsCount();
  // A negative count is taken as zero, since the cast to an unsigned size would turn it into a
  // huge number.
  model_.Init(count > 0 ? static_cast<std::size_t>(count) : 0, p.GetStringsMemory());
  path_ = path;
  if (!path.empty()) {
    std::optional<std::string> data = guard_.Read(path);
    if (!data && !guard_.Missing()) return false;
    if (data) {
      // A whole read of a file held before (its mode since mended) shows all of it.
      plat::ReleaseFile(path);
      model_.ReadText(*data, oem_);
      // The guard remembers the reason, and Save consults the guard before it replaces the file.
      const std::string why = editors::StringsNotWholeReason(*data);
      if (!why.empty()) guard_.NotWhole(why);
    }
  }
  if (model_.RowCount() > 0) model_.Selection().SelectOnly(0);
  return true;
}

bool CStringsDoc::Save(const std::string& path) {
  // Clears what an earlier write left behind, so that the message below can only give the reason
  // for this one.
  plat::ClearLastWriteFailure();
  // The user said No, or was told why the file's bytes could not be kept.
  if (!path.empty() && !guard_.MayReplace(path, "the strings shown")) return false;
  if (path.empty() || !model_.Save(path, oem_)) {
    DoMessageBox(core::WithLastWriteFailure(Str(str::kFailedToSaveDocument)), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  // Only a write to the guarded file itself changes what the guard knows; saving under another
  // path leaves it alone.
  if (path == guard_.Path()) guard_.Written();
  path_ = path;
  if (frame_) frame_->UpdateTitle();
  return true;
}

// True means the caller may go on: nothing was modified, the user chose No, or the save worked.
// Cancel and a failed save both return false.
bool CStringsDoc::SaveModified() {
  if (!IsModified()) return true;
  const int a = AskSaveChanges(Title());
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) return true;
  return Save(path_);
}

QWidget* CStringsDoc::CreateView() {
  if (!opened_) OpenProjectFile();
  return new CStringsEditor(*this);
}

bool CStringsDoc::OnCommand(unsigned id) {
  if (id != cmd::kSave) return false;
  // The result is dropped because the return value says that the command was handled, not that the
  // save succeeded.
  Save(path_);
  return true;
}

bool CStringsDoc::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id == cmd::kSave) {
    ui.Enable(IsModified());
    return true;
  }
  if (ui.id == cmd::kSaveAs) {
    ui.Enable(false);
    return true;
  }
  return false;
}

// ---- view ----

namespace {

// Image 13 of bitmap 181: a line of text.
QIcon StringImage() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(QColor(255, 255, 224));
  p.drawRect(1, 3, 13, 10);
  p.setPen(QColor(0, 0, 160));
  for (int y : {6, 9}) p.drawLine(3, y, 12, y);
  return QIcon(pm);
}

}  // namespace

CStringsEditor::CStringsEditor(CStringsDoc& doc) : doc_(doc) {
  setObjectName(QStringLiteral("StringsEditor"));
  setColumnCount(2);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A click in the "String" cell of a selected row edits it; the row numbers are not editable.
  setEditTriggers(QAbstractItemView::SelectedClicked);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  QFont f = font();
  core::FontDesc fd;
  // Only the family is taken from the STL font; the size stays that of the widget.
  if (Host().Settings().GetStlFont(fd) && fd.height != 0 && !fd.faceName.empty())
    f.setFamily(platui::AnsiToQString(fd.faceName));
  setFont(f);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
  setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("String")});
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  // With an average character width of 8, cw is 9, so the number column gets 6 * 9 + 16 = 70
  // pixels and the text column 720.
  const int cw = QFontMetrics(f).averageCharWidth() + 1;
  setColumnWidth(0, 6 * cw + 16);
  setColumnWidth(1, 80 * cw);
  horizontalHeader()->setStretchLastSection(true);
  connect(this, &QTableWidget::itemSelectionChanged, this, [this] { SelectionFromView(); });
  // The end of an in-place edit: a changed text counts.
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Filling the table in SyncRows can raise this signal too; the flag keeps a refresh from being
    // written back as an edit. Column 0 holds only row numbers.
    if (syncing_ || item->column() != 1) return;
    const std::size_t row = static_cast<std::size_t>(item->row());
    if (row >= doc_.Model().RowCount()) return;
    doc_.Model().SetRowText(row, QStringToAnsi(item->text()));
    Changed();
  });
  SyncRows();
}

QSize CStringsEditor::sizeHint() const { return {columnWidth(0) + 40 * (QFontMetrics(font()).averageCharWidth() + 1), 300}; }

// Rebuilds all table items from the model, then restores selection, current row and scroll
// position. Item pointers taken before a call are no longer valid after it.
void CStringsEditor::SyncRows() {
  // Must come before clearSelection: its signal would otherwise reach SelectionFromView and empty
  // the model's selection before it is read below.
  syncing_ = true;
  editors::CStringsModel& m = doc_.Model();
  static const QIcon image = StringImage();
  clearSelection();
  setRowCount(static_cast<int>(m.RowCount()));
  for (std::size_t r = 0; r < m.RowCount(); ++r) {
    auto* num = new QTableWidgetItem(image, QString::number(r));
    num->setFlags(num->flags() & ~Qt::ItemIsEditable);
    setItem(static_cast<int>(r), 0, num);
    setItem(static_cast<int>(r), 1, new QTableWidgetItem(AnsiToQString(m.Row(r))));
  }
  const editors::RowSelection& sel = m.Selection();
  QItemSelection qs;
  for (std::size_t r : sel.Rows())
    qs.select(model()->index(static_cast<int>(r), 0), model()->index(static_cast<int>(r), 1));
  selectionModel()->select(qs, QItemSelectionModel::ClearAndSelect);
  // Without a focus row the first selected row is used; if there is none either, the value stays
  // negative and nothing is scrolled.
  const std::ptrdiff_t focus = sel.focus >= 0 ? sel.focus : sel.First();
  if (focus >= 0 && focus < rowCount()) {
    // NoUpdate moves the current cell without touching the selection just restored.
    selectionModel()->setCurrentIndex(model()->index(static_cast<int>(focus), 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(static_cast<int>(focus), 0));
  }
  syncing_ = false;
  if (hasFocus()) Host().SetStatusText(m.StatusText());
}

// Replaces the model's selection with the table's. It does nothing during SyncRows, when the table
// is only half filled.
void CStringsEditor::SelectionFromView() {
  if (syncing_) return;
  editors::RowSelection& sel = doc_.Model().Selection();
  // The selection is sized to the current row count before rows are marked in it.
  sel.Resize(doc_.Model().RowCount());
  sel.Clear();
  for (const QModelIndex& i : selectionModel()->selectedRows()) sel.Select(static_cast<std::size_t>(i.row()));
  const QModelIndex cur = currentIndex();
  sel.focus = cur.isValid() ? cur.row() : -1;
}

void CStringsEditor::focusInEvent(QFocusEvent* e) {
  QTableWidget::focusInEvent(e);
  Host().SetStatusText(doc_.Model().StatusText());
}

void CStringsEditor::Changed() {
  if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  if (hasFocus()) Host().SetStatusText(doc_.Model().StatusText());
}

// Opens the in-place editor on the string cell, as the number cell is not editable. Rows outside
// the table are ignored.
void CStringsEditor::EditRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  scrollTo(model()->index(row, 1));
  QTableWidgetItem* it = item(row, 1);
  if (!it) return;
  setCurrentItem(it);
  editItem(it);
}

// Cases that change the strings leave the switch with break and share the rebuild and refresh at
// the end. Cases that change no text, or find nothing to work on, return directly. True means the
// command was handled, even if it had no effect.
bool CStringsEditor::OnCommand(unsigned id) {
  SelectionFromView();
  editors::CStringsModel& m = doc_.Model();
  switch (id) {
    case cmd::kStringsNew:
      m.New();
      break;
    case cmd::kStringsEdit:
      if (m.Selection().First() >= 0) EditRow(static_cast<int>(m.Selection().First()));
      return true;
    case cmd::kDelete:
      if (m.Selection().Count() == 0) return true;
      m.Delete();
      break;
    case cmd::kCopy:
      if (m.Selection().Count() > 0) platui::SetClipboardText(m.Copy());
      return true;
    case cmd::kCut:
      if (m.Selection().Count() == 0) return true;
      platui::SetClipboardText(m.Cut());
      break;
    case cmd::kPaste: {
      std::string text;
      if (!platui::GetClipboardText(text)) return true;
      m.Paste(text);
      break;
    }
    case cmd::kSelectAll:
      m.Selection().SelectAll();
      // The model's selection changed but no text did, so the table is refreshed without calling
      // Changed.
      SyncRows();
      return true;
    case cmd::kFind:
    case cmd::kReplace:
      if (WindowFrame* f = Host().MainFrame()) f->ShowFindReplace(id == cmd::kFind);
      return true;
    case cmd::kFindNext:
      if (WindowFrame* f = Host().MainFrame()) FindNext(f->FindState().LastFind(), f->FindState().Flags().down);
      return true;
    case cmd::kPrint:
    case cmd::kPrintDirect:
      // The printout is of the saved file.
      if (!doc_.SaveModified()) return true;
      PrintProject("StringsEditor");
      return true;
    default: return false;
  }
  SyncRows();
  Changed();
  return true;
}

bool CStringsEditor::OnUpdateCommand(platui::CmdUI& ui) {
  SelectionFromView();
  const editors::CStringsModel& m = doc_.Model();
  const std::size_t selected = m.Selection().Count();
  switch (ui.id) {
    case cmd::kStringsNew: ui.Enable(true); return true;
    case cmd::kStringsEdit:
    case cmd::kDelete:
    case cmd::kCopy:
    case cmd::kCut: ui.Enable(selected > 0); return true;
    case cmd::kPaste: {
      std::string t;
      // Paste needs text on the clipboard, and an empty text does not count.
      ui.Enable(platui::GetClipboardText(t) && !t.empty());
      return true;
    }
    case cmd::kSelectAll: ui.Enable(m.RowCount() > 0); return true;
    case cmd::kFind:
    case cmd::kReplace:
    case cmd::kPrint:
    case cmd::kPrintDirect: ui.Enable(m.UsedChars() > 0); return true;
    case cmd::kFindNext: {
      WindowFrame* f = Host().MainFrame();
      ui.Enable(m.RowCount() > 0 && f && !f->FindState().LastFind().empty());
      return true;
    }
    default: return false;
  }
}

// Shows the outcome of a search. A negative row means not found and beeps; otherwise a visible
// find dialog is moved if it needs to make room for the row.
void CStringsEditor::Hit(std::ptrdiff_t row) {
  // Comes first because it also scrolls to the focus row, and the screen position computed below
  // depends on the scrolling.
  SyncRows();
  if (row < 0) {
    plat::ErrorBeep();
    return;
  }
  WindowFrame* f = Host().MainFrame();
  QWidget* dlg = f ? f->FindDialog() : nullptr;
  if (!dlg || !dlg->isVisible()) return;
  const QPoint pt = viewport()->mapToGlobal(visualRect(model()->index(static_cast<int>(row), 1)).topLeft());
  const QRect d = dlg->frameGeometry();
  const QRect s = dlg->screen() ? dlg->screen()->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
  // QRect::right() is the last pixel inside, so 1 is added to get the outer edge: left 100 and
  // width 50 give right() 149, passed as 150.
  auto placed = editors::PlaceFindDialog({d.left(), d.top(), d.right() + 1, d.bottom() + 1}, pt.x(), pt.y(),
                                         {s.left(), s.top(), s.right() + 1, s.bottom() + 1});
  if (placed) dlg->move(placed->left, placed->top);
}

bool CStringsEditor::FindNext(const std::string& what, bool down) {
  SelectionFromView();
  const std::ptrdiff_t row = doc_.Model().Find(what, down);
  Hit(row);
  return row >= 0;
}

void CStringsEditor::OnFindReplace(const FindReplaceRequest& r) {
  SelectionFromView();
  editors::CStringsModel& m = doc_.Model();
  switch (r.action) {
    case FindAction::kFindNext: FindNext(r.findWhat, r.flags.down); break;
    case FindAction::kReplace:
      Hit(m.Replace(r.findWhat, r.replaceWith, r.flags.down));
      Changed();
      break;
    case FindAction::kReplaceAll:
      if (m.ReplaceAll(r.findWhat, r.replaceWith) == 0) {
        // Nothing replaced is reported like a failed search, with a beep and no title update.
        Hit(-1);
        break;
      }
      SyncRows();
      Changed();
      break;
    case FindAction::kTerminate: break;
  }
}

void CStringsEditor::keyPressEvent(QKeyEvent* e) {
  // During a drag all keys are swallowed, so no command can change the rows being dragged; Control
  // only switches the cursor to copy.
  if (dragging_) {
    if (e->key() == Qt::Key_Control) ShowDragCursor(true);
    return;
  }
  // Enter on the numeric keypad arrives with KeypadModifier, so that modifier is accepted as well.
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    SelectionFromView();
    switch (e->key()) {
      case Qt::Key_Insert: Host().Router().Execute(cmd::kStringsNew); return;
      case Qt::Key_Delete:
        if (doc_.Model().Selection().Count() > 0) Host().Router().Execute(cmd::kDelete);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // While a cell is being edited, Enter is left to the base class instead of starting
        // another edit.
        if (state() != QAbstractItemView::EditingState) {
          Host().Router().Execute(cmd::kStringsEdit);
          return;
        }
        break;
      default: break;
    }
  }
  QTableWidget::keyPressEvent(e);
}

void CStringsEditor::keyReleaseEvent(QKeyEvent* e) {
  if (dragging_ && e->key() == Qt::Key_Control) {
    ShowDragCursor(false);
    return;
  }
  QTableWidget::keyReleaseEvent(e);
}

void CStringsEditor::mousePressEvent(QMouseEvent* e) {
  pressedOnSelection_ = false;
  const QPoint pos = e->position().toPoint();
  const int row = rowAt(pos.y());
  if (e->button() == Qt::LeftButton && row >= 0 && e->modifiers() == Qt::NoModifier &&
      selectionModel()->isRowSelected(row, QModelIndex()) && selectionModel()->selectedRows().size() > 1) {
    // Keep the selection of several rows for a drag; a click without a drag selects the row.
    pressedOnSelection_ = true;
    pressPos_ = pos;
    // The base class is not called, as it would reduce the selection to the clicked row at once.
    return;
  }
  QTableWidget::mousePressEvent(e);
  // Checked after the base class has handled the press, so a row that this very click selected can
  // be dragged too.
  if (e->button() == Qt::LeftButton && row >= 0 && selectionModel()->isRowSelected(row, QModelIndex())) {
    pressedOnSelection_ = true;
    pressPos_ = pos;
  }
}

void CStringsEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // The distance is horizontal plus vertical: with a start distance of 10, moving 6 across and 5
  // down gives 11 and begins the drag.
  if (!dragging_ && pressedOnSelection_ && state() != QAbstractItemView::EditingState &&
      (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    // The drop works on the model's selection, so it must match the table before the drag starts.
    SelectionFromView();
    dragging_ = true;
    // The picture of the selected rows follows the mouse.
    QRegion rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
      rows += visualRect(model()->index(i.row(), 0)).united(visualRect(model()->index(i.row(), 1)));
    auto* img = new QLabel(viewport());
    img->setPixmap(viewport()->grab(rows.boundingRect()));
    img->setAttribute(Qt::WA_TransparentForMouseEvents);
    img->setWindowOpacity(0.6);
    img->resize(img->pixmap().size());
    dragImage_ = img;
    img->show();
  }
  if (dragging_) {
    TrackDrag(pos, ctrl);
    return;
  }
  // Below the drag distance the move is swallowed, or the base class would extend the selection as
  // the mouse moves.
  if (pressedOnSelection_) return;
  QTableWidget::mouseMoveEvent(e);
}

void CStringsEditor::mouseReleaseEvent(QMouseEvent* e) {
  const bool wasPressed = pressedOnSelection_;
  pressedOnSelection_ = false;
  if (dragging_) {
    EndDrag(true, e->modifiers() & Qt::ControlModifier);
    return;
  }
  if (wasPressed && selectionModel()->selectedRows().size() > 1) {
    // The press kept the selection: a click alone selects only the row.
    const int row = rowAt(e->position().toPoint().y());
    if (row >= 0) {
      doc_.Model().Selection().SelectOnly(static_cast<std::size_t>(row));
      SyncRows();
    }
    return;
  }
  QTableWidget::mouseReleaseEvent(e);
}

// Works out the drop target: a row index, rowCount() for the space below the last row, or -1 for
// no drop. With 5 rows, pointing below row 4 gives 5, which appends.
void CStringsEditor::TrackDrag(const QPoint& pos, bool ctrl) {
  int row = rowAt(pos.y());
  if (row < 0 && viewport()->rect().contains(pos) && rowCount() > 0 &&
      pos.y() > visualRect(model()->index(rowCount() - 1, 0)).bottom())
    row = rowCount();
  if (!viewport()->rect().contains(pos)) {
    // Above or below the list the rows scroll towards the mouse.
    row = -1;
    // Each mouse move brings in one more row: if row 7 is at the top, row 6 is scrolled into view.
    if (pos.y() < 0 && rowAt(0) > 0) scrollTo(model()->index(rowAt(0) - 1, 0));
    if (pos.y() >= viewport()->height()) {
      const int last = rowAt(viewport()->height() - 1);
      if (last >= 0 && last + 1 < rowCount()) scrollTo(model()->index(last + 1, 0));
    }
  }
  if (row != dropRow_) {
    dropRow_ = row;
    if (row >= 0) {
      // Keeping both neighbours visible makes the list scroll on when the mouse rests on the first
      // or last visible row.
      if (row > 0) scrollTo(model()->index(row - 1, 0));
      if (row + 1 < rowCount()) scrollTo(model()->index(row + 1, 0));
    }
    viewport()->update();
  }
  if (dragImage_) dragImage_->move(pos + QPoint(8, 8));
  ShowDragCursor(ctrl);
}

void CStringsEditor::ShowDragCursor(bool ctrl) {
  // Reads dropRow_, so TrackDrag sets that first. Having no target wins over Control.
  dragCursor_ = dropRow_ < 0 ? DragCursor::kNoDrop : ctrl ? DragCursor::kCopy : DragCursor::kMove;
  viewport()->setCursor(dragCursor_ == DragCursor::kNoDrop ? Qt::ForbiddenCursor
                        : dragCursor_ == DragCursor::kCopy ? Qt::DragCopyCursor
                                                           : Qt::DragMoveCursor);
}

void CStringsEditor::EndDrag(bool drop, bool ctrl) {
  // Kept in a local because the drag state is reset before the model changes; the rebuild then
  // repaints without a drop mark.
  const int row = dropRow_;
  dragging_ = false;
  dropRow_ = -1;
  dragCursor_ = DragCursor::kNone;
  viewport()->unsetCursor();
  delete dragImage_;
  dragImage_ = nullptr;
  viewport()->update();
  if (!drop || row < 0) return;
  // The move and the copy go through the clipboard, as Cut, Copy and Paste do.
  std::string clipboard;
  // The model fills the clipboard text during the drop, so it can be handed to the system only
  // afterwards.
  doc_.Model().Drop(static_cast<std::size_t>(row), ctrl, clipboard);
  platui::SetClipboardText(clipboard);
  SyncRows();
  Changed();
}

void CStringsEditor::paintEvent(QPaintEvent* e) {
  // The base class paints first, so that the drop mark lies on top of the cells.
  QTableWidget::paintEvent(e);
  if (!dragging_ || dropRow_ < 0) return;
  QPainter p(viewport());
  const QColor mark = palette().color(QPalette::Highlight);
  if (dropRow_ < rowCount()) {
    const QRect r = visualRect(model()->index(dropRow_, 0)).united(visualRect(model()->index(dropRow_, 1)));
    p.setPen(QPen(mark, 2));
    // The pen is 2 pixels wide and straddles the outline; moving it in by 1 keeps it inside the
    // row.
    p.drawRect(r.adjusted(1, 1, -1, -1));
  } else if (rowCount() > 0) {
    // A drop after the last row has no cell to frame, so a bar is drawn just below that row.
    const QRect last = visualRect(model()->index(rowCount() - 1, 0));
    p.fillRect(QRect(0, last.bottom() + 1, viewport()->width(), 2), mark);
  }
}

void CStringsEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->position().toPoint());
  // A double click on the row number edits the string of that row as well.
  if (i.isValid()) EditRow(i.row());
}

void CStringsEditor::contextMenuEvent(QContextMenuEvent* e) {
  struct Item {
    unsigned id;
    const char* text;
  };
  // An entry without text stands for a separator.
  static constexpr Item kItems[] = {{cmd::kStringsNew, "New"}, {0, nullptr},           {cmd::kCut, "Cut"},
                                    {cmd::kCopy, "Copy"},      {cmd::kPaste, "Paste"}, {cmd::kDelete, "Delete"},
                                    {0, nullptr},              {cmd::kStringsEdit, "Edit"}};
  auto* menu = new QMenu(QStringLiteral("Strings"), this);
  for (const Item& it : kItems) {
    if (!it.text) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromUtf8(it.text));  // not text: a literal of the source, only for the window
    // Asked once, as the menu is built; the entries do not follow later changes while it is open.
    a->setEnabled(Host().Router().Query(it.id).enabled);
    const unsigned id = it.id;
    connect(a, &QAction::triggered, menu, [id] { Host().Router().Execute(id); });
  }
  // popup returns at once, so the menu has to outlive this call and deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

}  // namespace ws
