// Scripted controllers for the tests: a UDP one on its own loopback address and one on the far
// end of a pty pair. Each hands every received command to a script that says what to answer.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/messages.h"
#include "plat/serial.h"
#include "plat/udp.h"

namespace testpeer {

using namespace std::chrono_literals;

std::uint32_t Loopback(int n);  // 127.8.R.n
void MoveToAnotherBlock();

class UdpController {
 public:
  // The script gets one command and returns the datagrams to answer with (may be empty).
  using Script = std::function<std::vector<std::string>(const std::string& command)>;
  UdpController(int loopback, std::uint16_t port, Script script);
  ~UdpController();
  std::vector<std::string> Commands();
  void Send(const std::string& datagram);  // to the last client
  std::uint32_t Address() const { return addr_; }
  std::string Connection() const { return "TCPIP " + plat::FormatIPv4(addr_); }
  plat::UdpEndpoint Client() {
    std::lock_guard<std::mutex> g(m_);
    return client_;
  }

 private:
  std::uint32_t addr_;
  plat::UdpSocket sock_;
  Script script_;
  std::mutex m_;
  std::vector<std::string> commands_;
  plat::UdpEndpoint client_;
};

class PtyController {
 public:
  // Called for each command line (without its CR) and for the probe byte; returns the bytes to
  // write back. Breaks are counted.
  using Script = std::function<std::string(const std::string& command)>;
  explicit PtyController(Script script);
  ~PtyController();
  const std::string& SlavePath() const { return pair_.slavePath; }
  std::vector<std::string> Commands();
  unsigned long Breaks() const { return port_.BreakCount(); }
  unsigned Baud() const { return port_.Baud(); }
  // Raw bytes that ended no command yet (what the client wrote last).
  std::string Pending();
  void Write(const std::string& bytes) { port_.Write(bytes); }
  // Commands that carry binary data (frames of a known length) are told apart by this hook:
  // given the bytes so far, it returns the frame length once it knows one, else 0.
  std::function<std::size_t(const std::string&)> frameLength;
  // Pacing of the answers in bytes per second (0: as fast as possible).
  std::atomic<unsigned> pace{0};

 private:
  void Run();
  plat::PtyPair pair_;
  plat::SerialPort port_;
  Script script_;
  std::thread thread_;
  std::atomic<bool> run_{true};
  std::mutex m_;
  std::vector<std::string> commands_;
  std::string pending_;
};

// Waits on the calling thread for the next reply message; nullopt on time-out.
struct Reply {
  std::uint32_t flags = 0;
  plat::Atom atom = 0;
  std::string text;
  std::intptr_t cookie = 0;
  plat::WPARAM wParam = 0;
};
std::optional<Reply> WaitReply(unsigned message, std::chrono::milliseconds timeout);

}  // namespace testpeer
