// The benchmarks that serve the controller's ports run as root or in a network namespace of their
// own (unshare --user --map-root-user --net), whose loopback starts down: it is brought up here.
#pragma once
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace bench {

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
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(ctl, SIOCSIFFLAGS, &ifr) != 0)
      why = std::string("the loopback is down and cannot be brought up: ") + std::strerror(errno);
  }
  ::close(ctl);
  return why;
}

}  // namespace bench
