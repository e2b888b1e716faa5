// The other side of the search protocol for the tests, written from the wire format: answers as
// a controller or a PC would send them, a socket that collects datagrams, an echo service.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plat/udp.h"

namespace peer {

using namespace std::chrono_literals;

std::uint32_t Loopback(int a, int b);  // 127.10.a.b: this label's own loopback range

struct AnswerFields {
  std::string adapter = "00A0F7001122";
  std::string address = "192.168.000.017";
  std::string name = "PUMPS";
  std::string type = "XKJ";
  std::string version = "V2.25";
  std::string freeText = "QXW2";
  std::string prefix = "WhereAreYou.02";
  std::size_t length = 318;  // cut or filled with blanks to this many bytes
};
// Every field blank-padded to its width; the free text runs to the end of the datagram.
std::string Answer(const AnswerFields& f);

// Collects every datagram a socket receives.
class Inbox {
 public:
  ~Inbox() { Close(); }  // the receive thread ends before the members it uses
  bool Open(std::uint32_t addr, std::uint16_t port, bool broadcast = false);
  void Close() { sock_.Close(); }
  plat::UdpSocket& Socket() { return sock_; }
  // Waits until n datagrams that pass the filter have come; returns them all.
  std::vector<std::string> WaitFor(std::size_t n, std::chrono::milliseconds timeout = 10s,
                                   std::string_view prefix = {});
  std::vector<std::string> Take();
  // Sends a marker from `from` and waits for it: what arrives before it was sent before it.
  // Returns (and removes) everything received before the marker; false in *ok when it never came.
  std::vector<std::string> TakeAfterFence(plat::UdpSocket& from, bool* ok, std::chrono::milliseconds timeout = 10s);

 private:
  plat::UdpSocket sock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<plat::UdpEndpoint, std::string>> got_;
};

// Echo service: returns each datagram to its sender.
class Echo {
 public:
  ~Echo() { sock_.Close(); }  // the receive thread ends before the members it uses
  bool Open(std::uint32_t addr, std::uint16_t port = 7);
  int Count();  // datagrams echoed, the fence's own not among them
  // Returns when every datagram that reached the service before the call has been echoed and
  // counted: a marker of our own comes back after them. False when it did not come back.
  bool Fence(std::chrono::milliseconds timeout = 10s);

 private:
  plat::UdpSocket sock_;
  plat::UdpSocket fence_;
  plat::UdpEndpoint fenceFrom_;
  std::mutex mu_;
  int count_ = 0;
};

}  // namespace peer
