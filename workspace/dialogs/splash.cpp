/*
 * Runs the start-up window as one object, reached through g_splash while it is up.
 * ShowSplashScreen creates it, provided EnableSplashScreen was called with true before; the
 * constructor starts the timer and filters the application's events. The timeout, a press and the
 * message box hook all lead to HideSplashScreen, which takes the window down through
 * DiscardSplashScreen and may then run the tip dialog.
 */
#include "splash.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "about_tips.h"
#include "core/version.h"
#include "plat/sound.h"
#include "wsframe/message_box.h"
#include "platui/ansi.h"

namespace ws {

namespace {

bool g_enabled = false;
CSplashWnd* g_splash = nullptr;
std::function<void(CTipDlg&)> g_runTip;

// The picture: the program's name on the maker's blue, room at the bottom for the two lines.
QPixmap Picture() {
  QPixmap pm(480, 480);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, 480);
  g.setColorAt(0, QColor(0, 60, 120));
  g.setColorAt(1, QColor(0, 130, 200));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::white);
  QFont big(QStringLiteral("Sans"));
  big.setPixelSize(120);
  big.setBold(true);
  p.setFont(big);
  p.drawText(QRect(0, 90, 480, 180), Qt::AlignCenter, QStringLiteral("ZVK"));
  QFont sub(QStringLiteral("Sans"));
  sub.setPixelSize(20);
  p.setFont(sub);
  p.drawText(QRect(0, 270, 480, 40), Qt::AlignCenter, QStringLiteral("Tarvo Software Tools"));
  // White at alpha 40 of 255, about 16 %, lightens the strip from y 420 down, where paintEvent
  // writes its two lines.
  p.fillRect(QRect(0, 420, 480, 60), QColor(255, 255, 255, 40));
  return pm;
}

bool IsHidingPress(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
      // Both mouse cases carry a QMouseEvent, so one cast serves; other buttons, such as back and
      // forward, leave the splash up.
      const auto b = static_cast<const QMouseEvent*>(e)->button();
      return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
    }
    default:
      return false;
  }
}

}  // namespace

std::string SplashVersionText(const std::string& productVersion) {
  if (productVersion.empty()) return "UNKNOWN";
  const std::string line = AboutVersionLine("Version ", productVersion);
  // Without a digit the version stands alone.
  return line.find_first_of("0123456789") == std::string::npos ? productVersion : line;
}

void CSplashWnd::EnableSplashScreen(bool enable) { g_enabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::SetTipRunner(std::function<void(CTipDlg&)> run) { g_runTip = std::move(run); }

void CSplashWnd::ShowSplashScreen(QWidget* owner) {
  if (!g_enabled || g_splash) return;
  const QPixmap pm = Picture();
  if (pm.isNull()) return;
  g_splash = new CSplashWnd(owner, pm);
  // A box hides the splash first.
  SetBeforeMessageBox(&CSplashWnd::HideSplashScreen);
  g_splash->show();
  // Paints at once instead of waiting until control returns to the event loop.
  g_splash->repaint();
  plat::PlaySoundFileAsync("Alive And Kicking.wav");
}

void CSplashWnd::DiscardSplashScreen() {
  CSplashWnd* s = g_splash;
  if (!s) return;
  // Cleared first, so a press, timeout or message box from here on finds no splash and does
  // nothing.
  g_splash = nullptr;
  s->timer_.stop();
  qApp->removeEventFilter(s);
  s->hide();
  // Deletion waits for the event loop, because this can run inside the splash's own timer signal
  // or event filter.
  s->deleteLater();
}

void CSplashWnd::HideSplashScreen() {
  // The message box hook stays set after the splash has gone, so later boxes still come here and
  // must pass straight through.
  if (!g_splash) return;
  DiscardSplashScreen();
  // The main frame owns the tip, so the tip stays in front of it.
  QWidget* frame = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("128") && w->isVisible()) frame = w;
  CTipDlg dlg(frame, OpenProgramTips());
  if (!dlg.Tips().StartUp()) return;
  if (g_runTip) g_runTip(dlg);
  else dlg.exec();
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* e) {
  if (!g_splash || !IsHidingPress(e)) return false;
  HideSplashScreen();
  return true;
}

CSplashWnd::CSplashWnd(QWidget* owner, const QPixmap& picture)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), picture_(picture),
      version_(SplashVersionText(core::ProductVersion())) {
  setObjectName(QStringLiteral("splash"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
  setFixedSize(picture_.size());
  const QRect area = owner ? owner->geometry()
                           : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                               : QRect(0, 0, 800, 600));
  // Centres the window: without owner or screen the area's centre is (399, 299) and the splash's
  // own is (239, 239), so it goes to (160, 60).
  move(area.center() - rect().center());
  timer_.setSingleShot(true);
  // A coarse timer may end up to 5 % early; the splash stays its five seconds.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [] { HideSplashScreen(); });
  timer_.start(kShowMs);
  qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() {
  // An owner may delete the splash without DiscardSplashScreen; the comparison keeps a late
  // deletion from clearing the pointer to a newer splash.
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSize(9);
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(185, 438, platui::AnsiToQString(version_));
  p.drawText(185, 455, QStringLiteral("Copyright Tarvo Automation"));
  p.setPen(Qt::black);
  // The one-pixel pen draws the right and bottom edges at x + width and y + height, so 479 instead
  // of 480 keeps them inside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* e) {
  if (PreTranslateAppMessage(e)) return true;
  // Without a window manager a window shown later covers the splash: it comes to the front
  // again after every other top-level window that shows while it is up.
  if (e->type() == QEvent::Show && watched != this && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow())
    QTimer::singleShot(0, this, [this] { raise(); });
  return QWidget::eventFilter(watched, e);
}

}  // namespace ws
