// The controller's side of the network search: a query on UDP 990 is answered with a datagram
// that describes the controller in fixed-width blank-padded fields, and UDP 7 echoes every
// datagram so that searching PCs see the controller alive. On with the option "search".
// It keeps to the controller's own address: it hears what is sent there and answers the asker,
// so that a simulated controller never speaks on the PC's network. A broadcast domain is opted
// into with "search.bind" (0.0.0.0 hears broadcasts) and "search.broadcast" (where answers go),
// which belong inside a network namespace of their own.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "sim/controller.h"
#include "plat/udp.h"

namespace sim {
namespace {

constexpr std::uint16_t kSearchPort = 990;
constexpr std::uint16_t kEchoPort = 7;

std::string Option(const Options& o, const std::string& key, const std::string& fallback) {
  const auto it = o.extensions.find(key);
  return it == o.extensions.end() ? fallback : it->second;
}

bool IsQuery(std::string_view d) {
  static constexpr std::string_view kHead = "whereareyou.";
  if (d.size() < 14) return false;
  for (std::size_t i = 0; i < kHead.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(d[i])) != kHead[i]) return false;
  return d[12] == '0' && d[13] == '1';
}

class SearchResponder : public Service {
 public:
  bool Start(Controller& c) override {
    c_ = &c;
    const Options& o = c.GetOptions();
    if (!plat::ParseIPv4(o.udpAddress, address_)) return false;  // answers name the controller's address
    std::uint32_t bind = address_;
    if (o.extensions.count("search.bind") && !plat::ParseIPv4(Option(o, "search.bind", ""), bind)) return false;
    if (o.extensions.count("search.broadcast")) {
      if (!plat::ParseIPv4(Option(o, "search.broadcast", ""), broadcast_)) return false;
      toBroadcast_ = true;
    }
    char mac[13];
    std::snprintf(mac, sizeof mac, "025A%08X", address_);  // locally administered, one per address
    mac_ = Option(o, "search.mac", mac);
    // Every participant listens on 990 at once: reuse; the broadcast option only when asked for.
    if (!search_.Open(bind, kSearchPort, toBroadcast_, true)) return false;
    if (!echo_.Open(address_, kEchoPort)) return false;
    search_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view d) { OnSearch(from, d); });
    echo_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view d) {
      if (!c_->GetFaults().silent) echo_.SendTo(from, d);
    });
    return true;
  }

  void Stop() override {
    search_.Close();
    echo_.Close();
  }

 private:
  void OnSearch(const plat::UdpEndpoint& from, std::string_view d) {
    if (!IsQuery(d) || c_->GetFaults().silent) return;
    const auto [project, cpu, major, minor] = c_->WithModel([](Model& m) {
      return std::make_tuple(m.identity.project, m.identity.platform, m.identity.kernelMajor, m.identity.kernelMinor);
    });
    std::string a(318, ' ');
    auto field = [&](std::size_t at, std::size_t width, const std::string& text) {
      a.replace(at, std::min(width, text.size()), text.substr(0, width));
    };
    char ip[20];
    std::snprintf(ip, sizeof ip, "%03u.%03u.%03u.%03u", address_ >> 24, (address_ >> 16) & 0xFF,
                  (address_ >> 8) & 0xFF, address_ & 0xFF);
    char kernel[16];
    std::snprintf(kernel, sizeof kernel, "V%d.%02d", major, minor);
    field(0, 14, "WhereAreYou.02");
    field(14, 16, mac_);
    field(30, 16, ip);
    field(62, 64, project);
    field(126, 64, "XKJ");
    field(190, 64, kernel);
    field(254, 64, cpu);
    if (toBroadcast_)
      search_.SendTo({broadcast_, kSearchPort}, a);
    else
      search_.SendTo(from, a);
  }

  Controller* c_ = nullptr;
  std::uint32_t address_ = 0, broadcast_ = 0;
  bool toBroadcast_ = false;
  std::string mac_;
  plat::UdpSocket search_, echo_;
};

const Extension searchExtension("search", {"search", "search.bind", "search.broadcast", "search.mac"}, [](Controller& c) {
  if (c.GetOptions().extensions.count("search")) c.AddService(std::make_unique<SearchResponder>());
});

}  // namespace
}  // namespace sim
