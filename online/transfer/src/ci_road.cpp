/*
 * Carries the transfer machine's commands to the controller connection and brings the answers back
 * as machine events. CiPort sends each command in the name of one thread, so the replies arrive in
 * that thread's message queue. RunOnThreadMessages must run on that same thread; it fetches them,
 * TakeCiReply unpacks them, and the machine answers by sending its next command through the port.
 */
#include "transfer/ci_road.h"

#include <chrono>

#include "onlineaccess/interface_ci.h"
#include "timer/delta_timer.h"
#include "transfer/ftp.h"

namespace transfer {

CiPort::CiPort(CInterfaceCI& ci, plat::ThreadId self, plat::HWND owner, plat::ThreadId ownerThread,
               std::uint32_t cookie)
    : ci_(ci), self_(self), owner_(owner), ownerThread_(ownerThread), cookie_(cookie) {}

int CiPort::SendText(const std::string& command, unsigned timeoutMs) {
  return ci_.CICommandThread(self_, cookie_, command.c_str(), timeoutMs, command.c_str());
}

int CiPort::SendBinary(const std::string& frame, unsigned timeoutMs) {
  return ci_.CIBinaryCommandThread(self_, cookie_, reinterpret_cast<const unsigned char*>(frame.data()),
                                   static_cast<int>(frame.size()), timeoutMs, nullptr, 0);
}

bool CiPort::MayUseBinaryFileCommands() { return ci_.MayUseBinaryFileCommands() != 0; }
bool CiPort::UdpLink() { return ci_.CanTransferFiles() != 0; }
std::string CiPort::Platform() { return ci_.RemoteKernelPlatform(); }

// On false the machine counts the block as failed and asks for it again from the last confirmed
// position.
bool CiPort::BinaryBlock(std::string& data, std::uint16_t& number) {
  unsigned char buf[256];
  int length = 0;
  if (ci_.GetBinaryReceiveBuffer(0, buf, &length, &number) == 0 || length < 0 || length > 256) return false;
  data.assign(reinterpret_cast<char*>(buf), static_cast<std::size_t>(length));
  return true;
}

int CiPort::FileTransferStart(const std::string& pcFile, const std::string& controllerFile, int toPc) {
  return ci_.FileTransferStart(self_, pcFile.c_str(), controllerFile.c_str(), toPc);
}

void CiPort::FileTransferCancel() { ci_.FileTransferCancel(); }

void CiPort::Progress(int percent) {
  Post(FtpProgressMessage(), static_cast<plat::WPARAM>(percent));
}

// A window that was given but has since closed gets nothing, and the message is not sent to the
// owner thread instead.
void CiPort::Post(unsigned msg, plat::WPARAM wParam) {
  const auto lParam = static_cast<plat::LPARAM>(cookie_);
  if (owner_ != 0) {
    if (plat::IsWindow(owner_)) plat::PostMessage(owner_, msg, wParam, lParam);
  } else if (ownerThread_ != 0) {
    plat::PostThreadMessage(ownerThread_, msg, wParam, lParam);
  }
}

// Call it once per message, because the atom is gone afterwards. The flags are tested from the
// gravest down: a wParam of 0x0006C001 has both 4 and 2 set and comes out as kDeadLink, with low
// 0xC001.
CiReply TakeCiReply(const plat::Message& m) {
  CiReply r;
  const unsigned flags = static_cast<unsigned>(m.wParam >> 16);
  r.low = static_cast<unsigned>(m.wParam & 0xFFFF);
  if (r.low >= 0xC000) {
    r.text = plat::GetAtomName(static_cast<plat::Atom>(r.low)).value_or("");
    plat::DeleteAtom(static_cast<plat::Atom>(r.low));
  }
  if (flags & 4)
    r.kind = kDeadLink;
  else if (flags & 2)
    r.kind = kTimeout;
  else if (flags & 1)
    r.kind = kError;
  return r;
}

void RunOnThreadMessages(Machine& machine, unsigned ciMessage, const std::atomic<bool>& cancel) {
  bool cancelHandled = false;
  while (!machine.Finished()) {
    // Looked at before each wait, so a cancel is taken up within about 25 ms when the queue is
    // quiet. Going back to the loop's head lets the finished machine end it without another wait.
    if (cancel && !cancelHandled) {
      cancelHandled = true;
      machine.OnCancel();
      continue;
    }
    plat::Message m;
    if (!plat::GetMessage(m, std::chrono::milliseconds(25))) continue;
    if (m.hwnd != 0) {
      plat::DispatchMessage(m);
      continue;
    }
    if (m.msg == plat::WM_TIMER) {
      DeltaTimerTickNow();
    } else if (m.msg == ciMessage) {
      const CiReply r = TakeCiReply(m);
      machine.OnReply(r.kind, r.low, r.text, static_cast<long>(m.lParam));
    }
  }
}

}  // namespace transfer
