// The worker thread of a download or update: runs a Sequence with the window's CInterfaceCI and
// the file transfer engine, reports status, progress and its end to the window by posting.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download/sequence.h"
#include "plat/messages.h"

class CInterfaceCI;

namespace download {

// The file transfer engine's face as the sequences use it: one transfer at a time; progress and
// completion come back to the owner thread as ZVK4FTPWindowMsgProgress (wParam percent) and
// ZVK4FTPWindowMsgComplete (wParam result code), lParam the cookie.
class TransferEngine {
 public:
  virtual ~TransferEngine() = default;
  virtual int Start(CInterfaceCI& ci, const std::string& destination, const std::string& source, plat::HWND window,
                    std::uint32_t cookie, int direction, plat::ThreadId thread) = 0;
  virtual void Stop() = 0;
};

unsigned FtpProgressMessage();
unsigned FtpCompleteMessage();

class SequenceRunner {
 public:
  using PrintFn = std::function<void(const std::string& text)>;

  SequenceRunner() = default;
  // Never leaves a worker behind that still uses the window's interface.
  ~SequenceRunner();
  SequenceRunner(const SequenceRunner&) = delete;
  SequenceRunner& operator=(const SequenceRunner&) = delete;

  // statusMessage: ZVK4DownloadMsgWhatName or ZVK4UpdateMsgWhatName. False when the worker did
  // not start. At its end the worker posts WM_COMMAND IDCANCEL to the window.
  bool Start(SequenceSetup setup, CInterfaceCI& ci, TransferEngine& engine, plat::HWND window, unsigned statusMessage,
             PrintFn print);
  void RequestCancel() { cancelRequested_ = true; }
  // True while the worker's thread id is set.
  bool Running() const { return threadId_.load() != 0; }
  // Waits up to timeout for the worker to clear its id, checking every 100 ms.
  bool WaitForEnd(std::chrono::milliseconds timeout);
  void Join();

  std::string StatusText() const;
  int Result() const { return result_.load(); }

 private:
  void Run(SequenceSetup setup, CInterfaceCI* ci, TransferEngine* engine);

  plat::HWND window_ = 0;
  unsigned statusMessage_ = 0;
  PrintFn print_;
  std::thread thread_;
  std::atomic<plat::ThreadId> threadId_{0};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<int> result_{0};
  mutable std::mutex statusMutex_;
  std::string status_;
};

}  // namespace download
