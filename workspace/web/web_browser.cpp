/*
 * Shows the controller's web pages in a window with a toolbar, a web view and a status line.
 * Commands from the toolbar or the frame go to the model, which decides whether to pass them on to
 * the view. The view reports back through three callbacks for history state, title and status,
 * which update the model first and then the widgets. The document supplies the view and the frame,
 * and the frame's title carries the connection text.
 */
#include "web_browser.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

#include "platui/icons.h"
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QQuickWindow>
#include <QWebEngineView>
#include <cstdlib>
#include <unistd.h>

#include "app.h"
#include "wsframe/ids.h"
#include "editorsui/stl_frame_model.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// While this is empty, CMfcieView makes the real engine view. It is read in that constructor, so a
// replacement affects only windows made afterwards.
WebViewFactory g_factory;

// Adapts QWebEngineView to the WebViewWidget interface. It holds a plain pointer to the Qt widget,
// which belongs to its Qt parent and is not deleted here.
class WebEngineView : public WebViewWidget {
 public:
  explicit WebEngineView(QWidget* parent) {
    // The engine's sandbox refuses to run as root; without the sandbox it runs.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // A view drawn on the GPU makes Qt compose the whole main window through GL, which it does
    // by destroying and making again the main window's native window (it jumps on the screen,
    // and where there is no GL it stays black). The controller's pages are small: drawn in
    // software the view is one more widget of the window. Set before the first view is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    view_ = new QWebEngineView(parent);
    // Both signals lead to the same refresh, as the history can differ after an address change and
    // again once loading has ended.
    QObject::connect(view_, &QWebEngineView::urlChanged, view_, [this] { CommandState(); });
    QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this] { CommandState(); });
    // Each callback is tested before use, because the view exists before SetEvents is called and
    // calling an empty std::function throws.
    QObject::connect(view_, &QWebEngineView::titleChanged, view_, [this](const QString& t) {
      if (events_.title) events_.title(platui::QStringToAnsi(t));
    });
    // Hovering over a link supplies the status text; Qt sends an empty address when the pointer
    // leaves the link, which clears it.
    QObject::connect(view_->page(), &QWebEnginePage::linkHovered, view_, [this](const QString& url) {
      if (events_.status) events_.status(url.toStdString());  // not text: an address
    });
  }
  QWidget* Widget() override { return view_; }
  void SetEvents(Events events) override { events_ = std::move(events); }
  void Navigate(const std::string& address) override {
    view_->load(QUrl::fromUserInput(QString::fromStdString(address)));  // not text: an address
  }
  void GoBack() override { view_->back(); }
  void GoForward() override { view_->forward(); }
  void Stop() override { view_->stop(); }
  void Reload() override { view_->reload(); }

 private:
  void CommandState() {
    if (events_.commandState) events_.commandState(view_->history()->canGoBack(), view_->history()->canGoForward());
  }
  QWebEngineView* view_;
  Events events_;
};

}  // namespace

void SetWebViewFactory(WebViewFactory factory) { g_factory = std::move(factory); }

std::unique_ptr<WebViewWidget> MakeWebEngineView(QWidget* parent) { return std::make_unique<WebEngineView>(parent); }

// Builds toolbar, web view and status line from top to bottom, then connects the model. The order
// matters at the end: the model needs the view, the callbacks need the model, and the first
// navigation comes last.
CMfcieView::CMfcieView(CDocument* doc) : doc_(doc) {
  setObjectName(QStringLiteral("OnlineBrowser"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("59392"));
  struct Button {
    unsigned id;
    const char* text;
    const char* icon;
  };
  // An entry with null text becomes a separator; the others appear in this order.
  static constexpr Button kButtons[] = {{browsercmd::kBack, "Back", "go-previous"},
                                        {browsercmd::kForward, "Forward", "go-next"},
                                        {0, nullptr, nullptr},
                                        {browsercmd::kStop, "Stop", "process-stop"},
                                        {0, nullptr, nullptr},
                                        {browsercmd::kRefresh, "Refresh", "view-refresh"},
                                        {0, nullptr, nullptr},
                                        {browsercmd::kHome, "Home", "go-home"}};
  toolbar_->setIconSize(QSize(18, 18));
  for (const Button& b : kButtons) {
    if (!b.text) {
      toolbar_->addSeparator();
      continue;
    }
    // not text: a literal of the source, only for the window
    QAction* a = toolbar_->addAction(QString::fromLatin1(b.text));
    // The object name carries the command id as decimal text, such as "42000" for Back;
    // UpdateButtons turns it back into a number.
    a->setObjectName(QString::number(b.id));
    a->setToolTip(a->text());
    platui::SetIcon(a, b.icon);
    // Copied so that the lambda holds its own id after the loop has ended.
    const unsigned id = b.id;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  col->addWidget(toolbar_);
  web_ = g_factory ? g_factory(this) : MakeWebEngineView(this);
  col->addWidget(web_->Widget(), 1);
  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("59393"));
  bar->setSizeGripEnabled(false);
  status_ = new QLabel(bar);
  bar->addWidget(status_, 1);
  col->addWidget(bar);
  // The model keeps a reference to the view, so web_ is made first and, being declared earlier,
  // destroyed later. The connection is passed as a function so that each Home reads the current
  // setting.
  model_ = std::make_unique<WebBrowserModel>(*web_, [] { return GetApp().Settings().GetCIConnection(); });
  WebViewWidget::Events ev;
  // The model takes the new flags before the buttons are refreshed, since UpdateButtons reads them
  // from there.
  ev.commandState = [this](bool back, bool forward) {
    model_->OnCommandStateChange(back, forward);
    UpdateButtons();
  };
  // The model records the title even without a document; the window title changes only when there
  // is a document, and its frame only when one exists.
  ev.title = [this](const std::string& t) {
    model_->OnTitleChange(t);
    if (!doc_) return;
    doc_->SetTitle(t);
    if (CChildFrame* f = doc_->Frame()) f->UpdateTitle();
  };
  ev.status = [this](const std::string& t) {
    model_->OnStatusTextChange(t);
    status_->setText(platui::AnsiToQString(t));
  };
  // Installed before OnInitialUpdate so that events of the first navigation are not missed.
  web_->SetEvents(std::move(ev));
  UpdateButtons();
  model_->OnInitialUpdate();
}

CMfcieView::~CMfcieView() = default;

void CMfcieView::UpdateButtons() {
  for (QAction* a : toolbar_->actions())
    if (!a->isSeparator()) a->setEnabled(model_->Enabled(a->objectName().toUInt()));
}

bool CMfcieView::OnCommand(unsigned id) { return model_->OnCommand(id); }

// Applies the same model state to the frame's commands as to the toolbar; false leaves other ids
// to someone else.
bool CMfcieView::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case browsercmd::kBack:
    case browsercmd::kForward:
    case browsercmd::kHome:
    case browsercmd::kStop:
    case browsercmd::kRefresh: ui.Enable(model_->Enabled(ui.id)); return true;
    default: return false;
  }
}

// Reads the connection setting at each call, so the title follows a changed connection the next
// time it is built.
std::string CMfcieChildFrame::FrameTitle() const {
  return StlOnlineTitle(CChildFrame::FrameTitle(), Str(str::kOnlineTitle), GetApp().Settings().GetCIConnection());
}

CBrowserDoc::CBrowserDoc(WindowHost& app) : CDummyDoc(app, kTplBrowser) {}

QWidget* CBrowserDoc::CreateView() { return new CMfcieView(this); }

CChildFrame* CBrowserDoc::CreateFrame(QWidget* view) { return new CMfcieChildFrame(this, view); }

}  // namespace ws
