/*
 * Keeps the single transfer of the process and the thread that runs it. FtpStartTransfer checks
 * its arguments, fills the shared Record and starts Worker, which builds a port and a machine,
 * pumps messages until the machine has finished and posts the result to the owner. A nonzero
 * threadId is the busy mark: it is set before the thread exists and cleared as the worker's last
 * change to the record, and FtpWaitIdle sleeps on that change. Stopping only raises a flag that
 * the worker's message loop picks up.
 */
#include "transfer/ftp.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "jobs/jobs.h"
#include "onlineaccess/interface_ci.h"
#include "transfer/ci_road.h"
#include "plat/text.h"

namespace {

using namespace std::chrono_literals;

void Line(const std::string& text, bool bold) { jobs::PostMessageWindowText(text, bold ? 1 : 0); }

// The one process-wide transfer.
struct Record {
  // At the program's end a worker still running is stopped and waited for.
  ~Record() {
    // The flag has to come before the join, which would otherwise last as long as the transfer.
    // Destroying a std::thread that is still joinable would terminate the program.
    cancel = true;
    if (thread.joinable()) thread.join();
  }
  std::mutex mutex;  // FtpStartTransfer against itself
  CInterfaceCI* ci = nullptr;
  transfer::Job job;
  plat::HWND owner = 0;
  plat::ThreadId ownerThread = 0;
  std::uint32_t cookie = 0;
  std::atomic<bool> cancel{false};
  // 0 when idle, 1 from just before the thread is created, then the worker's real id.
  std::atomic<plat::ThreadId> threadId{0};
  std::thread thread;
  // Told when the worker has cleared its id, so a next start waits no longer than that.
  std::mutex endMutex;
  std::condition_variable ended;
};

Record& Transfer() {
  static Record r;
  return r;
}

// Reads the record without a lock: FtpStartTransfer writes these fields only after the previous
// worker has been joined and before the new one is created.
void Worker(Record* rec) {
  const plat::ThreadId self = plat::CurrentThreadId();
  transfer::CiPort port(*rec->ci, self, rec->owner, rec->ownerThread, rec->cookie);
  transfer::Machine machine(rec->job, port);
  // Sends the first command. If the sends are refused until the tries run out, the machine is
  // already finished here and the message loop returns at once.
  machine.Start();
  transfer::RunOnThreadMessages(machine, rec->ci->CIWindowMsg(), rec->cancel);
  const int result = machine.Result();
  port.Post(FtpCompleteMessage(), static_cast<plat::WPARAM>(result));
  rec->ci = nullptr;
  {
    // Cleared under the mutex that FtpWaitIdle holds while it tests the id, so the change cannot
    // slip in between its test and its sleep and leave it waiting for a lost notification.
    std::lock_guard<std::mutex> lock(rec->endMutex);
    rec->threadId = 0;
  }
  rec->ended.notify_all();
}

}  // namespace

unsigned FtpCompleteMessage() {
  static const unsigned id = plat::RegisterWindowMessage("ZVK4FTPWindowMsgComplete");
  return id;
}

unsigned FtpProgressMessage() {
  static const unsigned id = plat::RegisterWindowMessage("ZVK4FTPWindowMsgProgress");
  return id;
}

bool FtpIsRunning() { return Transfer().threadId.load() != 0; }

bool FtpWaitIdle(unsigned limitMs) {
  Record& rec = Transfer();
  std::unique_lock<std::mutex> wait(rec.endMutex);
  // Gives the state at the end of the wait, so a limit of 0 is a plain query.
  return rec.ended.wait_for(wait, std::chrono::milliseconds(limitMs), [] { return !FtpIsRunning(); });
}

int FtpStartTransfer(CInterfaceCI* ci, const std::string& destination, const std::string& source, plat::HWND owner,
                     std::uint32_t cookie, int direction, plat::ThreadId ownerThread) {
  FtpCompleteMessage();
  FtpProgressMessage();
  if (ci != nullptr) ci->CIWindowMsg();
  Record& rec = Transfer();
  // Held until the new worker is started, so a second caller waits here, then finds the id set and
  // gets kFtpBusy.
  std::lock_guard<std::mutex> lock(rec.mutex);
  // A worker that has just posted its completion is gone a moment later.
  if (!FtpWaitIdle(150)) {
    Line("ERROR in File Transfer: File Transfer is busy. Only one File at a time.\r\n", true);
    return kFtpBusy;
  }
  // The last worker has posted its completion and is leaving.
  if (rec.thread.joinable()) rec.thread.join();
  if (source.empty()) {
    Line("ERROR in File Transfer: No Source File given\r\n", true);
    return kFtpNoSource;
  }
  if (destination.empty()) {
    Line("ERROR in File Transfer: No Destination File given\r\n", true);
    return kFtpNoDestination;
  }
  if (ci == nullptr || ci->UsedCommPlatform() == 0) {
    Line("ERROR: File Transfer could not connect to the Controller\r\n", true);
    return kFtpNoLink;
  }
  transfer::Job job;
  job.direction = direction;
  // Source and destination swap sides with the direction: for an upload the source is the
  // controller's file and the destination the PC's.
  job.controllerFile = direction != 0 ? source : destination;
  job.pcFile = direction != 0 ? destination : source;
  if (direction == 0) {
    // file-io: FtpStartTransfer
    plat::ReadingFile source;
    // file-io: FtpStartTransfer
    const bool opened = source.Open(job.pcFile);
    // The file is opened here only to judge it and to take its size and time; it is closed again
    // before the transfer starts. The error is kept now for the message below.
    const int openErr = source.Error();
    std::FILE* f = source.Stream();
    struct stat st {};
    const bool ok = f != nullptr && ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    source.Close();
    if (!ok) {
      // Only a name that leads to no file is no source; one that is there says why it cannot be sent.
      if (!opened && (openErr == ENOENT || openErr == ENOTDIR)) {
        Line("ERROR in File Transfer: No Source File given\r\n", true);
      } else {
        // Without a stream the open's own error counts. With one, the file was open but is not a
        // regular file: a directory gives EISDIR, anything else EINVAL.
        const int err = f == nullptr ? openErr : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        Line("ERROR in File Transfer: '" + plat::PathText(job.pcFile) + "' cannot be read: " +
                 plat::SystemErrorText(err) + "\r\n",
             true);
      }
      return kFtpNoSource;
    }
    job.fileTime = st.st_mtime;
    job.fileSize = static_cast<std::uint64_t>(st.st_size);
    char text[1200];
    std::snprintf(text, sizeof text, "Download File  (%u Bytes)\r\n      from %s\r\n      to   %s\r\n",
                  static_cast<unsigned>(job.fileSize), plat::PathText(job.pcFile).c_str(), job.controllerFile.c_str());
    Line(text, false);
  } else {
    char text[1200];
    std::snprintf(text, sizeof text, "Upload File\r\n      from %s\r\n      to   %s\r\n", job.controllerFile.c_str(),
                  plat::PathText(job.pcFile).c_str());
    Line(text, false);
  }
  rec.ci = ci;
  rec.job = job;
  rec.owner = owner;
  rec.ownerThread = ownerThread;
  rec.cookie = cookie;
  // A flag left over from an earlier stop would otherwise cancel this transfer in the first pass
  // of the worker's loop.
  rec.cancel = false;
  // Running from here: the worker clears the id after its completion message.
  rec.threadId = 1;
  try {
    // Assigning to a std::thread that is still joinable terminates the program, so the join
    // further up must stay ahead of this.
    rec.thread = std::thread([&rec] {
      rec.threadId = plat::CurrentThreadId();
      Worker(&rec);
    });
  } catch (const std::system_error&) {
    Line("ERROR in File Transfer: Could not start.", true);
    Line("\r\n", true);
    // Takes back the busy mark, since no worker exists to clear it and each later start would be
    // refused.
    rec.ci = nullptr;
    rec.threadId = 0;
    return kFtpNoThread;
  }
  return kFtpComplete;
}

// Does not wait: false means a worker was still running just after the flag was set, and
// FtpWaitIdle tells when it has left. With no transfer running the flag has no effect, as the next
// start clears it.
bool FtpStopTransfer() {
  Record& rec = Transfer();
  rec.cancel = true;
  const bool idle = !FtpIsRunning();
  Line("File transfer has been terminated\r\n", false);
  return idle;
}
