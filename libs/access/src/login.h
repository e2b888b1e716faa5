// The login dialog's state machine: probe, baud change, "L?", password, "LB". A view shows its
// fields and runs the modal loop; the machine gets the replies through its own window target.
#pragma once
#include <optional>
#include <string>

#include "engine.h"

namespace kobalink {

inline constexpr int kFieldTarget = 1022;
inline constexpr int kFieldVersion = 1023;
inline constexpr int kFieldProject = 1024;
inline constexpr int kFieldState = 1025;
inline constexpr std::size_t kMaxPassword = 29;

// Texts of the login dialog (129) and the password dialog (137), in the library's table.
inline constexpr unsigned kTextLoginCaption = 2100, kTextRetry = 2101, kTextClose = 2102, kTextTargetLabel = 2103,
                          kTextVersionLabel = 2104, kTextProjectLabel = 2105, kTextStateLabel = 2106,
                          kTextPasswordCaption = 2110, kTextPasswordPrompt = 2111, kTextOk = 2112,
                          kTextCancel = 2113;

class LoginDialog {
 public:
  LoginDialog(Engine& engine, LoginView& view, int flags);
  ~LoginDialog();
  LoginDialog(const LoginDialog&) = delete;
  LoginDialog& operator=(const LoginDialog&) = delete;

  plat::HWND Window() const { return window_; }
  // The dialog's initialisation: starts the first probe.
  void Init();
  void Retry();
  void Close();
  bool Ended() const { return ended_; }
  int EndCode() const { return endCode_; }
  // True once the login succeeded or gave up after its last attempt (the dialog stays open).
  bool Settled() const { return settled_; }

  // Checks a password before it goes to the controller; empty when acceptable.
  static std::string PasswordProblem(const std::string& password);

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnReply(plat::WPARAM wParam);
  void Step(std::uint32_t flags, const std::string& text);
  void Queue(const std::string& command, int newState);
  void QueueProbe();
  void NextAttempt();
  void Success();
  void PostResult();
  void SendPassword(int newState);
  bool AskAndSendPassword();
  void ParseInfo(const std::string& text);

  Engine& e_;
  LoginView& view_;
  int flags_;
  plat::HWND window_ = 0;
  unsigned closeMsg_;
  bool ended_ = false;
  bool settled_ = false;
  int endCode_ = 0;
  int passwordTriesLeft_ = 0;
};

// A view without a screen: no password (Cancel), closes itself once the login has settled.
std::unique_ptr<LoginView> MakeHeadlessLoginView();

// Runs dialog messages on the calling thread until the dialog ends or 'until' says so; thread
// messages that arrive meanwhile are posted again afterwards, so the caller does not lose them.
void RunDialogLoop(LoginDialog& dialog, const std::function<bool()>& until);

}  // namespace kobalink
