// The configurators' own binding of the access library Kobalink: one connection with a login,
// one command at a time, each waiting at most 2000 ms while the user interface keeps running.
// Each command carries a tag of its own, so a late reply to an earlier command is dropped
// instead of ending the wait of the next one.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "busconfig/link.h"
#include "busconfig/services.h"
#include "plat/messages.h"

namespace busconfig {

// Create statuses and the keys ConnectController shows for them.
enum CreateStatus : int { kCreateOk = 0, kCreateNoLibrary = 1, kCreateMissingExport = 2, kCreateNoConnect = 3, kCreateNoLogin = 4 };
const char* CreateStatusKey(int status);

inline constexpr std::uint32_t kFirstTag = 0x0ABCD123;
inline constexpr std::chrono::milliseconds kCommandWait{2000};

// Lets the program's event loop run for about the given time (the default pumps the
// platform's message queue only).
using Pump = std::function<void(std::chrono::milliseconds)>;

class InterfaceCI {
 public:
  // Loads the library file by absolute path, binds its six operations, connects and logs in.
  InterfaceCI(const std::string& libraryPath, int loginMode, const std::string& connection, int& status,
              Pump pump = {});
  ~InterfaceCI();  // unhooks, disconnects, unloads
  InterfaceCI(const InterfaceCI&) = delete;
  InterfaceCI& operator=(const InterfaceCI&) = delete;

  std::uint32_t Command(std::string_view text, std::string& reply);
  std::string LoginResultText() const { return loginResult_; }
  // Why the library could not be loaded (the system's text); empty when it was.
  const std::string& LibraryError() const;
  // The reply hook: true when the message was a reply and is taken.
  bool AppMessage(const plat::Message& message);
  plat::HWND Owner() const { return owner_; }

 private:
  void Send(std::string_view text);
  struct Library;
  std::unique_ptr<Library> lib_;
  plat::HWND owner_ = 0;
  unsigned replyMessage_ = 0;
  std::string reply_;
  std::string loginResult_;
  std::uint32_t status_ = 0;
  std::uint32_t tag_ = kFirstTag;
  bool connected_ = false;
  Pump pump_;
};

// "COM1/9600/9000" into "COM1 9600": the port when its field is COM1 or COM2 (any case), the
// rate when its field is one of 4800, 9600, 19200, 38400; either empty otherwise.
std::string ConnectionText(std::string_view parameter5);

// The program's one link (ConnectController and the link pointer): created on demand with the
// connection text from parameter 5, failures shown with their keys.
class KobalinkLink : public Link {
 public:
  KobalinkLink(std::string libraryPath, std::string parameter5, const Messages& messages, Pump pump = {});
  ~KobalinkLink() override;
  bool Exists() const override { return ci_ != nullptr; }
  bool Connect(int loginMode) override;
  void Release() override { ci_.reset(); }
  std::string LoginResultText() const override { return ci_ ? ci_->LoginResultText() : std::string(); }
  std::uint32_t Command(std::string_view text, std::string& reply) override;

 private:
  std::string libraryPath_, parameter5_;
  Messages messages_;
  Pump pump_;
  std::unique_ptr<InterfaceCI> ci_;
};

}  // namespace busconfig
