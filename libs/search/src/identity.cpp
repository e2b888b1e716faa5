// The PC's own identity from the system's interface list. A host-name lookup is no use here:
// Debian maps the host name to 127.0.1.1.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine.h"

namespace nesklar {

namespace {

// Cuts an alias label to the name its hardware entry carries: "eth0:1" gives "eth0", and a name
// without a colon comes back whole.
std::string BaseName(const char* ifname) {
  std::string n(ifname);
  const auto colon = n.find(':');  // an alias shares its adapter's hardware address
  return colon == std::string::npos ? n : n.substr(0, colon);
}

}  // namespace

// Two passes over one interface list. The first collects broadcasts and picks the first IPv4
// address on an interface that is up and not loopback; the second looks for that interface's
// AF_PACKET entry, which holds the hardware address. Whatever isn't found keeps its OwnIdentity
// default.
OwnIdentity FindOwnIdentity() {
  OwnIdentity id;
  char host[64] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') id.computerName = host;

  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return id;
  std::string chosen;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    // The subnet's broadcast from address and mask: the list's broadcast field holds the
    // address itself where none was set.
    if (a->ifa_netmask != nullptr) {
      const std::uint32_t addr = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
      const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
      if ((~mask) > 1) id.broadcasts.push_back(addr | ~mask);  // /31 and /32 have none
    }
    // Once an address is chosen, the remaining entries only add broadcasts.
    if (!chosen.empty() || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text) == nullptr)
      continue;
    id.address = text;
    chosen = BaseName(a->ifa_name);
  }
  for (ifaddrs* a = list; a != nullptr && !chosen.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || chosen != a->ifa_name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // Only a six-byte hardware address fits the twelve hex digits of the adapter field; otherwise
    // the default stays.
    if (ll->sll_halen != 6) break;
    const unsigned char* m = ll->sll_addr;
    if ((m[0] | m[1] | m[2] | m[3] | m[4] | m[5]) == 0) break;
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    id.adapter = text;
    break;
  }
  freeifaddrs(list);
  return id;
}

std::array<char, kAnswerSize> BuildOwnAnswer(const OwnIdentity& id) {
  std::array<char, kAnswerSize> a;
  a.fill(' ');
  // Copies no terminating zero and cuts text at width, so a shorter field keeps its trailing
  // blanks.
  auto put = [&](std::size_t at, std::string_view text, std::size_t width) {
    std::memcpy(a.data() + at, text.data(), std::min(text.size(), width));
  };
  put(0, "WhereAreYou.02", 14);
  int o[4] = {0, 0, 0, 0};
  std::sscanf(id.address.c_str(), "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
  char padded[32];
  std::snprintf(padded, sizeof padded, "%03d.%03d.%03d.%03d ", o[0], o[1], o[2], o[3]);
  put(answer::kAddress, padded, 16);
  put(answer::kAdapter, id.adapter, 12);
  put(answer::kName, id.computerName.empty() ? std::string_view("Nesklar DLL") : id.computerName, 64);
  put(answer::kType, "Windows", 64);
  char version[32];
  std::snprintf(version, sizeof version, "Nesklar DLL v%d", kVersion);
  put(answer::kVersionText, version, 64);
  put(answer::kFreeText, "CPU", 64);
  return a;
}

}  // namespace nesklar
