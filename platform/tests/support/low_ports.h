// Whether this process may serve on a port below 1024: as root, with the capability, or in a
// user and network namespace of its own (ctest runs every test in one). Tests that serve the
// controller's ports skip with the reason where it may not.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testsupport {

// Empty where UDP `port` may be bound; otherwise why not. A port already taken still counts as
// allowed: the kernel checks the privilege first.
inline std::string LowPortRefused(int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return "no UDP socket";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool refused = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EACCES;
  ::close(fd);
  if (!refused) return {};
  return "UDP port " + std::to_string(port) +
         " needs root, the capability to bind low ports or a network namespace of the test's own (ctest gives one)";
}

}  // namespace testsupport
