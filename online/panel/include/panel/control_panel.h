// The control panel without its screen: the poll cycle "L?", "DF", "LM" on the refresh timer,
// one user command at a time, and the field texts and control states the form shows. Replies
// and timer events come to a window target of the panel on the thread that made it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "onlineaccess/interface_ci.h"
#include "panel/reply.h"
#include "plat/messages.h"
#include "timer/delta_timer.h"

namespace panel {

// What the form does for the panel; the Qt view implements it, tests script it.
class ControlPanelHost {
 public:
  virtual ~ControlPanelHost() = default;
  // Message boxes with the classic flags and answers.
  virtual int Message(const std::string& text, unsigned flags) = 0;
  // The password dialog; nullopt on Cancel.
  virtual std::optional<std::string> EnterPassword() = 0;
  // The change-password dialog (old, new); hasOld false: there is no old password.
  virtual std::optional<std::pair<std::string, std::string>> ChangePassword(bool hasOld) = 0;
  // The update-speed dialog preset with the interval; nullopt on Cancel.
  virtual std::optional<int> UpdateSpeed(int interval) = 0;
  // Minimised, or another maximised child lies over the panel: no polling then.
  virtual bool Covered() = 0;
  // The fields or control states changed.
  virtual void Changed() = 0;
  virtual void CloseFrame() = 0;
};

// Bits of the controller flags as the panel reads them.
inline constexpr std::int32_t kFlagPasswordFunctions = 0x2;
inline constexpr std::int32_t kFlagPasswordSet = 0x4;
inline constexpr std::int32_t kFlagUnlocked = 0x10;

// The "L?" answer: platform, flags, project, run file, each followed by ",".
struct ControllerInfo {
  std::int32_t flags = 0;
  std::string project;
  bool runFileEmpty = true;
};
std::optional<ControllerInfo> ParseControllerInfo(std::string_view reply);
// "=%d,%d,%d,": the three numbers.
std::optional<std::array<std::int32_t, 3>> ParseTriple(std::string_view reply);

// What the form shows.
struct PanelFields {
  std::string project, error, memory;
  bool resetEnabled = false;
  bool lockEnabled = false, unlockEnabled = false, changeEnabled = false;
  bool unlockChecked = true;  // the radio buttons: Unlock, else Lock
  std::string changeLabel = "Set Password";
  bool activity = false;  // icon 212 (on) or 213
};

class ControlPanel {
 public:
  enum State { kIdle = 0, kStarting = 1, kInfo = 2, kError = 3, kMemory = 4, kUserCommand = 5 };

  // settingsInterval is the refresh interval of the settings, taken when no panel set one yet.
  ControlPanel(ControlPanelHost& host, plat::HWND owner, const std::string& connection, int settingsInterval,
               DeltaTimerService* timers = nullptr);
  ~ControlPanel();
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  // The initial update: logs in and starts polling; false (the frame is closed) when the login
  // fails.
  bool Open();

  void Run() { QueueUserCommand("R"); }
  void Stop() { QueueUserCommand("S"); }
  void Break() { QueueUserCommand("B"); }
  void ResetError() { QueueUserCommand("MF=0"); }
  void Boot();
  void Unload();
  void Lock();
  void Unlock();
  void ChangePassword();
  void UpdateSpeed();

  // The one-pending rule: false (message 7000) while a user command waits.
  bool QueueUserCommand(std::string command);

  const PanelFields& Fields() const { return fields_; }
  int PollState() const { return state_; }
  const std::string& PendingUserCommand() const { return userCommand_; }
  bool RebootPendingForTesting() const { return rebootPending_; }
  plat::HWND Window() const { return window_; }
  CInterfaceCI& Link() { return *link_; }
  // How many cycles started (for tests that check that a covered panel sends nothing).
  unsigned CyclesStarted() const { return cycles_; }

  static int RefreshInterval();
  static void SetRefreshInterval(int ms);

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnReply(ReplyKind kind, const std::string& text);
  void OnTimer();
  void Kick(bool timerEvent);
  void Enter(State s);
  bool Send(const std::string& command);
  void InfoFailed(const std::string& text);
  void ShowInfo(const std::string& reply);
  void ShowError(const std::string& reply);
  void ShowMemory(const std::string& reply);
  void Login();

  ControlPanelHost& host_;
  std::unique_ptr<CInterfaceCI> link_;
  CDeltaTimer timer_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0, timerMsg_ = 0;
  State state_ = kIdle;
  bool inFlight_ = false;
  std::string userCommand_;
  std::string sentCommand_;
  bool rebootPending_ = false;
  bool opened_ = false;
  bool loggingIn_ = false;
  bool lockBusy_ = false;
  std::int32_t flags_ = 0;
  unsigned cycles_ = 0;
  PanelFields fields_;
};

}  // namespace panel
