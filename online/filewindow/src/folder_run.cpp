/*
 * Sends a PC folder to a controller from a worker thread. Open checks the folders, opens the
 * interface, starts the thread and then the login; the thread scans the PC folder meanwhile and
 * waits for the login to end. From then on its message loop turns interface replies and engine
 * reports into calls on the FolderTransfer, which sends its next command through RunPort. The
 * thread uses the interface and the view, so Finish has to join it before either goes away.
 */
#include "filewindow/folder_run.h"

#include <chrono>

#include "filewindow/folder_transfer.h"
#include "onlineaccess/interface_ci.h"
#include "timer/delta_timer.h"
#include "transfer/ci_road.h"
#include "transfer/ftp.h"

namespace filewindow {

namespace {

using namespace std::chrono_literals;

// The steps' link: the run's interface, replies to the worker's thread. A serial link sends
// no files by TFTP: there the file transfer engine moves each file with blocks or text lines
// and reports to the worker as well.
class RunPort : public FolderPort {
 public:
  RunPort(CInterfaceCI& ci, FolderView& view, plat::ThreadId self) : ci_(ci), view_(view), self_(self) {}
  int Command(const std::string& command, unsigned timeoutMs) override {
    return ci_.CICommandThread(self_, 0, command.c_str(), timeoutMs, command.c_str());
  }
  int FileTransferStart(const std::string& pcFile, const std::string& controllerFile) override {
    // The two ways take their file names in opposite order: PC file first here, controller file
    // first for the engine. viaEngine tells Worker's loop that engine messages now belong to this
    // run.
    if (ci_.CanTransferFiles() != 0) return ci_.FileTransferStart(self_, pcFile.c_str(), controllerFile.c_str(), 0);
    viaEngine = true;
    return FtpStartTransfer(&ci_, controllerFile, pcFile, 0, 0, 0, self_);
  }
  void Status(int, const std::string& text) override { view_.Status(text); }
  void Counter(int file, int files) override { view_.Counter(file, files); }
  void Detail(const std::string& text) override { view_.Detail(text); }
  void Progress(int percent) override { view_.Progress(percent); }
  void Settle() override { std::this_thread::sleep_for(50ms); }
  bool viaEngine = false;

 private:
  CInterfaceCI& ci_;
  FolderView& view_;
  plat::ThreadId self_;
};

}  // namespace

FolderRun::FolderRun(FolderView& view, std::string connection, std::string localRoot, std::string remoteRoot,
                     bool recurse, bool mirror)
    : view_(view), connection_(std::move(connection)), localRoot_(std::move(localRoot)),
      remoteRoot_(std::move(remoteRoot)), recurse_(recurse), mirror_(mirror) {}

FolderRun::~FolderRun() { Finish(); }

int FolderRun::Open(plat::HWND mainWindow) {
  view_.Progress(0);
  // The checks that need no controller, before anything starts.
  struct Quiet : FolderPort {
    // Only Open of the transfer runs on this port, and it sends nothing, so these refusals have no
    // effect.
    int Command(const std::string&, unsigned) override { return 1; }
    int FileTransferStart(const std::string&, const std::string&) override { return 1; }
    void Status(int, const std::string&) override {}
    void Counter(int, int) override {}
    void Detail(const std::string&) override {}
    void Progress(int) override {}
  } quiet;
  if (const int id = FolderTransfer(quiet, localRoot_, remoteRoot_, recurse_, mirror_).Open(); id != 0) {
    view_.Status(FolderText(id));
    return id;
  }
  ci_ = std::make_unique<CInterfaceCI>(mainWindow, connection_);
  if (ci_->ConnectResult() != 0) {
    ci_.reset();
    view_.Status(FolderText(2201));
    return 2201;
  }
  stop_ = false;
  // Set before the thread exists, so that it cannot overwrite the real id the thread stores.
  threadId_ = 1;
  try {
    thread_ = std::thread([this] {
      threadId_ = plat::CurrentThreadId();
      Worker();
    });
  } catch (const std::system_error&) {
    threadId_ = 0;
    view_.Status(FolderText(2200));
    return 2200;
  }
  if (ci_->StartLogin(mainWindow, 0, 1) != 1) {
    view_.Status(FolderText(2202));
    // Releases the worker from its wait for the login; joining it and closing the interface are
    // left to Finish.
    stop_ = true;
    return 2202;
  }
  // Stored last: while it is 0 the worker keeps waiting, even if IsActive already returns 0.
  ciMsg_ = ci_->CIWindowMsg();
  return 0;
}

void FolderRun::Worker() {
  const plat::ThreadId self = plat::CurrentThreadId();
  RunPort port(*ci_, view_, self);
  FolderTransfer run(port, localRoot_, remoteRoot_, recurse_, mirror_);
  run.Open();
  // Has to follow Open, which clears the folder list that the scan extends.
  run.ScanLocal();
  while ((ci_->IsActive() != 0 || ciMsg_.load() == 0) && !stop_) std::this_thread::sleep_for(100ms);
  if (!stop_) {
    run.Start();
    const unsigned complete = FtpCompleteMessage(), progress = FtpProgressMessage();
    while (!run.Finished() && !stop_) {
      plat::Message m;
      if (!plat::GetMessage(m, 25ms)) continue;
      if (m.hwnd != 0) {
        plat::DispatchMessage(m);
      } else if (m.msg == plat::WM_TIMER) {
        DeltaTimerTickNow();
      } else if (m.msg == complete && port.viaEngine) {
        // Cleared before the report, because a failed file is started again inside OnFileReport
        // and that sets the flag anew.
        port.viaEngine = false;
        run.OnFileReport(m.wParam == 0 ? 0 : 1, m.wParam == 0, 0);
      } else if (m.msg == progress && port.viaEngine) {
        run.OnFilePercent(static_cast<int>(m.wParam));
      } else if (m.msg == ciMsg_.load()) {
        const transfer::CiReply r = transfer::TakeCiReply(m);
        // While a file is being sent, a low word under 0xC000 is a transfer report, with 1 for the
        // end and lParam as the byte count. A higher one counts only if its kind is an error.
        if (run.Sending() != nullptr && r.low < 0xC000)
          run.OnFileReport(r.kind, r.low == 1, static_cast<long>(m.lParam));
        else if (run.Sending() == nullptr)
          run.OnReply(r.kind, r.text);
        else if (r.kind != 0)
          run.OnFileReport(r.kind, false, 0);
      }
    }
    // An engine transfer still under way ends before the interface goes.
    if (port.viaEngine) {
      FtpStopTransfer();
      FtpWaitIdle(10000);
    } else if (run.Sending() != nullptr) {
      ci_->FileTransferCancel();
    }
  }
  if (run.Finished()) view_.Ended(run.ErrorText());
  threadId_ = 0;
}

void FolderRun::Finish() {
  stop_ = true;
  // The thread works on *ci_, so it must have ended before the logout and reset. A second call
  // finds nothing left to do.
  if (thread_.joinable()) thread_.join();
  if (ci_) {
    ci_->Logout();
    ci_.reset();
  }
}

}  // namespace filewindow
