#include "download/ftp_engine.h"

#include "transfer/ftp.h"

namespace download {

namespace {

class FtpEngine : public TransferEngine {
 public:
  int Start(CInterfaceCI& ci, const std::string& destination, const std::string& source, plat::HWND window,
            std::uint32_t cookie, int direction, plat::ThreadId thread) override {
    return FtpStartTransfer(&ci, destination, source, window, cookie, direction, thread);
  }
  void Stop() override {
    FtpStopTransfer();
    // A cancel is seen at the worker's next turn; ten seconds is far more than it takes.
    FtpWaitIdle(10000);
  }
};

}  // namespace

TransferEngine& FileTransferEngine() {
  static FtpEngine engine;
  return engine;
}

}  // namespace download
