#include "riowindow/qjv_frame.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <algorithm>

#include "wsframe/window_host.h"
#include "wsframe/ids.h"
#include "riowindow/qjv_document.h"
#include "remoteioui/graph_view.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/online_view.h"
#include "editorsui/stl_frame_model.h"
#include "wsframe/ws_strings.h"

namespace ws {

// The splitter in a window of its own, so the tool bar docks on any side of it.
QWidget* CQJVChildFrame::Wrap(rioui::CQJVFrameView* view) {
  auto* inner = new QMainWindow;
  inner->setCentralWidget(view);
  auto* bar = new QToolBar(inner);
  bar->setObjectName("141");
  bar->setIconSize(QSize(18, 18));
  bar->setAllowedAreas(Qt::AllToolBarAreas);
  WindowFrame* main = Host().MainFrame();
  const std::pair<unsigned, const char*> buttons[] = {{cmd::kRefresh, "Refresh"},
                                                      {0, nullptr},
                                                      {rioui::CQJVFrameView::kCmdSystemSettings, "System Settings"},
                                                      {rioui::CQJVFrameView::kCmdTrace, "Diagnosis-Trace"},
                                                      {0, nullptr},
                                                      {rioui::CQJVFrameView::kCmdCompare, "Actual-Nominal-Comparison"}};
  for (auto [id, text] : buttons) {
    if (id == 0) bar->addSeparator();
    else if (main) bar->addAction(main->BarAction(id, text));
  }
  inner->addToolBar(Qt::TopToolBarArea, bar);
  return inner;
}

CQJVChildFrame::CQJVChildFrame(CQJVDoc* doc, rioui::CQJVFrameView* view)
    : CChildFrame(doc, Wrap(view)), view_(view), bar_(widget()->findChild<QToolBar*>("141")) {
  // Activation shows the catalogue bar again if a configuration hid it; deactivation hides it.
  QObject::connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { view_->Activate(true); });
  QObject::connect(this, &QMdiSubWindow::windowStateChanged, this,
                   [this](Qt::WindowStates before, Qt::WindowStates now) {
                     if (before.testFlag(Qt::WindowActive) && !now.testFlag(Qt::WindowActive)) view_->Activate(false);
                   });
  // The window opens at its size hint (the workspace bounds it); later texts widen it.
  view_->onWider = [this] { FitToView(); };
}

void CQJVChildFrame::FitToView() {
  QWidget* area = parentWidget();
  if (!area || !isVisible() || isMaximized() || isMinimized()) return;
  const int need = width() + view_->sizeHint().width() - view_->width();
  if (need <= width()) return;
  const int w = std::min(need, area->width());
  // The window moves left only as far as its right edge needs to stay in the workspace.
  int x = this->x();
  if (x + w > area->width()) x = std::max(0, area->width() - w);
  setGeometry(x, y(), w, height());
}

QWidget* CQJVChildFrame::ActiveView() const { return view_->ActivePane(); }

rio::FrameState::WindowState CQJVChildFrame::WindowState() const {
  rio::FrameState::WindowState w;
  w.minimised = isMinimized();
  QMdiArea* area = mdiArea();
  w.active = !area || area->activeSubWindow() == this;
  w.childrenMaximised = false;
  if (area)
    for (QMdiSubWindow* s : area->subWindowList()) w.childrenMaximised = w.childrenMaximised || s->isMaximized();
  return w;
}

void CQJVChildFrame::closeEvent(QCloseEvent* e) {
  // Online, the window leaves the terminal first: the file is read again, nothing to save.
  if (view_->State().Online()) view_->GoOffline(true);
  CChildFrame::closeEvent(e);
}

std::string CQJVChildFrame::FrameTitle() const {
  std::string t = CChildFrame::FrameTitle();
  if (!view_->State().Online()) return t;
  return StlOnlineTitle(t, Str(str::kOnlineTitle), Host().Settings().GetCIConnection());
}

}  // namespace ws
