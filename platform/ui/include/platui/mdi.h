// MDI children with a window tab bar, and dock bars whose layout is kept in a settings file.
#pragma once
#include <QRect>
#include <QTabBar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDockWidget;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace platui {

// The label of a tab: the title, or with a maximum of n characters (n > 0) a longer title as its
// first n - 3 characters and "..." (a maximum below 4 leaves no room for the dots and just cuts).
std::string TabLabel(std::string_view title, int maxChars);

// One tab per MDI child; click activates, double click maximises or restores, right click opens
// the window's system menu. Refresh() brings the tabs in line with the children.
class MdiTabBar : public QTabBar {
 public:
  // flags: bit 0 tabs on top, bit 1 icons, bit 2 shown only from two windows on.
  MdiTabBar(QMdiArea* area, unsigned flags, int maxChars, QWidget* parent = nullptr);
  void Refresh();
  bool OnTopForTesting() const { return flags_ & 1u; }
  int MinimumCount() const { return (flags_ & 4u) ? 2 : 1; }
  QMdiSubWindow* WindowAt(int index) const;
  // The right click on tab index: selects it, activates its window and gives its system menu
  // with maximise (shown normally) or restore as the default item; null beside the tabs.
  QMenu* PrepareSystemMenu(int index);
  // 29 pixels high with icons, else 28.
  QSize sizeHint() const override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QMdiArea* area_;
  unsigned flags_;
  int maxChars_;
  bool refreshing_ = false;
};

// The arrangements of the Window menu, as the MDI client of the platform makes them. The windows
// are counted in z-order, the active one first; minimised windows are not among them.
// Cascade: the bottom window at the client's corner, each one above it one title bar further
// down and right, all of one size: the client less the stagger (a third of its height, in title
// bars). reservedBottom is the room the icons keep at the bottom.
std::vector<QRect> CascadeRects(QSize client, int count, int spacing, int reservedBottom = 0);
// Tile: rows and columns from the square root of the count; horizontal exchanges them, so two
// windows lie one above the other, vertical side by side. The windows fill the columns from the
// left, the last column taking what is left.
std::vector<QRect> TileRects(QSize client, int count, bool horizontal, int reservedBottom = 0);
// Arrange Icons: minimised windows of the given sizes in a row from the bottom left corner,
// a new row above when one is full.
std::vector<QRect> IconRects(QSize client, const std::vector<QSize>& icons);
// The room the arranged icons take at the bottom of the client; 0 without icons.
int IconRowsHeight(QSize client, const std::vector<QSize>& icons);

void MdiCascade(QMdiArea& area);
// Where a new window goes that has no place of its own: the next place of the cascade, in the
// cascade's size. An empty rectangle while the client has no size yet.
QRect MdiNewWindowPlace(QMdiArea& area, const QMdiSubWindow* window);
void MdiTile(QMdiArea& area, bool horizontal);
void MdiArrangeIcons(QMdiArea& area);
// The windows in z-order, the active one first, visible ones only.
std::vector<QMdiSubWindow*> MdiZOrder(QMdiArea& area);

// The list of open windows at the end of the Window menu: "&1 title" to "&9 title" in the order
// the windows were opened, the active one checked, and "&More Windows..." after nine.
struct WindowListEntry {
  std::string text;
  int window = -1;  // index into the titles, -1 for More Windows
  bool checked = false;
};
std::vector<WindowListEntry> WindowListEntries(const std::vector<std::string>& titles, int active);

// Saves the dock widgets' and tool bars' layout under the section prefix of the settings file,
// with each dock bar's sizes in "<prefix>-SCBar-<id>". Bars carry their id as object name.
bool SaveDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix);
// Applies a saved layout only when every bar it names exists in the frame; false otherwise
// (also when nothing was saved), and then the frame keeps its defaults.
bool RestoreDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix);
// The screen place of a floating bar's frame, in its "<prefix>-SCBar-<id>" section: a floating
// window that is hidden when the layout is restored, or restored before its main window shows,
// loses the place the layout holds.
void SaveFloatingPlace(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock, QPoint place);
std::optional<QPoint> FloatingPlace(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock);
// Whether a bar was hidden only for the time being when the layout was saved (the window it
// belongs to shows it again), in the same section: such a bar counts as shown.
void SaveHiddenForNow(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock, bool hidden);
bool HiddenForNow(const std::string& iniPath, std::string_view prefix, const QDockWidget& dock);
// How far a frame moves to lie on the screen's area: the right and bottom edges first, then the
// left and top, so that a frame larger than the area keeps its top-left corner (and title) on it.
QPoint OntoScreen(const QRect& frame, const QRect& area);
// Moves a floating window that lies partly off its screen (a place stored on a larger screen or
// another layout) wholly onto the screen its middle is on, or its own screen; one wider than
// that screen is made as wide as it first.
void FitOnScreen(QWidget& window);
// Floating dock and tool bars of the frame that show before the frame is on the screen are put on
// it again once the window manager has the frame: a manager stacks a tool window whose owner it
// does not manage yet below that owner, or leaves it unmapped, until another window is activated.
void KeepFloatingBarsWithFrame(QMainWindow& frame);

}  // namespace platui
