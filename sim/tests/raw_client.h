// A few lines of client for the tests: datagrams to the controller and a pty end, nothing of
// the access library.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "plat/serial.h"
#include "sim/controller.h"

namespace simtest {

using namespace std::chrono_literals;

// Loopback addresses of this label: 127.7.R.n, n one per test, R one per test process.
std::string Loopback(int n);
// For a test whose address is taken by a run in another checkout: pick another R.
void MoveToAnotherBlock();
bool AddressTaken(const std::string& error);

class UdpClient {
 public:
  explicit UdpClient(const std::string& address);  // binds to address, any port
  ~UdpClient();
  bool Send(const std::string& datagram, std::uint16_t port = 992);
  // One datagram; nullopt-like empty flag on time-out.
  bool Receive(std::string& out, std::chrono::milliseconds timeout = 2000ms, std::uint16_t* fromPort = nullptr);
  std::string Ask(const std::string& datagram, std::chrono::milliseconds timeout = 2000ms);
  std::uint16_t LocalPort() const;
  std::string address;

 private:
  int fd_ = -1;
};

// Reads from a serial end until `until` appears or the time is up; returns what came.
std::string ReadUntil(plat::SerialPort& port, const std::string& until, std::chrono::milliseconds timeout = 3000ms);
// Everything that arrives within the time.
std::string ReadFor(plat::SerialPort& port, std::chrono::milliseconds time);

// Checks done every 10 ms until it holds, for a state the controller reaches in its own time (a
// file renamed after the last ACK, the scan's next cycles); the limit only bounds a hang.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s);

// A controller with fresh drives in a temporary folder.
struct SimFixture {
  // Moves to another address block when the address is taken (unless told not to).
  explicit SimFixture(sim::Options o, bool moveWhenTaken = true);
  ~SimFixture();
  std::filesystem::path drives;
  std::unique_ptr<sim::Controller> controller;
  std::string error;
  bool started = false;
};

std::filesystem::path TempFolder(const std::string& tag);

const std::string kPrompt = "\r\n>\x11";

}  // namespace simtest
