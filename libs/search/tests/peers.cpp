/*
 * Builds blank-padded answer datagrams and runs two UDP endpoints whose receive threads share
 * their results with the calling thread under a mutex. Inbox keeps datagrams in arrival order and
 * wakes its waiters; Echo counts each one and sends it back. Both can be fenced: a marker is sent
 * to the endpoint's own bound address, and once it has come through, the receive thread is done
 * with what arrived before it. Open therefore has to succeed before a fence is used.
 */
#include "peers.h"

#include <algorithm>
#include <atomic>

namespace peer {

std::uint32_t Loopback(int a, int b) {
  // Loopback(1, 2) gives 0x7F0A0102. Both arguments must lie in 0 to 255, or their bits spill into
  // the neighbouring octet.
  return (127u << 24) | (10u << 16) | (static_cast<std::uint32_t>(a) << 8) | static_cast<std::uint32_t>(b);
}

std::string Answer(const AnswerFields& f) {
  // Built with at least 318 bytes so that every put starts inside the string, then cut: a length
  // of 253 drops the last 65.
  std::string d(std::max<std::size_t>(f.length, 318), ' ');
  auto put = [&](std::size_t at, const std::string& s, std::size_t width) { d.replace(at, std::min(s.size(), width), s.substr(0, width)); };
  put(0, f.prefix, 14);
  put(14, f.adapter, 16);
  put(30, f.address, 16);
  put(62, f.name, 64);
  put(126, f.type, 64);
  put(190, f.version, 64);
  put(254, f.freeText, d.size() - 254);
  d.resize(f.length);
  return d;
}

bool Inbox::Open(std::uint32_t addr, std::uint16_t port, bool broadcast) {
  if (!sock_.Open(addr, port, broadcast, true)) return false;
  return sock_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view data) {
    std::lock_guard<std::mutex> g(mu_);
    got_.emplace_back(from, std::string(data));
    cv_.notify_all();
  });
}

std::vector<std::string> Inbox::WaitFor(std::size_t n, std::chrono::milliseconds timeout, std::string_view prefix) {
  std::unique_lock<std::mutex> g(mu_);
  auto matching = [&] {
    std::vector<std::string> out;
    for (const auto& [from, d] : got_)
      if (d.compare(0, prefix.size(), prefix) == 0) out.push_back(d);
    return out;
  };
  cv_.wait_for(g, timeout, [&] { return matching().size() >= n; });
  return matching();
}

std::vector<std::string> Inbox::TakeAfterFence(plat::UdpSocket& from, bool* ok, std::chrono::milliseconds timeout) {
  static std::atomic<unsigned> serial{0};
  const std::string marker = "fence " + std::to_string(++serial);
  std::vector<std::string> out;
  *ok = from.SendTo(sock_.Local(), marker);
  if (!*ok) return out;
  std::unique_lock<std::mutex> g(mu_);
  auto at = [&] {
    return std::find_if(got_.begin(), got_.end(), [&](const auto& e) { return e.second == marker; });
  };
  *ok = cv_.wait_for(g, timeout, [&] { return at() != got_.end(); });
  if (!*ok) return out;
  // Looked up again under the lock, because got_ may have grown and moved its elements during the
  // wait.
  const auto end = at();
  for (auto it = got_.begin(); it != end; ++it) out.push_back(std::move(it->second));
  got_.erase(got_.begin(), end + 1);
  return out;
}

std::vector<std::string> Inbox::Take() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  for (auto& [from, d] : got_) out.push_back(std::move(d));
  got_.clear();
  return out;
}

bool Echo::Open(std::uint32_t addr, std::uint16_t port) {
  if (!fence_.Open(addr, 0) || !sock_.Open(addr, port)) return false;
  // Set before the receiver starts, so its thread can read it without the lock.
  fenceFrom_ = fence_.Local();
  return sock_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view data) {
    if (from != fenceFrom_) {
      std::lock_guard<std::mutex> g(mu_);
      ++count_;
    }
    sock_.SendTo(from, data);
  });
}

bool Echo::Fence(std::chrono::milliseconds timeout) {
  static const std::string kMarker = "fence";
  if (!fence_.SendTo(sock_.Local(), kMarker)) return false;
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buf[64];
  for (;;) {
    // Recomputed each round, so stray datagrams cannot stretch the timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    plat::UdpEndpoint from;
    const long n = fence_.RecvFrom(buf, sizeof buf, from, left);
    if (n < 0) return false;
    if (from == sock_.Local() && std::string_view(buf, static_cast<std::size_t>(n)) == kMarker) return true;
  }
}

int Echo::Count() {
  std::lock_guard<std::mutex> g(mu_);
  return count_;
}

}  // namespace peer
