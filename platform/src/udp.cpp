// UDP sockets over IPv4, with a receive thread that a stop event can end at once.
#include "plat/udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "cancellable_fd.h"
#include "plat/sync.h"
#include "plat/text.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string ErrnoText(const std::string& what, int err) { return what + ": " + SystemErrorText(err); }

sockaddr_in ToSockaddr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  return sa;
}

std::string EndpointText(const UdpEndpoint& e) { return FormatIPv4(e.addr) + ":" + std::to_string(e.port); }

// Reads until the non-blocking descriptor has nothing left, so an old signal cannot wake the next
// poll.
void Drain(int efd) {
  eventfd_t v;
  while (eventfd_read(efd, &v) == 0) {
  }
}

}  // namespace

// Accepts exactly four decimal parts with nothing before or after, and writes out only on success.
// Leading zeros are allowed and do not mean octal: "010" is 10.
bool ParseIPv4(std::string_view text, std::uint32_t& out) {
  std::uint32_t addr = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    unsigned v = 0;
    // Stopping at four digits keeps v from overflowing while still letting the check below see
    // that the part is too long.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || v > 255) return false;
    addr = (addr << 8) | v;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  out = addr;
  return true;
}

std::string FormatIPv4(std::uint32_t addr) {
  return std::to_string(addr >> 24) + "." + std::to_string((addr >> 16) & 0xFF) + "." +
         std::to_string((addr >> 8) & 0xFF) + "." + std::to_string(addr & 0xFF);
}

// busy counts the RecvFrom calls using fd.
struct UdpSocket::Impl : detail::CancellableFd {
  Impl() : CancellableFd("socket not open") {}

  std::thread receiver;
  int stopFd = -1;
  // Atomic because StopReceiver clears it without holding mu.
  std::atomic<bool> receiving{false};

  // Body of the receive thread. It works on its own copy of the descriptor, which stays open
  // because Close joins this thread before closing it.
  void Run(int sock, Handler handler) {
    std::vector<char> buf(65536);
    for (;;) {
      // No timeout is needed: a write to stopFd wakes the poll at once.
      pollfd p[2] = {{sock, POLLIN, 0}, {stopFd, POLLIN, 0}};
      const int r = poll(p, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(ErrnoText("receive", errno));
        return;
      }
      // Stop is tested before the socket, so datagrams still queued are not delivered after a stop
      // request. The event is left unread here; StartReceiver drains it.
      if (p[1].revents & POLLIN) return;
      if (p[0].revents & POLLNVAL) return;
      if (!(p[0].revents & (POLLIN | POLLERR))) continue;
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      // MSG_DONTWAIT keeps the thread from blocking here, out of reach of stopFd, if the datagram
      // is gone after poll reported it.
      const ssize_t n = recvfrom(sock, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
      if (n < 0) {
        // A queued ICMP error or a spurious wake-up; the socket stays usable.
        if (errno != EAGAIN && errno != EINTR) Fail(ErrnoText("receive", errno));
        continue;
      }
      const UdpEndpoint from{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
      // The view points into the reused buffer, so the handler must copy whatever it wants to keep
      // after returning.
      handler(from, std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
  }
};

UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>()) {
  impl_->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UdpSocket::~UdpSocket() {
  Close();
  if (impl_->stopFd >= 0) close(impl_->stopFd);
}

bool UdpSocket::Open(std::uint32_t addr, std::uint16_t port, bool broadcast, bool reuse) {
  // Reopening drops the previous socket first, even if the new one then fails to open.
  Close();
  Impl& d = *impl_;
  if (d.cancelFd < 0 || d.stopFd < 0) {
    d.Fail("no event descriptor for cancelling");
    return false;
  }
  const UdpEndpoint local{addr, port};
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    d.Fail(ErrnoText("socket", errno));
    return false;
  }
  const int one = 1;
  // Both options are set before bind, as address reuse has no effect on a bind already made.
  if ((reuse && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
      (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)) {
    d.Fail(ErrnoText("socket options", errno));
    close(fd);
    return false;
  }
  const sockaddr_in sa = ToSockaddr(addr, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    d.Fail(ErrnoText("bind " + EndpointText(local), errno));
    close(fd);
    return false;
  }
  // Without this, a cancel request from earlier use could end the first RecvFrom on the new
  // socket.
  d.ClearCancel();
  std::lock_guard<std::mutex> lock(d.mu);
  d.fd = fd;
  return true;
}

void UdpSocket::Close() {
  // Must come before mu is taken, because StopReceiver locks it too.
  StopReceiver();
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mu);
  // RecvFrom polls the descriptor without holding mu, so it may be closed only once no such call
  // is using it; otherwise a reused number could refer to something else.
  if (!d.CancelAndWaitIdle(lock)) return;
  close(d.fd);
  d.fd = -1;
}

bool UdpSocket::IsOpen() const { return impl_->IsOpen(); }

// Asks the system rather than remembering Open's arguments, so a port of 0 shows up as the one
// actually assigned. Gives an empty endpoint when closed.
UdpEndpoint UdpSocket::Local() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->fd < 0) return {};
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

bool UdpSocket::SendTo(const UdpEndpoint& to, const void* data, std::size_t size) {
  Impl& d = *impl_;
  if (to.addr == 0 || to.port == 0) {
    d.Fail("no destination: " + EndpointText(to));
    return false;
  }
  // Held for the whole send, including the wait for room, so Close cannot take the descriptor away
  // midway.
  std::lock_guard<std::mutex> lock(d.mu);
  if (d.FailIfClosed()) return false;
  const sockaddr_in sa = ToSockaddr(to.addr, to.port);
  for (;;) {
    const ssize_t n = sendto(d.fd, data, size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return static_cast<std::size_t>(n) == size;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // Send buffer full: wait briefly for room; a datagram socket drains fast.
      pollfd p{d.fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    d.Fail(ErrnoText("send to " + EndpointText(to), errno));
    return false;
  }
}

// Returns the datagram's size, 0 on timeout or -1 on failure. An empty datagram also gives 0, but
// only a received one writes from.
long UdpSocket::RecvFrom(void* buf, std::size_t size, UdpEndpoint& from, std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  int fd;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (d.FailIfClosed()) return -1;
    // Two readers would split the datagrams between them unpredictably, so only one way of
    // receiving is allowed at a time.
    if (d.receiving) {
      d.Fail("the receive thread takes the datagrams");
      return -1;
    }
    fd = d.fd;
    // Counted under the same lock that read fd, so Close cannot slip in between; Release below
    // must follow on every path out of the loop.
    ++d.busy;
  }
  const auto deadline = Clock::now() + std::max(timeout, milliseconds(0));
  long result = 0;
  for (;;) {
    if (d.FailIfCancelled()) {
      result = -1;
      break;
    }
    // Wait first and read only what is there: a datagram seldom waits already (a reply comes
    // after the request), so a read first would mostly fail.
    const auto left = std::max<long long>(0, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
    pollfd p[2] = {{fd, POLLIN, 0}, {d.cancelFd, POLLIN, 0}};
    // Waiting at most a second per round keeps the value within int for long timeouts; the loop
    // goes on until the deadline.
    const int ready = poll(p, 2, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) {
      d.Fail(ErrnoText("receive", errno));
      result = -1;
      break;
    }
    if (ready > 0 && (p[0].revents & (POLLIN | POLLERR)) != 0) {
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      const ssize_t n = recvfrom(fd, buf, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
      if (n >= 0) {
        from = {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
        result = n;
        break;
      }
      // The datagram may have vanished after poll reported it; such cases go back to waiting for
      // the time that is left.
      if (errno != EAGAIN && errno != EINTR) {
        d.Fail(ErrnoText("receive", errno));
        result = -1;
        break;
      }
    }
    // Tested after the poll, so a timeout of 0 still looks once for a waiting datagram.
    if (left == 0) break;
  }
  d.Release();
  return result;
}

void UdpSocket::Cancel() { impl_->Cancel(); }

bool UdpSocket::StartReceiver(Handler handler) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.mu);
  if (d.FailIfClosed()) return false;
  // A thread that ended by itself remains joinable, so StopReceiver is needed before another
  // start.
  if (d.receiving || d.receiver.joinable()) {
    d.Fail("receive thread already running");
    return false;
  }
  if (!handler) {
    d.Fail("no handler");
    return false;
  }
  // The last stop left its count in the event; undrained, it would end the new thread at once.
  Drain(d.stopFd);
  // Set before the thread starts, so no RecvFrom can get in once mu is released.
  d.receiving = true;
  const int fd = d.fd;
  if (!StartThread(d.receiver, [&d, fd, h = std::move(handler)]() mutable { d.Run(fd, std::move(h)); })) {
    d.receiving = false;
    d.Fail("cannot start the receive thread");
    return false;
  }
  return true;
}

// Waits for a handler call in progress to finish, so it must not be called from the handler: a
// thread cannot join itself.
void UdpSocket::StopReceiver() {
  Impl& d = *impl_;
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (!d.receiver.joinable()) return;
    // Moved out so that the join runs without mu, which the handler may need, for example to call
    // SendTo. A second caller finds nothing joinable and returns.
    t = std::move(d.receiver);
  }
  eventfd_write(d.stopFd, 1);
  t.join();
  // Cleared only after the join, so RecvFrom stays refused while the thread may still be reading.
  d.receiving = false;
}

std::string UdpSocket::Error() const { return impl_->Error(); }

}  // namespace plat
