/*
 * Shows one configuration document in two panes: the picture on top and below it either the
 * editable list (offline) or the diagnosis view (online). Mode changes, activation and the catalog
 * toggle go to state_, each between SyncBar and KeepBar, so that state_ works on a fresh copy of
 * the bar's state and its answer reaches the bar. Timer ticks and link replies both arrive at
 * OnMessage through the window target hwnd_. A reply moves on the background upload that
 * StartRefreshUpload began, and a finished round goes back to state_ and then into the views. What
 * belongs to the surrounding application is reached through the callbacks in env_, which may be
 * unset.
 */
#include "remoteioui/frame.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <algorithm>
#include <vector>

#include "platui/context_menu.h"
#include "remoteio/hidden_upload.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/graph_view.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/online_view.h"
#include "remoteioui/trace_opener.h"

namespace rioui {
namespace {

// Module and channel diagnosis of every slot.
constexpr std::uint32_t kRefreshBits = 1u << 1;

}  // namespace

namespace {
// The open configuration windows: the Trace button of a sheet opens the trace window of the
// window that shows its document.
std::vector<CQJVFrameView*>& Frames() {
  // The list does not own its entries: the constructor adds a frame and the destructor takes it
  // out.
  static std::vector<CQJVFrameView*> frames;
  return frames;
}
}  // namespace

CQJVFrameView::CQJVFrameView(rio::CQJVKonfDoc& doc, CQJVCatalogBar* bar, FrameEnvironment env, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), doc_(doc), bar_(bar), env_(std::move(env)), state_(doc, *this, barState_) {
  graph_ = new CQJVGraphView(doc_);
  graph_->SetCatalogBar(bar_);
  graph_->onChanged = [this] {
    // Online there is no list, so konf_ is null and the picture's change has nothing to refill.
    if (konf_) konf_->Refill();
    FitToTexts();
    if (env_.modeChanged) env_.modeChanged();
  };
  graph_->onProperties = [this](int slot) {
    if (env_.properties) env_.properties(slot);
  };
  graph_->SetErrorQuery(ErrorQuery());
  // The picture is wider than the window as soon as the slots run past it: it scrolls.
  auto* scroll = new QScrollArea;
  scroll->setWidget(graph_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  addWidget(scroll);
  graph_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(graph_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    std::unique_ptr<QMenu> menu(NewContextMenu(this));
    platui::ExecContextMenu(*menu, graph_->mapToGlobal(at));
  });
  // The lower pane has to exist before the sizes are set, because sizeHint measures it. The hint's
  // height is 180 + handle + lower part, so the subtraction leaves exactly the lower part: at
  // least 100.
  ShowOnlineView(false);
  setSizes({180, sizeHint().height() - 180 - handleWidth()});
  hwnd_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  Frames().push_back(this);
  // The first frame installs the opener for all. It looks through Frames() at the time of the
  // call, so windows opened later are found as well.
  if (!TraceWindowOpener())
    SetTraceWindowOpener([](rio::CQJVKonfDoc& d) {
      for (CQJVFrameView* f : Frames())
        if (&f->doc_ == &d) return f->OpenTrace();
    });
}

CQJVFrameView::~CQJVFrameView() {
  // The frame leaves the list first, so that the trace opener cannot find a window that is being
  // taken apart. With the last frame the opener goes too, and the next frame to be built installs
  // it again.
  std::erase(Frames(), this);
  if (Frames().empty()) SetTraceWindowOpener({});
  CloseTrace();
  // The timer and the upload both name hwnd_ as their target, so they end before it is destroyed.
  timer_.Stop();
  refresh_.reset();
  plat::DestroyWindowTarget(hwnd_);
}

QWidget* CQJVFrameView::ActivePane() const {
  // Qt remembers the focus child even while the window is inactive, so the answer holds then too.
  if (graph_ && focusWidget() == graph_) return graph_;
  if (online_) return online_;
  return konf_;
}

void CQJVFrameView::SyncBar() {
  if (!bar_) return;
  // isHidden, unlike isVisible, does not count a bar as hidden merely because its parent window is
  // not shown.
  barState_.visible = !bar_->isHidden();
  barState_.hiddenByConfig = bar_->HiddenForNow();
}

void CQJVFrameView::KeepBar() {
  // Only the hidden-for-now flag is written back; visibility itself is changed through
  // ShowCatalogBar.
  if (bar_) bar_->SetHiddenForNow(barState_.hiddenByConfig);
}

bool CQJVFrameView::GoOnline() {
  SyncBar();
  const bool on = state_.GoOnline();
  KeepBar();
  if (on && env_.modeChanged) env_.modeChanged();
  return on;
}

void CQJVFrameView::GoOffline(bool activeChild) {
  SyncBar();
  // Read before the call, which may end the online state; without it modeChanged would also fire
  // for a window that was offline already.
  const bool was = state_.Online();
  state_.GoOffline(activeChild);
  KeepBar();
  if (was && env_.modeChanged) env_.modeChanged();
}

void CQJVFrameView::Activate(bool active) {
  SyncBar();
  state_.OnActivate(active);
  KeepBar();
}

void CQJVFrameView::ToggleCatalog() {
  SyncBar();
  state_.ToggleCatalog();
  KeepBar();
}

void CQJVFrameView::UpdateViews() {
  graph_->update();
  if (konf_) konf_->Refill();
  if (online_) online_->UpdateTexts();
  FitToTexts();
}

QSize CQJVFrameView::sizeHint() const {
  QTreeWidget* list = konf_ ? static_cast<QTreeWidget*>(konf_) : online_;
  int width = 400, lower = 100;
  if (list) {
    width = std::max(width, konf_ ? konf_->WidthForTexts() : online_->WidthForTexts());
    // Room for ten rows. With rows of 18, a header of 22 and a frame of 1, the lower part is 180 +
    // 22 + 2 = 204. An empty list reports -1 for its first row, which counts as 0, and the minimum
    // of 100 applies.
    const int rows = 10 * std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForRow(0), 0);
    lower = std::max(lower, rows + list->header()->sizeHint().height() + 2 * list->frameWidth());
  }
  return {width, 180 + handleWidth() + lower};
}

void CQJVFrameView::FitToTexts() {
  const int need = sizeHint().width();
  // fitted_ only grows: after 520 a need of 450 changes nothing, so the window does not shrink
  // when long texts go away.
  if (need <= fitted_) return;
  fitted_ = need;
  updateGeometry();
  if (onWider) onWider();
}

QMenu* CQJVFrameView::NewContextMenu(QWidget* parent) {
  // The qualifier is needed because the member of the same name hides the free function.
  return rioui::NewContextMenu(doc_.IsOnline(), env_.commands, parent);
}

void CQJVFrameView::OpenTrace() {
  if (doc_.IsOnline()) CQJVTraceDlg::Open(doc_, env_, window());
}

bool CQJVFrameView::CanCloseFrame() { return !env_.canClose || env_.canClose(); }

int CQJVFrameView::Connect() {
  return env_.link ? env_.link->Connect(env_.mainWindow, env_.connection ? env_.connection() : std::string()) : 2;
}

int CQJVFrameView::Login() { return env_.link ? env_.link->StartLogin(env_.mainWindow, 0, 5) : -1; }

void CQJVFrameView::Disconnect() {
  if (env_.link) env_.link->Disconnect();
}

void CQJVFrameView::ShowOnlineView(bool online) {
  // Focus and sizes are read before the old pane is deleted, since both are lost with it. At the
  // first call the splitter holds just the picture, so there is one size and nothing is restored.
  QWidget* focus = focusWidget();
  const bool lowerHadFocus = focus && count() > 1 && widget(1)->isAncestorOf(focus);
  QList<int> sizes = this->sizes();
  delete konf_;
  delete online_;
  konf_ = nullptr;
  online_ = nullptr;
  QWidget* lower = nullptr;
  if (online) {
    online_ = new CQJVOnlineView(doc_);
    online_->SetErrorQuery(ErrorQuery());
    online_->onProperties = [this](int slot) {
      if (env_.properties) env_.properties(slot);
    };
    online_->commands = env_.commands;
    lower = online_;
  } else {
    konf_ = new CQJVKonfView(doc_);
    konf_->SetCatalogBar(bar_);
    konf_->onChanged = [this] {
      graph_->update();
      FitToTexts();
      if (env_.modeChanged) env_.modeChanged();
    };
    konf_->onProperties = [this] {
      if (env_.properties && konf_) env_.properties(konf_->SelectedSlot());
    };
    konf_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(konf_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
      std::unique_ptr<QMenu> menu(NewContextMenu(this));
      // A scroll area reports the menu position in viewport coordinates, so the viewport maps it
      // and not the list.
      platui::ExecContextMenu(*menu, konf_->viewport()->mapToGlobal(at));
    });
    lower = konf_;
  }
  addWidget(lower);
  if (sizes.size() == 2) setSizes(sizes);
  // Focus moves to the new pane if the old one had it or nobody did; a focused picture keeps it.
  // The old pointer is only tested for null here, as its widget may be gone.
  if (lowerHadFocus || !focus) lower->setFocus();
  FitToTexts();
}

void CQJVFrameView::ReloadDocument() {
  if (env_.reload) env_.reload();
  UpdateViews();
}

void CQJVFrameView::SendRefresh() {
  if (env_.refresh) env_.refresh();
  UpdateViews();
}

void CQJVFrameView::ArmTimer(unsigned intervalMs) { timer_.StartForWindow(intervalMs, hwnd_, 0); }

void CQJVFrameView::StopTimer() { timer_.Stop(); }

bool CQJVFrameView::LinkHeldForUser() { return env_.link && env_.link->HeldForUser(); }

bool CQJVFrameView::StartRefreshUpload() {
  if (!env_.link) return false;
  refresh_ = std::make_unique<rio::HiddenUpload>(*env_.link, hwnd_, kRefreshBits, 48);
  if (refresh_->Start()) return true;
  // A round that could not start leaves no upload behind, so OnMessage drops replies instead of
  // feeding them to it.
  refresh_.reset();
  return false;
}

rio::DiagnosisTexts::Query CQJVFrameView::ErrorQuery() {
  return [this](int error) {
    // No link or a failed upload gives an empty text.
    auto r = env_.link ? RunUpload(this, *env_.link, 1u << 15, -1, 0, error) : std::nullopt;
    return r ? r->errorText : std::string();
  };
}

void CQJVFrameView::CloseTrace() { CQJVTraceDlg::CloseInstance(); }

void CQJVFrameView::ShowCatalogBar(bool show) {
  if (bar_) bar_->setVisible(show);
}

plat::LRESULT CQJVFrameView::OnMessage(const plat::Message& m) {
  if (m.msg == CDeltaTimer::TimerMessage()) {
    rio::FrameState::WindowState w;
    if (env_.windowState) w = env_.windowState();
    state_.OnTimer(m.wParam, w);
    return 0;
  }
  if (env_.link && static_cast<int>(m.msg) == env_.link->ReplyMessage()) {
    if (refresh_ && !state_.RefreshMayGoOn()) {
      // The user's sequence has the link: this round ends without sending again.
      refresh_.reset();
    }
    if (!refresh_) {
      // Replies that come in with no round running, or whose round was just given up, still have
      // to be disposed of.
      rio::DropReply(m.wParam, static_cast<long>(m.lParam));
    } else if (refresh_->OnReply(m.wParam, static_cast<long>(m.lParam))) {
      // The finished upload is moved out before state_ hears of it. A new round started from
      // inside that call then fills refresh_ without destroying the result still being read.
      std::unique_ptr<rio::HiddenUpload> done = std::move(refresh_);
      state_.OnRefreshComplete(done->Succeeded(), done->Result().modules);
      if (done->Succeeded()) UpdateViews();
    }
  }
  return 0;
}

}  // namespace rioui
