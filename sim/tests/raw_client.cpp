/*
 * Gives the tests their own ends of the line, a UDP socket and timed reads on a serial port, and a
 * fixture that starts a controller on fresh drives. All addresses come from one block number
 * shared by the whole process. Loopback() reads it at each call, so a move changes later results
 * while strings already built keep the old block. SimFixture may move while it starts, so a
 * client's address must be worked out after the fixture is built.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

namespace simtest {

namespace {
// Other checkouts on the machine may run the same tests at the same time: each test process
// starts in its own block 127.7.R.0/24 and moves to another when its address is taken.
std::atomic<int> g_block{static_cast<int>(::getpid() % 250) + 1};
}  // namespace

std::string Loopback(int n) { return "127.7." + std::to_string(g_block.load()) + "." + std::to_string(n); }

void MoveToAnotherBlock() {
  // Static, so that repeated moves go on in one random sequence; the process id in the seed sets
  // apart test processes started in the same second.
  static std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
  int next = g_block;
  while (next == g_block) next = static_cast<int>(rng() % 250) + 1;
  g_block = next;
}

bool AddressTaken(const std::string& error) { return error.find("Address already in use") != std::string::npos; }

UdpClient::UdpClient(const std::string& a) : address(a) {
  // The port stays 0 in the address below, so the system picks a free one and the client can share
  // the controller's IP address.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, a.c_str(), &sa.sin_addr);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

UdpClient::~UdpClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpClient::Send(const std::string& d, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  return ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(d.size());
}

bool UdpClient::Receive(std::string& out, std::chrono::milliseconds timeout, std::uint16_t* fromPort) {
  pollfd p{fd_, POLLIN, 0};
  // Zero is a time-out and a negative value an error; both count as nothing received.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return false;
  // Copies by length, since replies hold a NUL between echo and text.
  out.assign(buf, static_cast<std::size_t>(n));
  if (fromPort) *fromPort = ntohs(from.sin_port);
  return true;
}

std::string UdpClient::Ask(const std::string& d, std::chrono::milliseconds timeout) {
  std::string r;
  if (!Send(d) || !Receive(r, timeout)) return "<no answer>";
  return r;
}

std::uint16_t UdpClient::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

std::string ReadUntil(plat::SerialPort& port, const std::string& until, std::chrono::milliseconds timeout) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buf[512];
  // Searches all the text so far, so a mark split over two reads is still found. On a time-out the
  // caller gets what came, which shows up in the failed comparison.
  while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    long n = port.Read(buf, sizeof buf, 50ms);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is checked at least once even with a limit of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string ReadFor(plat::SerialPort& port, std::chrono::milliseconds time) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + time;
  char buf[512];
  while (std::chrono::steady_clock::now() < end) {
    long n = port.Read(buf, sizeof buf, 20ms);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::filesystem::path TempFolder(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("zvksim-" + tag + "-XXXXXX")).string();
  // mkdtemp writes the final name over the XXXXXX, hence the writable string; a failure gives an
  // empty path.
  char* made = ::mkdtemp(tmpl.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

SimFixture::SimFixture(sim::Options o, bool moveWhenTaken) {
  drives = TempFolder("drives");
  o.drivesRoot = drives;
  for (int attempt = 0; attempt < 10; ++attempt) {
    controller = std::make_unique<sim::Controller>(o);
    started = controller->Start(&error);
    // Only a taken address is worth another try. Without a UDP address a move would change
    // nothing.
    if (started || !moveWhenTaken || o.udpAddress.empty() || !AddressTaken(error)) break;
    const int host = std::stoi(o.udpAddress.substr(o.udpAddress.rfind('.') + 1));
    MoveToAnotherBlock();
    o.udpAddress = Loopback(host);
  }
}

SimFixture::~SimFixture() {
  // The controller goes first; as a member it would otherwise outlive this body and still be there
  // while its drives are deleted.
  controller.reset();
  std::error_code ec;
  std::filesystem::remove_all(drives, ec);
}

}  // namespace simtest
