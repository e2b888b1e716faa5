// The one connection of the remote-I/O configurator to the terminal, through the controller:
// every command is a CI command behind the routing prefix "!49".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <plat/messages.h>

#include "remoteio/steps.h"

class CInterfaceCI;

namespace rio {

class CQJVLink {
 public:
  CQJVLink();
  ~CQJVLink();
  // The process-wide link of the configurator.
  static CQJVLink& Instance();

  // Replaces any connection; the connect result of the access library (0 connected), 2 when no
  // connection object could be made.
  int Connect(plat::HWND owner, const std::string& connection);
  void Disconnect();
  bool ConnectedForTesting() const { return ci_ != nullptr; }
  // -1 without a connection.
  int StartLogin(plat::HWND window, plat::ThreadId thread, int flags);
  // The registered reply message; -1 when the library is not bound.
  int ReplyMessage() const;
  // Sends "!49" + command (and "!49" + echo as the expected echo when given); 2 without a
  // connection, else the access library's result (0 accepted).
  int Command(plat::HWND window, std::uint32_t cookie, const std::string& command, std::uint32_t timeoutMs,
              const char* echo = nullptr);

  // A sequence the user started (in its progress window) holds the link while it runs. The
  // controller takes one command at a time, so a background read beside it would make each of
  // the user's tries wait for one of its own; the background reads pause meanwhile.
  void HoldForUser() { ++userHolds_; }
  void ReleaseForUser() {
    if (userHolds_ > 0) --userHolds_;
  }
  bool HeldForUser() const { return userHolds_ > 0; }

 private:
  std::unique_ptr<CInterfaceCI> ci_;
  int userHolds_ = 0;
};

// The sequences' command port on the link: replies go to window, 9000 ms, the state as cookie.
class LinkPort : public CommandPort {
 public:
  LinkPort(CQJVLink& link, plat::HWND window) : link_(link), window_(window) {}
  int Command(int cookie, const std::string& command) override;
  // After a lost link: a new login for the window (flags 1).
  int Relogin() override;

 private:
  CQJVLink& link_;
  plat::HWND window_;
};

}  // namespace rio
