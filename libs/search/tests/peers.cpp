#include "peers.h"

namespace peer {

std::uint32_t Loopback(int a, int b) {
  return (127u << 24) | (10u << 16) | (static_cast<std::uint32_t>(a) << 8) | static_cast<std::uint32_t>(b);
}

std::string Answer(const AnswerFields& f) {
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

std::vector<std::string> Inbox::Take() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<std::string> out;
  for (auto& [from, d] : got_) out.push_back(std::move(d));
  got_.clear();
  return out;
}

bool Echo::Open(std::uint32_t addr, std::uint16_t port) {
  if (!sock_.Open(addr, port)) return false;
  return sock_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view data) {
    {
      std::lock_guard<std::mutex> g(mu_);
      ++count_;
    }
    sock_.SendTo(from, data);
  });
}

int Echo::Count() {
  std::lock_guard<std::mutex> g(mu_);
  return count_;
}

}  // namespace peer
