// Breakpoints without a screen: the process-wide table the "BRL" poll fills, the editor of one
// breakpoint that makes the command text, and the breakpoints window with its poll cycle.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onlineaccess/interface_ci.h"
#include "panel/reply.h"
#include "plat/messages.h"
#include "timer/delta_timer.h"

namespace panel {

namespace bp {
constexpr int kEachCycle = 0x0001;
constexpr int kEnter = 0x0002;
constexpr int kLeave = 0x0004;
constexpr int kRunToHere = 0x0100;
constexpr int kRunSingle = 0x0200;
constexpr int kRunThisStep = 0x0400;
constexpr int kBreakAll = 0x8000;
constexpr int kTemporary = kRunToHere | kRunSingle | kRunThisStep;
constexpr int kNeedStep = kEnter | kLeave | kRunToHere | kRunThisStep;
}  // namespace bp

struct Breakpoint {
  int program = 0, step = 0, flags = 0;
};

// 16 entries, ended by the first with flags 0; kept for the whole run. The poll owner is the one
// window that polls "BRL" (0: none); the ladder and statement-list online views share both.
constexpr std::size_t kBreakpointSlots = 16;
std::array<Breakpoint, kBreakpointSlots>& BreakpointTable();
plat::HWND& BreakpointPollOwner();

// Reads a "BRL" answer into the table; false (the table unchanged) when it does not read.
bool ReadBreakpointList(std::string_view reply, std::array<Breakpoint, kBreakpointSlots>& table);

// The removal of a program's breakpoints: "BRD%d,%d,%d" per entry, joined by ";" into as few
// commands of at most maxLength characters as they fit; none when the program has none.
std::vector<std::string> BreakpointDeleteCommands(const std::array<Breakpoint, kBreakpointSlots>& table, int program,
                                                  std::size_t maxLength);

// The "Type" column: the names of the set flags joined by ", ", the temporary ones unless hidden.
std::string BreakpointTypeText(int flags, bool hideTemporary);

// The editor of one breakpoint (the "Breakpoint" dialog). Boxes in the dialog's order: each cycle,
// enter, leave (permanent); enter, next cycle, leave (temporary); all programs.
class BreakpointEditor {
 public:
  enum Box { kBoxEachCycle, kBoxEnter, kBoxLeave, kBoxTempEnter, kBoxNextCycle, kBoxTempLeave, kBoxAll, kBoxes };

  BreakpointEditor(int program, int step, int flags, bool stepLocked);

  std::string programText, stepText;
  bool Checked(Box b) const { return checked_[b]; }
  bool Enabled(Box b) const;
  bool StepFieldEnabled() const { return !stepLocked_; }

  // A click on a box (the view sets the box first).
  void Click(Box b, bool checked);
  void StepChanged(std::string text);
  void ClearAll();
  // OK: false when the program (0-63) or step (0-255) is out of range; the dialog stays open.
  bool Ok();
  std::string RangeText() const { return rangeText_; }
  // After OK: the command to send, empty when nothing changed.
  const std::string& CommandText() const { return command_; }
  int Flags() const;

 private:
  bool StepAboveZero() const;
  void AfterClick();

  int oldProgram_, oldStep_, oldFlags_;
  bool stepLocked_;
  std::array<bool, kBoxes> checked_{};
  bool allEnabled_ = false;
  std::string command_, rangeText_;
};

class BreakpointsHost {
 public:
  virtual ~BreakpointsHost() = default;
  virtual int Message(const std::string& text, unsigned flags) = 0;
  // Runs the editor modally; true on OK.
  virtual bool EditBreakpoint(BreakpointEditor& editor) = 0;
  virtual std::optional<int> UpdateSpeed(int interval) = 0;
  // Opens the program's source online; false when the project has no such program.
  virtual bool OpenProgram(int program) = 0;
  virtual void Changed() = 0;
  virtual void CloseWindow() = 0;
};

// The breakpoints window: one per process.
class BreakpointsWindow {
 public:
  enum State { kIdle = 0, kStarting = 1, kList = 2, kUserCommand = 3 };

  BreakpointsWindow(BreakpointsHost& host, plat::HWND owner, const std::string& connection, int settingsInterval,
                    DeltaTimerService* timers = nullptr);
  ~BreakpointsWindow();
  BreakpointsWindow(const BreakpointsWindow&) = delete;
  BreakpointsWindow& operator=(const BreakpointsWindow&) = delete;

  static BreakpointsWindow* Instance();
  // " - [ONLINE <connection>]" unless the title has it.
  static std::string Title(const std::string& title, const std::string& connection);

  // Logs in and starts polling; false (closed) when the login fails or breakpoints are missing.
  bool Open();

  void New();
  void Settings();
  void Delete();
  void ClearAll();
  void SetHideTemporary(bool hide);
  void OpenProgram();
  void UpdateSpeed();
  void Select(std::vector<int> tableIndexes);
  bool QueueUserCommand(std::string command);

  // The list: table indexes in the shown order.
  const std::vector<int>& Items() const { return items_; }
  std::string ItemText(int tableIndex, int column) const;
  bool OpenProgramEnabled() const { return selection_.size() == 1; }
  bool SettingsEnabled() const { return selection_.size() == 1; }
  bool DeleteEnabled() const { return !selection_.empty(); }
  int PollState() const { return state_; }
  const std::string& PendingUserCommand() const { return userCommand_; }
  unsigned ListsReadForTesting() const { return listsRead_; }
  plat::HWND Window() const { return window_; }

  static int RefreshInterval();
  static void SetRefreshInterval(int ms);

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnReply(ReplyKind kind, const std::string& text);
  void Kick(bool timerEvent);
  void Enter(State s);
  bool Send(const std::string& command);
  void Fill();

  BreakpointsHost& host_;
  std::unique_ptr<CInterfaceCI> link_;
  CDeltaTimer timer_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0, timerMsg_ = 0;
  State state_ = kIdle;
  bool inFlight_ = false, opened_ = false, loggingIn_ = false;
  std::string userCommand_;
  bool hideTemporary_ = false;
  std::vector<int> items_, selection_;
  unsigned listsRead_ = 0;
};

}  // namespace panel
