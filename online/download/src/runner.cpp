/*
 * Runs a Sequence on a thread of its own and feeds it with events. Start creates the thread, and
 * Run turns the thread's messages into calls of the sequence: replies from the controller,
 * transfer progress and transfer completion. ThreadPort is the way back, turning the sequence's
 * wishes into commands, transfers and messages to the window. The sequence is touched by the
 * worker alone; other threads ask for a cancel through a flag and read the status text under a
 * mutex. At the end the result is stored and IDCANCEL is posted to the window.
 */
#include "download/runner.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "core/util.h"
#include "onlineaccess/interface_ci.h"
#include "plat/resources.h"
#include "transfer/ftp.h"

namespace download {

// The leading :: picks the global function; without it the wrapper would call itself without end.
unsigned FtpProgressMessage() { return ::FtpProgressMessage(); }
unsigned FtpCompleteMessage() { return ::FtpCompleteMessage(); }

namespace {

// Lives on the stack of Run and is called from the worker thread only, so its timer fields need no
// lock.
class ThreadPort : public SequencePort {
 public:
  ThreadPort(CInterfaceCI& ci, TransferEngine& engine, plat::ThreadId self, plat::HWND window, unsigned statusMessage,
             const SequenceRunner::PrintFn& print, std::function<void(const std::string&)> setStatus)
      : ci_(ci), engine_(engine), self_(self), window_(window), statusMessage_(statusMessage), print_(print),
        setStatus_(std::move(setStatus)) {}

  // The worker's own thread id goes along so that the reply arrives in the queue that Run reads. A
  // result other than 0 is taken by Sequence::Send as a failed try.
  int SendCommand(const std::string& command, unsigned timeoutMs) override {
    return ci_.CICommandThread(self_, 0, command.c_str(), timeoutMs);
  }
  // Window and cookie are 0 and the thread is the worker: progress and completion come to Run
  // first, and the sequence turns a file's percentage into one for the whole download.
  int StartTransfer(const std::string& destination, const std::string& source, int direction) override {
    return engine_.Start(ci_, destination, source, 0, 0, direction, self_);
  }
  void StopTransfer() override { engine_.Stop(); }
  void Print(const std::string& text) override {
    if (print_) print_(text);
  }
  // The message carries no text; the receiver fetches it with StatusText. The text is cut to 99
  // characters.
  void Status(const std::string& text) override {
    // The buffer is written before its message is posted.
    setStatus_(text.substr(0, 99));
    plat::PostMessage(window_, statusMessage_, 0, 0);
  }
  void Progress(int percent) override {
    plat::PostMessage(window_, FtpProgressMessage(), static_cast<plat::WPARAM>(percent), 0);
  }
  // There is one timer: a second start replaces the first due time.
  void StartTimer(unsigned ms) override {
    timerDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    timerSet_ = true;
  }
  std::time_t Now() override { return core::GetLocalTimeNow(); }

  // How long the worker may wait for a message: at most bound, and not past the timer.
  std::chrono::milliseconds WaitBound(std::chrono::milliseconds bound) const {
    if (!timerSet_) return bound;
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a run of empty waits of 0.
    // With 10.2 ms left and a bound of 25 the wait is 11 ms; a time already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timerDue_ - std::chrono::steady_clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), bound);
  }
  // Reports a due timer once and clears it, so one StartTimer leads to one OnTimer.
  bool TimerDue() {
    if (!timerSet_ || std::chrono::steady_clock::now() < timerDue_) return false;
    timerSet_ = false;
    return true;
  }

 private:
  CInterfaceCI& ci_;
  TransferEngine& engine_;
  plat::ThreadId self_;
  plat::HWND window_;
  unsigned statusMessage_;
  const SequenceRunner::PrintFn& print_;
  std::function<void(const std::string&)> setStatus_;
  bool timerSet_ = false;
  std::chrono::steady_clock::time_point timerDue_;
};

}  // namespace

SequenceRunner::~SequenceRunner() {
  RequestCancel();
  Join();
}

// The interface and the engine are captured by reference and must outlive the thread. False means
// that no thread could be created.
bool SequenceRunner::Start(SequenceSetup setup, CInterfaceCI& ci, TransferEngine& engine, plat::HWND window,
                           unsigned statusMessage, PrintFn print) {
  // Assigning to a thread that is still joinable would end the program, so an earlier run is
  // joined first; if it still works, this blocks.
  if (thread_.joinable()) Join();
  window_ = window;
  statusMessage_ = statusMessage;
  print_ = std::move(print);
  cancelRequested_ = false;
  result_ = 0;
  std::promise<plat::ThreadId> started;
  auto id = started.get_future();
  try {
    thread_ = std::thread([this, setup = std::move(setup), &ci, &engine, &started]() mutable {
      threadId_ = plat::CurrentThreadId();
      started.set_value(threadId_);
      Run(std::move(setup), &ci, &engine);
    });
  } catch (const std::system_error&) {
    return false;
  }
  // The thread uses the local promise by reference, so Start must not return before the id is set.
  id.wait();
  return true;
}

void SequenceRunner::Run(SequenceSetup setup, CInterfaceCI* ci, TransferEngine* engine) {
  const plat::ThreadId self = threadId_;
  const unsigned ciMsg = ci->CIWindowMsg();
  ThreadPort port(*ci, *engine, self, window_, statusMessage_, print_, [this](const std::string& s) {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = s;
  });
  Sequence seq(std::move(setup), port);
  bool cancelHandled = false;
  // Stays -1 unless a cancel came; then it outranks the sequence's own result.
  int deferred = -1;
  seq.Start();
  while (!seq.Finished()) {
    // Looked at before each wait and handled once. OnCancel ends the sequence, and the loop
    // condition then lets the worker out.
    if (cancelRequested_ && !cancelHandled) {
      cancelHandled = true;
      deferred = kTerminated;
      seq.OnCancel();
      continue;
    }
    if (port.TimerDue()) seq.OnTimer();
    // A reply wakes the worker at once; a cancel and the timer are looked at every 25 ms at most.
    plat::Message m;
    // False means that no message came in time; the next turn looks at cancel and timer again.
    if (!plat::GetMessage(m, port.WaitBound(std::chrono::milliseconds(25)))) continue;
    // Messages for a window of this thread go to its window procedure; those without a window are
    // the worker's own events.
    if (m.hwnd != 0) {
      plat::DispatchMessage(m);
      continue;
    }
    if (m.msg == ciMsg) {
      // The high word holds the flags and the low word the atom with the reply text: 0x0001C012
      // means flags 1 and atom 0xC012.
      const unsigned flags = static_cast<unsigned>(m.wParam >> 16);
      const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
      std::string text;
      if (flags == 0 || flags == 1) text = atom ? plat::GetAtomName(atom).value_or("") : "";
      ReplyKind kind = ReplyKind::Reply;
      // The order ranks the flags: 6 has both the dead link and the time-out bit and is reported
      // as a dead link.
      if (flags & 4)
        kind = ReplyKind::DeadLink;
      else if (flags & 2)
        kind = ReplyKind::Timeout;
      else if (flags & 1)
        kind = ReplyKind::Error;
      // The worker frees the atom once its text is copied; otherwise each reply would leave one
      // behind.
      if ((flags == 0 || flags == 1) && atom != 0) plat::DeleteAtom(atom);
      seq.OnReply(kind, text);
    } else if (m.msg == FtpProgressMessage()) {
      seq.OnTransferProgress(static_cast<int>(m.wParam));
    } else if (m.msg == FtpCompleteMessage()) {
      seq.OnTransferDone(static_cast<int>(m.wParam));
    }
  }
  // Stored before the message goes out, as the window may ask for the result as soon as it gets
  // IDCANCEL. The thread itself may still be finishing at that moment.
  result_ = deferred >= 0 ? deferred : seq.GetResult();
  if (plat::IsWindow(window_)) plat::PostMessage(window_, plat::WM_COMMAND, plat::IDCANCEL, 0);
  threadId_ = 0;
}

// Polls every 100 ms, so the wait can overrun the limit by about that much. The worker's state is
// looked at before the clock: with a limit of 0 an ended worker still gives true.
bool SequenceRunner::WaitForEnd(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// May be called repeatedly, but not from the worker itself, which would wait for its own end.
void SequenceRunner::Join() {
  if (thread_.joinable()) thread_.join();
}

// Returns a copy made under the lock, as the worker may replace the text at any time.
std::string SequenceRunner::StatusText() const {
  std::lock_guard<std::mutex> lock(statusMutex_);
  return status_;
}

}  // namespace download
