// The configurators' link to the controller as the command sequences use it. The program's
// link is tCInterfaceCI over Kobalink; tests put a scripted or simulated one in its place.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace busconfig {

// Status words of a command.
inline constexpr std::uint32_t kStatusOk = 0;
inline constexpr std::uint32_t kStatusErrorReply = 0x10000;
inline constexpr std::uint32_t kStatusTimeout = 0x20000;
inline constexpr std::uint32_t kStatusDead = 0x40000;

class Link {
 public:
  virtual ~Link() = default;
  virtual bool Exists() const = 0;
  // ConnectController: true when a link exists afterwards; a failure has been shown.
  virtual bool Connect(int loginMode) = 0;
  virtual void Release() = 0;
  virtual std::string LoginResultText() const = 0;
  // One command, its reply (carriage returns removed) and its status word.
  virtual std::uint32_t Command(std::string_view text, std::string& reply) = 0;
};

}  // namespace busconfig
