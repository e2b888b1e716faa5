// What the serial port and the UDP socket share: one descriptor that long calls use while
// another thread may cancel them or close it, and the text of the last failure.
#pragma once
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace plat::detail {

struct CancellableFd {
  // notOpen: the failure text of a call on a closed descriptor.
  explicit CancellableFd(const char* notOpen)
      : cancelFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), notOpen_(notOpen) {}
  ~CancellableFd() {
    if (cancelFd >= 0) close(cancelFd);
  }
  CancellableFd(const CancellableFd&) = delete;
  CancellableFd& operator=(const CancellableFd&) = delete;

  mutable std::mutex mu;  // fd, busy and the owner's flags
  std::condition_variable idle;
  int fd = -1;
  int busy = 0;  // long calls using fd
  int cancelFd = -1;
  std::atomic<bool> cancelled{false};

  mutable std::mutex errMu;
  std::string error;

  void Fail(std::string text) {
    std::lock_guard<std::mutex> lock(errMu);
    error = std::move(text);
  }
  std::string Error() const {
    std::lock_guard<std::mutex> lock(errMu);
    return error;
  }

  bool IsOpen() const {
    std::lock_guard<std::mutex> lock(mu);
    return fd >= 0;
  }

  // With mu held: true, with the failure noted, when nothing is open.
  bool FailIfClosed() {
    if (fd >= 0) return false;
    Fail(notOpen_);
    return true;
  }

  // Marks fd as in use by a long call; -1 when closed.
  int Acquire() {
    std::lock_guard<std::mutex> lock(mu);
    if (FailIfClosed()) return -1;
    ++busy;
    return fd;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu);
    if (--busy == 0) idle.notify_all();
  }

  void Cancel() {
    cancelled = true;
    if (cancelFd >= 0) eventfd_write(cancelFd, 1);
  }

  // True, with the failure noted, when the calls under way are to end.
  bool FailIfCancelled() {
    if (!cancelled) return false;
    Fail("cancelled");
    return true;
  }

  // Before a new descriptor is taken: a signalled event descriptor then always means
  // cancelled, so no wait spins.
  void ClearCancel() {
    cancelled = false;
    eventfd_t drained;
    while (eventfd_read(cancelFd, &drained) == 0) {
    }
  }

  // With mu held by lock: cancels the calls using fd and waits until they have let it go.
  // False when nothing is open.
  bool CancelAndWaitIdle(std::unique_lock<std::mutex>& lock) {
    if (fd < 0) return false;
    Cancel();
    idle.wait(lock, [&] { return busy == 0; });
    return true;
  }

 private:
  const char* notOpen_;
};

}  // namespace plat::detail
