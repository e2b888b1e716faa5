// The main window: menu, tool bars, status bar, the docking bars, the MDI area with its tab
// bar, the title, and the command route.
#pragma once
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "wsframe/find_replace.h"
#include "platui/buttonpad.h"
#include "platui/commands.h"
#include "platui/mdi.h"
#include "wsframe/window_host.h"

class QComboBox;
class QMdiSubWindow;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace ws {

class CLogoButton;

class CZVKApp;
class CMessageWindowBar;
class CProjectWindowBar;
class CDocument;

class CMainFrame : public QMainWindow, public platui::CommandTarget, public WindowFrame {
 public:
  explicit CMainFrame(CZVKApp& app);
  ~CMainFrame() override;

  QWidget* Widget() override { return this; }
  QMdiArea* Mdi() const override { return mdi_; }
  CMessageWindowBar* MessageBar() const { return msg_; }
  CProjectWindowBar* ProjectBar() const { return projectBar_; }
  QToolBar* MainToolBar() const { return toolbar_; }
  CLogoButton* Logo() const { return logo_; }
  // The shortcut bars' buttons, and the dock bars that float or dock them.
  platui::ButtonPad* StlShortcuts() const { return stlBar_; }
  QDockWidget* StlShortcutsBar() const { return stlDock_; }
  bool StlShortcutsMarked() const { return stlTempHidden_; }
  // The STL Shortcuts bar of a statement-list frame: a visible bar hidden for the time being
  // (with the mark), and a bar that carries the mark shown again.
  void HideStlShortcutsForNow() override;
  void ShowMarkedStlShortcuts() override;
  QComboBox* ZoomBox() const override { return zoom_; }
  platui::CommandActions& Actions() override { return *actions_; }
  // The command's action with the picture of its bar button.
  QAction* BarAction(unsigned id, const std::string& text = {}) override;
  platui::MdiTabBar* Tabs() const { return tabs_; }
  platui::ButtonPad* LdrShortcuts() const { return ldrBar_; }
  QDockWidget* LdrShortcutsBar() const { return ldrDock_; }
  bool LdrShortcutsMarked() const { return ldrTempHidden_; }
  // The same for the LDR Shortcuts bar of a ladder frame.
  void HideLdrShortcutsForNow() override;
  void ShowMarkedLdrShortcuts() override;
  // Puts the shortcut bars where the settings say (start-up), and their records for the save.
  void RestoreShortcutBars();
  // Shows a shortcut bar, at its restored place when it floats and was not shown since.
  void ShowShortcutBar(QDockWidget* dock);
  core::BarRecord ShortcutBarRecord(bool stl) const;
  // The screen, the client area and the title bars the bars' places are reckoned from.
  core::BarScreen ShortcutBarScreen() const;
  // Fits a bar at its default place into the client area's width, then moves it down below the
  // document windows' title bars it covers.
  void KeepInClientArea(QDockWidget& dock) const;
  void KeepClearOfTitleBars(QDockWidget& dock) const;
  void CreateMdiTabs(unsigned flags, int maxChars);
  void SetStlElseKeyword(bool exchange);

  // A popup of the menu by its path of item texts ("&Insert", "LDR Element", "Compare Box").
  QMenu* Popup(const std::vector<std::string>& path) const;
  // The tool bar button of a command on a bar, null when the bar has none.
  static QToolButton* ButtonOf(QWidget* bar, QAction* action);
  // The open Online Display windows in their order, and the drop-down list of the button.
  std::vector<CDocument*> OnlineDisplayWindows() const;
  QMenu* OnlineDisplayDropDown() const { return onlineDisplayMenu_; }
  void FillOnlineDisplayDropDown();

  // The active child's document, null when none.
  CDocument* ActiveDocument() const override;
  void UpdateFrameTitle();
  // The idle pass: child titles with their modified mark, the line and insert panes.
  void OnIdle();
  std::string LinePaneText() const;
  bool InsPaneEnabled() const;
  void SetMessageText(const std::string& text) override;
  std::string MessageText() const;
  // Restores the saved bar layout (all or nothing).
  bool RestoreLayout();
  void SaveLayout();
  // The close protocol; false when the project close was refused.
  bool CloseFrame();

  // The one find or replace dialog of all editors.
  void ShowFindReplace(bool findOnly) override;
  // Its notification: the active view searches, the frame keeps texts and options.
  void OnFindReplaceNotify(const FindReplaceRequest& request);
  const FindReplaceState& FindState() const override { return find_; }
  // The text the next find dialog starts with and Find Next looks for; the options stay.
  void PresetFindText(const std::string& text) override;
  CFindReplaceDialog* FindDialog() const override { return findDlg_.data(); }

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenus();
  void BuildToolBars();
  void BuildStatusBar();
  void BuildCommands();
  void UpdateOnlineDisplayButton();
  void FillToolItems(QMenu* owner, QAction* anchor, const std::string& placeholder);
  void ActivateOnlineDisplay(std::size_t k);
  void ShowLdrPopup(unsigned command);
  void FillWindowList(QMenu* window);
  void ActivateChild(QMdiSubWindow* w);
  // More Windows...: the choice among all open windows.
  void ChooseWindow();

  CZVKApp& app_;
  QMdiArea* mdi_ = nullptr;
  platui::MdiTabBar* tabs_ = nullptr;
  CMessageWindowBar* msg_ = nullptr;
  CProjectWindowBar* projectBar_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  CLogoButton* logo_ = nullptr;
  platui::ButtonPad* stlBar_ = nullptr;
  platui::ButtonPad* ldrBar_ = nullptr;
  QDockWidget* stlDock_ = nullptr;
  QDockWidget* ldrDock_ = nullptr;
  // The temporarily-hidden mark of the LDR Shortcuts bar.
  bool ldrTempHidden_ = true;
  std::optional<QPoint> stlPlace_, ldrPlace_;
  // The place is the default one: taken again from the client area when the bar first shows
  // (at start-up the frame is not framed by the window manager yet).
  bool stlDefaultPlace_ = false, ldrDefaultPlace_ = false;
  QDockWidget* catalog_ = nullptr;
  bool catalogPlaced_ = false;
  // The floating catalogue bar's place the first time it shows.
  void PlaceCatalog();
  // Where the floating catalogue bar was last, and whether a layout is being restored.
  std::optional<QPoint> catalogPlace_;
  bool restoringLayout_ = false;
  QComboBox* zoom_ = nullptr;
  QLabel* linePane_ = nullptr;
  QLabel* insPane_ = nullptr;
  QLabel* messagePane_ = nullptr;
  platui::CommandActions* actions_ = nullptr;
  platui::CommandMap commands_;
  std::map<std::vector<std::string>, QMenu*> popups_;
  QMenu* onlineDisplayMenu_ = nullptr;
  bool stlExchanged_ = false;
  // The temporarily-hidden mark of the STL Shortcuts bar.
  bool stlTempHidden_ = true;
  void OnChildActivated();
  bool closing_ = false;
  FindReplaceState find_;
  QPointer<CFindReplaceDialog> findDlg_;
};

}  // namespace ws
