// The online display on the real link: the access library binding, the window target its replies
// and the refresh timer come to, and the process-wide refresh interval.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "onlinedisplay/poll.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "timer/delta_timer.h"

namespace onlinedisplay {

class CiDisplay : public DisplayLink {
 public:
  // settingsInterval: the refresh interval of the settings, taken when no display set one yet.
  CiDisplay(DisplayHost& host, ModifyDialogs& dialogs, core::ProgramSettings* settings, plat::HWND owner,
            const std::string& connection, int settingsInterval, int notation = 1,
            DeltaTimerService* timers = nullptr);
  ~CiDisplay() override;

  // Logs in, arms the timer and starts the first cycle at the page tab; false when the login
  // failed (the window closes then).
  bool Open(int tab);
  OnlineDisplay& Display() { return *display_; }
  CInterfaceCI& Link() { return *link_; }
  plat::HWND Window() const { return window_; }
  // Minimised or behind a maximised child: ticks send nothing then.
  void SetCoveredCheck(std::function<bool()> covered) { covered_ = std::move(covered); }
  // The longest a reply or tick kept the thread, with what the window did for it.
  // The longest poll step so far.
  static long long LongestStepMicrosForTesting();
  static void ResetLongestStepForTesting();

  // DisplayLink
  bool Send(const std::string& command) override;
  std::string Platform() override { return link_->RemoteKernelPlatform(); }
  bool CanForceOperands() override { return link_->CanForceOperands() != 0; }
  void Login() override;
  bool SendForPage(Page& page, const std::string& command) override;
  bool SerialLink() override { return link_->UsedCommPlatform() == 1; }
  static inline constexpr std::uint32_t kPageTimeoutMs = 9000;

  static int RefreshInterval();
  static void SetRefreshInterval(int ms);
  static inline constexpr std::uint32_t kTimeoutMs = 1500;

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  static int EventOf(int kind);
  std::map<Page*, plat::HWND> pageWindows_;

  std::unique_ptr<CInterfaceCI> link_;
  std::unique_ptr<OnlineDisplay> display_;
  CDeltaTimer timer_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0, timerMsg_ = 0;
  std::function<bool()> covered_;
  bool opened_ = false;
  bool loggingIn_ = false;
};

// ONLINETAB of the open project's PREFERENCES; -1 when no project is open or it is not a number.
int StoredOnlineTab();
void StoreOnlineTab(int tab);

}  // namespace onlinedisplay
