// The online view of a statement-list module without its screen: the module's lines with the
// read command of each operand, the poll cycle (pending request, program state, force table,
// breakpoints, error, the visible values) and the requests of the online commands. Replies and
// timer events come to a window target of the view on the thread that made it.
#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/stl_notation.h"
#include "onlineaccess/interface_ci.h"
#include "onlinedisplay/modify.h"
#include "onlinedisplay/page.h"
#include "panel/breakpoints.h"
#include "panel/reply.h"
#include "plat/messages.h"
#include "timer/delta_timer.h"

namespace stlview {

struct OnlineLine {
  int kind = -1;           // operand kind, -1 without operand
  std::string operand;     // internal notation
  std::string jumpTarget;  // the step label a jump goes to
  int step = 0;            // the 1-based step this line begins, 0 none
  std::string stepLabel;
  std::string display;     // the line as shown, with its step annotation
  std::string valueText;   // at most 10 characters
  int value = 0;
  std::string readCommand;  // empty: no value cell
};

// "P" program, "B" CMP, "F" CFM and the number, from a file name "CZ0%c%dV%d".
struct ModuleId {
  char letter = 'P';
  int number = 0;
  bool IsProgram() const { return letter == 'P'; }
};
std::optional<ModuleId> ModuleFromFileName(std::string_view fileName);

// The command that reads an operand of a kind (internal notation) in a module; empty when it
// has none (calls, constants, the module's own units and initial flag outside a program).
std::string ReadCommand(int kind, std::string_view internal, const ModuleId& module);

// The lines of a module text in the display notation with their read commands and step numbers;
// steps gets the line index of each step (step n at n - 1).
// opt gives the notation and the allocation list that turns symbols into their operands.
std::vector<OnlineLine> BuildLines(std::string_view text, const ModuleId& module, std::vector<int>& steps,
                                   const editors::StlOptions& opt = editors::DefaultStlOptions());

// Display formats of the word values.
enum Format { kSigned = 0, kUnsigned = 1, kHex = 2 };
// The value cell after an answer of the line's read command.
void ShowValue(OnlineLine& line, std::string_view answer, int format);

// "=%d,0,%d,%d,%d,%d" (program) or "=%d,0,%d,%d" (CMP, CFM): status and step; -1 when it does not read.
struct ProgramState {
  int status = -1, step = -1;
};
ProgramState ParseProgramState(std::string_view answer, bool program);

// What the screen does for the view; the Qt view implements it, tests script it.
class StlOnlineHost {
 public:
  virtual ~StlOnlineHost() = default;
  virtual int Message(const std::string& text, unsigned flags) = 0;
  // Minimised, or a maximised child lies over the view: no cycle then.
  virtual bool Covered() = 0;
  // Lines, value cells or fields changed.
  virtual void Changed() = 0;
  // Back to the source editor (refused login, Cancel on the project check).
  virtual void SwitchToEditor() = 0;
  // The four fields of the frame's online bar.
  virtual void SetStepText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetModeText(const std::string& text) = 0;
  virtual void SetErrorText(const std::string& text) = 0;
  // The breakpoint dialog; true on OK.
  virtual bool EditBreakpoint(panel::BreakpointEditor& editor) = 0;
};

// What the view checks before it goes online.
struct OpenProject {
  std::string name;           // the open project
  std::time_t sourceTime = 0;  // last write of the module's source
};

class StlOnlineView {
 public:
  enum State { kIdle = 0, kStart = 1, kProgramState = 3, kError = 4, kForceTable = 5, kBreakpoints = 6,
               kValues = 7, kPending = 8 };

  // settingsInterval is the refresh interval of the settings, taken when no view set one yet.
  StlOnlineView(StlOnlineHost& host, plat::HWND owner, const std::string& connection, const std::string& fileName,
                std::string_view text, int settingsInterval, DeltaTimerService* timers = nullptr,
                const editors::StlOptions& options = editors::DefaultStlOptions());
  // Lines built by the caller (one per monitored operand, no steps): the view polls them
  // and shows no step in the frame. interval is the refresh interval its kind of views shares
  // (null: the statement-list views'), taken from the settings while not above 0.
  StlOnlineView(StlOnlineHost& host, plat::HWND owner, const std::string& connection, const std::string& fileName,
                std::vector<OnlineLine> lines, int settingsInterval, int* interval,
                DeltaTimerService* timers = nullptr);
  ~StlOnlineView();
  StlOnlineView(const StlOnlineView&) = delete;
  StlOnlineView& operator=(const StlOnlineView&) = delete;

  // Logs in, checks the project and starts polling; false when the view goes back to the editor.
  bool Open(const OpenProject& project);

  const std::vector<OnlineLine>& Lines() const { return lines_; }
  const std::vector<int>& Steps() const { return steps_; }
  const ModuleId& Module() const { return module_; }
  int PollState() const { return state_; }
  unsigned CyclesForTesting() const { return cycles_; }
  const std::string& Pending() const { return pending_; }
  int CurrentStep() const { return currentStep_; }
  const std::string& StatusText() const { return status_; }
  const std::string& ErrorText() const { return errorText_; }
  int ForceTable() const { return forceTable_; }
  int Format() const { return format_; }
  void SetFormat(int format);

  // The lines the screen shows; the value pass reads only these.
  void SetVisible(int first, int count);
  // The selected value cell (-1 none) and the step under the mouse (-1 none).
  void SelectValueLine(int line);
  int SelectedValueLine() const { return selected_; }
  void SetStepUnderMouse(int step) { stepUnderMouse_ = step; }
  // Tab and Shift+Tab: the next or previous line with a value cell, wrapping around.
  void SelectNextValueLine(bool forward);

  // The breakpoint entry of this program for a step (0: the program-wide one); null when none.
  const panel::Breakpoint* BreakpointOf(int step) const;

  // Commands; each leaves its request as the pending one, which the next cycle sends first.
  bool ToggleEnabled() const;
  void Toggle();
  void RunProgram() { QueueRequest(Fmt("RP%d")); }
  void StopProgram() { QueueRequest(Fmt("SP%d")); }
  void BreakProgram() { QueueRequest(Fmt("BP%d")); }
  bool ProgramCommandsEnabled() const { return module_.IsProgram(); }
  bool BreakEnabled() const { return module_.IsProgram() && status_ != kInactive; }
  bool BreakpointsPossible() const;
  void Breakpoint();
  bool RemoveBreakpointsEnabled() const;
  void RemoveBreakpoints();
  void RunOneCycle();
  bool RunActiveStepEnabled() const { return BreakpointsPossible() && module_.IsProgram() && currentStep_ > 0; }
  void RunActiveStep();
  bool ForcePossible() const;
  void ClearForceTable();
  bool EnableForceTableEnabled() const { return forceTable_ >= 0 && ForcePossible(); }
  void EnableForceTable();
  // Modify Value...: the dialog of the selected line's kind, then its validated request.
  bool ModifyEnabled() const;
  void Modify(onlinedisplay::ModifyDialogs& dialogs);
  // A request made elsewhere (a modify dialog): refused with the busy message while one is pending.
  bool QueueRequest(const std::string& request);

  // Find in the display texts, with wrap-around; a series ends when it comes back to the line
  // where it started. false (hit and start forgotten) when nothing is found.
  bool FindNext(const std::string& what, bool down, bool matchCase);
  void ForgetFindStart() { findStart_ = -1; }
  int FindHit() const { return findHit_; }

  static int RefreshInterval();
  // The interval this view's timer is started with.
  int Interval() const;
  static void SetRefreshInterval(int ms);
  static constexpr const char* kInactive = "Inactive";
  static constexpr const char* kStopped = "Stopped";
  static constexpr const char* kActive = "Active";
  static constexpr const char* kBreakpoint = "Breakpoint";
  // Every text the program state shows (the controller's states, and what stands in their place
  // when it gave none), for a field that must hold each of them whole.
  static constexpr const char* kStatusTexts[] = {kInactive, kStopped, kActive, kBreakpoint,
                                                 onlinedisplay::kCorrupted, onlinedisplay::kBusy,
                                                 onlinedisplay::kAccessError, onlinedisplay::kTimeoutText};

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnTimer();
  void OnReply(panel::ReplyKind kind, const std::string& text);
  void Enter(State s);
  bool Send(const std::string& command);
  void NextValue(int from);
  void ReadState(const std::string& text);
  void ReadError(const std::string& text);
  void SetCurrentStep(int step);
  std::string Fmt(const char* format) const;
  void Login();
  void Init(plat::HWND owner, const std::string& connection, const std::string& fileName, int settingsInterval,
            DeltaTimerService* timers);

  StlOnlineHost& host_;
  std::unique_ptr<CInterfaceCI> link_;
  CDeltaTimer timer_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0, timerMsg_ = 0;
  ModuleId module_;
  std::vector<OnlineLine> lines_;
  std::vector<int> steps_;
  State state_ = kIdle;
  bool inFlight_ = false, opened_ = false, loggingIn_ = false;
  int currentLine_ = -1, selected_ = -1, stepUnderMouse_ = -1, currentStep_ = -1;
  int firstVisible_ = 0, visibleCount_ = 1 << 30;
  std::string status_, errorText_;
  int errorNumber_ = -1;
  int forceTable_ = -1;
  int format_ = kUnsigned;
  std::string pending_;
  std::deque<std::string> queued_;
  bool showSteps_ = true;
  int* interval_ = nullptr;
  unsigned cycles_ = 0;
  bool ownsBreakpointPoll_ = false;
  int findHit_ = -1, findStart_ = -1;
  std::string findText_;
};

}  // namespace stlview
