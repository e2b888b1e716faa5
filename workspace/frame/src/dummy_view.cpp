#include "wsframe/dummy_view.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLayout>
#include <QPainter>

namespace ws {

CDummyView::CDummyView(QWidget* parent) : QWidget(parent) { dib_.LoadResource(kDummyBitmap); }

void CDummyView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!dib_.StretchDraw(p, 0, 0, width(), height())) p.fillRect(rect(), Qt::white);
}

void CDummyView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Once the frame has its first size.
  if (!placed_) QMetaObject::invokeMethod(this, [this] { if (!placed_) InitialUpdate(); }, Qt::QueuedConnection);
}

void CDummyView::InitialUpdate() {
  auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!frame) return;
  placed_ = true;
  // The frame's layout may not have given the view its place yet.
  if (frame->layout()) frame->layout()->activate();
  // The client area shrinks to the picture's size at most; the frame keeps its borders.
  const QSize client = size().boundedTo(QSize(kDummyWidth, kDummyHeight));
  const QSize borders = frame->size() - size();
  frame->resize(client + borders);
  // Top left of the MDI area; moving does not activate it.
  frame->move(0, 0);
}

}  // namespace ws
