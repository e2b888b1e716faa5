/*
 * Keeps a tab bar in step with the windows of an MDI area, computes and applies the window
 * arrangements, and saves and restores the layout of dock bars. The tab bar and the area drive
 * each other: choosing a tab activates its window, an activation calls Refresh, and a flag stops
 * the changes made by Refresh from activating windows in turn. The arrangements are split into
 * functions that only turn sizes and counts into rectangles and Mdi... functions that gather the
 * windows and move them; both sides rely on the same order, active window first. Layout data
 * shares one settings section per dock bar, named from the prefix and the bar's object name, so
 * saving and restoring must use the same names.
 */
#include "platui/mdi.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <set>

#include "plat/ini.h"
#include "platui/ansi.h"

namespace platui {

// Lengths are counted in bytes of the given string, and a title is cut to 255 before the maximum
// is looked at, so that cut holds even with no maximum. With a maximum of 10, the 12 characters of
// "Presentation" become "Present...", again 10 in all; with a maximum of 3 they become "Pre".
std::string TabLabel(std::string_view title, int maxChars) {
  std::string t(title.substr(0, 255));
  if (maxChars <= 0 || static_cast<int>(t.size()) <= maxChars) return t;
  if (maxChars < 4) return t.substr(0, static_cast<std::size_t>(maxChars));
  return t.substr(0, static_cast<std::size_t>(maxChars - 3)) + "...";
}

MdiTabBar::MdiTabBar(QMdiArea* area, unsigned flags, int maxChars, QWidget* parent)
    : QTabBar(parent), area_(area), flags_(flags), maxChars_(maxChars) {
  setObjectName("42");
  setFocusPolicy(Qt::NoFocus);
  setShape((flags & 1u) ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
  setDrawBase(false);
  setExpanding(false);
  // This signal also comes when code changes the current tab. Without the flag, a tab removed or
  // selected during Refresh would activate some other window.
  connect(this, &QTabBar::currentChanged, this, [this](int index) {
    if (refreshing_) return;
    if (QMdiSubWindow* w = WindowAt(index)) area_->setActiveSubWindow(w);
  });
  // The bar starts hidden, and Refresh shows it once there are enough windows.
  if (area_) connect(area_, &QMdiArea::subWindowActivated, this, [this] { Refresh(); });
  hide();
}

// The window is kept in the tab's data as a plain pointer, which does not follow the window's
// lifetime. Refresh therefore compares it with the area's present children before using the window
// behind it.
QMdiSubWindow* MdiTabBar::WindowAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return static_cast<QMdiSubWindow*>(tabData(index).value<void*>());
}

void MdiTabBar::Refresh() {
  if (!area_) return;
  refreshing_ = true;
  // isHidden tells whether the bar itself was hidden, not whether it can be seen now, so a bar
  // inside a frame that is not shown yet still counts as shown.
  const bool wasShown = !isHidden();
  // The children in z-order, the active one first.
  QList<QMdiSubWindow*> children = area_->subWindowList(QMdiArea::StackingOrder);
  // Qt lists the stacking order from the bottom up, hence the reversal. It decides only the order
  // in which new tabs are appended; tabs that exist keep their places.
  std::reverse(children.begin(), children.end());
  QMdiSubWindow* active = area_->activeSubWindow();
  auto label = [this](QMdiSubWindow* w) {
    return platui::AnsiToQString(TabLabel(platui::QStringToAnsi(w->windowTitle()), maxChars_));
  };
  auto dress = [&](int i, QMdiSubWindow* w) {
    if (tabText(i) != label(w)) setTabText(i, label(w));
    setTabToolTip(i, w->windowTitle().left(79));
    // The idle pass refreshes often: only a changed icon makes the bar lay itself out again.
    if ((flags_ & 2u) && tabIcon(i).cacheKey() != w->windowIcon().cacheKey()) setTabIcon(i, w->windowIcon());
    if (w == active) setCurrentIndex(i);
  };
  // Tabs of windows that are gone go with their icons; the others are brought up to date.
  for (int i = count() - 1; i >= 0; --i) {
    QMdiSubWindow* w = WindowAt(i);
    if (!children.contains(w)) {
      removeTab(i);
      continue;
    }
    // Windows with a tab are struck off, so what is left in the list afterwards are the windows
    // that need a new one.
    children.removeOne(w);
    dress(i, w);
  }
  for (QMdiSubWindow* w : children) {
    const int i = addTab(label(w));
    setTabData(i, QVariant::fromValue(static_cast<void*>(w)));
    dress(i, w);
  }
  const bool show = count() >= MinimumCount();
  // Showing or hiding the bar makes the frame's layout give or take its room.
  if (show != wasShown) setVisible(show);
  refreshing_ = false;
}

QSize MdiTabBar::sizeHint() const {
  QSize s = QTabBar::sizeHint();
  // The fixed height is a lower limit: a style or font that asks for more gets it.
  s.setHeight(std::max(s.height(), (flags_ & 2u) ? 29 : 28));
  return s;
}

// The press that begins a double click has already made its tab current, so the current window is
// the one meant. The tabAt check keeps a double click beside the tabs from acting on it.
void MdiTabBar::mouseDoubleClickEvent(QMouseEvent* e) {
  QMdiSubWindow* w = WindowAt(currentIndex());
  if (!w || tabAt(e->position().toPoint()) < 0) return;
  if (w->isMaximized() || w->isMinimized())
    w->showNormal();
  else
    w->showMaximized();
}

QMenu* MdiTabBar::PrepareSystemMenu(int index) {
  QMdiSubWindow* w = WindowAt(index);
  if (!w) return nullptr;
  setCurrentIndex(index);
  // Selecting the tab activates the window only if the current tab changes; this call also covers
  // a tab that was current while its window was not active.
  area_->setActiveSubWindow(w);
  QMenu* m = w->systemMenu();
  if (!m) return nullptr;
  const bool normal = !w->isMaximized() && !w->isMinimized();
  // The entry is found by its text, so the text is translated in QMdiSubWindow's own context to
  // match the menu in any language. If no entry matches, the menu's default stays as it was.
  const QString want = normal ? QMdiSubWindow::tr("Ma&ximize") : QMdiSubWindow::tr("&Restore");
  for (QAction* a : m->actions())
    if (a->text() == want) m->setDefaultAction(a);
  return m;
}

void MdiTabBar::contextMenuEvent(QContextMenuEvent* e) {
  // Beside the tabs a right click does nothing.
  if (QMenu* m = PrepareSystemMenu(tabAt(e->pos()))) m->exec(e->globalPos());
}

// Example: a client of 800 by 600 with spacing 30 gives a stagger of 600 / 90 = 6 and windows of
// 620 by 420. Three windows get the offsets 60, 30 and 0, in the order of the result, active one
// first.
std::vector<QRect> CascadeRects(QSize client, int count, int spacing, int reservedBottom) {
  std::vector<QRect> out;
  if (count <= 0 || spacing <= 0) return out;
  int h = client.height();
  // The icons' room is given up when less than one title bar of height would be left.
  if (h - reservedBottom >= spacing) h -= reservedBottom;
  const int stagger = h / (3 * spacing);
  const QSize size(std::max(1, client.width() - stagger * spacing), std::max(1, h - stagger * spacing));
  out.resize(static_cast<std::size_t>(count));
  // From the bottom of the z-order up: the active window ends furthest in.
  for (int n = 0; n < count; ++n) {
    // Offsets start again at the corner after stagger + 1 windows. In the example the largest
    // offset is 180, and 180 + 620 just reaches the client's right edge; the eighth window is back
    // at 0.
    const int off = spacing * (n % (stagger + 1));
    out[static_cast<std::size_t>(count - 1 - n)] = QRect(QPoint(off, off), size);
  }
  return out;
}

// Example: five windows in 800 by 600 give 2 rows and 5 / 2 = 2 columns of width 400. The first
// column holds two windows 300 high, the last one the remaining three, each 200 high. Two windows
// give 1 row and 2 columns, or the reverse when horizontal. Pixels lost to the integer divisions
// stay uncovered at the right and bottom.
std::vector<QRect> TileRects(QSize client, int count, bool horizontal, int reservedBottom) {
  std::vector<QRect> out;
  if (count <= 0) return out;
  int rows = static_cast<int>(std::sqrt(static_cast<double>(count)));
  int columns = count / rows;
  if (horizontal) std::swap(rows, columns);
  int height = client.height();
  if (height - reservedBottom > 0) height -= reservedBottom;
  const int xsize = client.width() / columns;
  int ysize = height / rows;
  int x = 0, i = 0;
  for (int c = 1; c <= columns && i < count; ++c) {
    if (c == columns) {
      // Rows times columns is at most count, so at least one window is left for the last column
      // and the division below never has a zero divisor.
      rows = count - i;
      ysize = height / rows;
    }
    int y = 0;
    for (int r = 1; r <= rows && i < count; ++r, ++i) {
      out.emplace_back(x, y, xsize, ysize);
      y += ysize;
    }
    x += xsize;
  }
  return out;
}

// Example: three icons of 160 by 30 in a client of 400 by 300. Two fit side by side at y 270; the
// third would end at 480, so it starts a new row at y 240.
std::vector<QRect> IconRects(QSize client, const std::vector<QSize>& icons) {
  std::vector<QRect> out;
  int x = 0, rowTop = client.height(), rowHeight = 0;
  bool rowStarted = false;
  for (const QSize& s : icons) {
    // The row must already hold an icon before it can be full, so an icon wider than the client
    // gets a row to itself and leaves no empty row below it.
    if (rowStarted && x + s.width() > client.width()) {
      rowTop -= rowHeight;
      x = 0;
      rowHeight = 0;
      rowStarted = false;
    }
    if (!rowStarted) {
      // The row's height is that of its tallest icon; icons of one kind are all alike.
      rowHeight = s.height();
      rowStarted = true;
    }
    out.emplace_back(x, rowTop - rowHeight, s.width(), s.height());
    x += s.width();
  }
  return out;
}

// Measures from the client's bottom to the highest icon, 60 in the example of IconRects. Starting
// from the client's height is what gives 0 without icons.
int IconRowsHeight(QSize client, const std::vector<QSize>& icons) {
  int top = client.height();
  for (const QRect& r : IconRects(client, icons)) top = std::min(top, r.top());
  return client.height() - top;
}

// Minimised windows are still in this list; Arrangeable takes them out.
std::vector<QMdiSubWindow*> MdiZOrder(QMdiArea& area) {
  std::vector<QMdiSubWindow*> out;
  QList<QMdiSubWindow*> all = area.subWindowList(QMdiArea::StackingOrder);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (!(*it)->isHidden()) out.push_back(*it);
  return out;
}

namespace {

// Creation order keeps each icon's place independent of which window was activated last.
std::vector<QMdiSubWindow*> Minimised(QMdiArea& area) {
  std::vector<QMdiSubWindow*> out;
  for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder))
    if (!w->isHidden() && w->isMinimized()) out.push_back(w);
  return out;
}

std::vector<QSize> IconSizes(const std::vector<QMdiSubWindow*>& icons) {
  std::vector<QSize> sizes;
  for (QMdiSubWindow* w : icons) sizes.push_back(w->size());
  return sizes;
}

// The arrangements restore a maximised window first, as the MDI client does.
std::vector<QMdiSubWindow*> Arrangeable(QMdiArea& area) {
  // The loop runs over a copy of the window list, so restoring a window cannot disturb it.
  std::vector<QMdiSubWindow*> out;
  for (QMdiSubWindow* w : MdiZOrder(area)) {
    if (w->isMinimized()) continue;
    if (w->isMaximized()) w->showNormal();
    out.push_back(w);
  }
  return out;
}

}  // namespace

void MdiArrangeIcons(QMdiArea& area) {
  const std::vector<QMdiSubWindow*> icons = Minimised(area);
  const std::vector<QRect> rects = IconRects(area.viewport()->size(), IconSizes(icons));
  // IconRects gives one rectangle per size in the same order, so the index pairs them. Icons are
  // moved, not resized.
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i]->move(rects[i].topLeft());
}

void MdiCascade(QMdiArea& area) {
  MdiArrangeIcons(area);
  const std::vector<QMdiSubWindow*> windows = Arrangeable(area);
  // The spacing is taken from the first window's style, so there must be one. MdiTile needs no
  // such check, because TileRects returns nothing for a count of 0.
  if (windows.empty()) return;
  const int spacing = windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) +
                      windows.front()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.front());
  const QSize client = area.viewport()->size();
  const std::vector<QRect> rects =
      CascadeRects(client, static_cast<int>(windows.size()), spacing, IconRowsHeight(client, IconSizes(Minimised(area))));
  for (std::size_t i = 0; i < windows.size(); ++i) windows[i]->setGeometry(rects[i]);
}

QRect MdiNewWindowPlace(QMdiArea& area, const QMdiSubWindow* window) {
  const QSize client = area.viewport()->size();
  if (client.width() < 100 || client.height() < 100) return {};
  int others = 0;
  // Arrangeable restores maximised windows even though only their number is wanted here. The new
  // window is left out because it may already be a child of the area; it is added back as the + 1
  // below.
  for (QMdiSubWindow* w : Arrangeable(area))
    if (w != window) ++others;
  const QStyle* style = window ? window->style() : area.style();
  const int spacing = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) +
                      style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  // The first rectangle belongs to the topmost window, which the new one will be: with two others
  // and a spacing of 30 it lands at (60, 60). Room for icons is not reserved.
  return CascadeRects(client, others + 1, spacing).front();
}

void MdiTile(QMdiArea& area, bool horizontal) {
  MdiArrangeIcons(area);
  const std::vector<QMdiSubWindow*> windows = Arrangeable(area);
  const QSize client = area.viewport()->size();
  const std::vector<QRect> rects = TileRects(client, static_cast<int>(windows.size()), horizontal,
                                             IconRowsHeight(client, IconSizes(Minimised(area))));
  for (std::size_t i = 0; i < windows.size(); ++i) windows[i]->setGeometry(rects[i]);
}

// Twelve titles give ten entries: nine windows and More Windows. That last entry is never checked,
// even when the active window is beyond the ninth, and an active index of -1 checks nothing.
std::vector<WindowListEntry> WindowListEntries(const std::vector<std::string>& titles, int active) {
  std::vector<WindowListEntry> out;
  for (std::size_t i = 0; i < titles.size() && i < 9; ++i)
    out.push_back({"&" + std::to_string(i + 1) + " " + titles[i], static_cast<int>(i), static_cast<int>(i) == active});
  if (titles.size() > 9) out.push_back({"&More Windows...", -1, false});
  return out;
}

namespace {

// Prefix "Main" and id "7" give "Main-SCBar-7". Sizes, floating place and the hidden mark all live
// there, so a bar whose object name changes loses them.
std::string SizeSection(std::string_view prefix, const QString& id) {
  return std::string(prefix) + "-SCBar-" + id.toStdString();  // not text: a Qt object name
}

}  // namespace

// Bars without an object name are left out. Names are joined with commas and split again by
// RestoreDockLayout, so a name must not contain one. The sizes are written first: if one fails,
// the function returns before the saved bar list and state are touched.
bool SaveDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix) {
  std::string bars;
  for (QObject* o : frame.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->objectName().isEmpty()) continue;
    if (!qobject_cast<QDockWidget*>(w) && !qobject_cast<QToolBar*>(w)) continue;
    if (!bars.empty()) bars += ',';
    bars += w->objectName().toStdString();  // not text: a Qt object name
    if (auto* d = qobject_cast<QDockWidget*>(w)) {
      const std::string sec = SizeSection(prefix, d->objectName());
      const bool vert = frame.dockWidgetArea(d) == Qt::LeftDockWidgetArea ||
                        frame.dockWidgetArea(d) == Qt::RightDockWidgetArea;
      // A bar has separate sizes for floating, for the left or right side and for the top or
      // bottom, so saving one leaves the others in the file.
      const char* cx = d->isFloating() ? "sizeFloatCX" : vert ? "sizeVertCX" : "sizeHorzCX";
      const char* cy = d->isFloating() ? "sizeFloatCY" : vert ? "sizeVertCY" : "sizeHorzCY";
      if (!plat::WriteProfileString(iniPath, sec, cx, std::to_string(d->width())) ||
          !plat::WriteProfileString(iniPath, sec, cy, std::to_string(d->height())))
        return false;
    }
  }
  // The state is binary; as hex digits it fits on one text line of the settings file.
  const QByteArray state = frame.saveState().toHex();
  return plat::WriteProfileString(iniPath, prefix, "Bars", bars) &&
         // not text: hex digits of Qt's own state
         plat::WriteProfileString(iniPath, prefix, "State", state.toStdString());
}

void SaveFloatingPlace(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock, QPoint place) {
  const std::string sec = SizeSection(prefix, dock.objectName());
  (void)plat::WriteProfileString(iniPath, sec, "floatX", std::to_string(place.x()));
  (void)plat::WriteProfileString(iniPath, sec, "floatY", std::to_string(place.y()));
}

QPoint OntoScreen(const QRect& frame, const QRect& area) {
  // Example: a frame from 900 to 1099 on an area from 0 to 999 gives min(0, -100) = -100, and it
  // moves left by 100. A frame from 100 to 1299 would need -300, but the left edge limits it to
  // -100, so it starts at 0.
  const int dx = std::max(area.left() - frame.left(), std::min(0, area.right() - frame.right()));
  const int dy = std::max(area.top() - frame.top(), std::min(0, area.bottom() - frame.bottom()));
  return {dx, dy};
}

void FitOnScreen(QWidget& window) {
  const QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Wider than the screen: as wide as it (a bar's buttons wrap into one more row).
  const int over = window.frameGeometry().width() - area.width();
  // The excess is measured on the frame but taken off the inner width, since resize does not count
  // the border: a frame of 1100 around a width of 1090 on a screen of 1000 gives 990. The minimum
  // size hint is the lower limit, so the window may stay wider than the screen.
  if (over > 0) window.resize(std::max(window.width() - over, window.minimumSizeHint().width()), window.height());
  // The frame is read again because the resize may have changed it.
  const QPoint by = OntoScreen(window.frameGeometry(), area);
  if (!by.isNull()) window.move(window.pos() + by);
}

namespace {

// Waits in two steps: the frame's first Show event, when its native window exists and can be
// watched, then that window's first exposure. After that it brings the floating bars up again,
// once.
class FloatingBarGuard : public QObject {
 public:
  explicit FloatingBarGuard(QMainWindow& frame) : QObject(&frame), frame_(frame) { frame.installEventFilter(this); }

  bool eventFilter(QObject* o, QEvent* e) override {
    // The test for an unset window_ makes later Show events of the frame do nothing.
    if (o == &frame_ && e->type() == QEvent::Show && !window_ && frame_.windowHandle()) {
      window_ = frame_.windowHandle();
      window_->installEventFilter(this);
    } else if (o == window_ && e->type() == QEvent::Expose && window_->isExposed()) {
      window_->removeEventFilter(this);
      // Once the frame has drawn itself.
      QTimer::singleShot(0, this, [this] { ShowBarsAgain(); });
    }
    // Events are only observed, so they go on to the frame and its window.
    return false;
  }

 private:
  void ShowBarsAgain() {
    // The dock bars and the tool bars a restored layout floats.
    for (QWidget* w : frame_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      auto* dock = qobject_cast<QDockWidget*>(w);
      auto* tools = qobject_cast<QToolBar*>(w);
      if (!(dock && dock->isFloating()) && !(tools && tools->isFloating())) continue;
      // Bars that are hidden stay hidden; without this check the show below would open them.
      if (!w->isVisible()) continue;
      // The position is noted first and set again after the show, as a window shown anew may be
      // placed elsewhere.
      const QPoint at = w->pos();
      w->hide();
      w->show();
      w->move(at);
      w->raise();
    }
  }

  QMainWindow& frame_;
  QWindow* window_ = nullptr;
};

}  // namespace

// The frame owns the guard as its parent and deletes it. Call this before the frame is first
// shown, since the guard starts from that Show event.
void KeepFloatingBarsWithFrame(QMainWindow& frame) { new FloatingBarGuard(frame); }

std::optional<QPoint> FloatingPlace(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock) {
  const std::string sec = SizeSection(prefix, dock.objectName());
  const std::string x = plat::GetProfileString(iniPath, sec, "floatX");
  const std::string y = plat::GetProfileString(iniPath, sec, "floatY");
  // The texts are read first to tell a missing place from a stored 0, which is a valid coordinate
  // and also the default of the number reads below. One missing coordinate makes the whole place
  // missing.
  if (x.empty() || y.empty()) return std::nullopt;
  return QPoint(static_cast<int>(plat::GetProfileInt(iniPath, sec, "floatX", 0)),
                static_cast<int>(plat::GetProfileInt(iniPath, sec, "floatY", 0)));
}

void SaveHiddenForNow(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock, bool hidden) {
  (void)plat::WriteProfileString(iniPath, SizeSection(prefix, dock.objectName()), "hiddenForNow", hidden ? "1" : "0");
}

// A bar with no entry counts as not hidden for now.
bool HiddenForNow(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock) {
  return plat::GetProfileInt(iniPath, SizeSection(prefix, dock.objectName()), "hiddenForNow", 0) != 0;
}

// The checks come before any change, so a missing bar leaves the frame untouched. Bars of the
// frame that the saved list does not name do not prevent restoring.
bool RestoreDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix) {
  const std::string bars = plat::GetProfileString(iniPath, prefix, "Bars");
  const std::string state = plat::GetProfileString(iniPath, prefix, "State");
  if (bars.empty() || state.empty()) return false;
  std::set<QString> known;
  for (QObject* o : frame.children())
    if (qobject_cast<QDockWidget*>(o) || qobject_cast<QToolBar*>(o)) known.insert(o->objectName());
  for (const QString& id : QString::fromStdString(bars).split(',', Qt::SkipEmptyParts))  // not text: Qt object names
    if (!known.count(id)) return false;
  for (QObject* o : frame.children()) {
    auto* d = qobject_cast<QDockWidget*>(o);
    if (!d) continue;
    const std::string sec = SizeSection(prefix, d->objectName());
    // This is the side the bar is docked on now, before the saved state is applied, and it selects
    // which of the stored sizes is used.
    const bool vert = frame.dockWidgetArea(d) == Qt::LeftDockWidgetArea ||
                      frame.dockWidgetArea(d) == Qt::RightDockWidgetArea;
    long cx = plat::GetProfileInt(iniPath, sec, vert ? "sizeVertCX" : "sizeHorzCX", 0);
    long cy = plat::GetProfileInt(iniPath, sec, vert ? "sizeVertCY" : "sizeHorzCY", 0);
    // A size that is missing reads as 0, and the bar then keeps the one it has.
    if (cx > 0 && cy > 0) d->resize(static_cast<int>(cx), static_cast<int>(cy));
  }
  // not text: hex digits of Qt's own state
  return frame.restoreState(QByteArray::fromHex(QByteArray::fromStdString(state)));
}

}  // namespace platui
