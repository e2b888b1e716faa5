// The benchmarks that serve the controller's ports run as root or in a network namespace of their
// own (unshare --user --map-root-user --net), whose loopback starts down: it is brought up here.
// As in the tests' namespace, the loopback of such a namespace also gets the documentation address
// 192.0.2.1, so that the resolver sees a configured IPv4 address (AI_ADDRCONFIG, which Debian's
// TFTP server asks for, leaves loopback addresses out); nothing is routed beyond the loopback.
#pragma once
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace bench {

inline bool SetLoopbackAddress(int ctl, unsigned long request, const char* label, const char* address) {
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, label);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &sin.sin_addr);
  std::memcpy(&ifr.ifr_addr, &sin, sizeof sin);
  return ::ioctl(ctl, request, &ifr) == 0 || errno == EEXIST;
}

// Empty when the loopback is up (or has just been brought up); otherwise why it is not.
inline std::string LoopbackUp() {
  const int ctl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (ctl < 0) return std::string("no socket: ") + std::strerror(errno);
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  std::string why;
  if (::ioctl(ctl, SIOCGIFFLAGS, &ifr) != 0) {
    why = std::string("the loopback's state: ") + std::strerror(errno);
  } else if (!(ifr.ifr_flags & IFF_UP)) {
    // A loopback that is down is a new namespace's: the machine's own is never touched.
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(ctl, SIOCSIFFLAGS, &ifr) != 0)
      why = std::string("the loopback is down and cannot be brought up: ") + std::strerror(errno);
    else if (!SetLoopbackAddress(ctl, SIOCSIFADDR, "lo:zvk", "192.0.2.1") ||
             !SetLoopbackAddress(ctl, SIOCSIFNETMASK, "lo:zvk", "255.255.255.255"))
      why = std::string("the loopback has no address besides its own and cannot get 192.0.2.1: ") +
            std::strerror(errno);
  }
  ::close(ctl);
  return why;
}

}  // namespace bench
