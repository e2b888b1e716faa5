#include "panel/control_panel.h"

#include <cctype>

#include "core/util.h"
#include "panel/reply.h"
#include "plat/resources.h"

namespace panel {

namespace {

constexpr std::uint32_t kCookie = 1;
constexpr std::uint32_t kTimeoutMs = 1500;
constexpr int kDefaultInterval = 500;

int g_refreshInterval = -1;  // process-wide; -1 until the first panel takes the setting

const char* const kAskBoot = "Do you really want to reboot the controller?";
const char* const kAskUnload = "Do you really want to remove the project from the memory?";
const char* const kNoPassword =
    "WARNING: There is no password active!\nThe controller can be unlocked without entering a password.";
const char* const kFieldBusy = "<busy>";
const char* const kFieldAccessError = "<access error>";
const char* const kFieldTimeout = "<timeout>";
const char* const kFieldCorrupted = "<corrupted>";
const char* const kFieldNone = "<none>";
const char* const kFieldNa = "<n/a>";
const char* const kChangeLabel = "Change Password";
const char* const kSetLabel = "Set Password";

// One number of ParseNumber's kinds with at least one digit; npos when none reads.
std::size_t NumberAt(std::string_view text, std::size_t pos, std::int32_t& value) {
  if (pos >= text.size()) return std::string_view::npos;
  const std::size_t end = pos + core::ParseNumber(value, text.substr(pos));
  for (std::size_t i = pos; i < end; ++i)
    if (std::isxdigit(static_cast<unsigned char>(text[i]))) return end;
  return std::string_view::npos;
}

}  // namespace

std::optional<ControllerInfo> ParseControllerInfo(std::string_view reply) {
  std::size_t commas[4];
  std::size_t from = 0;
  for (auto& c : commas) {
    c = reply.find(',', from);
    if (c == std::string_view::npos) return std::nullopt;
    from = c + 1;
  }
  ControllerInfo info;
  core::ParseNumber(info.flags, reply.substr(commas[0] + 1, commas[1] - commas[0] - 1));
  info.project = std::string(reply.substr(commas[1] + 1, commas[2] - commas[1] - 1));
  info.runFileEmpty = commas[3] == commas[2] + 1;
  return info;
}

std::optional<std::array<std::int32_t, 3>> ParseTriple(std::string_view reply) {
  if (reply.empty() || reply[0] != '=') return std::nullopt;
  std::array<std::int32_t, 3> v{};
  std::size_t pos = 1;
  for (auto& n : v) {
    pos = NumberAt(reply, pos, n);
    if (pos == std::string_view::npos || pos >= reply.size() || reply[pos] != ',') return std::nullopt;
    ++pos;
  }
  return v;
}

int ControlPanel::RefreshInterval() { return g_refreshInterval > 0 ? g_refreshInterval : kDefaultInterval; }
void ControlPanel::SetRefreshInterval(int ms) { g_refreshInterval = ms; }

ControlPanel::ControlPanel(ControlPanelHost& host, plat::HWND owner, const std::string& connection,
                           int settingsInterval, DeltaTimerService* timers)
    : host_(host), timer_(timers) {
  if (g_refreshInterval <= 0) g_refreshInterval = settingsInterval > 0 ? settingsInterval : kDefaultInterval;
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
  timerMsg_ = (timers ? timers : &DeltaTimerService::Instance())->TimerMessage();
}

ControlPanel::~ControlPanel() {
  timer_.Stop();
  plat::DestroyWindowTarget(window_);
  link_.reset();
}

bool ControlPanel::Open() {
  if (link_->StartLogin(window_, 0, 1) != 1) {
    host_.CloseFrame();
    return false;
  }
  opened_ = true;
  inFlight_ = false;
  userCommand_.clear();
  rebootPending_ = false;
  timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
  state_ = kStarting;
  Kick(false);
  return true;
}

plat::LRESULT ControlPanel::OnMessage(const plat::Message& m) {
  if (m.msg == replyMsg_) {
    const ReplyMessage r = TakeReply(m);
    if (r.cookie == kCookie) OnReply(r.kind, r.text);
  } else if (m.msg == timerMsg_ && m.wParam == 0) {
    OnTimer();
  }
  return 0;
}

void ControlPanel::OnTimer() {
  fields_.activity = link_->GetActivityLEDState() == 1;
  host_.Changed();
  timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
  if (!host_.Covered()) Kick(true);
}

void ControlPanel::Kick(bool timerEvent) {
  if (!opened_ || inFlight_ || loggingIn_) return;
  switch (state_) {
    case kIdle:
      // A waiting user command goes out at once from an idle panel.
      if (timerEvent || !userCommand_.empty()) {
        ++cycles_;
        Enter(kUserCommand);
      }
      break;
    case kStarting:
      ++cycles_;
      Enter(kUserCommand);
      break;
    default:
      break;
  }
}

bool ControlPanel::Send(const std::string& command) {
  if (link_->CICommand(window_, kCookie, command.c_str(), kTimeoutMs) != 0) return false;
  inFlight_ = true;
  sentCommand_ = command;
  return true;
}

void ControlPanel::Enter(State s) {
  state_ = s;
  switch (s) {
    case kUserCommand:
      if (userCommand_.empty()) return Enter(kInfo);
      if (!Send(userCommand_)) {
        userCommand_.clear();
        rebootPending_ = false;
        host_.Message(kNotReady, plat::MB_OK | plat::MB_ICONSTOP);
        return Enter(kInfo);
      }
      return;
    case kInfo:
      if (!Send("L?")) {
        fields_.project = kFieldBusy;
        host_.Changed();
        return Enter(kError);
      }
      return;
    case kError:
      if (!Send("DF")) {
        fields_.error = kFieldBusy;
        host_.Changed();
        return Enter(kMemory);
      }
      return;
    case kMemory:
      if (!Send("LM")) {
        fields_.memory = kFieldBusy;
        host_.Changed();
        state_ = kIdle;
      }
      return;
    default:
      return;
  }
}

void ControlPanel::Login() {
  loggingIn_ = true;
  link_->StartLogin(window_, 0, 1);
  loggingIn_ = false;
}

void ControlPanel::OnReply(ReplyKind kind, const std::string& text) {
  if (!inFlight_) return;
  inFlight_ = false;
  // A dead link counts as a time-out; the login comes first so that the next command finds it.
  if (kind == ReplyKind::DeadLink) {
    Login();
    kind = ReplyKind::Timeout;
  }
  switch (state_) {
    case kUserCommand: {
      const bool boot = sentCommand_ == "L_BOOT";
      userCommand_.clear();
      if (kind == ReplyKind::Error) {
        host_.Message(kAccessError, plat::MB_OK | plat::MB_ICONSTOP);
      } else if (kind == ReplyKind::Timeout && !(boot && rebootPending_)) {
        host_.Message(kTimedOut, plat::MB_OK | plat::MB_ICONSTOP);
      }
      if (boot) rebootPending_ = false;
      return Enter(kInfo);
    }
    case kInfo:
      if (kind == ReplyKind::Reply)
        ShowInfo(text);
      else
        InfoFailed(kind == ReplyKind::Error ? kFieldAccessError : kFieldTimeout);
      host_.Changed();
      return Enter(kError);
    case kError:
      if (kind == ReplyKind::Reply) {
        ShowError(text);
      } else {
        fields_.error = kind == ReplyKind::Error ? kFieldAccessError : kFieldTimeout;
        fields_.resetEnabled = false;
      }
      host_.Changed();
      return Enter(kMemory);
    case kMemory:
      if (kind == ReplyKind::Reply)
        ShowMemory(text);
      else
        fields_.memory = kind == ReplyKind::Error ? kFieldNa : kFieldTimeout;
      host_.Changed();
      state_ = kIdle;
      return;
    default:
      return;
  }
}

void ControlPanel::InfoFailed(const std::string& text) {
  fields_.project = text;
  fields_.unlockChecked = true;
  fields_.changeEnabled = false;
  fields_.changeLabel = kSetLabel;
  fields_.lockEnabled = fields_.unlockEnabled = false;
}

void ControlPanel::ShowInfo(const std::string& reply) {
  const auto info = ParseControllerInfo(reply);
  if (!info) {
    flags_ = 0;
    InfoFailed(kFieldCorrupted);
    return;
  }
  flags_ = info->flags;
  fields_.project = info->runFileEmpty ? std::string(kFieldNone) : info->project;
  fields_.unlockChecked = (flags_ & kFlagUnlocked) != 0;
  const bool functions = (flags_ & kFlagPasswordFunctions) != 0;
  fields_.changeEnabled = functions;
  fields_.changeLabel = (flags_ & kFlagPasswordSet) ? kChangeLabel : kSetLabel;
  fields_.lockEnabled = fields_.unlockEnabled = functions;
}

void ControlPanel::ShowError(const std::string& reply) {
  const auto v = ParseTriple(reply);
  if (!v || (*v)[0] == -1) {
    fields_.error = kFieldCorrupted;
    fields_.resetEnabled = false;
    return;
  }
  fields_.error = reply.substr(1);
  std::string known;
  if ((*v)[0] >= 0 && core::LookupLinkerOrKernelError(0, static_cast<std::uint32_t>((*v)[0]), known))
    fields_.error += ": " + known;
  fields_.resetEnabled = (*v)[0] > 0;
}

void ControlPanel::ShowMemory(const std::string& reply) {
  const auto v = ParseTriple(reply);
  fields_.memory = v ? std::to_string((*v)[2]) + " of " + std::to_string((*v)[0]) : std::string(kFieldCorrupted);
}

bool ControlPanel::QueueUserCommand(std::string command) {
  if (!userCommand_.empty()) {
    host_.Message(kBusyText, plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  }
  userCommand_ = std::move(command);
  Kick(false);
  return true;
}

void ControlPanel::Boot() {
  if (host_.Message(kAskBoot, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
  if (!userCommand_.empty()) {
    host_.Message(kBusyText, plat::MB_OK | plat::MB_ICONSTOP);
    return;
  }
  rebootPending_ = true;
  QueueUserCommand("L_BOOT");
}

void ControlPanel::Unload() {
  if (host_.Message(kAskUnload, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
  QueueUserCommand("Y!");
}

void ControlPanel::Lock() {
  if (lockBusy_) return;
  lockBusy_ = true;
  if (!(flags_ & kFlagPasswordSet)) host_.Message(kNoPassword, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  QueueUserCommand("LX,");
  lockBusy_ = false;
}

void ControlPanel::Unlock() {
  if (lockBusy_) return;
  lockBusy_ = true;
  if (flags_ & kFlagPasswordSet) {
    if (auto pw = host_.EnterPassword()) QueueUserCommand("LX" + *pw);
  } else {
    QueueUserCommand("LX");
  }
  lockBusy_ = false;
}

void ControlPanel::ChangePassword() {
  if (auto pw = host_.ChangePassword((flags_ & kFlagPasswordSet) != 0))
    QueueUserCommand("LC" + pw->first + "," + pw->second);
}

void ControlPanel::UpdateSpeed() {
  if (auto ms = host_.UpdateSpeed(RefreshInterval())) SetRefreshInterval(*ms);
}

}  // namespace panel
