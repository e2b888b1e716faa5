/*
 * Draws a clickable logo in the top dock area of the main window and hides it when toolbar buttons
 * need the room. Reposition works out the place and the visibility, and the event filter it
 * installs on the toolbars runs it again after their layout changes. The button's text holds the
 * link, which the mouse handlers show as the frame's message and a left press opens. LoadBitmap
 * has to run before SizeToBitmap, which takes its size from the loaded pixmap.
 */
#include "logo_button.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "app.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "web_browser_model.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// Bitmap 256, the maker's logo.
QPixmap MakerLogo() {
  QPixmap pm(72, 18);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 90, 160));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(pm.rect().adjusted(0, 0, -1, -1), 4, 4);
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("TARVO"));
  return pm;
}

// A bar spans its whole row; what can overlap the logo is the part its buttons take.
QRect UsedPart(QToolBar* bar, QWidget* frame) {
  QRect used;
  for (QAction* a : bar->actions())
    if (QWidget* w = bar->widgetForAction(a); w && w->isVisible()) used |= w->geometry();
  // A bar with no visible buttons gives a null rectangle, which Of turns into 0, 0, 0, 0.
  if (used.isEmpty()) return {};
  // Button geometry is relative to the bar; mapping it to the frame puts it in the same
  // coordinates as the logo's own geometry.
  return QRect(bar->mapTo(frame, used.topLeft()), used.size());
}

// QRect::right() is left + width - 1, so adding 1 makes the edges exclusive: left 10 and width 72
// give right() 81 and an edge of 82.
LogoRect Of(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

}  // namespace

CLogoButton::CLogoButton(const QString& link, QWidget* mainWindow) : QAbstractButton(mainWindow) {
  setObjectName(QString::number(kId));
  setText(link);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  if (!link.isEmpty()) setCursor(Qt::PointingHandCursor);
}

bool CLogoButton::LoadBitmap(const std::string& name) {
  if (name != std::to_string(kId)) return false;
  logo_ = MakerLogo();
  update();
  return true;
}

void CLogoButton::SizeToBitmap() { resize(logo_.size()); }

void CLogoButton::Reposition() {
  auto* frame = qobject_cast<QMainWindow*>(parentWidget());
  if (!frame) return;
  // The top dock area: from the menu bar down to the client.
  const int top = frame->menuWidget() ? frame->menuWidget()->geometry().bottom() + 1 : 0;
  const int bottom = frame->centralWidget() ? frame->centralWidget()->geometry().top() : top;
  // The max keeps the dock's height from going negative when the central widget lies above the
  // menu's lower edge.
  const LogoRect dock{0, top, frame->width(), std::max(top, bottom)};
  const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const LogoRect at = LogoPlace(dock, width(), height(), edge);
  if (pos() != QPoint(at.left, at.top)) move(at.left, at.top);
  std::vector<LogoRect> bars;
  for (QToolBar* bar : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    // The bars lay out their buttons after the frame's size change: each layout places the logo again.
    bar->removeEventFilter(this);
    bar->installEventFilter(this);
    if (bar->isVisible() && frame->toolBarArea(bar) == Qt::TopToolBarArea && !bar->isFloating())
      bars.push_back(Of(UsedPart(bar, frame)));
  }
  const bool show = LogoVisible(Of(geometry()), bars);
  // isHidden reports the button's own state; isVisible would also be false while the frame itself
  // is not shown.
  if (show && isHidden()) {
    setVisible(true);
    raise();
  } else if (!show && !isHidden()) {
    setVisible(false);
  }
}

bool CLogoButton::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
      // A burst of events queues a single call, run once control returns to the event loop. The
      // flag is cleared before Reposition so that later events can queue another.
      if (!placePending_) {
        placePending_ = true;
        QTimer::singleShot(0, this, [this] {
          placePending_ = false;
          Reposition();
        });
      }
      break;
    default:
      break;
  }
  return QAbstractButton::eventFilter(watched, e);
}

void CLogoButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, logo_);
}

void CLogoButton::ShowLink() {
  // Frame() is null while the application holds no main window.
  if (CMainFrame* f = GetApp().Frame()) f->SetMessageText(platui::QStringToAnsi(text()));
}

void CLogoButton::enterEvent(QEnterEvent* e) {
  QAbstractButton::enterEvent(e);
  tracking_ = true;
  ShowLink();
}

void CLogoButton::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton))) {
    tracking_ = true;
    ShowLink();
  }
  QAbstractButton::mouseMoveEvent(e);
}

void CLogoButton::leaveEvent(QEvent* e) {
  QAbstractButton::leaveEvent(e);
  if (CMainFrame* f = GetApp().Frame()) f->SetMessageText(Str(str::kIdleMessage));
  tracking_ = false;
}

void CLogoButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && !text().isEmpty()) OpenWebAddress(text().toStdString());  // not text: an address
  QAbstractButton::mousePressEvent(e);
}

}  // namespace ws
