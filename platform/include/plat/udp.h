// UDP sockets over IPv4 with an optional receive thread that hands each datagram to a handler
// (which posts a notification message where the caller wants one).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plat/messages.h"  // handlers usually post with plat::PostMessage

namespace plat {

struct UdpEndpoint {
  std::uint32_t addr = 0;  // host byte order
  std::uint16_t port = 0;
  bool operator==(const UdpEndpoint&) const = default;
};
// Dotted quad ("127.0.0.5": four decimal numbers 0..255, nothing else) -> host-order address;
// false when the text is not such an address.
bool ParseIPv4(std::string_view text, std::uint32_t& out);
std::string FormatIPv4(std::uint32_t addr);

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to exactly addr:port (addr 0 is every local address, as asked; port 0 lets the system
  // choose). reuse sets SO_REUSEADDR before the bind; broadcast sets SO_BROADCAST. A bind that
  // fails is reported (Error()), never retried elsewhere.
  bool Open(std::uint32_t addr, std::uint16_t port, bool broadcast = false, bool reuse = false);
  // Stops the receive thread, wakes a blocked RecvFrom and closes.
  void Close();
  bool IsOpen() const;
  UdpEndpoint Local() const;

  // One datagram to exactly `to`; refused for address 0.0.0.0 or port 0 (on Linux 0.0.0.0 would
  // reach this host), and by the system for a broadcast address without broadcast set.
  bool SendTo(const UdpEndpoint& to, const void* data, std::size_t size);
  bool SendTo(const UdpEndpoint& to, std::string_view s) { return SendTo(to, s.data(), s.size()); }
  // Blocking receive with time-out: bytes read (a longer datagram is cut to size), 0 on time-out
  // (an empty datagram also gives 0, with from set), -1 on error, after Cancel, or while the
  // receive thread runs.
  long RecvFrom(void* buf, std::size_t size, UdpEndpoint& from, std::chrono::milliseconds timeout);
  // Makes a RecvFrom blocked in another thread, and every later one, return -1 until Open.
  void Cancel();

  // Starts a receive thread; each datagram goes to the handler, on that thread. The handler must
  // not call StopReceiver, Close or the destructor of its own socket.
  using Handler = std::function<void(const UdpEndpoint& from, std::string_view data)>;
  bool StartReceiver(Handler handler);
  // Returns when the thread has ended; the handler is not called after that.
  void StopReceiver();
  // The last failure of this socket.
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
