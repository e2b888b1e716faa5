// What the main windows and the deviation dialogs of both configurators share: the button bar,
// the notebook of pages, the status panels, the File and Help menus, the form placement, F1 and
// the close question; the deviation dialogs' stepper row and the editing dialogs' OK row.
#pragma once
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common_views.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStatusBar;

namespace bcviews {

class ConfiguratorWindow : public QMainWindow {
 public:
  // The program's own face: its first caption and size, its status panels' widths, the key of
  // its form placement and the line its About box adds.
  struct Face {
    const char* title;
    int width, height;
    std::vector<int> panels;
    const char* placementKey;
    bool separatorAfterSave;  // Dorvane's File menu sets Save apart; Valkorn's does not
    const char* aboutSuffix;
  };
  ConfiguratorWindow(busconfig::Services& services, busconfig::Prompter& prompter,
                     std::vector<std::string> parameters, Face face);

  // The first showing, where the stored placement puts the client area (the middle of the screen
  // without one); once the window manager has framed the window, a frame that would leave the
  // screen is pulled back onto it.
  void ShowPlaced();
  // The start-up once the window shows (false when the window is to close).
  bool StartUp();
  // What closing stores as the form placement: the client area, as ShowPlaced() sets it.
  busconfig::Placement StoredPlacement() const;
  virtual void Refresh() = 0;

 protected:
  // The program's state behind the common commands.
  virtual bool Start(const std::vector<std::string>& parameters) = 0;
  virtual void Save() = 0;
  virtual void Print() = 0;
  virtual bool CloseQuery() = 0;

  // A button of the bar behind the ones the bar has.
  QPushButton* BarButton(const char* name, const char* label, const char* hint);
  // A menu item and a context-menu item of a widget; each refreshes the window after its command.
  QAction* AddAction(QMenu* menu, const char* name, const char* key, std::function<void()> run);
  QAction* Popup(QWidget* owner, const char* name, const char* key, std::function<void()> run);
  // The Help menu, after the program's own menus.
  void AddHelpMenu();
  // Save enabled in its button and its menu item.
  void EnableSave(bool on);

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  busconfig::Services& services_;
  busconfig::Messages messages_;
  std::vector<std::string> parameters_;
  QWidget* central_ = nullptr;
  QStackedWidget* notebook_ = nullptr;
  QWidget* nothing_ = nullptr;  // the notebook's empty page
  QPushButton* helpButton_ = nullptr;
  std::vector<QLabel*> status_;

 private:
  QRect ScreenArea(std::optional<QPoint> near) const;
  void FitFrame();

  Face face_;
  QRect wish_;  // the client area the settings asked for
  bool centred_ = false;
  QHBoxLayout* bar_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QAction* saveAction_ = nullptr;
};

// A client area moved as far as its frame needs to lie on the screen, and made smaller first
// where its frame would not fit the screen (but not below least); a frame that still does not
// fit keeps its top-left corner (title bar and menu) on the screen.
QRect PlacedOnScreen(const QRect& client, const QMargins& frame, const QRect& screen, const QSize& least = {});
// What closing stores: the client area, or for a maximised (full-screen, minimised) window the
// one it had before.
busconfig::Placement PlacementToStore(const QRect& client, const QRect& normal, Qt::WindowStates state);
// A client area whose frame stands in the middle of the screen.
QRect CentredOnScreen(const QSize& client, const QMargins& frame, const QRect& screen);

// A main window whose common commands go to its program's state, State(): the start-up, Save
// and the close question.
template <class Window>
class StateWindow : public ConfiguratorWindow {
 public:
  using ConfiguratorWindow::ConfiguratorWindow;

 protected:
  bool Start(const std::vector<std::string>& parameters) override { return Self().State().Start(parameters); }
  void Save() override { Self().State().Save(); }
  bool CloseQuery() override { return Self().State().CloseQuery(); }

 private:
  Window& Self() { return static_cast<Window&>(*this); }
};

// The deviation dialogs' row: up and down step through the deviations, Transfer takes the one
// shown, Transfer All takes every one and closes, Return closes; below it the status bar.
struct DeviationButtons {
  QPushButton *up, *down, *transfer, *transferAll, *ret;
  QStatusBar* status;
};
DeviationButtons AddDeviationButtons(QDialog& dialog, QBoxLayout& layout, std::function<void(int step)> step,
                                     std::function<void()> transfer, std::function<void()> transferAll);

// The editing dialogs' row: OK and Cancel at the right, below it the status bar. The dialog
// connects the buttons itself.
struct EditButtons {
  QPushButton *ok, *cancel;
  QStatusBar* status;
};
EditButtons AddEditButtons(QDialog& dialog, QBoxLayout& layout);

}  // namespace bcviews
