// The transports of the simulated controller.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/controller.h"

namespace sim {

// The command interpreter on UDP: one datagram a command, answered from the same port with the
// echo, a NUL and the reply.
class UdpCiServer {
 public:
  explicit UdpCiServer(Controller& c) : c_(c) {}
  ~UdpCiServer() { Stop(); }
  bool Start(const std::string& address, std::uint16_t port, std::string* error);
  void Stop();

 private:
  void Loop();
  void Handle(const sockaddr_in& from, std::string data);
  void Send(const sockaddr_in& to, const std::string& datagram);

  Controller& c_;
  int fd_ = -1;
  std::thread thread_;
};

// One serial line: a pty of our own or a serial device. Echo, prompts, probe and break,
// baud rate and pacing.
class SerialServer {
 public:
  explicit SerialServer(Controller& c);
  ~SerialServer();
  bool Start(std::string* error);
  void Stop();
  std::string SlavePath() const { return slavePath_; }
  void Write(std::string_view bytes) { Send(bytes); }

 private:
  struct Line;
  void Loop();
  void OnByte(unsigned char c);
  void OnBreak();
  void RunLine();
  void RunFrame();
  // From the loop: no sooner than the byte being handled has arrived.
  void Answer(std::string_view bytes) { Send(bytes, byteDue_); }
  void Send(std::string_view bytes, std::chrono::steady_clock::time_point notBefore = {});
  void SendBanner();
  bool PauseUntil(std::chrono::steady_clock::time_point t);
  // The controller's think time d, counted from the arrival of the byte being handled.
  bool AnswerDelay(std::chrono::nanoseconds d);

  Controller& c_;
  std::unique_ptr<Line> line_;
  std::string slavePath_;
  std::thread thread_;

  std::string text_;   // command being typed
  std::string frame_;  // binary frame being received
  bool percentHeld_ = false;
  bool inFrame_ = false;
  bool swallowCr_ = false;
  std::chrono::steady_clock::time_point inputFree_{};
  std::chrono::steady_clock::time_point byteDue_{};  // when the byte being handled arrived
  std::mutex sendMutex_;  // the interpreter and line modes write from their own threads
};

// TFTP (octet mode) for the drives: from port 69, or from a port of its own per transfer.
class TftpServer {
 public:
  explicit TftpServer(Controller& c);
  ~TftpServer();
  bool Start(const std::string& address, std::uint16_t port, bool newPortPerTransfer, std::string* error);
  void Stop();

 private:
  struct Transfer;
  void Loop();
  void OnRequest(int fd, const sockaddr_in& from, const std::string& pkt);
  void OnPacket(Transfer& t, const sockaddr_in& from, const std::string& pkt);
  void SendError(int fd, const sockaddr_in& to, int code, const std::string& text);
  void SendLast(Transfer& t);
  void Finish(Transfer& t, bool ok);

  Controller& c_;
  std::uint32_t addr_ = 0;
  int fd_ = -1;
  int strayFd_ = -1;  // the foreign port of the stray-packet fault
  bool newPort_ = false;
  std::thread thread_;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // by client address and port
  struct Later {
    std::chrono::steady_clock::time_point due;
    int fd;
    sockaddr_in to;
    std::string packet;
  };
  std::vector<Later> later_;  // packets held back by the delay fault
  void SendPacket(int fd, const sockaddr_in& to, const std::string& packet);
};

bool ParseAddress(const std::string& text, std::uint32_t& out);
bool WaitReadable(int fd, std::chrono::milliseconds timeout);

}  // namespace sim
