/*
 * Decides what the browser commands do and where the logo button goes, without touching any
 * widget. Home derives an address from the connection text, while Back and Forward depend on flags
 * last reported by the view. The logo functions are plain rectangle arithmetic and share no state
 * with the model.
 */
#include "web_browser_model.h"

#include <algorithm>

#include "wsframe/rules.h"

namespace ws {

std::optional<std::string> BrowserHomeAddress(std::string_view connection) {
  if (!IsTcpConnection(connection)) return std::nullopt;
  return std::string(connection.substr(6));
}

WebBrowserModel::WebBrowserModel(WebNavigator& nav, std::function<std::string()> connection)
    : nav_(nav), connection_(std::move(connection)) {}

// With any other kind of connection nothing is navigated and the current page stays.
void WebBrowserModel::Home() {
  if (auto address = BrowserHomeAddress(connection_ ? connection_() : std::string())) nav_.Navigate(*address);
}

// Back and Forward return true even when their flag is off: the command is handled, just without
// effect.
bool WebBrowserModel::OnCommand(unsigned id) {
  switch (id) {
    case browsercmd::kBack:
      if (back_) nav_.GoBack();
      return true;
    case browsercmd::kForward:
      if (forward_) nav_.GoForward();
      return true;
    case browsercmd::kHome: Home(); return true;
    case browsercmd::kStop: nav_.Stop(); return true;
    case browsercmd::kRefresh: nav_.Reload(); return true;
    default: return false;
  }
}

// Any id other than Back or Forward gives true, so callers filter out foreign ids first.
bool WebBrowserModel::Enabled(unsigned id) const {
  if (id == browsercmd::kBack) return back_;
  if (id == browsercmd::kForward) return forward_;
  return true;
}

void WebBrowserModel::OnCommandStateChange(bool canBack, bool canForward) {
  back_ = canBack;
  forward_ = canForward;
}

// For right 800, top 0, w 20, h 16 and edge 4 the result is {760, 12, 780, 28}. The division drops
// fractions.
LogoRect LogoPlace(const LogoRect& r, int w, int h, int edge) {
  const int x = r.right - w - h - edge;
  const int y = r.top + (3 * h) / 4;
  return {x, y, x + w, y + h};
}

// Tests against the bounding box of all non-empty bars, so a gap between two bars counts as
// covered: with bars at 0 to 100 and 300 to 400 in the same row, a button at 150 to 170 there is
// hidden.
bool LogoVisible(const LogoRect& button, const std::vector<LogoRect>& bars) {
  LogoRect u;
  bool any = false;
  for (const LogoRect& b : bars) {
    if (b.Empty()) continue;
    if (!any) u = b;
    else u = {std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right), std::max(u.bottom, b.bottom)};
    any = true;
  }
  if (!any) return true;
  // Rectangles that only share an edge give an empty intersection, so the button stays visible.
  const LogoRect i{std::max(u.left, button.left), std::max(u.top, button.top), std::min(u.right, button.right),
                   std::min(u.bottom, button.bottom)};
  return i.Empty();
}

}  // namespace ws
