// The file transfer engine's UDP road for the tests: the access library's TFTP transfer, then the
// time stamp of the controller file, reported as the engine reports. The engine itself (with its
// binary and text blocks for serial links) is not part of this folder.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "download/runner.h"

class TftpTestEngine : public download::TransferEngine {
 public:
  ~TftpTestEngine() override;
  int Start(CInterfaceCI& ci, const std::string& destination, const std::string& source, plat::HWND window,
            std::uint32_t cookie, int direction, plat::ThreadId thread) override;
  void Stop() override { cancel_ = true; }
  // Called on the engine thread when a transfer begins (tests inject faults there).
  std::function<void(const std::string& controllerFile)> onStart;
  int started = 0;

 private:
  void Run(CInterfaceCI* ci, std::string pc, std::string remote, int direction, plat::ThreadId owner,
           std::uint32_t cookie);
  std::thread thread_;
  std::atomic<bool> cancel_{false};
};
