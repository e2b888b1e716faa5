#include "main_frame.h"

#include <QGuiApplication>
#include <QShowEvent>

#include <algorithm>
#include <vector>
#include <QCloseEvent>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QAbstractButton>
#include <QTabWidget>
#include <QToolButton>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QVBoxLayout>

#include "plat/text.h"
#include "logo_button.h"
#include "remoteioui/konf_view.h"
#include "app.h"
#include "makeui/config_views.h"
#include "core/project.h"
#include "core/runtime.h"
#include "core/tools.h"
#include "wsframe/document.h"
#include "editors/stl_notation.h"
#include "wsframe/ids.h"
#include "ladderui/ladder_editor.h"
#include "mdi_client.h"
#include "platui/buttonpad.h"
#include "platui/enter_combo.h"
#include "platui/icons.h"
#include "platui/widgets.h"
#include "wsframe/menu_data.h"
#include "wsframe/message_window.h"
#include "plat/ini.h"
#include "platui/widgets.h"
#include "project_tree.h"
#include "editorsui/stl_editor.h"
#include "stlviewui/stl_view.h"
#include <QTimer>
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

CMainFrame::CMainFrame(CZVKApp& app) : app_(app) {
  setObjectName("128");
  mdi_ = new QMdiArea(this);
  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(mdi_);
  setCentralWidget(central);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
    OnChildActivated();
    UpdateFrameTitle();
  });

  actions_ = new platui::CommandActions(app_.Router(), this);
  BuildCommands();
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();
  logo_ = new CLogoButton(QStringLiteral("http://www.tarvo.example/"), this);
  logo_->LoadBitmap(std::to_string(CLogoButton::kId));
  logo_->SizeToBitmap();

  // The remote-I/O catalogue; its Insert and Escape go to the active window as commands.
  auto* catalog = new rioui::CQJVCatalogBar(this);
  catalog->setWindowTitle(platui::AnsiToQString(Str(str::kCatalog)));
  catalog->onInsert = [this] { app_.Router().Execute(rioui::CQJVKonfView::kInsertModule); };
  catalog->onHide = [this] { app_.Router().Execute(rioui::kCatalogCommand); };
  catalog_ = catalog;
  catalog_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, catalog_);
  catalog_->setFloating(true);
  catalog_->hide();
  connect(catalog_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (restoringLayout_ || !catalog_->isFloating()) return;
    if (visible) PlaceCatalog();
    else if (catalogPlaced_) catalogPlace_ = catalog_->frameGeometry().topLeft();
  });

  msg_ = new CMessageWindowBar(this, &app_);
  addDockWidget(Qt::BottomDockWidgetArea, msg_);
  msg_->hide();

  projectBar_ = new CProjectWindowBar(app_, this);
  addDockWidget(Qt::LeftDockWidgetArea, projectBar_);
  projectBar_->hide();

  // The background paints the MDI client from here on.
  GetMDIClientWnd().Attach(mdi_, app_.Settings().Path());
  // The catalogue of a restored remote-I/O window and the shortcut bars show before the window
  // manager has the frame.
  platui::KeepFloatingBarsWithFrame(*this);

  resize(1024, 720);
  UpdateFrameTitle();
  actions_->StartIdleUpdates(200);
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] { OnIdle(); });
  idle->start(200);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (logo_) logo_->Reposition();
}

void CMainFrame::OnChildActivated() {
  // The MDI area's own window, also while the frame is not the active window: at a start the
  // restored editors are placed before the window manager activates the frame, and the area
  // names no active window until then (nor tells of its window again when the frame gets active).
  auto* f = dynamic_cast<CChildFrame*>(mdi_->activeSubWindow() ? mdi_->activeSubWindow() : mdi_->currentSubWindow());
  CDocument* d = f ? f->Document() : nullptr;
  // The zoom box serves the active ladder window.
  if (zoom_) {
    auto* ladder = d ? dynamic_cast<CLadderView*>(d->View()) : nullptr;
    zoom_->setEnabled(ladder != nullptr);
    if (ladder) ladder->ShowZoom();
  }
  if (d && d->Template() == kTplStl) {
    // A program shown online keeps the bar as it is.
    if (dynamic_cast<CSTLEditor*>(d->View())) ShowMarkedStlShortcuts();
  } else if (app_.Settings().GetStlHideShortcutBar() != 0) {
    HideStlShortcutsForNow();
  }
  // The LDR bar follows a ladder window that edits.
  auto* ladder = d ? dynamic_cast<CLadderView*>(d->View()) : nullptr;
  if (ladder && !ladder->ShowsOnline()) ShowMarkedLdrShortcuts();
  else if (app_.Settings().GetLdrHideShortcutBar() != 0) HideLdrShortcutsForNow();
}

void CMainFrame::HideLdrShortcutsForNow() {
  if (!ldrDock_->isVisible()) return;
  ldrDock_->hide();
  ldrTempHidden_ = true;
}

void CMainFrame::ShowMarkedLdrShortcuts() {
  if (ldrDock_->isVisible() || !ldrTempHidden_) return;
  ShowShortcutBar(ldrDock_);
  ldrTempHidden_ = false;
}

void CMainFrame::HideStlShortcutsForNow() {
  if (!stlDock_->isVisible()) return;
  stlDock_->hide();
  stlTempHidden_ = true;
}

void CMainFrame::ShowMarkedStlShortcuts() {
  if (stlDock_->isVisible() || !stlTempHidden_) return;
  ShowShortcutBar(stlDock_);
  stlTempHidden_ = false;
}

void CMainFrame::OnIdle() {
  for (QMdiSubWindow* w : mdi_->subWindowList())
    if (auto* f = dynamic_cast<CChildFrame*>(w)) f->UpdateTitle();
  if (tabs_) tabs_->Refresh();
  // Tool bar buttons follow their update rules on every idle pass, not only on the timer.
  actions_->Update();
  // The panes stay disabled and empty unless the active view is an editor that fills them.
  CDocument* d = ActiveDocument();
  auto* ed = d ? dynamic_cast<CSTLEditor*>(d->View()) : nullptr;
  if (ed) {
    linePane_->setText(platui::AnsiToQString(editors::StlLineStatus(static_cast<std::size_t>(ed->CaretLine()),
                                                                     static_cast<std::size_t>(ed->document()->blockCount()))));
    linePane_->setEnabled(true);
    insPane_->setEnabled(ed->InsertMode());
  } else if (auto* ladder = d ? dynamic_cast<CLadderView*>(d->View()) : nullptr) {
    linePane_->setText(platui::AnsiToQString(ladder->Window().StatusText()));
    linePane_->setEnabled(true);
    insPane_->setEnabled(false);
  } else if (auto* online = d ? dynamic_cast<stlviewui::CSTLView*>(d->View()) : nullptr) {
    linePane_->setText(platui::AnsiToQString(online->LinePaneText()));
    linePane_->setEnabled(true);
    insPane_->setEnabled(false);
  } else if (auto* list = d ? dynamic_cast<buildui::CConfigListView*>(d->View()) : nullptr) {
    linePane_->setText(platui::AnsiToQString(list->EntriesText()));
    linePane_->setEnabled(true);
    insPane_->setEnabled(false);
  } else {
    linePane_->clear();
    linePane_->setEnabled(false);
    insPane_->setEnabled(false);
  }
}

std::string CMainFrame::LinePaneText() const { return platui::QStringToAnsi(linePane_->text()); }

bool CMainFrame::InsPaneEnabled() const { return insPane_->isEnabled(); }

CMainFrame::~CMainFrame() {
  // The dialog's last notification must reach a whole frame.
  delete findDlg_.data();
  // The background lets the client go while the client is still whole.
  if (GetMDIClientWnd().Client() == mdi_) GetMDIClientWnd().Detach();
}

void CMainFrame::ShowFindReplace(bool findOnly) {
  switch (find_.PlanShow(findOnly)) {
    case FindReplaceState::Step::kActivate:
      if (findDlg_) {
        findDlg_->show();
        findDlg_->raise();
        findDlg_->activateWindow();
        return;
      }
      break;
    case FindReplaceState::Step::kCloseOtherThenCreate:
      if (findDlg_) findDlg_->reject();
      break;
    case FindReplaceState::Step::kCreate:
      break;
  }
  findDlg_ = new CFindReplaceDialog(this, findOnly, find_,
                                    [this](const FindReplaceRequest& r) { OnFindReplaceNotify(r); });
  find_.Opened(findOnly);
  findDlg_->show();
  findDlg_->raise();
  findDlg_->activateWindow();
}

void CMainFrame::PresetFindText(const std::string& text) {
  FindReplaceRequest r;
  r.action = FindAction::kFindNext;  // keeps the replacement text
  r.findWhat = text;
  r.flags = find_.Flags();
  find_.Remember(r);
}

void CMainFrame::OnFindReplaceNotify(const FindReplaceRequest& request) {
  if (!find_.Notify(request)) {
    findDlg_ = nullptr;
    return;
  }
  // There may be no view at all, or one that does not search.
  if (CDocument* d = ActiveDocument())
    if (auto* target = dynamic_cast<FindReplaceTarget*>(d->View())) target->OnFindReplace(request);
  find_.Remember(request);
}

void CMainFrame::BuildCommands() {
  commands_.On(cmd::kNextError, [this](unsigned) { msg_->GoToNextError(); },
               [this](platui::CmdUI& ui) { ui.Enable(msg_ != nullptr); });
  commands_.On(cmd::kViewMessageWindow, [this](unsigned) { msg_->setVisible(!msg_->isVisible()); },
               [this](platui::CmdUI& ui) {
                 ui.Enable(true);
                 ui.SetCheck(msg_->isVisible());
               });
  commands_.On(cmd::kViewProjectBar,
               [this](unsigned) {
                 projectBar_->setVisible(!projectBar_->isVisible());
                 projectBar_->SetHiddenByProgram(false);
               },
               [this](platui::CmdUI& ui) {
                 ui.Enable(core::IsProjectOpen());
                 ui.SetCheck(projectBar_->isVisible());
               });
  commands_.On(cmd::kViewToolbar, [this](unsigned) { toolbar_->setVisible(!toolbar_->isVisible()); },
               [this](platui::CmdUI& ui) {
                 ui.Enable(true);
                 ui.SetCheck(toolbar_->isVisible());
               });
  commands_.On(cmd::kViewStatusBar, [this](unsigned) { statusBar()->setVisible(!statusBar()->isVisible()); },
               [this](platui::CmdUI& ui) {
                 ui.Enable(true);
                 ui.SetCheck(statusBar()->isVisible());
               });
  // The shortcut bar of the active editor: STL or LDR.
  auto ldrActive = [this] {
    CDocument* d = ActiveDocument();
    return d && dynamic_cast<CLadderView*>(d->View()) != nullptr;
  };
  commands_.On(cmd::kViewShortcuts,
               [this, ldrActive](unsigned) {
                 const bool ldr = ldrActive();
                 (ldr ? ldrTempHidden_ : stlTempHidden_) = false;
                 QDockWidget* dock = ldr ? ldrDock_ : stlDock_;
                 if (dock->isVisible()) dock->hide();
                 else ShowShortcutBar(dock);
               },
               [this, ldrActive](platui::CmdUI& ui) {
                 CDocument* d = ActiveDocument();
                 if (ldrActive()) {
                   ui.Enable(!static_cast<CLadderView*>(d->View())->ShowsOnline());
                   ui.SetCheck(ldrDock_->isVisible());
                   return;
                 }
                 ui.Enable(d && d->Template() == kTplStl && dynamic_cast<CSTLEditor*>(d->View()));
                 ui.SetCheck(stlDock_->isVisible());
               });
  // The arrangements of the MDI client; they have something to do while a window is open.
  auto anyWindow = [this](platui::CmdUI& ui) { ui.Enable(!mdi_->subWindowList().isEmpty()); };
  commands_.On(cmd::kCascade, [this](unsigned) { platui::MdiCascade(*mdi_); }, anyWindow);
  commands_.On(cmd::kTileHorz, [this](unsigned) { platui::MdiTile(*mdi_, true); }, anyWindow);
  commands_.On(cmd::kTileVert, [this](unsigned) { platui::MdiTile(*mdi_, false); }, anyWindow);
  commands_.On(cmd::kArrange, [this](unsigned) { platui::MdiArrangeIcons(*mdi_); }, anyWindow);
  commands_.On(cmd::kWindowClose, [this](unsigned) {
    if (QMdiSubWindow* w = mdi_->activeSubWindow()) w->close();
  }, [this](platui::CmdUI& ui) { ui.Enable(mdi_->activeSubWindow() != nullptr); });
  commands_.On(cmd::kAppExit, [this](unsigned) { close(); });
  // The Online Display button drops down the list of open display windows while there is one;
  // the command itself is the application's.
  commands_.OnUpdate(cmd::kOnlineDisplay, [this](platui::CmdUI& ui) {
    UpdateOnlineDisplayButton();
    ui.Enable(true);
  });
  commands_.OnRange(cmd::kOnlineDisplayFirst, cmd::kOnlineDisplayLast,
                    [this](unsigned id) { ActivateOnlineDisplay(id - cmd::kOnlineDisplayFirst); });
  commands_.On(cmd::kLdrMultiBit, [this](unsigned id) { ShowLdrPopup(id); });
  commands_.On(cmd::kLdrCompareBox, [this](unsigned id) { ShowLdrPopup(id); });
  // The instruction texts follow the notation and the ELSE/OTHRW exchange.
  commands_.OnRange(cmd::kStlFirst, cmd::kStlLast, {}, [this](platui::CmdUI& ui) {
    const std::string t = StlCommandText(ui.id, app_.Notation(), stlExchanged_);
    if (!t.empty()) ui.SetText(t);
    ui.Enable(false);
  });
}

void CMainFrame::BuildMenus() {
  std::vector<std::string> path;
  std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* m, const std::vector<MenuItem>& items) {
    for (const MenuItem& it : items) {
      if (it.IsSeparator()) {
        m->addSeparator();
      } else if (it.IsPopup()) {
        QMenu* sub = m->addMenu(platui::AnsiToQString(it.text));
        actions_->Watch(sub);
        path.push_back(it.text);
        popups_[path] = sub;
        fill(sub, it.items);
        path.pop_back();
      } else if (it.id == cmd::kRecentFirst) {
        // Filled with the recent projects each time the menu opens.
        QMenu* owner = m;
        QAction* anchor = m->addSeparator();
        anchor->setVisible(false);
        connect(m, &QMenu::aboutToShow, this, [this, owner, anchor] {
          for (QAction* a : owner->actions())
            if (a->property("recent").toBool()) owner->removeAction(a);
          int n = 0;
          for (const std::string& r : app_.RecentProjects()) {
            // A path: its folders are the file system's names, the project name the files' text.
            auto* a = new QAction(QString("&%1 %2").arg(n + 1).arg(platui::AnsiToQString(plat::PathText(r))), owner);
            a->setProperty("recent", true);
            const unsigned id = cmd::kRecentFirst + static_cast<unsigned>(n);
            connect(a, &QAction::triggered, this, [this, id] { app_.OnOpenRecentProject(id); });
            owner->insertAction(anchor, a);
            ++n;
          }
        });
      } else if (it.id == cmd::kToolFirst) {
        // The external tools, read again each time the menu opens; the placeholder stands in
        // for an empty list.
        QMenu* owner = m;
        QAction* anchor = m->addSeparator();
        anchor->setVisible(false);
        const std::string placeholder = it.text;
        connect(m, &QMenu::aboutToShow, this, [this, owner, anchor, placeholder] { FillToolItems(owner, anchor, placeholder); });
      } else {
        QAction* a = actions_->Action(it.id, it.text);
        if (!it.shortcut.empty()) a->setShortcut(QKeySequence(platui::AnsiToQString(it.shortcut)));
        m->addAction(a);
      }
    }
  };
  for (const MenuItem& top : MainMenu()) {
    QMenu* m = menuBar()->addMenu(platui::AnsiToQString(top.text));
    actions_->Watch(m);
    path = {top.text};
    popups_[path] = m;
    fill(m, top.items);
  }
  // The Window menu ends with the list of the open windows, made each time it opens.
  if (QMenu* window = Popup({"&Window"}))
    connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
  // The MDI client's own keys: the next and the previous window.
  auto* next = new QAction(this);
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  connect(next, &QAction::triggered, mdi_, &QMdiArea::activateNextSubWindow);
  addAction(next);
  auto* previous = new QAction(this);
  previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
  connect(previous, &QAction::triggered, mdi_, &QMdiArea::activatePreviousSubWindow);
  addAction(previous);
  // Accelerators without a menu item still reach the command route.
  for (const Accelerator& acc : Accelerators()) {
    QAction* a = actions_->Action(acc.id);
    QKeySequence key(acc.keypad ? QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))
                                : QKeySequence(platui::AnsiToQString(acc.key)));
    QList<QKeySequence> keys = a->shortcuts();
    if (!keys.contains(key)) keys.append(key);
    a->setShortcuts(keys);
    if (!a->parent() || !menuBar()->actions().contains(a)) addAction(a);
  }
}

QAction* CMainFrame::BarAction(unsigned id, const std::string& text) {
  QAction* a = actions_->Action(id, text);
  if (const char* icon = CommandIcon(id)) platui::SetIcon(a, icon);
  return a;
}

void CMainFrame::BuildToolBars() {
  toolbar_ = addToolBar(platui::AnsiToQString(Str(str::kToolbar)));
  toolbar_->setObjectName(QString::number(bar::kToolbar));
  toolbar_->setIconSize(QSize(18, 18));
  for (unsigned id : ToolbarButtons(128)) {
    if (id == 0) {
      toolbar_->addSeparator();
    } else if (id == cmd::kZoom) {
      auto* zoom = new platui::CEnterComboBox(toolbar_);
      platui::SetControlId(zoom, static_cast<int>(cmd::kZoom));
      zoom->SetEditable(true);
      // The active ladder view answers the command by reading the box.
      zoom->SetCommandOnEnter(true);
      zoom->SetCommandOnKillFocus(true);
      zoom->SetCommandOnSelChange(true);
      zoom->SetCommandSink([this](unsigned id) { app_.Router().Execute(id); });
      zoom_ = zoom;
      for (const char* z : {"25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", "400 %"}) zoom_->addItem(z);
      zoom_->setCurrentIndex(3);
      zoom_->setEnabled(false);
      zoom_->setFixedWidth(80);
      toolbar_->addWidget(zoom_);
    } else {
      QAction* a = BarAction(id);
      if (a->text().isEmpty()) a->setText(platui::AnsiToQString(BarOnlyCaption(id)));
      toolbar_->addAction(a);
    }
  }
  // The shortcut bars float or dock on their own, apart from the main tool bar's row; their
  // buttons wrap at the bar's width. Start-up puts them where the settings say.
  auto shortcutDock = [this](unsigned id, int titleId, platui::ButtonPad*& pad, int width) {
    auto* dock = new QDockWidget(platui::AnsiToQString(Str(titleId)), this);
    dock->setObjectName(QString::number(id));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    pad = new platui::ButtonPad(dock);
    pad->SetPreferredWidth(width);
    dock->setWidget(pad);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setFloating(true);
    dock->hide();
    return dock;
  };
  stlDock_ = shortcutDock(bar::kStlShortcuts, str::kStlShortcuts, stlBar_, 240);
  SetStlElseKeyword(app_.Settings().GetStlElseOtherwise() != 0);
  ldrDock_ = shortcutDock(bar::kLdrShortcuts, str::kLdrShortcuts, ldrBar_, 700);
  for (unsigned id : ToolbarButtons(163)) {
    if (id == 0) {
      auto* sep = new QAction(ldrBar_);
      sep->setSeparator(true);
      ldrBar_->addAction(sep);
    } else {
      ldrBar_->addAction(BarAction(id, BarOnlyCaption(id)));
    }
  }
  // The popup buttons: a click and the drop-down arrow open the same popup of the Insert menu.
  for (unsigned id : {cmd::kLdrCompareBox, cmd::kLdrMultiBit}) {
    if (QToolButton* b = ButtonOf(ldrBar_, actions_->Find(id))) {
      b->setMenu(Popup({"&Insert", "LDR Element", id == cmd::kLdrMultiBit ? "Multi-Bit Operation" : "Compare Box"}));
      b->setPopupMode(QToolButton::MenuButtonPopup);
    }
  }
  onlineDisplayMenu_ = new QMenu(this);
  connect(onlineDisplayMenu_, &QMenu::aboutToShow, this, [this] { FillOnlineDisplayDropDown(); });
}

void CMainFrame::SetStlElseKeyword(bool exchange) {
  stlExchanged_ = exchange;
  // The editors show code "f" with the exchanged word as well.
  editors::SetStlElseOthrw(exchange);
  stlBar_->Clear();
  for (unsigned id : ToolbarButtons(app_.Notation() == 2 ? 549 : exchange ? 162 : 161)) {
    QAction* a = BarAction(id);
    std::string t = StlCommandText(id, app_.Notation(), exchange);
    if (t.empty()) t = BarOnlyCaption(id);
    if (!t.empty()) a->setText(platui::AnsiToQString(t));
    stlBar_->addAction(a);
  }
  // The menu items follow at once.
  actions_->Update();
}

void CMainFrame::FillToolItems(QMenu* owner, QAction* anchor, const std::string& placeholder) {
  for (QAction* a : owner->actions())
    if (a->property("tool").toBool()) owner->removeAction(a);
  for (const core::ToolMenuItem& t : core::BuildToolMenu()) {
    // A tool of another language keeps its command id but shows no item.
    if (!t.shown && !core::GetToolOrder().empty()) continue;
    QAction* a = actions_->Action(t.id);
    a->setText(platui::AnsiToQString(t.shown ? t.caption : placeholder));
    a->setProperty("tool", true);
    owner->insertAction(anchor, a);
  }
  actions_->Update();
}

void CMainFrame::FillWindowList(QMenu* window) {
  for (QAction* a : window->actions())
    if (a->property("windowlist").toBool()) {
      window->removeAction(a);
      a->deleteLater();
    }
  std::vector<QMdiSubWindow*> windows;
  std::vector<std::string> titles;
  int active = -1;
  for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (w == mdi_->activeSubWindow()) active = static_cast<int>(windows.size());
    windows.push_back(w);
    titles.push_back(platui::QStringToAnsi(w->windowTitle()));
  }
  if (windows.empty()) return;
  QAction* sep = window->addSeparator();
  sep->setProperty("windowlist", true);
  for (const platui::WindowListEntry& e : platui::WindowListEntries(titles, active)) {
    auto* a = new QAction(platui::AnsiToQString(e.text), window);
    a->setProperty("windowlist", true);
    if (e.window >= 0) {
      a->setCheckable(true);
      a->setChecked(e.checked);
      QPointer<QMdiSubWindow> w = windows[static_cast<std::size_t>(e.window)];
      connect(a, &QAction::triggered, this, [this, w] { ActivateChild(w); });
    } else {
      connect(a, &QAction::triggered, this, [this] { ChooseWindow(); });
    }
    window->addAction(a);
  }
}

void CMainFrame::ActivateChild(QMdiSubWindow* w) {
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  mdi_->setActiveSubWindow(w);
}

void CMainFrame::ChooseWindow() {
  QStringList titles;
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::CreationOrder);
  for (QMdiSubWindow* w : windows) titles << w->windowTitle();
  const int current = std::max(0, static_cast<int>(windows.indexOf(mdi_->activeSubWindow())));
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("Select Window"), QStringLiteral("&Select Window:"),
                                               titles, current, false, &ok);
  if (!ok) return;
  const auto at = titles.indexOf(chosen);
  if (at >= 0 && at < windows.size()) ActivateChild(windows[at]);
}

QMenu* CMainFrame::Popup(const std::vector<std::string>& path) const {
  auto it = popups_.find(path);
  return it == popups_.end() ? nullptr : it->second;
}

QToolButton* CMainFrame::ButtonOf(QWidget* bar, QAction* action) {
  if (!bar || !action) return nullptr;
  if (auto* tb = qobject_cast<QToolBar*>(bar)) return qobject_cast<QToolButton*>(tb->widgetForAction(action));
  if (auto* pad = dynamic_cast<platui::ButtonPad*>(bar)) return pad->ButtonFor(action);
  return nullptr;
}

void CMainFrame::ShowLdrPopup(unsigned command) {
  QMenu* menu =
      Popup({"&Insert", "LDR Element", command == cmd::kLdrMultiBit ? "Multi-Bit Operation" : "Compare Box"});
  if (!menu) return;
  // Under the button, its left edge; from the keyboard with the bar hidden, at the pointer.
  QToolButton* b = ButtonOf(ldrBar_, actions_->Find(command));
  const QPoint at = b && b->isVisible() ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos();
  menu->popup(at);
}

std::vector<CDocument*> CMainFrame::OnlineDisplayWindows() const {
  std::vector<CDocument*> out;
  for (CDocument* d : app_.Documents(kTplOnlineDisplay))
    if (d->Frame()) out.push_back(d);
  return out;
}

namespace {

// The display window's active page: the current page of the view's page sheet.
OnlineDisplayInfo DisplayInfoOf(CDocument& doc) {
  OnlineDisplayInfo info;
  QWidget* view = doc.View();
  auto* sheet = view ? (qobject_cast<QTabWidget*>(view) ? qobject_cast<QTabWidget*>(view) : view->findChild<QTabWidget*>())
                     : nullptr;
  if (!sheet || sheet->currentIndex() < 0) {
    info.pageCaption = doc.Title();
    return info;
  }
  info.pageCaption = platui::QStringToAnsi(sheet->tabText(sheet->currentIndex()));
  if (QWidget* c = platui::Control(sheet->currentWidget(), 1500)) {
    if (auto* l = qobject_cast<QLabel*>(c)) info.firstOperand = platui::QStringToAnsi(l->text());
    else if (auto* e = qobject_cast<QLineEdit*>(c)) info.firstOperand = platui::QStringToAnsi(e->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(c)) info.firstOperand = platui::QStringToAnsi(b->text());
  }
  return info;
}

}  // namespace

void CMainFrame::FillOnlineDisplayDropDown() {
  std::vector<OnlineDisplayInfo> infos;
  for (CDocument* d : OnlineDisplayWindows()) infos.push_back(DisplayInfoOf(*d));
  for (QAction* a : onlineDisplayMenu_->actions()) onlineDisplayMenu_->removeAction(a);
  for (const OnlineDisplayEntry& e : OnlineDisplayMenu(infos)) {
    QAction* a = actions_->Action(e.command);
    a->setText(platui::AnsiToQString(e.text));
    onlineDisplayMenu_->addAction(a);
  }
  actions_->Update();
}

void CMainFrame::UpdateOnlineDisplayButton() {
  QToolButton* b = ButtonOf(toolbar_, actions_->Find(cmd::kOnlineDisplay));
  if (!b) return;
  const bool any = !OnlineDisplayWindows().empty();
  if (any && b->menu() != onlineDisplayMenu_) {
    b->setMenu(onlineDisplayMenu_);
    b->setPopupMode(QToolButton::MenuButtonPopup);
  } else if (!any && b->menu()) {
    b->setMenu(nullptr);
    b->setPopupMode(QToolButton::DelayedPopup);
  }
  toolbar_->updateGeometry();
}

void CMainFrame::ActivateOnlineDisplay(std::size_t k) {
  auto windows = OnlineDisplayWindows();
  if (k >= windows.size()) return;
  CChildFrame* f = windows[k]->Frame();
  if (f->isMinimized() || !(f->windowFlags() & Qt::WindowMaximizeButtonHint)) f->showNormal();
  mdi_->setActiveSubWindow(f);
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setObjectName(QString::number(bar::kStatus));
  messagePane_ = new QLabel(platui::AnsiToQString(Str(str::kIdleMessage)), sb);
  sb->addWidget(messagePane_, 1);
  linePane_ = new QLabel(sb);
  linePane_->setObjectName(QString::number(bar::kPaneLine));
  linePane_->setMinimumWidth(linePane_->fontMetrics().horizontalAdvance("Line 0000000 of 0000000"));
  sb->addPermanentWidget(linePane_);
  for (const char* s : {"CAP", "NUM", "SCRL"}) {
    auto* l = new QLabel(s, sb);
    l->setEnabled(false);
    sb->addPermanentWidget(l);
  }
  insPane_ = new QLabel("INS", sb);
  insPane_->setObjectName(QString::number(bar::kPaneIns));
  insPane_->setEnabled(false);
  sb->addPermanentWidget(insPane_);
}

void CMainFrame::SetMessageText(const std::string& text) {
  if (messagePane_) messagePane_->setText(platui::AnsiToQString(text));
}

std::string CMainFrame::MessageText() const { return messagePane_ ? platui::QStringToAnsi(messagePane_->text()) : std::string(); }

void CMainFrame::CreateMdiTabs(unsigned flags, int maxChars) {
  if (tabs_) return;
  tabs_ = new platui::MdiTabBar(mdi_, flags, maxChars, centralWidget());
  auto* lay = static_cast<QVBoxLayout*>(centralWidget()->layout());
  if (flags & 1u) lay->insertWidget(0, tabs_);
  else lay->addWidget(tabs_);
  tabs_->Refresh();
}

CDocument* CMainFrame::ActiveDocument() const {
  auto* f = dynamic_cast<CChildFrame*>(mdi_->activeSubWindow());
  return f ? f->Document() : nullptr;
}

void CMainFrame::UpdateFrameTitle() {
  if (tabs_) tabs_->Refresh();
  const bool open = core::IsProjectOpen();
  std::string name, comment, type;
  if (open) {
    core::CProject& p = core::GetProject();
    name = p.GetName();
    comment = p.GetComment();
    type = core::GetControllerTypeName(p.GetTarget());
  }
  setWindowTitle(platui::AnsiToQString(FormatFrameTitle(Str(str::kAppTitle), open, name, comment, type)));
  for (QMdiSubWindow* w : mdi_->subWindowList())
    if (auto* f = dynamic_cast<CChildFrame*>(w)) f->UpdateTitle();
}

// A floating window without a place of its own comes up at the screen's corner, over the menu:
// the first time it shows, it goes where it was last (when that is on a screen), else to the top
// right of the document windows' area, once the frame is shown and that area has its size.
void CMainFrame::PlaceCatalog() {
  if (catalogPlaced_ || !catalog_->isVisible() || !catalog_->isFloating()) return;
  if (catalogPlace_ && QGuiApplication::screenAt(*catalogPlace_) != nullptr) {
    catalogPlaced_ = true;
    catalog_->move(*catalogPlace_);
    return;
  }
  if (!isVisible()) return;  // again when the frame shows
  catalogPlaced_ = true;
  const QPoint corner = mdi_->mapToGlobal(QPoint(mdi_->width(), 0));
  catalog_->move(std::max(mdi_->mapToGlobal(QPoint(0, 0)).x(), corner.x() - catalog_->frameGeometry().width()),
                 corner.y());
  KeepInClientArea(*catalog_);
}

void CMainFrame::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  PlaceCatalog();
}

bool CMainFrame::RestoreLayout() {
  restoringLayout_ = true;
  const std::string& ini = app_.Settings().Path();
  const bool ok = platui::RestoreDockLayout(*this, ini, "DockBarState");
  // The project and the remote-I/O views show these bars when they need them: the catalogue
  // when it was shown (or hidden by a configuration only) at the exit, or on a first start; a
  // catalogue the user hid stays hidden.
  const bool catalogWanted = !ok || !catalog_->isHidden() || platui::HiddenForNow(ini, "DockBarState", *catalog_);
  projectBar_->hide();
  projectBar_->SetHiddenByProgram(true);
  catalog_->hide();
  static_cast<rioui::CQJVCatalogBar*>(catalog_)->SetHiddenForNow(catalogWanted);
  restoringLayout_ = false;
  // The bar takes its place when it first shows.
  catalogPlace_ = platui::FloatingPlace(app_.Settings().Path(), "DockBarState", *catalog_);
  catalogPlaced_ = false;
  return ok;
}

void CMainFrame::SaveLayout() {
  platui::SaveDockLayout(*this, app_.Settings().Path(), "DockBarState");
  platui::SaveHiddenForNow(app_.Settings().Path(), "DockBarState", *catalog_,
                           catalog_->isHidden() && static_cast<rioui::CQJVCatalogBar*>(catalog_)->HiddenForNow());
  if (catalog_->isFloating() && catalog_->isVisible() && catalogPlaced_)
    catalogPlace_ = catalog_->frameGeometry().topLeft();
  if (catalogPlace_) platui::SaveFloatingPlace(app_.Settings().Path(), "DockBarState", *catalog_, *catalogPlace_);
}

bool CMainFrame::CloseFrame() {
  msg_->hide();
  SaveLayout();
  core::WindowState st;
  st.mainWindow.showCmd = isMaximized() ? 3 : 1;
  st.mainWindow.left = geometry().left();
  st.mainWindow.top = geometry().top();
  st.mainWindow.right = geometry().right() + 1;
  st.mainWindow.bottom = geometry().bottom() + 1;
  st.mainWindow.minX = st.mainWindow.minY = st.mainWindow.maxX = st.mainWindow.maxY = -1;
  st.stlBar = ShortcutBarRecord(true);
  st.ldrBar = ShortcutBarRecord(false);
  if (screen()) {
    st.screenWidth = screen()->geometry().width();
    st.screenHeight = screen()->geometry().height();
  }
  if (core::IsProjectOpen()) st.openProject = core::GetProject().GetName();
  app_.Settings().SaveWindowState(st);
  return app_.CloseProject();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (!CloseFrame()) {
    e->ignore();
    return;
  }
  e->accept();
}

namespace {

unsigned DockBarOf(Qt::DockWidgetArea area) {
  switch (area) {
    case Qt::TopDockWidgetArea: return bar::kDockTop;
    case Qt::LeftDockWidgetArea: return bar::kDockLeft;
    case Qt::BottomDockWidgetArea: return bar::kDockBottom;
    default: return bar::kDockRight;
  }
}

Qt::DockWidgetArea AreaOf(unsigned dockBar) {
  switch (dockBar) {
    case bar::kDockTop: return Qt::TopDockWidgetArea;
    case bar::kDockLeft: return Qt::LeftDockWidgetArea;
    case bar::kDockBottom: return Qt::BottomDockWidgetArea;
    default: return Qt::RightDockWidgetArea;
  }
}

}  // namespace

core::BarRecord CMainFrame::ShortcutBarRecord(bool stl) const {
  QDockWidget* dock = stl ? stlDock_ : ldrDock_;
  platui::ButtonPad* pad = stl ? stlBar_ : ldrBar_;
  core::BarRecord r;
  r.shown = dock->isVisible() || (stl ? stlTempHidden_ : ldrTempHidden_) ? 1 : 0;
  r.floating = dock->isFloating() ? 1 : 0;
  // The floating width the bar last had.
  r.length = static_cast<unsigned>(dock->isFloating() && dock->isVisible() ? dock->width() : pad->PreferredWidth());
  const std::optional<QPoint>& place = stl ? stlPlace_ : ldrPlace_;
  if (dock->isFloating()) {
    const QPoint at = place ? *place : dock->frameGeometry().topLeft();
    r.left = at.x();
    r.top = at.y();
    r.dockBar = 0;
  } else {
    r.left = r.top = -1;
    r.dockBar = DockBarOf(dockWidgetArea(dock));
  }
  return r;
}

core::BarScreen CMainFrame::ShortcutBarScreen() const {
  core::BarScreen screen;
  if (QScreen* s = this->screen()) {
    screen.screenWidth = s->geometry().width();
    screen.screenHeight = s->geometry().height();
  }
  // The client area in screen co-ordinates: the part the bars leave to the document windows, so
  // that a bar floated at its top right lies over no other bar.
  const QRect client(mdi_->mapToGlobal(QPoint(0, 0)), mdi_->size());
  screen.mainClient = {client.left(), client.top(), client.right() + 1, client.bottom() + 1};
  screen.arrowWidth = screen.arrowHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The document windows' title bars along the client area's top stay clear of a bar there.
  QStyleOptionTitleBar title;
  title.initFrom(mdi_);
  title.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  screen.titleBarHeight = mdi_->style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, mdi_);
  screen.rightDockBar = bar::kDockRight;
  return screen;
}

void CMainFrame::RestoreShortcutBars() {
  const core::BarScreen screen = ShortcutBarScreen();
  for (bool stl : {true, false}) {
    const core::BarRestore r =
        app_.Settings().RestoreShortcutBar(stl ? core::ShortcutBar::Stl : core::ShortcutBar::Ldr, screen);
    QDockWidget* dock = stl ? stlDock_ : ldrDock_;
    platui::ButtonPad* pad = stl ? stlBar_ : ldrBar_;
    (stl ? stlTempHidden_ : ldrTempHidden_) = r.tempHidden;
    dock->hide();
    if (r.length > 0) pad->SetPreferredWidth(static_cast<int>(r.length));
    std::optional<QPoint>& place = stl ? stlPlace_ : ldrPlace_;
    place.reset();
    (stl ? stlDefaultPlace_ : ldrDefaultPlace_) = r.floating && r.defaultPlace;
    if (r.floating) {
      dock->setFloating(true);
      dock->resize(pad->PreferredWidth(), dock->sizeHint().height());
      // Aligned to the top: the bar's frame starts at the stored place, once it is shown (a
      // hidden floating window does not keep a place of its own).
      place = QPoint(static_cast<int>(r.left), static_cast<int>(r.top));
    } else {
      dock->setFloating(false);
      addDockWidget(AreaOf(r.dockBar), dock);
    }
    if (r.visible) ShowShortcutBar(dock);
  }
  // The windows restored with the project were activated before the bars had their records: a
  // bar hidden for the time being comes back now for the editor that is active.
  OnChildActivated();
}

void CMainFrame::ShowShortcutBar(QDockWidget* dock) {
  std::optional<QPoint>& place = dock == stlDock_ ? stlPlace_ : ldrPlace_;
  bool& byDefault = dock == stlDock_ ? stlDefaultPlace_ : ldrDefaultPlace_;
  const bool atDefault = place && byDefault;
  byDefault = false;
  if (atDefault) {
    long left = 0, top = 0;
    core::DefaultBarPlace(dock == stlDock_ ? core::ShortcutBar::Stl : core::ShortcutBar::Ldr, ShortcutBarScreen(),
                          left, top);
    place = QPoint(static_cast<int>(left), static_cast<int>(top));
  }
  dock->show();
  if (place && dock->isFloating()) dock->move(*place);
  place.reset();
  if (auto* pad = dynamic_cast<platui::ButtonPad*>(dock->widget())) pad->FitFloatingBar();
  // A bar left partly off the screen comes back whole on it.
  if (dock->isFloating()) platui::FitOnScreen(*dock);
  if (atDefault && dock->isFloating()) KeepInClientArea(*dock);
}

void CMainFrame::KeepInClientArea(QDockWidget& dock) const {
  // Within the client area's width, as far as it lies on the screen: a bar wider than that wraps
  // its buttons into more rows.
  QRect client(mdi_->mapToGlobal(QPoint(0, 0)), mdi_->size());
  if (const QScreen* s = dock.screen()) client = client.intersected(s->availableGeometry());
  const int over = dock.frameGeometry().width() - client.width();
  if (over > 0) dock.resize(std::max(dock.width() - over, dock.minimumSizeHint().width()), dock.height());
  const QRect frame = dock.frameGeometry();
  const int dx = std::max(client.left() - frame.left(), std::min(0, client.right() - frame.right()));
  if (dx != 0) dock.move(dock.pos() + QPoint(dx, 0));
  KeepClearOfTitleBars(dock);
}

void CMainFrame::KeepClearOfTitleBars(QDockWidget& dock) const {
  // Cascaded document windows have their title bars (and their close buttons) lower down than
  // the client area's top: the bar goes below each one it would cover, as long as it stays within
  // the client area.
  const QRect client(mdi_->mapToGlobal(QPoint(0, 0)), mdi_->size());
  std::vector<QRect> titles;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (!w->isVisible() || w->isMaximized() || w->isMinimized() || !w->widget()) continue;
    const int height = w->widget()->mapTo(w, QPoint(0, 0)).y();
    if (height > 0) titles.emplace_back(w->mapToGlobal(QPoint(0, 0)), QSize(w->width(), height));
  }
  std::sort(titles.begin(), titles.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  QRect bar = dock.frameGeometry();
  for (const QRect& title : titles) {
    if (!title.intersects(bar)) continue;
    const QRect below = bar.translated(0, title.bottom() + 1 - bar.top());
    if (below.bottom() > client.bottom()) break;
    bar = below;
  }
  const QPoint by = bar.topLeft() - dock.frameGeometry().topLeft();
  if (!by.isNull()) dock.move(dock.pos() + by);
}

bool CMainFrame::OnCommand(unsigned id) { return commands_.OnCommand(id); }

bool CMainFrame::OnUpdateCommand(platui::CmdUI& ui) { return commands_.OnUpdateCommand(ui); }

}  // namespace ws
