/*
 * Logs in to the controller through a message-driven state machine that shares the engine's
 * command queue with other callers. StartLogin admits one login at a time and hands a dialog to a
 * view, whose modal loop delivers the engine's posted replies to it. Each reply moves the login
 * on: probe, rate change if needed, information, password if needed, build date. Failures lead to
 * a new probe until the fifth ends the login. The state lives in the Engine and is touched under
 * its lock, which is released before the view is called, since a view may block on the user.
 */
#include "login.h"

#include "core/util.h"
#include "plat/text.h"

#include <cstring>
#include <string.h>
#include <vector>

namespace kobalink {

namespace {
// Replies may begin with line ends, which would spoil the field positions and the test for a
// leading equals sign.
std::string SkipLineStart(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
  return s.substr(i);
}

// The controller's numbers: "$" and hexadecimal digits, or a signed decimal number.
long ParseFlagNumber(std::string_view s) {
  std::int32_t v = 0;
  core::ParseNumber(v, s);
  return v;
}

// explicit_bzero is used because the compiler may drop an ordinary memset on memory that is not
// read again. Clearing comes last: it sets the size to 0, and the size says how much to wipe.
void WipeString(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace

// The message target captures this, so the dialog must stay at its address until the destructor
// removes the target. The close message is registered by name, which keeps its number apart from
// other registered messages.
LoginDialog::LoginDialog(Engine& engine, LoginView& view, int flags)
    : e_(engine), view_(view), flags_(flags), closeMsg_(plat::RegisterWindowMessage("KobalinkLoginClose")) {
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
}

LoginDialog::~LoginDialog() {
  e_.Lock();
  // The engine must forget the handle before the target goes. The comparison leaves a handle alone
  // that is not this dialog's.
  if (e_.dialogWindow_ == window_) e_.dialogWindow_ = 0;
  e_.Unlock();
  plat::DestroyWindowTarget(window_);
}

plat::LRESULT LoginDialog::OnMessage(const plat::Message& m) {
  if (m.msg == e_.ReplyMessage()) {
    OnReply(m.wParam);
  } else if (m.msg == closeMsg_) {
    Close();
  }
  return 0;
}

// Must run before the message loop: it registers the window with the engine and sends the first
// probe, without which no reply would ever arrive.
void LoginDialog::Init() {
  e_.Lock();
  e_.dialogWindow_ = window_;
  e_.loginAttempts_ = 0;
  e_.Unlock();
  view_.SetField(kFieldState, Text(2012));
  view_.EnableRetry(false);
  if (flags_ & 2) view_.ShowClose(false);
  QueueProbe();
}

// Starts again with a full set of attempts. Clearing settled_ lets a renewed failure be reported,
// as NextAttempt reports just once per run.
void LoginDialog::Retry() {
  if (e_.users_ <= 0) return;
  view_.SetField(kFieldTarget, "");
  view_.SetField(kFieldVersion, "");
  view_.SetField(kFieldProject, "");
  view_.SetField(kFieldState, Text(2012));
  view_.EnableRetry(false);
  settled_ = false;
  e_.Lock();
  e_.loginAttempts_ = 0;
  e_.Unlock();
  QueueProbe();
}

// Takes the end code from success_ while holding the lock; setting ended_ is what makes the modal
// loop return.
void LoginDialog::Close() {
  e_.Lock();
  endCode_ = e_.success_;
  if (e_.dialogWindow_ == window_) e_.dialogWindow_ = 0;
  e_.Unlock();
  ended_ = true;
}

// A command that did not go out brings no reply; waiting for one would hang the dialog, so the
// attempt fails at once (at most five times, then the login has failed).
void LoginDialog::QueueProbe() {
  unsigned char probe = kProbe;
  if (e_.QueueCommand(window_, 0, 0, &probe, 1, e_.opt_.loginTimeoutMs, nullptr, 0, false) != 0) NextAttempt();
}

void LoginDialog::Queue(const std::string& command, int newState) {
  e_.Lock();
  // The state changes before the command is queued, since the reply is interpreted by the state
  // found when it arrives.
  e_.loginState_ = newState;
  e_.Unlock();
  auto* bytes = reinterpret_cast<const unsigned char*>(command.data());
  // The new state doubles as the cookie, and the command is its own expected echo.
  if (e_.QueueCommand(window_, 0, static_cast<std::uint32_t>(newState), bytes, command.size(), e_.opt_.loginTimeoutMs,
                      bytes, command.size(), false) != 0) {
    NextAttempt();
  }
}

void LoginDialog::OnReply(plat::WPARAM wParam) {
  // wParam carries two values: 0x0000C012 is a plain reply with text atom 0xC012. String atoms
  // start at 0xC000; a lower value means that there is no text.
  std::uint32_t flags = static_cast<std::uint32_t>(wParam) & 0xFFFF0000u;
  plat::Atom atom = static_cast<plat::Atom>(wParam & 0xFFFF);
  // A dead link notice does not advance the login, but its atom still has to be released.
  if (flags & kReplyDeadLink) {
    if (atom >= 0xC000) plat::DeleteAtom(atom);
    return;
  }
  std::string text;
  if (atom >= 0xC000) {
    auto name = plat::GetAtomName(atom);
    if (!name) {
      view_.SetField(kFieldState, "should not happen");
      return;
    }
    text = name->substr(0, 259);
  }
  Step(flags, text);
  if (atom >= 0xC000) plat::DeleteAtom(atom);
}

// Handles one reply for the current step. A plain reply has no flags at all; otherwise the error
// and timeout bits decide. Steps treat failures differently: a missing answer to the rate change
// is tolerated, a missing answer to the information query costs an attempt.
void LoginDialog::Step(std::uint32_t flags, const std::string& text) {
  const bool reply = flags == 0;
  const bool error = (flags & kReplyError) != 0;
  const bool timeout = (flags & kReplyTimeout) != 0;
  e_.Lock();
  int state = e_.loginState_;
  const bool serial = e_.kind_ == Engine::kSerial;
  e_.Unlock();
  switch (state) {
    case 0:
      if (reply) {
        std::size_t v = text.find('V');
        if (v == std::string::npos) {
          QueueProbe();
          view_.EnableRetry(true);
          return;
        }
        std::string ver = text.substr(v);
        e_.Lock();
        // Accepts exactly five characters from V2.20 to V2.99. Anything longer or older is shown
        // as a question mark and leaves versionNumber_ as it was.
        if (ver.size() == 5 && ver.compare(0, 2, "V2") == 0 && ver[2] == '.' && ver[3] >= '2' && ver[3] <= '9' &&
            std::isdigit(static_cast<unsigned char>(ver[4]))) {
          e_.versionText_ = ver;
          e_.versionNumber_ = 2 * 256 + (ver[3] - '0') * 10 + (ver[4] - '0');
        } else {
          e_.versionText_ = "?";
        }
        std::string shown = e_.versionText_;
        unsigned current = e_.currentBaud_, wanted = e_.wantedBaud_;
        e_.Unlock();
        view_.SetField(kFieldVersion, shown);
        // Only a serial line has a rate to change; otherwise the login goes straight to the
        // information query.
        if (!serial || current == wanted) {
          Queue("L?", 2);
        } else {
          // The command names 57600 as 56000, while wantedBaud_ keeps 57600 for the port itself.
          Queue("MV=" + std::to_string(wanted == 57600 ? 56000 : wanted), 1);
        }
      } else if (error) {
        view_.SetField(kFieldState, Text(2004));
        NextAttempt();
      } else if (timeout) {
        e_.Lock();
        // The timed-out request is released first, then the probe is repeated under the same lock.
        // On a serial line each repeat follows a step to the next probe rate, because the
        // controller's rate may be unknown. Counting from 0, timeouts one and two repeat the probe
        // and the third gives up: 15 seconds with the default 5000 ms.
        e_.inFlight_ = false;
        ++e_.probeTries_;
        if (serial) e_.NextProbeBaud();
        bool again = e_.probeTries_ < 3;
        if (again) {
          Engine::Entry probe{};
          probe.window = window_;
          probe.cookie = 0;
          probe.length = 1;
          probe.bytes[0] = kProbe;
          probe.timeoutMs = e_.opt_.loginTimeoutMs;
          e_.SendCommand(probe);
        } else {
          // Giving up clears the requester, the timer and the stored request together, so that
          // nothing of the old probe is left when the next attempt queues its own.
          e_.probeTries_ = 0;
          e_.reqWindow_ = 0;
          e_.reqThread_ = 0;
          e_.replyTimer_.Stop();
          e_.WipeRequest();
          e_.replyState_ = 3;
        }
        e_.Unlock();
        if (!again) {
          view_.SetField(kFieldState, Text(2005));
          NextAttempt();
        }
      }
      return;
    case 1:
      if (reply) {
        view_.SetField(kFieldState, Text(2007));
        Queue("L?", 2);
      } else if (timeout) {
        e_.Lock();
        // The controller may have changed its rate without the answer getting through, so the port
        // follows anyway. currentBaud_ changes only if the port accepted the rate; the next query
        // shows whether both sides agree.
        if (e_.port_.SetBaud(e_.wantedBaud_)) e_.currentBaud_ = e_.wantedBaud_;
        e_.Unlock();
        view_.SetField(kFieldState, Text(2005));
        Queue("L?", 2);
      } else {
        NextAttempt();
      }
      return;
    case 2: {
      if (!reply) {
        NextAttempt();
        return;
      }
      ParseInfo(SkipLineStart(text));
      e_.Lock();
      const bool passwordUsed = e_.passwordUsed_;
      // Locked until proven otherwise: only an accepted password in step 4 clears this, so Cancel
      // leaves it set.
      if (passwordUsed) e_.lockedByPassword_ = true;
      e_.Unlock();
      if (passwordUsed) {
        view_.SetField(kFieldState, Text(2008));
        passwordTriesLeft_ = static_cast<int>(e_.opt_.loginPasswordTries);
        if (AskAndSendPassword()) return;
      }
      view_.SetField(kFieldState, Text(2013));
      Queue("LB", 5);
      return;
    }
    case 3:
      // The answer to the password does not settle whether it was right; the flags of a fresh
      // information query do.
      if (reply) Queue("L?", 4);
      else NextAttempt();
      return;
    case 4: {
      if (!reply) {
        NextAttempt();
        return;
      }
      std::string t = SkipLineStart(text);
      long fl = 0;
      std::size_t c1 = t.find(',');
      if (c1 != std::string::npos) {
        std::size_t c2 = t.find(',', c1 + 1);
        // The flags are the second field: in "QXW,$18,P" the commas are at 3 and 7, the field is
        // "$18", and its bit 0x10 is set. Without two commas the flags stay 0, which counts as not
        // accepted.
        if (c2 != std::string::npos) fl = ParseFlagNumber(std::string_view(t).substr(c1 + 1, c2 - c1 - 1));
      }
      if (fl & 0x10) {
        passwordTriesLeft_ = 0;
        e_.Lock();
        e_.lockedByPassword_ = false;
        e_.Unlock();
        view_.SetField(kFieldState, Text(2013));
        Queue("LB", 5);
        return;
      }
      // With three tries, the first two refusals ask again and the third warns. Cancel here also
      // leads to the warning. Either way the login continues with the build date.
      --passwordTriesLeft_;
      if (passwordTriesLeft_ > 0 && AskAndSendPassword()) return;
      view_.Warn(Text(2000), Text(2001));
      passwordTriesLeft_ = 0;
      view_.SetField(kFieldState, Text(2013));
      Queue("LB", 5);
      return;
    }
    case 5:
      if (reply || error) {
        std::string t = SkipLineStart(text);
        e_.Lock();
        // The build date is optional: an error sets it to 0 and the login still succeeds. Only a
        // timeout costs an attempt.
        if (error) e_.buildDate_ = 0;
        else if (!t.empty() && t[0] == '=') e_.buildDate_ = ParseFlagNumber(std::string_view(t).substr(1));
        e_.Unlock();
        Success();
      } else {
        NextAttempt();
      }
      return;
    // Reached when a reply comes in after the login has finished, in state 6.
    default:
      view_.SetField(kFieldState, Text(2011));
      view_.Beep();
      view_.EnableRetry(true);
      return;
  }
}

std::string LoginDialog::PasswordProblem(const std::string& password) {
  if (password.size() > kMaxPassword) return Text(2014);
  // The unsigned type matters: bytes from 128 up are accepted, whereas as signed characters they
  // would be negative and fail the test for values below 32.
  for (unsigned char c : password)
    if (c < 32 || c == 127) return Text(2015);
  return {};
}

// Asks until an acceptable password or Cancel; false on Cancel.
bool LoginDialog::AskAndSendPassword() {
  std::string problem;
  for (;;) {
    std::optional<std::string> pw = view_.AskPassword(problem);
    if (!pw) return false;
    problem = PasswordProblem(*pw);
    if (!problem.empty()) {
      // The entry is wiped before asking again, and the loop leaves passwordTriesLeft_ alone, so a
      // local refusal costs no try.
      WipeString(*pw);
      continue;  // refused, never cut: a cut password could never be the right one
    }
    std::string command = "LX" + *pw;
    WipeString(*pw);
    Queue(command, 3);
    // The command holds the password as well, so it is wiped like the entry it was built from.
    WipeString(command);
    return true;
  }
}

// Splits the information answer. "TQ1Y,$118,Proj,run.x," gives platform TQ1Y, flags 0x118, project
// Proj and run file run.x; the run file is taken only if a comma follows it. Without ",$" the
// flags stay 0, which reads as password in use and binary file commands barred.
void LoginDialog::ParseInfo(const std::string& text) {
  long flags = 0;
  e_.Lock();
  std::size_t pos = text.find(",$");
  // Copies for the view, taken under the lock so that the view can be called after it is released.
  std::string shownPlatform, shownProject;
  if (pos != std::string::npos) {
    std::string result = "TARVO XKJ " + e_.versionText_;
    std::string platform = text.substr(0, pos);
    if (plat::EqualNoCase(platform, "QXW0") || plat::EqualNoCase(platform, "QXW1")) platform = "QXW";
    // The limits 19, 299 and 99 match the widths the exports copy out.
    e_.platform_ = core::Cut(platform, 19);
    shownPlatform = e_.platform_;
    result += ", " + platform;
    std::size_t p2 = text.find(',', pos + 1);
    std::string project;
    if (p2 != std::string::npos) {
      flags = ParseFlagNumber(std::string_view(text).substr(pos + 1, p2 - pos - 1));
      std::size_t p3 = text.find(',', p2 + 1);
      if (p3 != std::string::npos) {
        project = text.substr(p2 + 1, p3 - p2 - 1);
        result += ", " + project;
        if (p3 + 1 < text.size() && text[p3 + 1] == ',') {
          project.clear();
        } else {
          std::size_t p4 = text.find(',', p3 + 1);
          if (p4 != std::string::npos) e_.runFile_ = core::Cut(text.substr(p3 + 1, p4 - p3 - 1), 299);
        }
      }
    }
    e_.project_ = core::Cut(project, 19);
    shownProject = e_.project_;
    e_.loginResult_ = core::Cut(result, 99);
  }
  e_.timeoutsInRow_ = 0;
  e_.probeAlternate_ = false;
  // The bit is inverted: set means that no password stands in the way.
  e_.passwordUsed_ = (flags & 0x10) == 0;
  if (e_.kind_ == Engine::kUdp || (flags & 0x80) || !(flags & 0x08)) e_.noBinaryFileCommands_ = true;
  // 537 is V2.25 (512 + 25). From there on a flag bit tells whether forcing is possible; before,
  // the platform name decides.
  if (e_.versionNumber_ >= 537) e_.canForce_ = (flags & 0x100) != 0;
  else e_.canForce_ = plat::EqualNoCase(e_.platform_, "TQ1Y") || plat::EqualNoCase(e_.platform_, "TQ2Y");
  e_.canBreakpoints_ = (flags & 0x400) != 0;
  e_.ioMode_ = (flags & 0x800) != 0;
  e_.Unlock();
  if (pos != std::string::npos) {
    view_.SetField(kFieldTarget, shownPlatform);
    view_.SetField(kFieldProject, shownProject);
  }
}

// Counts a failure and probes again, or ends the login at the fifth. QueueProbe calls back here if
// the probe cannot be queued, so the count is also what ends that recursion.
void LoginDialog::NextAttempt() {
  e_.Lock();
  int attempts = ++e_.loginAttempts_;
  e_.Unlock();
  if (attempts >= 5) {
    // A further failure after the end must not post a second result.
    if (settled_) return;
    view_.EnableRetry(true);
    e_.Lock();
    e_.loginResult_ = Text(2004);
    e_.Unlock();
    settled_ = true;
    PostResult();
    return;
  }
  view_.SetField(kFieldTarget, "");
  view_.SetField(kFieldVersion, "");
  view_.SetField(kFieldProject, "");
  view_.SetField(kFieldState, Text(2012) + "(" + std::to_string(attempts) + ")");
  view_.EnableRetry(false);
  e_.Lock();
  // Only this dialog's own request is withdrawn; one in flight for another window keeps running.
  if (e_.inFlight_ && e_.reqWindow_ == window_) {
    e_.replyTimer_.Stop();
    e_.inFlight_ = false;
    e_.reqWindow_ = 0;
    e_.WipeRequest();
  }
  e_.Unlock();
  QueueProbe();
}

void LoginDialog::Success() {
  view_.SetField(kFieldState, Text(2010));
  view_.EnableRetry(true);
  e_.Lock();
  e_.success_ = 1;
  e_.loginState_ = 6;
  e_.Unlock();
  settled_ = true;
  // Posted rather than called, so the dialog closes from its loop after the current reply has been
  // handled.
  if (flags_ & 1) plat::PostMessage(window_, closeMsg_, 0, 0);
  PostResult();
}

// Reports to the window or thread given to StartLogin, with cookie 0, in the same form as a
// command reply.
void LoginDialog::PostResult() {
  if (flags_ & 4) return;
  e_.Lock();
  std::string result = e_.loginResult_;
  plat::HWND w = e_.loginWindow_;
  plat::ThreadId t = e_.loginThread_;
  e_.PostReply(w, t, 0, 0, result);
  e_.Unlock();
}

// Messages without a window belong to the thread, not to the dialog. They are held until the loop
// ends and then posted again in their order; posting them back at once would make the loop fetch
// them over and over.
void RunDialogLoop(LoginDialog& dialog, const std::function<bool()>& until) {
  std::vector<plat::Message> held;
  plat::Message m;
  while (!dialog.Ended() && !(until && until())) {
    // The 50 ms limit lets the loop check its end conditions even when no message comes.
    if (!plat::GetMessage(m, std::chrono::milliseconds(50))) continue;
    if (m.hwnd == 0) held.push_back(m);
    else plat::DispatchMessage(m);
  }
  plat::ThreadId self = plat::CurrentThreadId();
  for (const plat::Message& h : held) plat::PostThreadMessage(self, h.msg, h.wParam, h.lParam);
}

namespace {
class HeadlessLoginView : public LoginView {
 public:
  void SetField(int, const std::string&) override {}
  void EnableRetry(bool) override {}
  void ShowClose(bool) override {}
  // Counts as Cancel, so a login with this view finishes on a protected controller but leaves it
  // locked.
  std::optional<std::string> AskPassword(const std::string&) override { return std::nullopt; }
  void Warn(const std::string&, const std::string&) override {}
  void Beep() override {}
  int RunModal(LoginDialog& dialog) override {
    dialog.Init();
    // Nobody can press a button here, so the loop also ends once the login has succeeded or
    // finally failed.
    RunDialogLoop(dialog, [&] { return dialog.Settled(); });
    if (!dialog.Ended()) dialog.Close();
    return dialog.EndCode();
  }
};
}  // namespace

std::unique_ptr<LoginView> MakeHeadlessLoginView() { return std::make_unique<HeadlessLoginView>(); }

int Engine::StartLogin(plat::HWND window, plat::ThreadId thread, int flags) {
  if (owner_ == 0 || users_ <= 0) {
    Lock();
    loginResult_ = Text(2004);
    // The caller gets its result message even though no dialog ran, unless flag 4 is set.
    if (!(flags & 4)) PostReply(window, thread, 0, 0, loginResult_);
    Unlock();
    return -1;
  }
  // A second login on the shared record while one runs would tangle both.
  if (loginActive_.exchange(true)) return -1;
  Lock();
  loginWindow_ = window;
  loginThread_ = thread;
  loginFlags_ = flags;
  Unlock();
  std::unique_ptr<LoginView> view = viewFactory_ ? viewFactory_() : MakeHeadlessLoginView();
  int code = -1;
  if (view) {
    // The dialog refers to the view, so it is declared after it and in an inner scope: it is
    // destroyed first, before loginActive_ admits the next login.
    LoginDialog dialog(*this, *view, flags);
    code = view->RunModal(dialog);
  }
  loginActive_ = false;
  return code;
}

}  // namespace kobalink
