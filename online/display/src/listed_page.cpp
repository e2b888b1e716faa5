// The machine of the pages that read their list first: tries, the failure report and the end
// that takes the list's size as the scroll range.
#include <algorithm>

#include "pages_internal.h"
#include "plat/resources.h"
#include "core/util.h"

namespace onlinedisplay {

ListedPage::ListedPage(PageOwner& owner, std::string caption, std::string key, Scroll scroll,
                       std::vector<Report> reports)
    : Page(owner, std::move(caption), std::move(key), 10, scroll), reports_(std::move(reports)) {}

void ListedPage::OnActivate() {
  if (made_) return;
  made_ = true;
  OnRefresh();
}

void ListedPage::Start(int arg) {
  if (state_ != -1) return;
  state_ = 0;
  Step(100, arg);
}

void ListedPage::Send(const std::string& command) {
  if (!owner_.SendForPage(*this, command)) return Step(102, 5);
  open_ = true;
}

void ListedPage::TryUsed(int code, bool deadLink) {
  if (--tries_ > 0) return Step(101);
  if (deadLink) owner_.Login();
  Step(102, code);
}

void ListedPage::OnOwnReply(int event, std::string_view reply) {
  if (!open_) return;
  open_ = false;
  // The reply that was still due when the report came finishes the machine.
  if (state_ == 254) {
    if (event == 4) owner_.Login();
    state_ = 255;
    return Step(100);
  }
  if (state_ >= 1 && state_ <= 253) OnListReply(event, core::ReplyValue(reply));
}

void ListedPage::Step(int event, int arg) {
  if (event == 102 && state_ >= 1 && state_ <= 253) {
    state_ = 254;
    return Step(100, arg);
  }
  switch (state_) {
    case -1: return;
    case 254:
      if (event != 100) return;
      for (const Report& r : reports_)
        if (r.code == arg) owner_.Message(r.text, plat::MB_OK | r.icon);
      if (open_) return;
      state_ = 255;
      return Step(100);
    case 255:
      if (event != 100) return;
      scroll_.max = std::max(ListSize() - 1, 0);
      SetFirst(scroll_.pos);
      state_ = -1;
      return;
    default: return ListStep(event, arg);
  }
}

}  // namespace onlinedisplay
