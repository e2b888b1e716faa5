// Online > Web Browser: an MDI child over the controller's own web pages, with its toolbar and
// status bar, and a web view behind a small interface so tests can put a fake in its place.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "wsframe/document.h"
#include "platui/commands.h"
#include "web_browser_model.h"

class QLabel;
class QToolBar;

namespace ws {

// A web view widget: navigation, and its events for the window.
class WebViewWidget : public WebNavigator {
 public:
  struct Events {
    std::function<void(bool canBack, bool canForward)> commandState;
    std::function<void(const std::string&)> title;
    std::function<void(const std::string&)> status;
  };
  virtual QWidget* Widget() = 0;
  virtual void SetEvents(Events events) = 0;
};
using WebViewFactory = std::function<std::unique_ptr<WebViewWidget>(QWidget* parent)>;
// Tests put a fake here; empty: the system's web engine.
void SetWebViewFactory(WebViewFactory factory);
std::unique_ptr<WebViewWidget> MakeWebEngineView(QWidget* parent);

class CMfcieView : public QWidget, public platui::CommandTarget {
 public:
  explicit CMfcieView(CDocument* doc);
  ~CMfcieView() override;
  WebBrowserModel& Model() { return *model_; }
  WebViewWidget& WebView() { return *web_; }
  QToolBar* ToolBar() const { return toolbar_; }
  QLabel* StatusPane() const { return status_; }

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 private:
  void UpdateButtons();
  CDocument* doc_;
  std::unique_ptr<WebViewWidget> web_;
  std::unique_ptr<WebBrowserModel> model_;
  QToolBar* toolbar_;
  QLabel* status_;
};

// The frame marks the window as online, with the connection.
class CMfcieChildFrame : public CChildFrame {
 public:
  using CChildFrame::CChildFrame;

 protected:
  std::string FrameTitle() const override;
};

// The placeholder document of the browser window: the page title becomes its title.
class CBrowserDoc : public CDummyDoc {
 public:
  explicit CBrowserDoc(WindowHost& app);
  QWidget* CreateView() override;
  CChildFrame* CreateFrame(QWidget* view) override;
};

}  // namespace ws
