// The controller's side of the network search: a query on UDP 990 is answered with a broadcast
// that describes the controller in fixed-width blank-padded fields, and UDP 7 echoes every
// datagram so that searching PCs see the controller alive. On with the option "search".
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
    std::uint32_t bind = 0;
    if (!plat::ParseIPv4(Option(o, "search.bind", "0.0.0.0"), bind) ||
        !plat::ParseIPv4(Option(o, "search.broadcast", "255.255.255.255"), broadcast_))
      return false;
    char mac[13];
    std::snprintf(mac, sizeof mac, "025A%08X", address_);  // locally administered, one per address
    mac_ = Option(o, "search.mac", mac);
    // Every participant listens on 990 at once: reuse, and broadcast for the answers.
    if (!search_.Open(bind, kSearchPort, true, true)) return false;
    if (!echo_.Open(address_, kEchoPort)) return false;
    search_.StartReceiver([this](const plat::UdpEndpoint&, std::string_view d) { OnSearch(d); });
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
  void OnSearch(std::string_view d) {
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
    search_.SendTo({broadcast_, kSearchPort}, a);
  }

  Controller* c_ = nullptr;
  std::uint32_t address_ = 0, broadcast_ = 0;
  std::string mac_;
  plat::UdpSocket search_, echo_;
};

const Extension searchExtension("search", [](Controller& c) {
  if (c.GetOptions().extensions.count("search")) c.AddService(std::make_unique<SearchResponder>());
});

}  // namespace
}  // namespace sim
