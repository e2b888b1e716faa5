// The web browser window without its web view: Home from the connection text, the Back and
// Forward flags from the view's command-state events, the page title, the status text, and the
// place of the logo button on the top dock bar.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ws {

// What the window asks of a web view.
class WebNavigator {
 public:
  virtual ~WebNavigator() = default;
  virtual void Navigate(const std::string& address) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Stop() = 0;
  virtual void Reload() = 0;
};

namespace browsercmd {
inline constexpr unsigned kBack = 42000, kForward = 42001, kHome = 42002, kStop = 42010, kRefresh = 42011;
}

// The controller's address of a "TCPIP " connection text (the prefix without regard to case);
// none for any other link.
std::optional<std::string> BrowserHomeAddress(std::string_view connection);

class WebBrowserModel {
 public:
  WebBrowserModel(WebNavigator& nav, std::function<std::string()> connection);
  // The view's first update goes home.
  void OnInitialUpdate() { Home(); }
  void Home();
  // The toolbar commands; false for an id that is not one of them.
  bool OnCommand(unsigned id);
  bool Enabled(unsigned id) const;

  // Events of the view.
  void OnCommandStateChange(bool canBack, bool canForward);
  void OnTitleChange(std::string title) { title_ = std::move(title); }
  void OnStatusTextChange(std::string text) { status_ = std::move(text); }

  bool CanBack() const { return back_; }
  bool CanForward() const { return forward_; }
  const std::string& Title() const { return title_; }
  const std::string& StatusText() const { return status_; }

 private:
  WebNavigator& nav_;
  std::function<std::string()> connection_;
  // Both possible until the view first says otherwise.
  bool back_ = true, forward_ = true;
  std::string title_, status_;
};

// The logo button on the top dock bar, in the dock bar's client co-ordinates.
struct LogoRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};
// Its place: x = right - w - h - edge, y = top + 3h/4.
LogoRect LogoPlace(const LogoRect& dockBar, int width, int height, int edge);
// Shown when no control bar on the dock bar overlaps it.
bool LogoVisible(const LogoRect& button, const std::vector<LogoRect>& bars);

}  // namespace ws
