// The steps' road through the caller's CInterfaceCI, as the engine's worker takes it: the port
// that sends on behalf of the thread running the machine, and the loop that feeds the machine
// that thread's messages until it has finished.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "plat/messages.h"
#include "transfer/machine.h"

class CInterfaceCI;

namespace transfer {

// Commands go out with `self` as the receiver of their replies. Progress goes to the owner window
// while it exists, or to the owner thread when no window is given.
class CiPort : public Port {
 public:
  CiPort(CInterfaceCI& ci, plat::ThreadId self, plat::HWND owner, plat::ThreadId ownerThread, std::uint32_t cookie);

  int SendText(const std::string& command, unsigned timeoutMs) override;
  int SendBinary(const std::string& frame, unsigned timeoutMs) override;
  bool MayUseBinaryFileCommands() override;
  bool UdpLink() override;
  std::string Platform() override;
  bool BinaryBlock(std::string& data, std::uint16_t& number) override;
  int FileTransferStart(const std::string& pcFile, const std::string& controllerFile, int toPc) override;
  void FileTransferCancel() override;
  void Progress(int percent) override;

  // A message to the owner, lParam the cookie.
  void Post(unsigned msg, plat::WPARAM wParam);

 private:
  CInterfaceCI& ci_;
  plat::ThreadId self_;
  plat::HWND owner_;
  plat::ThreadId ownerThread_;
  std::uint32_t cookie_;
};

// A CI reply message as the steps take it: its kind (kReply, kError, kTimeout or kDeadLink), the
// low word of wParam (an atom, or below 100 a binary block or TFTP report) and the text of its
// atom, which is deleted: every kind carries one (time-outs and dead links a blank).
struct CiReply {
  int kind = kReply;
  unsigned low = 0;
  std::string text;
};
CiReply TakeCiReply(const plat::Message& m);

// Runs on the thread that the machine's commands answer to, until the machine has finished:
// every CI reply (message id ciMessage) goes in with its kind and text, its atom deleted; timer
// ticks drive the thread's timer service; window messages are dispatched; a cancel flag, once
// set, is handed over once. With no message waiting it sleeps up to 25 ms.
void RunOnThreadMessages(Machine& machine, unsigned ciMessage, const std::atomic<bool>& cancel);

}  // namespace transfer
