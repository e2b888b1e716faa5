/*
 * Draws the modules of the terminal in their slots and turns mouse, keyboard and drag input into
 * slot numbers by way of layout_. bounds_ holds the extent of the picture: paintEvent measures
 * what it has drawn and, if that differs, recalculates the layout and paints again. Edits go
 * through model_ and end in Changed, which repaints and tells the owner through onChanged.
 * selected_ and dropTarget_ hold a slot number or -1 for none. Online the picture takes no drags,
 * drops or deletions, while selecting, tool tips and copying go on.
 */
#include "remoteioui/graph_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include "platui/dib.h"
#include "platui/widgets.h"
#include "core/services.h"
#include "remoteio/catalog.h"
#include "remoteio/diag_page.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/terminal_picture.h"
#include "platui/ansi.h"

namespace rioui {

CQJVGraphView::CQJVGraphView(rio::CQJVKonfDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), model_(doc), layout_(rio::ReadGridStep()) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  // A first extent from the bare slots; modules that stand out beyond them widen it at the first
  // paint.
  bounds_ = layout_.SlotArea();
  layout_.Calc(bounds_, width(), height());
  FitToPicture();
}

void CQJVGraphView::FitToPicture() {
  // In its scroll area the view is at least as large as the picture, so that the scroll bars
  // reach every slot; a smaller picture is centred in it.
  setMinimumSize(bounds_.Width(), bounds_.Height());
}

QScrollArea* CQJVGraphView::ScrollArea() const {
  // A scroll area puts its widget inside a viewport, so the area is the grandparent. Outside such
  // an area the answer is null, and callers have to allow for that.
  return parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
}

int CQJVGraphView::PageSlots() const {
  const QScrollArea* area = ScrollArea();
  const QWidget* window = area ? area->viewport() : this;
  const rio::GridStep step = layout_.Step();
  const int length = layout_.Horizontal() ? window->width() : window->height();
  const int along = layout_.Horizontal() ? step.x : step.y;
  // A window of 640 with a step of 48 holds 13 whole slots. A step of 0 gives 0 instead of a
  // division by zero.
  return along > 0 ? length / along : 0;
}

void CQJVGraphView::EnsureSlotVisible(int slot) {
  QScrollArea* area = ScrollArea();
  const rio::PixRect r = layout_.SlotRect(slot);
  if (!area || r.Empty()) return;
  // Along the layout axis only: the slot's start or its end comes into the window.
  if (layout_.Horizontal())
    area->ensureVisible((r.left + r.right) / 2, area->verticalScrollBar()->value() + area->viewport()->height() / 2,
                        r.Width() / 2 + 1, 0);
  else
    area->ensureVisible(area->horizontalScrollBar()->value() + area->viewport()->width() / 2, (r.top + r.bottom) / 2,
                        0, r.Height() / 2 + 1);
}

void CQJVGraphView::SelectSlot(int slot) {
  // Any number outside the slots, such as a missed hit test, clears the selection.
  selected_ = slot >= 0 && slot < rio::kSlots ? slot : -1;
  update();
}

void CQJVGraphView::SetDropTarget(int slot) {
  slot = slot >= 0 && slot < rio::kSlots ? slot : -1;
  // Drag moves arrive in quick succession; without this test each one would repaint the whole
  // picture.
  if (slot == dropTarget_) return;
  dropTarget_ = slot;
  update();
}

void CQJVGraphView::Changed() {
  update();
  if (onChanged) onChanged();
}

void CQJVGraphView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The origin depends on the size of the view, so hit tests and painting need the layout
  // recalculated after each resize.
  layout_.Calc(bounds_, width(), height());
}

void CQJVGraphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const rio::GridStep step = layout_.Step();
  const bool horizontal = layout_.Horizontal();
  // Measuring starts from the bare slot area, not from bounds_, so the picture can also get
  // smaller once a tall module is gone.
  rio::PixRect bounds = layout_.SlotArea();
  const int ox = layout_.OriginX(), oy = layout_.OriginY();
  // The terminal body, anchored at the picture's origin.
  if (rio::PixRect body = DrawTerminalBody(p, ox, oy); !body.Empty()) bounds = bounds.United(body);
  for (int s = 0; s < rio::kSlots; ++s) {
    const rio::CQJVModule* m = doc_.GetModule(s);
    if (!m) continue;
    // Slot 3 with a step of 48 starts at 144, relative to the origin. A negative step counts as 0.
    const int sx = s * std::max(step.x, 0), sy = s * std::max(step.y, 0);
    const rio::PixRect drawn = DrawTerminalModule(p, *m, sx, sy, bounds, step, ox, oy);
    // Only the extent across the layout axis widens the picture.
    if (horizontal) {
      bounds.top = std::min(bounds.top, drawn.top);
      bounds.bottom = std::max(bounds.bottom, drawn.bottom);
    } else {
      bounds.left = std::min(bounds.left, drawn.left);
      bounds.right = std::max(bounds.right, drawn.right);
    }
  }
  if (selected_ >= 0) {
    const QRect r = Qr(layout_.SlotRect(selected_));
    if (hasFocus()) {
      // XOR with white inverts the colours below, so the mark stands out on any picture. The mode
      // has to be set back, or everything drawn afterwards would be inverted too. Without the
      // focus a plain outline takes its place.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(r, Qt::white);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      // An outline one pixel wide is drawn past the right and bottom edges of its rectangle, so
      // the rectangle is made one smaller to stay inside the slot.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  if (dropTarget_ >= 0) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(Qr(layout_.SlotRect(dropTarget_)), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Online, a module whose status code is not 0 carries its status picture in the middle of its
  // slot (the slot cut to the picture), drawn over the marks so that it keeps its colours.
  if (doc_.IsOnline()) {
    const QRect picture = Qr(bounds).translated(ox, oy);
    for (int s = 0; s < rio::kSlots; ++s) {
      const rio::CQJVModule* m = doc_.GetModule(s);
      const int image = m ? rio::StatusImage(m->diagnosis[1]) : 0;
      if (image == 0) continue;
      const QRect slot = Qr(layout_.SlotRect(s)).intersected(picture);
      DrawStatusPicture(p, slot.center() - QPoint(kStatusPictureSize / 2, kStatusPictureSize / 2), image);
    }
  }
  // Recalculating only on a difference is what ends the cycle: update() asks for another paint,
  // and without the comparison each paint would cause the next.
  if (!(bounds == bounds_)) {
    bounds_ = bounds;
    layout_.Calc(bounds_, width(), height());
    FitToPicture();
    update();
  }
}

void CQJVGraphView::mousePressEvent(QMouseEvent* e) {
  // The left and the right button both select the slot under the mouse (or none).
  setFocus();
  const QPoint at = e->position().toPoint();
  SelectSlot(layout_.HitTest(at.x(), at.y()));
  // A press only arms the drag; mouseMoveEvent starts it after the pointer has gone far enough.
  // selected_ is already the slot under the mouse here, or -1 beside the slots.
  dragSource_ = e->button() == Qt::LeftButton && !doc_.IsOnline() ? selected_ : -1;
  pressAt_ = at;
}

void CQJVGraphView::mouseMoveEvent(QMouseEvent* e) {
  if (dragSource_ < 0 || !(e->buttons() & Qt::LeftButton) ||
      (e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  const int source = dragSource_;
  // Disarmed before exec, which runs its own event loop until the drop, so that one press starts
  // one drag at most.
  dragSource_ = -1;
  QPoint topLeft;
  const QPixmap image = DragImage(source, topLeft);
  // An empty slot has no image and so cannot be dragged.
  if (image.isNull()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(SlotMimeData(source));
  drag->setPixmap(image);
  // The image keeps its place under the pointer: pressed at (130, 20) with the image starting at
  // (96, 10), the hot spot is (34, 10).
  drag->setHotSpot(pressAt_ - topLeft);
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  SetDropTarget(-1);
}

void CQJVGraphView::mouseReleaseEvent(QMouseEvent* e) {
  // A button released before the drag distance is reached was a plain click, so the drag is
  // disarmed.
  dragSource_ = -1;
  QWidget::mouseReleaseEvent(e);
}

// Returns a null pixmap for an empty slot or when nothing of the module lies within the view;
// topLeft is set only along with a real image.
QPixmap CQJVGraphView::DragImage(int slot, QPoint& topLeft) const {
  const rio::CQJVModule* m = doc_.GetModule(slot);
  if (!m) return {};
  const rio::GridStep step = layout_.Step();
  const int ox = layout_.OriginX(), oy = layout_.OriginY();
  // Drawn alone on a transparent ground, where the view draws it.
  QPixmap all(size());
  all.fill(Qt::transparent);
  QPainter p(&all);
  const rio::PixRect drawn =
      DrawTerminalModule(p, *m, slot * std::max(step.x, 0), slot * std::max(step.y, 0), bounds_, step, ox, oy);
  // The painter has to finish with the pixmap before a part of it is copied out.
  p.end();
  QRect r = Qr(drawn).translated(ox, oy);
  // A wide module is carried by its own slot only, but for the codes that fill several.
  if (m->code < 64 || m->code > 79) r &= Qr(layout_.SlotRect(slot));
  r &= all.rect();
  if (r.isEmpty()) return {};
  topLeft = r.topLeft();
  return all.copy(r);
}

void CQJVGraphView::dragEnterEvent(QDragEnterEvent* e) {
  // The picture takes modules offline only.
  if (!doc_.IsOnline() && IsModuleDrag(e->mimeData())) e->acceptProposedAction();
  else e->ignore();
}

void CQJVGraphView::dragMoveEvent(QDragMoveEvent* e) {
  const QPoint at = e->position().toPoint();
  // Online every position counts as a miss, which also clears the mark of an earlier target.
  const int slot = doc_.IsOnline() ? -1 : layout_.HitTest(at.x(), at.y());
  SetDropTarget(slot);
  AnswerDragOver(*e, slot);
}

void CQJVGraphView::dragLeaveEvent(QDragLeaveEvent* e) {
  SetDropTarget(-1);
  QWidget::dragLeaveEvent(e);
}

void CQJVGraphView::dropEvent(QDropEvent* e) {
  SetDropTarget(-1);
  const QPoint at = e->position().toPoint();
  const int target = doc_.IsOnline() ? -1 : layout_.HitTest(at.x(), at.y());
  if (target < 0) {
    e->ignore();
    return;
  }
  const bool fromSlot = e->mimeData()->hasFormat(kSlotMime);
  const bool changed = DropOnSlot(model_, e->mimeData(), target, e->modifiers() & Qt::ControlModifier);
  // The picture does the move itself; the source view must not remove anything.
  if (fromSlot) e->setDropAction(Qt::CopyAction);
  e->accept();
  // A drop that changed nothing is still accepted, but selection, focus and owner stay as they
  // were.
  if (!changed) return;
  SelectSlot(target);
  // A module from elsewhere brings the focus to the picture, so that the keys act on the new
  // module at once.
  if (!fromSlot) setFocus();
  Changed();
}

void CQJVGraphView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const int slot = layout_.HitTest(at.x(), at.y());
  if (e->button() == Qt::LeftButton && doc_.GetModule(slot) && onProperties) onProperties(slot);
}

std::string CQJVGraphView::ToolTipText(int slot) {
  const rio::CQJVModule* m = doc_.GetModule(slot);
  if (!m) return {};
  std::string text;
  if (doc_.IsOnline()) {
    text = texts_.Text(*m);
    // With no text for the module, the status code and its error text stand in, in the form "5 -
    // text".
    if (text.empty()) text = core::Format("%d - %s", m->diagnosis[1], texts_.ErrorText(m->diagnosis[1]).c_str());
  } else {
    text = rio::ModuleDisplayText(*m);
  }
  // The tip is cut to 79 bytes, before the conversion to a QString.
  return text.substr(0, 79);
}

bool CQJVGraphView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const std::string tip = ToolTipText(layout_.HitTest(help->pos().x(), help->pos().y()));
    // Moving on to a slot with no text takes down the tip of the slot before.
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), platui::AnsiToQString(tip), this);
    return true;
  }
  return QWidget::event(e);
}

void CQJVGraphView::keyPressEvent(QKeyEvent* e) {
  const bool h = layout_.Horizontal();
  // With nothing selected s is -1, and any arrow key leads to slot 0: Right gives -1 + 1, Left is
  // held at 0, and an arrow across the layout leaves -1, which becomes 0 at the end.
  int s = selected_;
  switch (e->key()) {
    case Qt::Key_Left: if (h) s = std::max(0, s - 1); break;
    case Qt::Key_Right: if (h) s = std::min(rio::kSlots - 1, s + 1); break;
    case Qt::Key_Up: if (!h) s = std::max(0, s - 1); break;
    case Qt::Key_Down: if (!h) s = std::min(rio::kSlots - 1, s + 1); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const int page = PageSlots();
      const bool back = e->key() == Qt::Key_PageUp;
      // With 10 slots to a page, slot 14 goes back to 4 and slot 4 to 0; going forward stops at
      // the last slot in the same way.
      if (back) s = s >= page ? s - page : 0;
      else s = s < rio::kSlots - 1 - page ? s + page : rio::kSlots - 1;
      if (QScrollArea* area = ScrollArea()) {
        QScrollBar* bar = h ? area->horizontalScrollBar() : area->verticalScrollBar();
        // The window scrolls a page along with the selection, so the slot keeps roughly its place
        // on the screen; EnsureSlotVisible then corrects what is left.
        bar->triggerAction(back ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
      }
      break;
    }
    case Qt::Key_Home: s = 0; break;
    case Qt::Key_End: s = rio::kSlots - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (doc_.GetModule(selected_) && onProperties) onProperties(selected_);
      return;
    // Insert and Delete edit the nominal configuration: offline only.
    case Qt::Key_Insert:
      if (!doc_.IsOnline() && bar_) {
        bar_->show();
        bar_->Tree()->setFocus();
      }
      return;
    case Qt::Key_Delete:
      if (!doc_.IsOnline()) OnCommand(CQJVKonfView::kDelete);
      return;
    // Other keys go to the base class, which leaves them unhandled so that they can reach the
    // parent.
    default: QWidget::keyPressEvent(e); return;
  }
  SelectSlot(s < 0 ? 0 : s);
  EnsureSlotVisible(selected_);
}

void CQJVGraphView::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The selection looks different with and without the focus, so both focus events have to
  // repaint.
  update();
}
void CQJVGraphView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

// The result says whether the id belongs to this view, not whether anything changed: an edit
// refused online still returns true.
bool CQJVGraphView::OnCommand(unsigned id) {
  switch (id) {
    case CQJVKonfView::kInsertModule:
      if (selected_ >= 0 && bar_ && model_.DropFromCatalog(selected_, bar_->SelectedIndex())) Changed();
      return true;
    default: {
      // Online the picture shows the terminal: it can be copied from, not edited.
      const bool edits = id == CQJVKonfView::kDelete || id == CQJVKonfView::kCut || id == CQJVKonfView::kPaste;
      if (doc_.IsOnline() && edits) return true;
      bool changed = false;
      // An id that SlotEditCommand does not know gives false; for the others it reports through
      // changed whether the owner has to be told.
      if (!SlotEditCommand(model_, id, selected_, changed)) return false;
      if (changed) Changed();
      return true;
    }
  }
}

bool CQJVGraphView::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case CQJVKonfView::kInsertModule: ui.Enable(true); return true;
    default:
      if (!SlotEditUpdate(doc_, ui, selected_)) return false;
      // Comes after SlotEditUpdate so that it overrides what was enabled there: online, of those
      // commands, Copy alone can stay available, in line with the edits OnCommand refuses.
      if (doc_.IsOnline() && ui.id != CQJVKonfView::kCopy) ui.Enable(false);
      return true;
  }
}

}  // namespace rioui
