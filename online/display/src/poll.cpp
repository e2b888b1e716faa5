/*
 * Runs the online display's polling as a state machine with one request open at a time. A tick in
 * the idle state starts a cycle: a queued modify command goes first, then the force table is asked
 * for, then each visible item of the active page is read, and the machine rests until the next
 * tick. Every reply, error or timeout enters through OnStep, which closes the request and moves
 * on. The pages build the queries and show the answers, while active_ is the page the user sees
 * and pageIndex_ the one being polled.
 */
#include "onlinedisplay/poll.h"

#include "core/settings.h"
#include "onlinedisplay/user_page.h"
#include "pages_internal.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "core/util.h"

namespace onlinedisplay {

OnlineDisplay::OnlineDisplay(DisplayHost& host, DisplayLink& link, ModifyDialogs& dialogs,
                             core::ProgramSettings* settings, int notation)
    : host_(host), link_(link), dialogs_(dialogs), settings_(settings), notation_(notation) {
  pages_ = MakePages(*this);
  // Gives the rows their first labels. This needs complete page objects, because a virtual call
  // made inside Page's constructor would not reach a derived LabelOf.
  for (auto& p : pages_) p->SetFirst(0);
}

OnlineDisplay::~OnlineDisplay() = default;

void OnlineDisplay::Start(int tab) {
  ActivatePage(tab >= 0 && tab < PageCount() ? tab : 0);
  mode_ = kUnsigned;
  item_ = pageIndex_ = -1;
  requestOpen_ = false;
  pending_.clear();
  // kStarting accepts kStart, which the idle state ignores, so the first cycle begins at once
  // instead of at the next tick.
  state_ = kStarting;
  OnStep(kStart);
}

// Only switches the visible page; a request still open for the old page runs to its end, and
// PollStep notices the change afterwards. The stored first row is clamped by SetFirst, so an
// outdated setting does no harm to the range.
void OnlineDisplay::ActivatePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  active_ = index;
  selected_ = -1;
  Page& p = PageAt(index);
  p.OnActivate();
  // file-io: OnlineDisplay::ActivatePage
  p.SetFirst(settings_ ? settings_->GetProfileInt("OnlineDisplay", p.Key(), 0) : 0);
  host_.Changed();
}

void OnlineDisplay::StoreFirst() {
  Page& p = PageAt(active_);
  if (settings_) settings_->WriteProfileInt("OnlineDisplay", p.Key(), p.ScrollBar().pos);
}

void OnlineDisplay::Scrolled(ScrollCode code, int thumb) {
  PageAt(active_).Scrolled(code, thumb);
  StoreFirst();
  host_.Changed();
}

// On a ten-row page over 0 to 255, going to 250 shows 246 as the first row, with 250 further down.
void OnlineDisplay::Goto(int number) {
  Page& p = PageAt(active_);
  Scrolled(ScrollCode::Thumb, std::min(number, p.ScrollBar().Limit()));
}

// Covering the window only holds back new cycles; one already running goes on through its replies.
void OnlineDisplay::Tick(bool covered) {
  if (!covered) OnStep(kTick);
}

// Replies to a page's own requests bypass the state machine, so neither state_ nor requestOpen_ is
// touched here.
void OnlineDisplay::OnPageReply(Page& page, int event, const std::string& reply) {
  page.OnOwnReply(event, reply);
  host_.Changed();
}

void OnlineDisplay::Go(State s) {
  state_ = s;
  OnStep(kStart);
}

// Returns 1 if the command was taken and 0 if it was refused with a message. There is room for one
// command only. The tick sends it at once when the machine is idle; otherwise it waits for the
// next cycle's kModify state.
int OnlineDisplay::QueueModify(const std::string& command) {
  if (!pending_.empty()) {
    host_.Message(kModifyBusy, plat::MB_OK | plat::MB_ICONINFORMATION);
    return 0;
  }
  if (command.size() > kMaxModifyCommand) {
    host_.Message(kCommandTooLong, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return 0;
  }
  pending_ = command;
  host_.Changed();
  OnStep(kTick);
  return 1;
}

void OnlineDisplay::OnStep(int event, const std::string& reply) {
  const bool replyEvent = event == kReply || event == kError || event == kTimeout || event == kDeadLink;
  // A reply nobody waits for (a late one after a restart) changes nothing but the flag.
  if (replyEvent && !requestOpen_ && state_ != kIdle && state_ != kStarting) return;
  switch (state_) {
    case kIdle:
    case kStarting:
      if (replyEvent) {
        requestOpen_ = false;
        if (event == kDeadLink) link_.Login();
      } else if ((state_ == kIdle && event == kTick) || (state_ == kStarting && event == kStart)) {
        ++cycles_;
        Go(kModify);
      }
      return;
    case kModify:
      switch (event) {
        case kStart:
          if (pending_.empty()) return Go(kForceTable);
          [[fallthrough]];
        case kSendAgain:
          if (!link_.Send(pending_)) {
            host_.Message(kNotReady, plat::MB_OK | plat::MB_ICONSTOP);
            // A failed command is dropped, not retried. Left in pending_, it would be sent again
            // in the next cycle and make QueueModify refuse new ones.
            pending_.clear();
            return Go(kForceTable);
          }
          requestOpen_ = true;
          return;
        case kReply:
          requestOpen_ = false;
          pending_.clear();
          return Go(kForceTable);
        case kError:
          host_.Message(kAccessErrorBox, plat::MB_OK | plat::MB_ICONSTOP);
          requestOpen_ = false;
          pending_.clear();
          return Go(kForceTable);
        case kTimeout:
        case kDeadLink:
          host_.Message(kTimedOutBox, plat::MB_OK | plat::MB_ICONSTOP);
          requestOpen_ = false;
          pending_.clear();
          if (event == kDeadLink) link_.Login();
          return Go(kForceTable);
        default:
          return;
      }
    case kForceTable:
      switch (event) {
        case kStart:
          if (!plat::EqualNoCase(link_.Platform(), "QXWX")) {
            // -1 means the state is unknown or not supported, and ToggleForceTable then does
            // nothing.
            forceTable_ = -1;
            return Go(kPolling);
          }
          [[fallthrough]];
        case kSendAgain:
          if (!link_.Send("!49FE")) return Go(kPolling);
          requestOpen_ = true;
          return;
        case kReply: {
          requestOpen_ = false;
          const std::string_view text = core::ReplyValue(reply);
          std::int32_t v = -1;
          // Parsing starts behind the first character, so "=1" gives 1. Anything but 0 or 1 counts
          // as unknown.
          std::size_t pos = 1;
          const auto n = text.empty() ? std::nullopt : NumberAt(text, pos);
          if (n) v = *n;
          forceTable_ = v == 0 || v == 1 ? v : -1;
          host_.Changed();
          return Go(kPolling);
        }
        case kError:
        case kTimeout:
        case kDeadLink:
          requestOpen_ = false;
          forceTable_ = -1;
          if (event == kDeadLink) link_.Login();
          host_.Changed();
          return Go(kPolling);
        default:
          return;
      }
    case kPolling:
      switch (event) {
        case kStart:
        case kSendAgain:
          return PollStep();
        case kReply:
          requestOpen_ = false;
          // The answer goes to pageIndex_, not active_, since the user may have changed tabs while
          // the request was open.
          PageAt(pageIndex_).OnAnswer(item_, reply);
          return NextItem();
        case kError:
          requestOpen_ = false;
          PageAt(pageIndex_).ShowText(item_, kAccessError);
          return NextItem();
        case kTimeout:
        case kDeadLink:
          requestOpen_ = false;
          PageAt(pageIndex_).ShowText(item_, kTimeoutText);
          if (event == kDeadLink) link_.Login();
          return NextItem();
        default:
          return;
      }
  }
}

void OnlineDisplay::NextItem() {
  ++item_;
  host_.Changed();
  OnStep(kStart);
}

// Sends the next query of the pass and returns with the request open, or ends the pass in kIdle.
// An item_ of -1 means that a pass is to begin at the page's first item.
void OnlineDisplay::PollStep() {
  // Each item that the link refuses is marked and the next one tried, so this loops instead of
  // recursing once per item.
  for (;;) {
    // After a tab change the rest of the old page is abandoned and the new page starts from its
    // top.
    if (active_ != pageIndex_) {
      pageIndex_ = active_;
      item_ = -1;
    }
    Page& p = PageAt(pageIndex_);
    if (item_ == -1) item_ = p.FirstItem();
    std::string query;
    // An empty query means there is nothing to read for this item, so it is passed over without
    // using the link.
    for (; item_ <= p.LastItem(); ++item_) {
      query = p.GetQuery(item_);
      if (!query.empty()) break;
    }
    if (item_ > p.LastItem()) {
      item_ = -1;
      state_ = kIdle;
      return;
    }
    if (link_.Send(query)) {
      requestOpen_ = true;
      return;
    }
    // Mark the item before advancing, or the busy text would land on its neighbour.
    p.ShowText(item_, kBusy);
    ++item_;
    host_.Changed();
  }
}

void OnlineDisplay::SetDisplayMode(int mode) {
  if (mode >= kSigned && mode <= kHexadecimal) mode_ = mode;
  host_.Changed();
}

bool OnlineDisplay::DisplayModeEnabled() const { return PageAt(active_).Caption() != "Strings"; }

bool OnlineDisplay::ModifyEnabled() const {
  return (selected_ >= kValue && selected_ <= 1579) || (selected_ >= kBitBox && selected_ <= kBitBoxLast);
}

void OnlineDisplay::ModifySelected() {
  if (!ModifyEnabled()) return;
  PageAt(active_).OnModify(selected_);
  host_.Changed();
}

void OnlineDisplay::ClearForceTable() {
  if (host_.Message(kClearForceAsk, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES) QueueModify("YF");
}

// Sends the opposite of the state last read. forceTable_ itself changes only when a later cycle
// reads it back.
void OnlineDisplay::ToggleForceTable() {
  if (forceTable_ == -1) return;
  QueueModify(forceTable_ == 0 ? "!49FE=1" : "!49FE=0");
}

// The part of the first row's label before its first digit, so "T12" gives "T"; a label without
// digits is returned whole.
std::string OnlineDisplay::GotoLabel() const {
  const Page& p = PageAt(active_);
  if (p.Rows().empty()) return {};
  const std::string& label = p.Rows().front().label;
  return label.substr(0, label.find_first_of("0123456789"));
}

bool OnlineDisplay::GotoEnabled() const {
  const Page& p = PageAt(active_);
  if (p.Caption() == "Tarvo Fieldbus" || p.Caption() == "User defined") return false;
  return p.ScrollBar().Limit() > p.ScrollBar().min;
}

bool OnlineDisplay::RefreshEnabled() const { return PageAt(active_).HasRefresh(); }

void OnlineDisplay::Refresh() {
  if (RefreshEnabled()) PageAt(active_).OnRefresh();
}

bool OnlineDisplay::ScanEnabled() const { return PageAt(active_).HasScan(); }

void OnlineDisplay::Scan(bool assign) {
  if (ScanEnabled()) PageAt(active_).OnScan(assign);
}

// The order matters: tab numbers given to Start and ActivatePage count along this list.
std::vector<std::unique_ptr<Page>> MakePages(PageOwner& owner) {
  std::vector<std::unique_ptr<Page>> v;
  v.push_back(std::make_unique<WordPage>(owner, kInputs));
  v.push_back(std::make_unique<WordPage>(owner, kOutputs));
  v.push_back(std::make_unique<TarvobusPage>(owner));
  v.push_back(std::make_unique<WordPage>(owner, kFlagWords));
  v.push_back(std::make_unique<StatusPage>(owner, true));
  v.push_back(std::make_unique<StatusPage>(owner, false));
  v.push_back(std::make_unique<WordPage>(owner, kRegisters));
  v.push_back(std::make_unique<ProgramsPage>(owner));
  v.push_back(std::make_unique<StringsPage>(owner));
  v.push_back(std::make_unique<UserPage>(owner, ProjectUserStore()));
  return v;
}

std::string OnlineFrameTitle(const std::string& base, const std::string& connection) {
  // A base that already carries the mark is returned unchanged, so repeated calls do not append it
  // twice.
  if (base.find("[ONLINE") != std::string::npos) return base;
  return base + " - [ONLINE " + connection + "]";
}

}  // namespace onlinedisplay
