/*
 * Answers controller commands over UDP from one background thread. The loop polls the socket,
 * takes one datagram at a time and hands it to the handler, which runs the command through the
 * shared controller and sends the reply to the sender's address. Injected faults can silence,
 * delay, drop or garble what goes out. The socket is opened before the thread starts and closed
 * only after it has been joined.
 */
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal.h"
#include "servers.h"

namespace sim {

bool ParseAddress(const std::string& text, std::uint32_t& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = a.s_addr;  // network order
  return true;
}

// False covers a timeout, a poll error and an interrupted wait alike, so callers simply try again.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & POLLIN);
}

bool UdpCiServer::Start(const std::string& address, std::uint16_t port, std::string* error) {
  std::uint32_t a = 0;
  if (!ParseAddress(address, a)) {
    *error = "not an IPv4 address: " + address;
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = a;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// Stopping() must already be true, or the join waits forever. Closing after the join keeps the
// loop from using a closed descriptor.
void UdpCiServer::Stop() {
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UdpCiServer::Loop() {
  char buf[2048];
  while (!c_.Stopping()) {
    // The short wait bounds how long an idle loop takes to notice Stopping().
    if (!WaitReadable(fd_, std::chrono::milliseconds(50))) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A datagram longer than the buffer is cut to 2048 bytes; the rest is lost.
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    Handle(from, std::string(buf, static_cast<std::size_t>(n)));
  }
}

void UdpCiServer::Send(const sockaddr_in& to, const std::string& datagram) {
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void UdpCiServer::Handle(const sockaddr_in& from, std::string data) {
  const Faults faults = c_.GetFaults();
  if (faults.silent) return;
  std::string datagram;
  if (data.size() == 1 && static_cast<unsigned char>(data[0]) == kProbe) {
    datagram = c_.WithModel([](Model& m) { return Banner(m.identity.kernelMajor, m.identity.kernelMinor); });
    if (c_.DropThisAnswer() || !c_.Pause(faults.delay)) return;
    if (faults.garbage) Send(from, "\x7f\xfe~?");
    Send(from, datagram);
    return;
  }
  // A hand-typed datagram may end in CR or LF; the PC sends none.
  const bool binary = IsBinaryFrameStart(data);
  // Text loses all its trailing CRs and LFs. A binary frame loses one CR, and only when it is
  // exactly one byte too long, because a final 0x0D may be its checksum.
  if (!binary) {
    while (!data.empty() && (data.back() == '\r' || data.back() == '\n')) data.pop_back();
  } else if (data.size() == BinaryFrameLength(data) + 1 && data.back() == '\r') {
    data.pop_back();
  }
  if (data.empty()) return;

  const Reply r = c_.Execute(Transport::Udp, data);
  std::string echo = data;
  // Flips one bit of the first byte, so "LB" is echoed as "lB". The empty check above makes
  // echo[0] valid.
  if (faults.wrongEcho) echo[0] = static_cast<char>(echo[0] ^ 0x20);
  echo += '\0';
  switch (r.kind) {
    case Reply::Kind::Silent:
      return;
    case Reply::Kind::Raw:
      datagram = r.text;
      break;
    case Reply::Kind::Error:
      datagram = echo + kBel + r.text;
      break;
    case Reply::Kind::Executing:
      datagram = echo + "Executing";
      break;
    case Reply::Kind::Input:  // the ":" prompt travels in the datagram
      datagram = echo + r.text + ":";
      break;
    default:
      datagram = echo + r.text;
      break;
  }
  if (r.afterEcho) r.afterEcho();
  // The command has already run here, so a dropped answer still leaves its effects.
  if (c_.DropThisAnswer() || !c_.Pause(faults.delay)) return;
  if (faults.garbage) Send(from, "\x7f\xfe~?");
  Send(from, datagram);
  // A long command answers twice: "Executing" at once, then the return code after r.work, under
  // the same echo.
  if (r.kind == Reply::Kind::Executing) {
    if (!c_.Pause(r.work)) return;
    Send(from, echo + "ReturnCode: " + r.text);
  }
}

}  // namespace sim
