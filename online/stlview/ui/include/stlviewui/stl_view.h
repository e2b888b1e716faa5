// The online view of a statement-list module: the lines with their value cells drawn over the
// model, the keys and the mouse of the view, and its "STL Online" context menu.
#pragma once
#include <QAbstractScrollArea>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "onlinedisplay/modify.h"
#include "stlview/stl_online.h"

class QMenu;

namespace stlviewui {

// What the view takes from its frame and the application.
struct StlViewContext {
  plat::HWND owner = 0;
  std::string connection;
  int settingsInterval = 1000;
  std::string projectName;
  std::time_t sourceTime = 0;
  std::function<void(const std::string&)> step, status, mode, error;
  // Back to the source editor; called later, never from inside the view's own call.
  std::function<void()> switchToEditor;
  // The main frame's find dialog, and the text and direction Find Next repeats (empty: none).
  std::function<void()> showFind;
  std::function<std::string(bool* down, bool* matchCase)> lastFind;
  // The update-speed dialog preset with the interval; 0 on Cancel.
  std::function<int(int interval)> updateSpeed;
  // Notation and allocation list of the decoder.
  editors::StlOptions options = editors::DefaultStlOptions();
};

class CSTLView : public QAbstractScrollArea {
 public:
  // dialogs: the modify dialogs (null: the screen's).
  CSTLView(const std::string& fileName, const std::string& text, StlViewContext context, QWidget* parent = nullptr,
           onlinedisplay::ModifyDialogs* dialogs = nullptr);
  ~CSTLView() override;

  // Logs in and starts polling; false when the view goes back to the editor.
  bool Open();
  stlview::StlOnlineView& Model() { return *model_; }
  // The context menu with its commands enabled and checked as the model says.
  QMenu* ContextMenu();
  // A command of the context menu reached from elsewhere (the main menu, its keys): its state
  // (checked -1: no check mark) and its run when enabled; false for an id the menu lacks.
  bool CommandState(unsigned id, bool& enabled, int& checked);
  bool RunCommand(unsigned id);
  // The line under a point of the viewport, -1 below the last; whether it is in a value cell.
  int LineAt(const QPoint& p, bool* inValueCell = nullptr) const;
  std::string LinePaneText() const;
  // A search of the view: the hit inverted and scrolled into view, else a beep.
  bool Find(const std::string& what, bool down, bool matchCase);
  // Find...: a new series, then the main frame's dialog.
  void OpenFind();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  class Host;
  // One item of the context menu; no text: a separator.
  struct MenuEntry {
    const char* text = nullptr;
    unsigned id = 0;
    bool enabled = false;
    int checked = -1;
    std::function<void()> run;
  };
  std::vector<MenuEntry> MenuEntries();
  void UpdateScroll();
  void Activate(int line, bool toggle);
  void GotoStep();
  std::unique_ptr<Host> host_;
  std::unique_ptr<stlview::StlOnlineView> model_;
  std::unique_ptr<onlinedisplay::ModifyDialogs> screenDialogs_;
  onlinedisplay::ModifyDialogs* dialogs_ = nullptr;
  StlViewContext context_;
  QMenu* menu_ = nullptr;
  int charWidth_ = 8, lineHeight_ = 16;
};

}  // namespace stlviewui
