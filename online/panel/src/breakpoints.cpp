#include "panel/breakpoints.h"

#include <algorithm>
#include <cctype>

#include "panel/reply.h"
#include "plat/resources.h"

namespace panel {

namespace {

constexpr std::uint32_t kCookie = 1;
constexpr std::uint32_t kTimeoutMs = 1500;
constexpr int kDefaultInterval = 500;
constexpr std::size_t kMaxCommand = 255;

int g_refreshInterval = -1;
BreakpointsWindow* g_instance = nullptr;

const char* const kNoBreakpoints = "Sorry, this controller does not support breakpoints.";

// Decimal digits only, within lo..hi.
std::optional<int> Field(const std::string& text, int lo, int hi) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// A decimal number with an optional "-"; npos when none reads.
std::size_t Decimal(std::string_view s, std::size_t pos, long& v) {
  bool neg = false;
  if (pos < s.size() && s[pos] == '-') {
    neg = true;
    ++pos;
  }
  const std::size_t start = pos;
  long n = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < 10)
    n = n * 10 + (s[pos++] - '0');
  if (pos == start) return std::string_view::npos;
  v = neg ? -n : n;
  return pos;
}

std::string Triple(const char* command, int program, int step, int flags) {
  return std::string(command) + std::to_string(program) + "," + std::to_string(step) + "," + std::to_string(flags);
}

}  // namespace

std::array<Breakpoint, kBreakpointSlots>& BreakpointTable() {
  static std::array<Breakpoint, kBreakpointSlots> table{};
  return table;
}

plat::HWND& BreakpointPollOwner() {
  static plat::HWND owner = 0;
  return owner;
}

bool ReadBreakpointList(std::string_view reply, std::array<Breakpoint, kBreakpointSlots>& table) {
  if (reply.empty() || reply[0] != '=') return false;
  long count = 0;
  std::size_t pos = Decimal(reply, 1, count);
  if (pos == std::string_view::npos) count = 0;
  if (count < 1) {
    table.fill({});
    return true;
  }
  std::size_t filled = 0;
  std::size_t line = reply.find('\n');
  while (filled < kBreakpointSlots && filled < static_cast<std::size_t>(count) && line != std::string_view::npos) {
    const std::size_t next = reply.find('\n', line + 1);
    const std::string_view text = reply.substr(line + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                       : next - line - 1);
    long v[4];
    std::size_t p = 0;
    bool reads = true;
    for (int i = 0; i < 4 && reads; ++i) {
      p = Decimal(text, p, v[i]);
      if (p == std::string_view::npos) reads = false;
      else if (i < 3 && (p >= text.size() || text[p++] != ',')) reads = false;
    }
    if (!reads) break;
    table[filled++] = {static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3] & 0xFFFF)};
    line = next;
  }
  if (filled < kBreakpointSlots) table[filled].flags = 0;
  return true;
}

std::vector<std::string> BreakpointDeleteCommands(const std::array<Breakpoint, kBreakpointSlots>& table, int program,
                                                  std::size_t maxLength) {
  std::vector<std::string> commands;
  for (const Breakpoint& b : table) {
    if (b.flags == 0) break;
    if (b.program != program) continue;
    const std::string part = "BRD" + std::to_string(b.program) + "," + std::to_string(b.step) + "," +
                             std::to_string(b.flags);
    if (!commands.empty() && commands.back().size() + 1 + part.size() <= maxLength) commands.back() += ";" + part;
    else commands.push_back(part);
  }
  return commands;
}

std::string BreakpointTypeText(int flags, bool hideTemporary) {
  static const struct {
    int bit;
    const char* name;
  } kNames[] = {{bp::kEachCycle, "Break after Each Cycle"}, {bp::kEnter, "Breakpoint (Enter)"},
                {bp::kLeave, "Breakpoint (Leave)"},        {bp::kRunToHere, "Run To Here"},
                {bp::kRunSingle, "Run Single"},            {bp::kRunThisStep, "Run This Step"}};
  std::string text;
  for (const auto& n : kNames) {
    if (!(flags & n.bit) || (hideTemporary && (n.bit & bp::kTemporary))) continue;
    if (!text.empty()) text += ", ";
    text += n.name;
  }
  return text;
}

// ---- The editor of one breakpoint ----------------------------------------------------------------

namespace {
constexpr int kBoxBits[BreakpointEditor::kBoxes] = {bp::kEachCycle, bp::kEnter,   bp::kLeave,   bp::kRunToHere,
                                                    bp::kRunSingle, bp::kRunThisStep, bp::kBreakAll};
}

BreakpointEditor::BreakpointEditor(int program, int step, int flags, bool stepLocked)
    : programText(std::to_string(program)),
      stepText(std::to_string(step)),
      oldProgram_(program),
      oldStep_(step),
      oldFlags_(flags),
      stepLocked_(stepLocked) {
  const int shown = flags == bp::kBreakAll ? 0 : flags;
  for (int b = 0; b < kBoxes; ++b) checked_[b] = (shown & kBoxBits[b]) != 0;
  allEnabled_ = shown != 0;
}

bool BreakpointEditor::StepAboveZero() const {
  const auto v = Field(stepText, 1, 999999);
  return v.has_value();
}

bool BreakpointEditor::Enabled(Box b) const {
  if (b == kBoxAll) return allEnabled_;
  if (kBoxBits[b] & bp::kNeedStep) return StepAboveZero();
  return true;
}

int BreakpointEditor::Flags() const {
  int f = 0;
  const bool step = StepAboveZero();
  for (int b = 0; b < kBoxes; ++b) {
    if (!checked_[b]) continue;
    if ((kBoxBits[b] & bp::kNeedStep) && !step) continue;
    f |= kBoxBits[b];
  }
  return f == bp::kBreakAll ? 0 : f;
}

void BreakpointEditor::AfterClick() {
  const int f = Flags();
  if (f == 0) checked_[kBoxAll] = false;
  allEnabled_ = f != 0;
}

void BreakpointEditor::Click(Box b, bool checked) {
  checked_[b] = checked;
  AfterClick();
}

void BreakpointEditor::StepChanged(std::string text) { stepText = std::move(text); }

void BreakpointEditor::ClearAll() {
  checked_.fill(false);
  AfterClick();
}

bool BreakpointEditor::Ok() {
  const auto program = Field(programText, 0, 63);
  if (!program) {
    rangeText_ = "Please enter an integer between 0 and 63.";
    return false;
  }
  const auto step = Field(stepText, 0, 255);
  if (!step) {
    rangeText_ = "Please enter an integer between 0 and 255.";
    return false;
  }
  const int flags = Flags();
  command_.clear();
  if (*program != oldProgram_ || *step != oldStep_ || flags != oldFlags_) {
    if (oldFlags_ != 0) command_ = Triple("BRD", oldProgram_, oldStep_, oldFlags_);
    if (flags != 0) {
      if (!command_.empty()) command_ += ";";
      command_ += Triple("BRS", *program, *step, flags);
    }
  }
  return true;
}

// ---- The breakpoints window ---------------------------------------------------------------------

int BreakpointsWindow::RefreshInterval() { return g_refreshInterval > 0 ? g_refreshInterval : kDefaultInterval; }
void BreakpointsWindow::SetRefreshInterval(int ms) { g_refreshInterval = ms; }
BreakpointsWindow* BreakpointsWindow::Instance() { return g_instance; }

std::string BreakpointsWindow::Title(const std::string& title, const std::string& connection) {
  if (title.find("[ONLINE") != std::string::npos) return title;
  return title + " - [ONLINE " + connection + "]";
}

BreakpointsWindow::BreakpointsWindow(BreakpointsHost& host, plat::HWND owner, const std::string& connection,
                                     int settingsInterval, DeltaTimerService* timers)
    : host_(host), timer_(timers) {
  if (g_refreshInterval <= 0) g_refreshInterval = settingsInterval > 0 ? settingsInterval : kDefaultInterval;
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
  timerMsg_ = (timers ? timers : &DeltaTimerService::Instance())->TimerMessage();
  g_instance = this;
  Fill();
}

BreakpointsWindow::~BreakpointsWindow() {
  if (BreakpointPollOwner() == window_) BreakpointPollOwner() = 0;
  timer_.Stop();
  if (g_instance == this) g_instance = nullptr;
  plat::DestroyWindowTarget(window_);
  link_.reset();
}

bool BreakpointsWindow::Open() {
  if (link_->StartLogin(window_, 0, 1) != 1) {
    host_.CloseWindow();
    return false;
  }
  if (!link_->CanDoBreakPoints()) {
    host_.Message(kNoBreakpoints, plat::MB_OK | plat::MB_ICONSTOP);
    host_.CloseWindow();
    return false;
  }
  opened_ = true;
  inFlight_ = false;
  userCommand_.clear();
  timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
  state_ = kStarting;
  Kick(false);
  return true;
}

plat::LRESULT BreakpointsWindow::OnMessage(const plat::Message& m) {
  if (m.msg == replyMsg_) {
    const ReplyMessage r = TakeReply(m);
    if (r.cookie == kCookie) OnReply(r.kind, r.text);
  } else if (m.msg == timerMsg_ && m.wParam == 0) {
    timer_.StartForWindow(static_cast<std::uint32_t>(RefreshInterval()), window_, 0);
    Kick(true);
  }
  return 0;
}

void BreakpointsWindow::Kick(bool timerEvent) {
  if (!opened_ || inFlight_ || loggingIn_) return;
  if (state_ == kStarting || (state_ == kIdle && timerEvent)) Enter(kList);
}

bool BreakpointsWindow::Send(const std::string& command) {
  if (link_->CICommand(window_, kCookie, command.c_str(), kTimeoutMs) != 0) return false;
  inFlight_ = true;
  return true;
}

void BreakpointsWindow::Enter(State s) {
  state_ = s;
  if (s == kList) {
    plat::HWND& owner = BreakpointPollOwner();
    if (owner == 0 || !plat::IsWindow(owner)) owner = window_;
    if (owner != window_) {
      Fill();
      return Enter(kUserCommand);
    }
    if (!Send("BRL")) return Enter(kUserCommand);
  } else if (s == kUserCommand) {
    if (userCommand_.empty()) {
      state_ = kIdle;
      return;
    }
    if (!Send(userCommand_)) {
      userCommand_.clear();
      host_.Message(kNotReady, plat::MB_OK | plat::MB_ICONSTOP);
      state_ = kIdle;
    }
  }
}

void BreakpointsWindow::OnReply(ReplyKind kind, const std::string& text) {
  if (!inFlight_) return;
  inFlight_ = false;
  if (kind == ReplyKind::DeadLink) {
    loggingIn_ = true;
    link_->StartLogin(window_, 0, 1);
    loggingIn_ = false;
    kind = ReplyKind::Timeout;
  }
  if (state_ == kList) {
    if (kind == ReplyKind::Reply && ReadBreakpointList(text, BreakpointTable())) {
      ++listsRead_;
      Fill();
    }
    return Enter(kUserCommand);
  }
  if (state_ == kUserCommand) {
    userCommand_.clear();
    if (kind == ReplyKind::Error) host_.Message(kAccessError, plat::MB_OK | plat::MB_ICONSTOP);
    if (kind == ReplyKind::Timeout) host_.Message(kTimedOut, plat::MB_OK | plat::MB_ICONSTOP);
    state_ = kIdle;
  }
}

void BreakpointsWindow::Fill() {
  const auto& table = BreakpointTable();
  const int hidden = hideTemporary_ ? (bp::kBreakAll | bp::kTemporary) : bp::kBreakAll;
  items_.clear();
  for (std::size_t i = 0; i < table.size() && table[i].flags != 0; ++i)
    if (table[i].flags & ~hidden) items_.push_back(static_cast<int>(i));
  std::stable_sort(items_.begin(), items_.end(), [&table](int a, int b) {
    if (table[a].program != table[b].program) return table[a].program < table[b].program;
    return table[a].step < table[b].step;
  });
  std::vector<int> kept;
  for (int s : selection_)
    if (std::find(items_.begin(), items_.end(), s) != items_.end()) kept.push_back(s);
  selection_ = std::move(kept);
  host_.Changed();
}

std::string BreakpointsWindow::ItemText(int index, int column) const {
  const Breakpoint& b = BreakpointTable()[static_cast<std::size_t>(index)];
  switch (column) {
    case 0:
      return std::to_string(b.program);
    case 1:
      return std::to_string(b.step);
    case 2:
      return BreakpointTypeText(b.flags, hideTemporary_);
    default:
      return (b.flags & bp::kBreakAll) ? "yes" : "no";
  }
}

void BreakpointsWindow::Select(std::vector<int> tableIndexes) {
  selection_ = std::move(tableIndexes);
  host_.Changed();
}

bool BreakpointsWindow::QueueUserCommand(std::string command) {
  if (!userCommand_.empty()) {
    host_.Message(kBusyText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  if (command.size() > kMaxCommand) command.resize(kMaxCommand);
  userCommand_ = std::move(command);
  return true;
}

void BreakpointsWindow::New() {
  BreakpointEditor editor(0, 0, 0, false);
  if (host_.EditBreakpoint(editor) && !editor.CommandText().empty()) QueueUserCommand(editor.CommandText());
}

void BreakpointsWindow::Settings() {
  if (selection_.empty()) return;
  const Breakpoint b = BreakpointTable()[static_cast<std::size_t>(selection_.front())];
  BreakpointEditor editor(b.program, b.step, b.flags, false);
  if (host_.EditBreakpoint(editor) && !editor.CommandText().empty()) QueueUserCommand(editor.CommandText());
}

void BreakpointsWindow::Delete() {
  if (selection_.empty()) return;
  const Breakpoint b = BreakpointTable()[static_cast<std::size_t>(selection_.front())];
  QueueUserCommand(Triple("BRD", b.program, b.step, b.flags));
}

void BreakpointsWindow::ClearAll() { QueueUserCommand("BRC"); }

void BreakpointsWindow::SetHideTemporary(bool hide) {
  hideTemporary_ = hide;
  Fill();
}

void BreakpointsWindow::OpenProgram() {
  if (selection_.size() != 1) return;
  host_.OpenProgram(BreakpointTable()[static_cast<std::size_t>(selection_.front())].program);
}

void BreakpointsWindow::UpdateSpeed() {
  if (auto ms = host_.UpdateSpeed(RefreshInterval())) SetRefreshInterval(*ms);
}

}  // namespace panel
