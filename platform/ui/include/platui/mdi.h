// MDI children with a window tab bar, and dock bars whose layout is kept in a settings file.
#pragma once
#include <QTabBar>
#include <string>
#include <string_view>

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
  bool OnTop() const { return flags_ & 1u; }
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

// Saves the dock widgets' and tool bars' layout under the section prefix of the settings file,
// with each dock bar's sizes in "<prefix>-SCBar-<id>". Bars carry their id as object name.
bool SaveDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix);
// Applies a saved layout only when every bar it names exists in the frame; false otherwise
// (also when nothing was saved), and then the frame keeps its defaults.
bool RestoreDockLayout(QMainWindow& frame, const std::string& iniPath, std::string_view prefix);

}  // namespace platui
