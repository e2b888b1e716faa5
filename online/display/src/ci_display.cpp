/*
 * Connects the display's state machine to the controller link. One window target takes both the
 * view's replies and the timer ticks and passes them on as steps, while a page that sends its own
 * commands gets a separate target. Until Open has logged in, the view's replies and ticks are
 * dropped. The refresh interval and the longest step are shared by the displays of the process.
 */
#include "onlinedisplay/ci_display.h"

#include <atomic>
#include <cctype>
#include <chrono>

#include "core/project.h"
#include "core/util.h"
#include "panel/reply.h"

namespace onlinedisplay {

namespace {
constexpr std::uint32_t kCookie = 1;
constexpr int kDefaultInterval = 1000;
int g_refreshInterval = -1;  // process-wide; unset until the first display takes the setting
std::atomic<long long> g_longestStep{0};

// Times its own scope: the destructor raises the shared maximum on whichever return path the
// handler takes.
struct StepClock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~StepClock() {
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    long long old = g_longestStep.load();
    // A failed exchange reloads old, so the loop ends once this value is stored or a larger one is
    // found.
    while (us > old && !g_longestStep.compare_exchange_weak(old, us)) {
    }
  }
};
}  // namespace

long long CiDisplay::LongestStepMicrosForTesting() { return g_longestStep.load(); }
void CiDisplay::ResetLongestStepForTesting() { g_longestStep = 0; }

// Zero or less counts as unset: after SetRefreshInterval(0) this gives 1000, and the next display
// built brings in its own setting.
int CiDisplay::RefreshInterval() { return g_refreshInterval > 0 ? g_refreshInterval : kDefaultInterval; }
void CiDisplay::SetRefreshInterval(int ms) { g_refreshInterval = ms; }

CiDisplay::CiDisplay(DisplayHost& host, ModifyDialogs& dialogs, core::ProgramSettings* settings, plat::HWND owner,
                     const std::string& connection, int settingsInterval, int notation, DeltaTimerService* timers)
    : timer_(timers) {
  if (g_refreshInterval <= 0) g_refreshInterval = settingsInterval > 0 ? settingsInterval : kDefaultInterval;
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
  timerMsg_ = (timers ? timers : &DeltaTimerService::Instance())->TimerMessage();
  display_ = std::make_unique<OnlineDisplay>(host, *this, dialogs, settings, notation);
}

CiDisplay::~CiDisplay() {
  // The timer and the targets go first because their handlers use display_ and link_; display_
  // goes before the link it sends through.
  timer_.Stop();
  for (auto& [page, window] : pageWindows_) plat::DestroyWindowTarget(window);
  plat::DestroyWindowTarget(window_);
  display_.reset();
  link_.reset();
}

bool CiDisplay::Open(int tab) {
  if (link_->StartLogin(window_, 0, 1) != 1) return false;
  // Set before Start, because OnMessage would drop the first cycle's replies otherwise.
  opened_ = true;
  timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
  display_->Start(tab);
  return true;
}

bool CiDisplay::Send(const std::string& command) {
  return link_->CICommand(window_, kCookie, command.c_str(), kTimeoutMs) == 0;
}

bool CiDisplay::SendForPage(Page& page, const std::string& command) {
  // A page seen for the first time gets a 0 entry here, so its target is made once and reused.
  plat::HWND& w = pageWindows_[&page];
  if (w == 0) {
    Page* p = &page;
    w = plat::CreateWindowTarget([this, p](const plat::Message& m) -> plat::LRESULT {
      StepClock clock;
      if (m.msg != replyMsg_) return 0;
      const panel::ReplyMessage r = panel::TakeReply(m);
      if (r.cookie == kCookie) display_->OnPageReply(*p, EventOf(static_cast<int>(r.kind)), r.text);
      return 0;
    });
  }
  return link_->CICommand(w, kCookie, command.c_str(), kPageTimeoutMs) == 0;
}

int CiDisplay::EventOf(int kind) {
  switch (static_cast<panel::ReplyKind>(kind)) {
    case panel::ReplyKind::Reply: return kReply;
    case panel::ReplyKind::Error: return kError;
    case panel::ReplyKind::Timeout: return kTimeout;
    case panel::ReplyKind::DeadLink: return kDeadLink;
  }
  return kReply;
}

void CiDisplay::Login() {
  // Ticks that arrive during the login still re-arm the timer but start no poll step.
  loggingIn_ = true;
  link_->StartLogin(window_, 0, 1);
  loggingIn_ = false;
}

plat::LRESULT CiDisplay::OnMessage(const plat::Message& m) {
  StepClock clock;
  if (m.msg == replyMsg_) {
    const panel::ReplyMessage r = panel::TakeReply(m);
    if (r.cookie != kCookie || !opened_) return 0;
    display_->OnStep(EventOf(static_cast<int>(r.kind)), r.text);
  } else if (m.msg == timerMsg_ && m.wParam == 0 && opened_) {
    // Re-armed before the step, with the interval read afresh, so a changed interval applies from
    // the next tick.
    timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
    if (!loggingIn_) display_->Tick(covered_ && covered_());
  }
  return 0;
}

int StoredOnlineTab() {
  if (!core::IsProjectOpen()) return -1;
  const std::string v = core::GetProject().GetString("PREFERENCES", "ONLINETAB", "");
  // Only the first character is checked: "-2" or " 3" gives -1.
  if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0]))) return -1;
  std::int32_t n = 0;
  core::ParseNumber(n, v);
  return n;
}

void StoreOnlineTab(int tab) {
  if (core::IsProjectOpen()) core::GetProject().WriteWindowState("PREFERENCES", "ONLINETAB", std::to_string(tab));
}

}  // namespace onlinedisplay
