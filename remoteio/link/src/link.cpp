/*
 * Holds the CI connection and sends terminal commands through it behind the routing prefix.
 * Connect comes first: without a connection the calls return fixed codes. LinkPort lets a command
 * sequence use the link for one window.
 */
#include "remoteio/link.h"

#include <new>

#include "onlineaccess/interface_ci.h"

namespace rio {

// Defined here because unique_ptr needs the complete CInterfaceCI to delete it, and the header
// only declares that class.
CQJVLink::CQJVLink() = default;
CQJVLink::~CQJVLink() = default;

CQJVLink& CQJVLink::Instance() {
  static CQJVLink link;
  return link;
}

int CQJVLink::Connect(plat::HWND owner, const std::string& connection) {
  Disconnect();
  try {
    ci_ = std::make_unique<CInterfaceCI>(owner, connection);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return ci_->ConnectResult();
}

void CQJVLink::Disconnect() { ci_.reset(); }

int CQJVLink::StartLogin(plat::HWND window, plat::ThreadId thread, int flags) {
  return ci_ ? ci_->StartLogin(window, thread, flags) : -1;
}

int CQJVLink::ReplyMessage() const { return ci_ ? static_cast<int>(ci_->CIWindowMsg()) : -1; }

int CQJVLink::Command(plat::HWND window, std::uint32_t cookie, const std::string& command, std::uint32_t timeoutMs,
                      const char* echo) {
  if (!ci_) return 2;
  const std::string text = kTerminalPrefix + command;
  // Without an echo the sent text itself is expected back: "DM" goes out and is awaited as
  // "!49DM".
  const std::string expected = echo ? kTerminalPrefix + std::string(echo) : text;
  return ci_->CICommand(window, cookie, text.c_str(), timeoutMs, expected.c_str());
}

int LinkPort::Command(int cookie, const std::string& command) {
  return link_.Command(window_, static_cast<std::uint32_t>(cookie), command, kCommandTimeoutMs);
}

int LinkPort::Relogin() { return link_.StartLogin(window_, 0, 1); }

}  // namespace rio
