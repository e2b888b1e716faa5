// TFTP client (octet mode, one block in flight) on its own thread and its own socket; reports go
// to the requesting thread as the library's reply message.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "plat/udp.h"

namespace kobalink {

class Engine;

class TftpTransfer {
 public:
  explicit TftpTransfer(Engine& engine) : e_(engine) {}
  ~TftpTransfer() { Stop(); }
  TftpTransfer(const TftpTransfer&) = delete;
  TftpTransfer& operator=(const TftpTransfer&) = delete;

  bool Start(std::uint32_t requester, std::string pcFile, std::string remoteFile, bool toPc,
             plat::UdpEndpoint server, std::uint32_t resendMs);
  // Ends the transfer at its next pass without a report.
  void Cancel() { running_ = false; }
  // Cancels and waits for the thread.
  void Stop();
  bool Running() const { return running_; }

 private:
  void Run();
  void Report(std::uintptr_t wParam, std::intptr_t lParam);
  void ReportError(const std::string& text);
  void FlushProgress();

  Engine& e_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::uint32_t requester_ = 0;
  std::string pcFile_, remoteFile_;
  bool toPc_ = false;
  plat::UdpEndpoint server_;
  std::uint32_t resendMs_ = 1000;
  std::intptr_t pendingProgress_ = 0;
  std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace kobalink
