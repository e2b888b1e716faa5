// UDP sockets with an optional receive thread that hands each datagram to a callback or posts
// a notification message.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plat/messages.h"

namespace plat {

struct UdpEndpoint {
  std::uint32_t addr = 0;  // host byte order
  std::uint16_t port = 0;
  bool operator==(const UdpEndpoint&) const = default;
};
// Dotted quad -> host-order address; false when not a valid IPv4 address.
bool ParseIPv4(std::string_view text, std::uint32_t& out);
std::string FormatIPv4(std::uint32_t addr);

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to addr:port (port 0: any). reuse sets SO_REUSEADDR; broadcast sets SO_BROADCAST.
  bool Open(std::uint32_t addr, std::uint16_t port, bool broadcast = false, bool reuse = false);
  void Close();
  bool IsOpen() const;
  UdpEndpoint Local() const;

  bool SendTo(const UdpEndpoint& to, const void* data, std::size_t size);
  bool SendTo(const UdpEndpoint& to, std::string_view s) { return SendTo(to, s.data(), s.size()); }
  // Blocking receive with time-out: bytes read, 0 on time-out, -1 on error or after Close/Cancel.
  long RecvFrom(void* buf, std::size_t size, UdpEndpoint& from, std::chrono::milliseconds timeout);
  void Cancel();

  // Starts a receive thread; each datagram goes to the callback (on that thread).
  using Handler = std::function<void(const UdpEndpoint& from, std::string_view data)>;
  bool StartReceiver(Handler handler);
  void StopReceiver();
  const std::string& Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
