#include "ladderui/ladder_tooltip.h"
#include "platui/ansi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "ladder/pou_list.h"
#include "ladder/tooltip.h"
#include "ladderui/ladder_editor.h"

namespace ws {

namespace {

QFont TipFont() {
  // The face the tips ask for, else one of its metric twins or a plain sans face.
  QFont f;
  f.setFamilies({"Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  f.setWeight(QFont::Normal);
  return f;
}

// Symbols and comments are file texts, in the ANSI code page.
QString Latin1(std::string_view s) { return platui::AnsiToQString(s); }

// Where the mouse was last seen over a ladder view; none once it left.
struct Cursor {
  bool inside = false;
  QPoint global;
};

class TipFeeder;

// One relay and one tip for the whole program.
struct Tips {
  Tips();
  Cursor cursor;
  QElapsedTimer clock;
  QTimer timer;
  std::unique_ptr<ladder::ToolTipRelay> relay;
  QPointer<CLadderTipWindow> tip;
  uint32_t Now() const { return static_cast<uint32_t>(clock.elapsed()); }
};

// Never destroyed: its timer must not go after the application object at exit.
Tips& T() {
  static Tips* tips = new Tips;
  return *tips;
}

// Sits on a view's viewport: its mouse moves go to the relay, its text answers the relay.
class TipFeeder : public QObject {
 public:
  TipFeeder(CLadderView* view, const ladder::PouHost& host) : QObject(view), view_(view), host_(host) {
    view->viewport()->installEventFilter(this);
  }
  // A closing view takes its tip along.
  ~TipFeeder() override {
    Tips& t = T();
    t.cursor.inside = false;
    t.relay->OnMouseMove(nullptr, t.Now());
    t.relay->ForgetWindow(this);
  }
  bool TextAt(QPoint global, std::string& text) const {
    if (!view_) return false;
    const QPoint p = view_->viewport()->mapFromGlobal(global);
    ladder::RecordingPainter dc;  // hit tests read the rectangles of the last paint
    const ladder::LayoutContext lc = view_->Context(dc);
    return ladder::NetworkTipText(view_->Window(), lc, p.x(), p.y(), host_, &host_.Descriptions(), text);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    Tips& t = T();
    if (e->type() == QEvent::MouseMove) {
      t.cursor = {true, static_cast<QMouseEvent*>(e)->globalPosition().toPoint()};
      t.relay->OnMouseMove(this, t.Now());
    } else if (e->type() == QEvent::Leave || e->type() == QEvent::Hide) {
      t.cursor.inside = false;
      t.relay->OnMouseMove(this, t.Now());
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QPointer<CLadderView> view_;
  const ladder::PouHost& host_;
};

Tips::Tips() {
  clock.start();
  timer.setInterval(ladder::ToolTipRelay::kPeriodMs);
  QObject::connect(&timer, &QTimer::timeout, [this] { relay->OnTimer(nullptr, Now()); });
  ladder::ToolTipRelay::Env env;
  env.startTimer = [this](void*, int) { timer.start(); };
  // Outside the views the cursor counts as somewhere no tip is; so does it while a menu or a
  // dialog has the mouse, which the views then see no move of.
  env.cursor = [this] {
    const bool taken = QApplication::activePopupWidget() || QApplication::activeModalWidget();
    return cursor.inside && !taken ? ladder::Point{cursor.global.x(), cursor.global.y()}
                                   : ladder::Point{-32768, -32768};
  };
  env.ask = [this](void* window, ladder::Point at, std::string& text) {
    return cursor.inside && static_cast<TipFeeder*>(window)->TextAt(QPoint(at.x, at.y), text);
  };
  env.show = [this](const std::string& text, ladder::Point at) {
    delete tip;
    tip = new CLadderTipWindow(text);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desk = screen ? screen->geometry().size() : QSize(1024, 768);
    const ladder::Point p = ladder::PlaceTip(at, {tip->width(), tip->height()}, {desk.width(), desk.height()});
    tip->move(p.x, p.y);
    tip->show();
  };
  env.hide = [this] { delete tip; };
  relay = std::make_unique<ladder::ToolTipRelay>(std::move(env));
}

}  // namespace

CLadderTipWindow::CLadderTipWindow(const std::string& text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      text_(text),
      font_(TipFont()) {
  setObjectName("Meridan_ToolTip");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  const QFontMetrics m(font_);
  const ladder::Size s = ladder::TipSize(
      text_, [&m](std::string_view t) { return m.horizontalAdvance(Latin1(t)); }, m.height(), m.averageCharWidth());
  setFixedSize(s.width, s.height);
}

void CLadderTipWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 255, 196));
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));  // the thin border
  p.setFont(font_);
  const QFontMetrics m(font_);
  const int lineHeight = m.height();
  auto measure = [&m](std::string_view t) { return m.horizontalAdvance(Latin1(t)); };
  int top = 0;
  for (const std::string& line : ladder::TipLines(text_)) {
    // Each piece between tabs at its tab stop.
    std::string_view rest = line;
    std::string done;
    while (true) {
      const size_t tab = rest.find('\t');
      const int x = 1 + ladder::TipLineWidth(done, measure, m.averageCharWidth());
      p.drawText(QRect(x, top + 1, width() - x, lineHeight), Qt::AlignLeft | Qt::AlignTop, Latin1(rest.substr(0, tab)));
      if (tab == std::string_view::npos) break;
      done.append(rest.substr(0, tab + 1));
      rest.remove_prefix(tab + 1);
    }
    top += lineHeight;
  }
}

void InstallLadderTips(CLadderView* view, const ladder::PouHost& host) {
  if (!view) return;
  view->viewport()->setMouseTracking(true);
  new TipFeeder(view, host);
  (void)T();
}

CLadderTipWindow* LadderTipWindowForTesting() { return T().tip; }

}  // namespace ws
