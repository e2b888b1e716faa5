#include "remoteioui/graph_view.h"

#include <QHelpEvent>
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

namespace rioui {

CQJVGraphView::CQJVGraphView(rio::CQJVKonfDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), model_(doc), layout_(rio::ReadGridStep()) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  bounds_ = layout_.SlotArea();
  layout_.Calc(bounds_, width(), height());
  FitToPicture();
}

void CQJVGraphView::FitToPicture() {
  // In its scroll area the view is at least as large as the picture, so that the scroll bars
  // reach every slot; a smaller picture is centred in it.
  setMinimumSize(bounds_.Width(), bounds_.Height());
}

void CQJVGraphView::EnsureSlotVisible(int slot) {
  auto* area = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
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
  selected_ = slot >= 0 && slot < rio::kSlots ? slot : -1;
  update();
}

void CQJVGraphView::Changed() {
  update();
  if (onChanged) onChanged();
}

void CQJVGraphView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layout_.Calc(bounds_, width(), height());
}

void CQJVGraphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const rio::GridStep step = layout_.Step();
  const bool horizontal = layout_.Horizontal();
  rio::PixRect bounds = layout_.SlotArea();
  const int ox = layout_.OriginX(), oy = layout_.OriginY();
  // The terminal body, anchored at the picture's origin.
  if (rio::PixRect body = DrawTerminalBody(p, ox, oy); !body.Empty()) bounds = bounds.United(body);
  for (int s = 0; s < rio::kSlots; ++s) {
    const rio::CQJVModule* m = doc_.GetModule(s);
    if (!m) continue;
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
  // Online, a module whose status code is not 0 carries its status picture in the middle of its
  // slot (the slot cut to the picture).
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
  if (selected_ >= 0) {
    const QRect r = Qr(layout_.SlotRect(selected_));
    if (hasFocus()) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(r, Qt::white);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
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
    if (text.empty()) text = core::Format("%d - %s", m->diagnosis[1], texts_.ErrorText(m->diagnosis[1]).c_str());
  } else {
    text = rio::ModuleDisplayText(*m);
  }
  return text.substr(0, 79);
}

bool CQJVGraphView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const std::string tip = ToolTipText(layout_.HitTest(help->pos().x(), help->pos().y()));
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
    return true;
  }
  return QWidget::event(e);
}

void CQJVGraphView::keyPressEvent(QKeyEvent* e) {
  const bool h = layout_.Horizontal();
  int s = selected_;
  switch (e->key()) {
    case Qt::Key_Left: if (h) s = std::max(0, s - 1); break;
    case Qt::Key_Right: if (h) s = std::min(rio::kSlots - 1, s + 1); break;
    case Qt::Key_Up: if (!h) s = std::max(0, s - 1); break;
    case Qt::Key_Down: if (!h) s = std::min(rio::kSlots - 1, s + 1); break;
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
    default: QWidget::keyPressEvent(e); return;
  }
  SelectSlot(s < 0 ? 0 : s);
  EnsureSlotVisible(selected_);
}

void CQJVGraphView::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}
void CQJVGraphView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

bool CQJVGraphView::OnCommand(unsigned id) {
  switch (id) {
    case CQJVKonfView::kInsertModule:
      if (selected_ >= 0 && bar_ && model_.DropFromCatalog(selected_, bar_->SelectedIndex())) Changed();
      return true;
    case CQJVKonfView::kDelete:
      if (model_.Delete(selected_)) Changed();
      return true;
    default: return false;
  }
}

bool CQJVGraphView::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case CQJVKonfView::kInsertModule: ui.Enable(true); return true;
    case CQJVKonfView::kDelete: ui.Enable(doc_.GetModule(selected_) != nullptr); return true;
    default: return false;
  }
}

}  // namespace rioui
