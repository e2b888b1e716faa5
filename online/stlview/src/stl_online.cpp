/*
 * Shows a statement-list module beside its live controller values and sends the user's changes
 * back. BuildLines gives the lines their read commands; the view then walks a chain of states with
 * one command in flight: waiting request, program state, force table, breakpoint list, error,
 * visible lines. OnReply digests an answer and enters the next state, and after the last visible
 * line the view idles until the timer or QueueRequest starts a new cycle. Polling needs a
 * successful Open first. The breakpoint table, its polling owner and the default interval are
 * shared between views.
 */
#include "stlview/stl_online.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/services.h"
#include "core/util.h"
#include "editors/operand.h"
#include "editors/stl_notation.h"
#include "plat/resources.h"

namespace stlview {

namespace {

// Tags the commands of a view; OnMessage drops a reply that carries another cookie.
constexpr std::uint32_t kCookie = 1;
constexpr std::uint32_t kTimeoutMs = 1500;
constexpr int kDefaultInterval = 1000;
// QueueRequest cuts a request at this many characters, and RemoveBreakpoints splits its commands
// by the same limit so that the cut does not hit them.
constexpr std::size_t kMaxRequest = 255;

int g_refreshInterval = -1;  // process-wide; -1 until the first view takes the setting

const char* const kOtherProject = "There is a different project or no project at all active in the controller!";
const char* const kSourceNewer = "The source code is newer than the project running in the controller.";
const char* const kInitialFlag = "Sorry, the initial flag cannot be modified.";
const char* const kFieldbusInput = "Sorry, Tarvo Fieldbus inputs cannot be modified.";
const char* const kClearForce = "Do you really want to clear the force table and use real values instead?";

// The number behind "=" (or at pos); false when no digit reads.
bool NumberAt(std::string_view text, std::size_t pos, long& value) {
  // Checked first because substr throws for a position beyond the end. On this path value keeps
  // what it held, while text without digits sets it to 0.
  if (pos >= text.size()) return false;
  const std::string s(text.substr(pos));
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, 10);
  return end != s.c_str();
}

// A third address number marks the Fieldbus form; a plain operand such as E7.0 leaves n3 negative.
bool IsFieldbusForm(const editors::ParsedOperand& p) { return p.n3 >= 0; }

editors::ParsedOperand Parsed(const OnlineLine& l) {
  editors::ParsedOperand p;
  editors::ParseOperand(l.operand, &p, editors::kInternal);
  return p;
}

}  // namespace

// Takes the letter and number from a name such as CZ0P07V1.awl, which gives 'P' and 7. The folder
// part is cut off first, whichever slash it uses. The result is empty when the name does not fit
// the pattern.
std::optional<ModuleId> ModuleFromFileName(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string base(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  char letter = 0;
  int number = 0, version = 0;
  // The skipped %*1 fields do not count, so a full match returns 3. Letters in a scanf format are
  // case-sensitive, hence the second try: cz0b12v3 stops at the v with 2 in the first and succeeds
  // in the second. The version must be present but is not kept.
  if (std::sscanf(base.c_str(), "%*1[Cc]%*1[Zz]0%c%dV%d", &letter, &number, &version) != 3 &&
      std::sscanf(base.c_str(), "%*1[Cc]%*1[Zz]0%c%dv%d", &letter, &number, &version) != 3)
    return std::nullopt;
  ModuleId m;
  m.letter = static_cast<char>(editors::FoldCase(static_cast<unsigned char>(letter)));
  m.number = number;
  return m;
}

// An empty result means the line has no value to show: NextValue skips it and SelectValueLine
// refuses it. The general form puts D before the internal operand, so E1.0 is read with DE1.0.
std::string ReadCommand(int kind, std::string_view internal, const ModuleId& module) {
  editors::ParsedOperand p;
  editors::ParseOperand(std::string(internal), &p, editors::kInternal);
  switch (kind) {
    case -1:
    case editors::kCfmCall:
    case editors::kCmpCall:
    case editors::kConstant:
      return {};
    case editors::kInitialFlag:
      return module.IsProgram() ? "DS" + std::to_string(module.number) : std::string();
    // PS5 is read with DP5, the same command as program 5 itself; ShowValue tells the two apart by
    // the line's kind.
    case editors::kProgramStatus:
      return "DP" + std::to_string(p.n1);
    case editors::kFunctionUnit:
      // Units 32 to 38 are read under the program's number: O33 in program 9 becomes DO9.33, while
      // O12 stays DO12. In a module that is not a program they have no value.
      if (p.n1 >= 32 && p.n1 <= 38)
        return module.IsProgram() ? "DO" + std::to_string(module.number) + "." + std::to_string(p.n1) : std::string();
      return "D" + std::string(internal);
    case editors::kErrorWord:
    case editors::kErrorBit:
      return "DF";
    default:
      return "D" + std::string(internal);
  }
}

// Works in three passes: decode the text, number the lines that carry a step label, then resolve
// the jumps. Jumps come last because one may name a step further down. On return steps holds the
// line index of each step, so step 2 is found at steps[1].
std::vector<OnlineLine> BuildLines(std::string_view text, const ModuleId& module, std::vector<int>& steps,
                                   const editors::StlOptions& opt) {
  std::vector<OnlineLine> lines;
  steps.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string out;
    std::size_t consumed = 0;
    editors::StlLineInfo info;
    // Twelve blanks before a comment put it right of the value column.
    editors::DecodeStlLine(text.substr(pos), out, consumed, "            ", "", &info, opt);
    // A decoder call that consumes nothing would leave pos in place and repeat forever.
    if (consumed == 0) break;
    pos += consumed;
    OnlineLine l;
    l.kind = info.kind;
    // Has to come before ReadCommand is asked, so that a line showing an @ constant gets no read
    // command.
    if (out.find('@') != std::string::npos) l.kind = editors::kConstant;
    l.operand = info.operand;
    l.jumpTarget = info.jumpLabel;
    l.stepLabel = info.stepLabel;
    l.display = out.substr(0, 255);
    l.readCommand = ReadCommand(l.kind, l.operand, module);
    lines.push_back(std::move(l));
  }
  auto annotate = [](OnlineLine& l, int step) {
    // Padding keeps the replacement at column 39 inside the string. The number takes columns 39 to
    // 45, so step 2 reads "(   2 )"; the seven characters hold step numbers up to 999.
    if (l.display.size() < 46) l.display.resize(46, ' ');
    char a[16];
    std::snprintf(a, sizeof a, "( %3u )", static_cast<unsigned>(step));
    l.display.replace(39, 7, a, 7);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].stepLabel.empty()) continue;
    steps.push_back(static_cast<int>(i));
    // The size after the push makes step numbers start at 1, which is also how ReadState counts
    // them in the controller's reply.
    lines[i].step = static_cast<int>(steps.size());
    annotate(lines[i], lines[i].step);
  }
  for (OnlineLine& l : lines) {
    if (l.jumpTarget.empty()) continue;
    // The first label that matches without regard to case wins. A jump to a label that is not in
    // the text stays without a number.
    for (std::size_t s = 0; s < steps.size(); ++s)
      if (editors::EqualsNoCase(lines[steps[s]].stepLabel, l.jumpTarget)) {
        annotate(l, static_cast<int>(s + 1));
        break;
      }
  }
  return lines;
}

// Turns one reply into the cell text and the numeric value that Toggle and Modify work from later.
// A reply without a leading = marks the cell but leaves the old value alone.
void ShowValue(OnlineLine& line, std::string_view answer, int format) {
  if (answer.empty() || answer[0] != '=') {
    line.valueText = "<corrupted>";
    return;
  }
  long n = 0;
  const bool read = NumberAt(answer, 1, n);
  char buf[64] = {};
  switch (line.kind) {
    case editors::kCounterWord:
    case editors::kCounterPreselect:
    case editors::kRegister:
    case editors::kFunctionUnit:
    case editors::kFlagWord:
    case editors::kInputWord:
    case editors::kOutputWord:
      // The value keeps the number as sent and just the text follows the format: =65535 is stored
      // as 65535 and shows as -1, $FFFF or 65535.
      line.value = static_cast<int>(n);
      if (format == kSigned) std::snprintf(buf, sizeof buf, "%hd", static_cast<short>(n));
      else if (format == kHex) std::snprintf(buf, sizeof buf, "$%04hX", static_cast<unsigned short>(n));
      else std::snprintf(buf, sizeof buf, "%hu", static_cast<unsigned short>(n));
      break;
    case editors::kTimerWord:
    case editors::kTimerPreselect:
      // The low 16 bits count hundredths of a second: 65636 leaves 100, shown as 1.00s.
      line.value = static_cast<int>(n & 0xFFFF);
      std::snprintf(buf, sizeof buf, "%.2lfs", line.value * 0.01);
      break;
    case editors::kProgramStatus:
    case editors::kProgram: {
      // The state is the reply's second field, whatever the width of the first.
      const ProgramState st = ParseProgramState(answer, false);
      const bool got = st.status >= 0;
      // A status line is on in state 3 alone, a program line in a readable state other than 0.
      // State 2 therefore reads OFF for the first and ON for the second, and an unreadable reply
      // reads OFF for both.
      line.value = line.kind == editors::kProgramStatus ? (got && st.status == 3) : (got && st.status != 0);
      std::snprintf(buf, sizeof buf, "%s", line.value ? "ON" : "OFF");
      break;
    }
    case editors::kErrorWord:
      line.value = static_cast<int>(n);
      std::snprintf(buf, sizeof buf, "%ld", n);
      break;
    default:
      if (editors::IsBitKind(line.kind)) {
        // A reply with no digits after the = counts as OFF.
        line.value = read && n != 0;
        std::snprintf(buf, sizeof buf, "%s", line.value ? "ON" : "OFF");
      } else {
        // Kinds without a rule of their own show the first ten characters of the reply, the =
        // included.
        line.value = -1;
        line.valueText = std::string(answer.substr(0, 10));
        return;
      }
  }
  line.valueText = std::string(buf).substr(0, 10);
}

// Expects a number, a literal 0, the state and the step, and for a program two numbers more. Too
// few numbers leave the result at its initial values. Fields beyond the wanted ones are ignored,
// which lets ShowValue read a program's longer reply with program set to false.
ProgramState ParseProgramState(std::string_view answer, bool program) {
  ProgramState s;
  const std::string a(answer);
  int v[5];
  const int want = program ? 5 : 3;
  const int got = program ? std::sscanf(a.c_str(), "=%d,0,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4])
                          : std::sscanf(a.c_str(), "=%d,0,%d,%d", &v[0], &v[1], &v[2]);
  if (got != want) return s;
  s.status = v[1];
  s.step = v[2];
  return s;
}

int StlOnlineView::RefreshInterval() { return g_refreshInterval > 0 ? g_refreshInterval : kDefaultInterval; }
void StlOnlineView::SetRefreshInterval(int ms) { g_refreshInterval = ms; }

// module_ is set before BuildLines because the DS and DO commands carry the module number. A file
// name that does not fit leaves module_ at its default.
StlOnlineView::StlOnlineView(StlOnlineHost& host, plat::HWND owner, const std::string& connection,
                             const std::string& fileName, std::string_view text, int settingsInterval,
                             DeltaTimerService* timers, const editors::StlOptions& options)
    : host_(host), timer_(timers) {
  if (auto m = ModuleFromFileName(fileName)) module_ = *m;
  lines_ = BuildLines(text, module_, steps_, options);
  Init(owner, connection, fileName, settingsInterval, timers);
}

// Takes lines that are already built, so steps_ stays empty and the step field blank. A non-null
// interval belongs to the caller and must outlive the view, because Interval() reads through the
// pointer; null falls back to the shared one.
StlOnlineView::StlOnlineView(StlOnlineHost& host, plat::HWND owner, const std::string& connection,
                             const std::string& fileName, std::vector<OnlineLine> lines, int settingsInterval,
                             int* interval, DeltaTimerService* timers)
    : host_(host), timer_(timers), lines_(std::move(lines)), showSteps_(false), interval_(interval) {
  if (auto m = ModuleFromFileName(fileName)) module_ = *m;
  Init(owner, connection, fileName, settingsInterval, timers);
}

int StlOnlineView::Interval() const { return *interval_ > 0 ? *interval_ : kDefaultInterval; }

void StlOnlineView::Init(plat::HWND owner, const std::string& connection, const std::string&, int settingsInterval,
                         DeltaTimerService* timers) {
  if (!interval_) interval_ = &g_refreshInterval;
  // The first view that finds no positive interval stores its own setting there. Later views on
  // the same interval keep that number, whatever setting they bring.
  if (*interval_ <= 0) *interval_ = settingsInterval > 0 ? settingsInterval : kDefaultInterval;
  // The handler captures this, so the window must not outlive the view; the destructor destroys
  // it.
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
  timerMsg_ = (timers ? timers : &DeltaTimerService::Instance())->TimerMessage();
}

// Ownership of the breakpoint poll is given back only if this window still holds it. A handle left
// behind would keep the other views from sending BRL, and their breakpoints would no longer be
// refreshed.
StlOnlineView::~StlOnlineView() {
  timer_.Stop();
  if (ownsBreakpointPoll_ && panel::BreakpointPollOwner() == window_) panel::BreakpointPollOwner() = 0;
  plat::DestroyWindowTarget(window_);
  link_.reset();
}

// Logs in, asks about another project or a newer source, then resets the session and starts the
// first cycle without waiting for the timer. A failed login or a Cancel returns the frame to the
// editor before anything is polled.
bool StlOnlineView::Open(const OpenProject& project) {
  // Nothing of an earlier session stays in the frame while the questions below are open.
  host_.SetStepText("");
  host_.SetStatusText("");
  host_.SetModeText("");
  if (link_->StartLogin(window_, 0, 1) != 1) {
    host_.SwitchToEditor();
    return false;
  }
  const std::string remote = link_->RemoteKernelProject();
  if (!editors::EqualsNoCase(remote, project.name)) {
    if (host_.Message(kOtherProject, plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) == plat::IDCANCEL) {
      host_.SwitchToEditor();
      return false;
    }
  } else {
    const long built = link_->RemoteProjectBuildDate();
    // A zero on either side skips the question. Three seconds of slack are allowed: with a build
    // at 1000, a source at 1003 passes and one at 1004 asks.
    if (built != 0 && project.sourceTime != 0 && built + 3 < static_cast<long>(project.sourceTime)) {
      if (host_.Message(kSourceNewer, plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) == plat::IDCANCEL) {
        host_.SwitchToEditor();
        return false;
      }
    }
  }
  format_ = kUnsigned;
  currentStep_ = -1;
  status_.clear();
  errorText_.clear();
  errorNumber_ = -1;
  host_.SetErrorText("");
  inFlight_ = false;
  currentLine_ = -1;
  pending_.clear();
  opened_ = true;
  timer_.StartForWindow(static_cast<std::uint32_t>(Interval()), window_, 0);
  state_ = kStart;
  ++cycles_;
  Enter(kProgramState);
  return true;
}

plat::LRESULT StlOnlineView::OnMessage(const plat::Message& m) {
  if (m.msg == replyMsg_) {
    const panel::ReplyMessage r = panel::TakeReply(m);
    if (r.cookie == kCookie) OnReply(r.kind, r.text);
  } else if (m.msg == timerMsg_ && m.wParam == 0) {
    OnTimer();
  }
  return 0;
}

void StlOnlineView::OnTimer() {
  // Started again before the early return, so a covered view keeps ticking and resumes once it is
  // visible. A changed interval is picked up here too.
  timer_.StartForWindow(static_cast<std::uint32_t>(Interval()), window_, 0);
  if (!opened_ || host_.Covered()) return;
  if (module_.IsProgram()) {
    // The list ends at the first entry with flags 0. Both flags are collected over the program's
    // entries before the text is chosen, since the each-cycle text wins wherever its entry stands.
    bool each = false, single = false;
    for (const panel::Breakpoint& b : panel::BreakpointTable()) {
      if (b.flags == 0) break;
      if (b.program != module_.number) continue;
      each |= (b.flags & panel::bp::kEachCycle) != 0;
      single |= (b.flags & panel::bp::kRunSingle) != 0;
    }
    host_.SetModeText(each ? "Break after Each Cycle" : single ? "Run Single" : "");
  }
  // A cycle that still waits for replies is left to finish, so a slow link stretches the cycle
  // instead of piling up commands.
  if (state_ == kIdle && !inFlight_ && !loggingIn_) {
    ++cycles_;
    Enter(kPending);
  }
}

// False means no reply will come. The caller must then move on by itself, or the cycle would stand
// still.
bool StlOnlineView::Send(const std::string& command) {
  if (link_->CICommand(window_, kCookie, command.c_str(), kTimeoutMs) != 0) return false;
  inFlight_ = true;
  return true;
}

void StlOnlineView::SetCurrentStep(int step) {
  if (step != currentStep_) {
    currentStep_ = step;
    host_.Changed();
  }
}

// Sends the command of the state and returns; its reply leads OnReply to the next state. A state
// that has nothing to send, or whose send fails, enters its successor directly, so a cycle reaches
// its end even when no command gets out.
void StlOnlineView::Enter(State s) {
  state_ = s;
  switch (s) {
    case kPending:
      if (pending_.empty()) return Enter(kProgramState);
      if (!Send(pending_)) {
        host_.Message(panel::kNotReady, plat::MB_OK | plat::MB_ICONSTOP);
        // Queued parts belong to the request that failed and are dropped with it.
        pending_.clear();
        queued_.clear();
        return Enter(kProgramState);
      }
      return;
    case kProgramState:
      if (!Send("D" + std::string(1, module_.letter) + std::to_string(module_.number))) {
        SetCurrentStep(-1);
        status_ = onlinedisplay::kBusy;
        host_.SetStatusText(status_);
        return Enter(kForceTable);
      }
      return;
    case kForceTable:
      // Other platforms are not asked, and -1 stands for a force table whose state is unknown.
      if (!editors::EqualsNoCase(link_->RemoteKernelPlatform(), "QXWX")) {
        forceTable_ = -1;
        return Enter(kBreakpoints);
      }
      if (!Send("!49FE")) return Enter(kBreakpoints);
      return;
    case kBreakpoints: {
      // The first view to get here becomes the owner and sends BRL. The others just repaint,
      // because the owner's replies fill the table they share.
      plat::HWND& owner = panel::BreakpointPollOwner();
      if (owner != 0 && owner != window_) {
        host_.Changed();
        return Enter(kError);
      }
      owner = window_;
      ownsBreakpointPoll_ = true;
      if (!Send("BRL")) return Enter(kError);
      return;
    }
    case kError:
      if (!Send("DF")) {
        // With -1 the next readable error counts as new, so ReadError builds its text afresh
        // instead of rotating an old one.
        errorNumber_ = -1;
        return Enter(kValues);
      }
      return;
    case kValues:
      return NextValue(firstVisible_);
    default:
      return;
  }
}

// Asks for the next visible line that has a read command; OnReply calls again with the line after
// it. The end is worked out anew on each call, so scrolling during a cycle takes effect with the
// next reply. When no line is left the cycle ends in kIdle.
void StlOnlineView::NextValue(int from) {
  const int end = std::min(static_cast<int>(lines_.size()), firstVisible_ + visibleCount_);
  for (int i = std::max(from, 0); i < end; ++i) {
    if (lines_[i].readCommand.empty()) continue;
    currentLine_ = i;
    if (Send(lines_[i].readCommand)) return;
    lines_[i].valueText = onlinedisplay::kBusy;
  }
  currentLine_ = -1;
  state_ = kIdle;
  host_.Changed();
}

// The flag keeps OnTimer and QueueRequest from starting a cycle if messages are handled while
// StartLogin is at work.
void StlOnlineView::Login() {
  loggingIn_ = true;
  link_->StartLogin(window_, 0, 1);
  loggingIn_ = false;
}

void StlOnlineView::ReadState(const std::string& text) {
  const ProgramState st = ParseProgramState(text, module_.IsProgram());
  switch (st.status) {
    case 0: status_ = kInactive; break;
    case 2: status_ = kStopped; break;
    case 3: status_ = kActive; break;
    case 7: status_ = kBreakpoint; break;
    case -1: status_ = onlinedisplay::kCorrupted; break;
    // A state not listed keeps the text of the one before.
    default: break;
  }
  host_.SetStatusText(status_);
  SetCurrentStep(st.step);
  if (showSteps_ && st.status != 0 && st.step != -1 && st.step != 0) {
    const bool known = st.step <= static_cast<int>(steps_.size());
    const std::string label = known ? lines_[steps_[st.step - 1]].stepLabel : std::string("<unknown>");
    host_.SetStepText(core::Format("Step:  '%s'  (%d)", label.c_str(), st.step));
  } else {
    host_.SetStepText("");
  }
}

// A repeated number scrolls the text, a new one builds it and 0 clears it. The number -1 is
// refused because errorNumber_ uses it for "none known".
void StlOnlineView::ReadError(const std::string& text) {
  int number = -1, b = 0, c = 0;
  if (std::sscanf(text.c_str(), "=%d,%d,%d,", &number, &b, &c) != 3 || number == -1) {
    errorText_ = "<corrupted>";
    errorNumber_ = -1;
    host_.SetErrorText(errorText_);
    return;
  }
  // The text must not be empty, as rotate needs a first character to move. A repeated 0 has an
  // empty text and so ends in the branch below.
  if (number == errorNumber_ && !errorText_.empty()) {
    // A long text scrolls through the field, one character a cycle.
    std::rotate(errorText_.begin(), errorText_.begin() + 1, errorText_.end());
  } else if (number == 0) {
    errorText_.clear();
  } else {
    std::string known;
    if (!core::LookupLinkerOrKernelError(0, static_cast<std::uint32_t>(number), known))
      known = core::Format("Unknown Error: %d", number);
    // The leading marks separate the end of the text from its start once it scrolls round.
    errorText_ = " +++ " + known;
  }
  errorNumber_ = number;
  host_.SetErrorText(errorText_);
}

// A reply with nothing in flight is dropped. Otherwise state_ alone tells which command is being
// answered, so it must not change between Send and the reply.
void StlOnlineView::OnReply(panel::ReplyKind kind, const std::string& text) {
  if (!inFlight_) return;
  inFlight_ = false;
  if (kind == panel::ReplyKind::DeadLink) {
    // The link is logged in again on the spot and the lost command then counts as timed out, so
    // the cycle carries on.
    Login();
    kind = panel::ReplyKind::Timeout;
  }
  const bool answer = kind == panel::ReplyKind::Reply;
  const bool error = kind == panel::ReplyKind::Error;
  switch (state_) {
    case kPending:
      if (error) host_.Message(panel::kAccessError, plat::MB_OK | plat::MB_ICONSTOP);
      else if (!answer) host_.Message(panel::kTimedOut, plat::MB_OK | plat::MB_ICONSTOP);
      // The request stays in pending_ until its reply is in, which makes QueueRequest refuse
      // another one meanwhile.
      pending_.clear();
      // The rest of a split request follows with the next cycles, unless a part failed.
      if (!answer) queued_.clear();
      if (!queued_.empty()) {
        pending_ = std::move(queued_.front());
        queued_.pop_front();
      }
      return Enter(kProgramState);
    case kProgramState:
      if (answer) {
        ReadState(text);
      } else {
        SetCurrentStep(-1);
        status_ = error ? onlinedisplay::kAccessError : onlinedisplay::kTimeoutText;
        host_.SetStatusText(status_);
      }
      return Enter(kForceTable);
    case kForceTable: {
      forceTable_ = -1;
      if (answer) {
        const std::size_t eq = text.find('=');
        long n = -1;
        if (eq != std::string::npos && NumberAt(text, eq + 1, n) && (n == 0 || n == 1)) forceTable_ = static_cast<int>(n);
      }
      return Enter(kBreakpoints);
    }
    case kBreakpoints:
      // An unreadable list empties the table; without an answer the last list stays.
      if (answer && !panel::ReadBreakpointList(text, panel::BreakpointTable())) panel::BreakpointTable().fill({});
      if (answer) host_.Changed();
      return Enter(kError);
    case kError:
      if (answer) {
        ReadError(text);
      } else {
        errorText_ = error ? "<access error>" : "<timeout>";
        errorNumber_ = -1;
        host_.SetErrorText(errorText_);
      }
      return Enter(kValues);
    case kValues:
      if (currentLine_ >= 0 && currentLine_ < static_cast<int>(lines_.size())) {
        OnlineLine& l = lines_[currentLine_];
        if (answer) ShowValue(l, text, format_);
        else l.valueText = error ? "<access error>" : "<timeout>";
      }
      return NextValue(currentLine_ + 1);
    default:
      return;
  }
}

void StlOnlineView::SetFormat(int format) {
  format_ = std::clamp(format, 0, 2);
  host_.Changed();
}

void StlOnlineView::SetVisible(int first, int count) {
  firstVisible_ = std::max(first, 0);
  visibleCount_ = std::max(count, 1);
}

// Keeps the rule the request methods rely on: selected_ is -1 or the index of a line with a read
// command.
void StlOnlineView::SelectValueLine(int line) {
  selected_ = line >= 0 && line < static_cast<int>(lines_.size()) && !lines_[line].readCommand.empty() ? line : -1;
  host_.Changed();
}

void StlOnlineView::SelectNextValueLine(bool forward) {
  const int n = static_cast<int>(lines_.size());
  if (n == 0) return;
  int i = selected_;
  for (int k = 0; k < n; ++k) {
    i = forward ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
    if (!lines_[i].readCommand.empty()) return SelectValueLine(i);
  }
}

// The result points into the shared table, which the next breakpoint reply may overwrite, so it
// must not be kept across message handling.
const panel::Breakpoint* StlOnlineView::BreakpointOf(int step) const {
  for (const panel::Breakpoint& b : panel::BreakpointTable()) {
    if (b.flags == 0) break;
    if (b.program == module_.number && b.step == step) return &b;
  }
  return nullptr;
}

std::string StlOnlineView::Fmt(const char* format) const { return core::Format(format, module_.number); }

// Holds one request at a time and tells the user when one is still waiting. True means the request
// was accepted, not that the controller has carried it out. During a running cycle it waits for
// the head of the next one.
bool StlOnlineView::QueueRequest(const std::string& request) {
  if (!pending_.empty()) {
    host_.Message(panel::kBusyText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  pending_ = request.substr(0, kMaxRequest);
  // The request goes out with a new cycle at once when none runs.
  if (opened_ && state_ == kIdle && !inFlight_ && !loggingIn_) {
    ++cycles_;
    Enter(kPending);
  }
  return true;
}

bool StlOnlineView::ToggleEnabled() const {
  if (selected_ < 0) return false;
  const OnlineLine& l = lines_[selected_];
  switch (l.kind) {
    case editors::kCounter:
    case editors::kTimer:
    case editors::kTimerOn:
    case editors::kTimerOff:
    case editors::kProgram:
    case editors::kProgramStatus:
    case editors::kFlag:
    case editors::kOutput:
      return true;
    case editors::kInput:
      return !IsFieldbusForm(Parsed(l));
    default:
      return false;
  }
}

// Sends the opposite of the last value read. The initial flag and Fieldbus inputs get an
// explanation first; other kinds that cannot be toggled are passed over silently.
void StlOnlineView::Toggle() {
  if (selected_ < 0) return;
  if (!pending_.empty()) {
    host_.Message(panel::kBusyText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return;
  }
  const OnlineLine& l = lines_[selected_];
  const editors::ParsedOperand p = Parsed(l);
  if (l.kind == editors::kInitialFlag) {
    host_.Message(kInitialFlag, plat::MB_OK | plat::MB_ICONINFORMATION);
    return;
  }
  if ((l.kind == editors::kInput || l.kind == editors::kInputWord) && IsFieldbusForm(p)) {
    host_.Message(kFieldbusInput, plat::MB_OK | plat::MB_ICONINFORMATION);
    return;
  }
  if (!ToggleEnabled()) return;
  std::string request;
  // A status line that is ON sends BP and a program line that is ON sends SP; both send RP when
  // OFF. An input E7.0 that is OFF gives ME7.0=1.
  if (l.kind == editors::kProgramStatus) request = core::Format(l.value == 1 ? "BP%d" : "RP%d", p.n1);
  else if (l.kind == editors::kProgram) request = core::Format(l.value == 1 ? "SP%d" : "RP%d", p.n1);
  else request = core::Format("M%s=%d", l.operand.c_str(), l.value ? 0 : 1);
  QueueRequest(request);
}

bool StlOnlineView::ModifyEnabled() const {
  if (selected_ < 0) return false;
  const OnlineLine& l = lines_[selected_];
  const editors::ParsedOperand p = Parsed(l);
  if (l.kind == editors::kInitialFlag) return false;
  if ((l.kind == editors::kInput || l.kind == editors::kInputWord) && IsFieldbusForm(p)) return false;
  if (l.kind == editors::kFunctionUnit && p.n1 >= 32 && p.n1 <= 38 && !module_.IsProgram()) return false;
  return true;
}

// Picks the dialog by the line's kind and turns its result into one request. A waiting request is
// reported before a dialog opens, so nobody fills one in for nothing; QueueRequest checks again
// afterwards.
void StlOnlineView::Modify(onlinedisplay::ModifyDialogs& dialogs) {
  if (selected_ < 0) return;
  if (!pending_.empty()) {
    host_.Message(panel::kBusyText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return;
  }
  const OnlineLine& l = lines_[selected_];
  const editors::ParsedOperand p = Parsed(l);
  // The dialogs name the operand as the user reads it, not in the controller's notation.
  const std::string display = editors::ParseOperandToString(l.operand, editors::DisplayNotation());
  const std::string shown = !display.empty() ? display : p.display.empty() ? l.operand : p.display;
  // Points into the line's own string. The lambdas that use it run before this method returns and
  // lines_ is not rebuilt meanwhile.
  const char* op = l.operand.c_str();
  // A typed word only as a number of its kind: nothing typed can chain a second command.
  auto word = [this](const std::string& typed, bool release) -> std::optional<std::string> {
    auto v = onlinedisplay::WordValue(onlinedisplay::Trimmed(typed), release);
    if (!v)
      host_.Message(release ? onlinedisplay::kInvalidForceValue : onlinedisplay::kInvalidValue,
                    plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return v;
  };
  auto bit = [&](bool forceAllowed, const std::function<std::string(int choice, bool force)>& request) {
    onlinedisplay::BitDialog d;
    d.operand = shown;
    d.oldValue = l.valueText;
    // Starts at the inverse of the current value, the change Toggle would make. Choices 0 and 1
    // set the bit, 2 gives up a force and a negative choice sends nothing.
    d.choice = l.value ? 0 : 1;
    d.forceAllowed = forceAllowed;
    if (dialogs.Bit(d) && d.choice >= 0) QueueRequest(request(d.choice, d.force));
  };
  auto operand = [&](const std::string& title, const std::string& preset, bool forceAllowed,
                     const std::function<std::string(const std::string& value, bool force)>& request) {
    onlinedisplay::OperandDialog d;
    d.operand = title;
    d.oldValue = preset;
    d.newValue = preset;
    d.forceAllowed = forceAllowed;
    if (!dialogs.Operand(d)) return;
    if (auto v = word(d.newValue, d.force)) QueueRequest(request(*v, d.force));
  };
  const bool force = ForcePossible();
  switch (l.kind) {
    case editors::kCounterWord:
    case editors::kCounterPreselect:
    case editors::kRegister:
    case editors::kFlagWord:
      return operand(shown, l.valueText, false, [op](const std::string& v, bool) { return core::Format("M%s=%s", op, v.c_str()); });
    case editors::kTimerWord:
    case editors::kTimerPreselect: {
      onlinedisplay::TimerWordDialog d;
      d.operand = shown + " [s]";
      // Works in hundredths, so a value of 150 is offered as 1.50. The request is built from the
      // dialog's number, not from typed text.
      d.oldValue = core::Format("%.2lf", l.value * 0.01);
      d.newValue = d.oldValue;
      if (dialogs.TimerWord(d)) QueueRequest(core::Format("M%s=%d", op, d.hundredths));
      return;
    }
    case editors::kTimer: {
      onlinedisplay::TimerDialog d;
      d.operand = shown;
      d.oldValue = core::Format("%s ( %s )", l.valueText.c_str(), "T?");
      if (!dialogs.Timer(d)) return;
      static const char* const start[] = {"MT%d=1", "MTE%d=1", "MTA%d=1"};
      // Stop goes before the start mode. For timer 5 the modes 0, 1 and 2 send MT5=1, MTE5=1 and
      // MTA5=1.
      if (d.stop) QueueRequest(core::Format("MT%d=0", p.n1));
      else if (d.mode >= 0 && d.mode <= 2) QueueRequest(core::Format(start[d.mode], p.n1));
      return;
    }
    case editors::kInitialFlag:
      host_.Message(kInitialFlag, plat::MB_OK | plat::MB_ICONINFORMATION);
      return;
    case editors::kProgramStatus:
    case editors::kProgram: {
      onlinedisplay::ProgramDialog d;
      d.program = shown;
      d.status = l.valueText;
      // Presets the same action Toggle would send: SP for a running program, BP for an active
      // status, RP otherwise.
      d.action = l.value == 1 ? (l.kind == editors::kProgram ? 0 : 1) : 2;
      if (!dialogs.Program(d)) return;
      static const char* const action[] = {"SP%d", "BP%d", "RP%d"};
      if (d.action >= 0 && d.action <= 2) QueueRequest(core::Format(action[d.action], p.n1));
      return;
    }
    case editors::kFunctionUnit:
      if (p.n1 >= 32 && p.n1 <= 38) {
        if (!module_.IsProgram()) {
          host_.Message("Sorry, the function units of CFMs and CMPs cannot be modified.",
                        plat::MB_OK | plat::MB_ICONINFORMATION);
          return;
        }
        // Writes under the same number ReadCommand reads with: unit 33 of program 9 set to 5
        // becomes MO9.33=5.
        const int module = module_.number, unit = p.n1;
        return operand(shown, l.valueText, false, [module, unit](const std::string& v, bool) {
          return core::Format("MO%d.%d=%s", module, unit, v.c_str());
        });
      }
      return operand(shown, l.valueText, false, [op](const std::string& v, bool) { return core::Format("M%s=%s", op, v.c_str()); });
    case editors::kErrorWord:
    case editors::kErrorBit:
      return operand("ZVK Error:", l.kind == editors::kErrorWord ? l.valueText : "0", false,
                     [](const std::string& v, bool) { return "MF=" + v; });
    case editors::kInputWord:
      if (IsFieldbusForm(p)) {
        host_.Message(kFieldbusInput, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
      }
      return operand(shown, l.valueText, force, [op, n = p.n1](const std::string& v, bool f) {
        return f ? core::Format("MEWF%d=%s", n, v.c_str()) : core::Format("M%s=%s", op, v.c_str());
      });
    case editors::kInput:
      if (IsFieldbusForm(p)) {
        host_.Message(kFieldbusInput, plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
      }
      return bit(force, [p](int choice, bool f) {
        // Choice 2 ends the force with =N. Otherwise, input 7.0 set to 1 sends MEF7.0=1 with force
        // and ME7.0=1 without.
        if (choice == 2) return core::Format("MEF%d.%d=N", p.n1, p.n2);
        return core::Format(f ? "MEF%d.%d=%d" : "ME%d.%d=%d", p.n1, p.n2, choice);
      });
    case editors::kOutputWord:
      return operand(shown, l.valueText, force && !IsFieldbusForm(p), [op, n = p.n1](const std::string& v, bool f) {
        return f ? core::Format("MAWF%d=%s", n, v.c_str()) : core::Format("M%s=%s", op, v.c_str());
      });
    case editors::kOutput:
      return bit(force && !IsFieldbusForm(p), [p](int choice, bool f) {
        if (choice == 2) return core::Format("MAF%d.%d=N", p.n1, p.n2);
        if (f) return core::Format("MAF%d.%d=%d", p.n1, p.n2, choice);
        // An output in the Fieldbus form needs its third number as well; force is not offered for
        // it.
        if (p.n3 >= 0) return core::Format("MA%d.%d.%d=%d", p.n1, p.n2, p.n3, choice);
        return core::Format("MA%d.%d=%d", p.n1, p.n2, choice);
      });
    case editors::kCounter:
    case editors::kTimerOn:
    case editors::kTimerOff:
    case editors::kFlag:
      return bit(false, [op](int choice, bool) { return core::Format("M%s=%d", op, choice ? 1 : 0); });
    default:
      return;
  }
}

// Searches the display text in a series that wraps and ends at the line where it began. findHit_
// is the last hit, findStart_ the start of the series. A text that differs in more than case
// begins a new series; a failed search clears it, so the next one starts at the visible lines
// again.
bool StlOnlineView::FindNext(const std::string& what, bool down, bool matchCase) {
  const int n = static_cast<int>(lines_.size());
  if (n == 0 || what.empty()) return false;
  if (!editors::EqualsNoCase(what, findText_)) {
    findHit_ = -1;
    findStart_ = -1;
  }
  const int from = findHit_ >= 0 ? findHit_ : std::clamp(firstVisible_, 0, n - 1);
  int i = from;
  if (!down) i = from == 0 ? n - 1 : from - 1;
  else if (findHit_ >= 0 && findText_ == what) i = (from + 1) % n;
  const bool continuing = findStart_ >= 0;
  if (!continuing) findStart_ = i;
  const std::string needle = matchCase ? what : editors::ToUpperAnsi(what);
  for (int k = 0; k < n; ++k, i = down ? (i + 1) % n : (i == 0 ? n - 1 : i - 1)) {
    // The start line is tested in the first search of a series and ends the later ones. With the
    // start at 4 and hits at 4 and 7, the third search runs 8, 0 to 3 and stops at 4.
    if ((continuing || k > 0) && i == findStart_) break;
    const std::string hay = matchCase ? lines_[i].display : editors::ToUpperAnsi(lines_[i].display);
    if (hay.find(needle) == std::string::npos) continue;
    findHit_ = i;
    findText_ = what;
    host_.Changed();
    return true;
  }
  findHit_ = -1;
  findStart_ = -1;
  findText_.clear();
  host_.Changed();
  return false;
}

bool StlOnlineView::BreakpointsPossible() const { return link_->CanDoBreakPoints() != 0; }
bool StlOnlineView::ForcePossible() const { return link_->CanForceOperands() != 0; }

// Edits the breakpoint of the step under the mouse. If that step has none but step 0 has one, the
// dialog opens on step 0 instead.
void StlOnlineView::Breakpoint() {
  if (!module_.IsProgram() || !BreakpointsPossible()) return;
  const int step = stepUnderMouse_ > 0 ? stepUnderMouse_ : 0;
  const panel::Breakpoint* b = BreakpointOf(step);
  int useStep = step;
  if (!b) {
    b = BreakpointOf(0);
    if (b) useStep = 0;
  }
  panel::BreakpointEditor editor(module_.number, useStep, b ? b->flags : 0, steps_.empty());
  if (!host_.EditBreakpoint(editor)) return;
  if (!editor.CommandText().empty()) QueueRequest(editor.CommandText());
}

bool StlOnlineView::RemoveBreakpointsEnabled() const {
  if (!BreakpointsPossible() || !module_.IsProgram()) return false;
  for (const panel::Breakpoint& b : panel::BreakpointTable()) {
    if (b.flags == 0) break;
    if (b.program == module_.number) return true;
  }
  return false;
}

void StlOnlineView::RemoveBreakpoints() {
  if (!RemoveBreakpointsEnabled()) return;
  // The controller's numbers may be wider than the dialog allows: a removal that does not fit
  // one request goes out in several, never cut.
  std::vector<std::string> requests =
      panel::BreakpointDeleteCommands(panel::BreakpointTable(), module_.number, kMaxRequest);
  if (requests.empty() || !QueueRequest(requests.front())) return;
  // Filled once the first part was accepted; OnReply then moves one part at a time into pending_.
  queued_.assign(std::make_move_iterator(requests.begin() + 1), std::make_move_iterator(requests.end()));
}

void StlOnlineView::RunOneCycle() {
  if (!BreakpointsPossible() || !module_.IsProgram()) return;
  // Both commands travel in one request, so the run flag on step 0 goes out together with the
  // start of the program.
  QueueRequest(core::Format("BRS%d,%d,%d;RP%d", module_.number, 0, panel::bp::kRunSingle, module_.number));
}

void StlOnlineView::RunActiveStep() {
  if (!RunActiveStepEnabled()) return;
  QueueRequest(
      core::Format("BRS%d,%d,%d;RP%d", module_.number, currentStep_, panel::bp::kRunThisStep, module_.number));
}

void StlOnlineView::ClearForceTable() {
  if (!ForcePossible()) return;
  if (host_.Message(kClearForce, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
  // Waiting requests are given up, since QueueRequest would refuse the clear command while one is
  // pending.
  pending_.clear();
  queued_.clear();
  QueueRequest("YF");
}

void StlOnlineView::EnableForceTable() {
  if (!EnableForceTableEnabled()) return;
  QueueRequest(core::Format("!49FE=%d", forceTable_ ? 0 : 1));
}

}  // namespace stlview
