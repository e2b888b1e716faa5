/*
 * Runs one file transfer at a time on a thread of its own and posts a completion message with a
 * result code to the owner's thread. Start checks its arguments and launches Run, which starts the
 * transfer on the interface and reads its messages; after a transfer to the controller, Ask sends
 * the command that sets the file's time. cancel_ is the only signal into the running thread.
 */
#include "tftp_engine.h"

#include <chrono>
#include <ctime>

#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"

using namespace std::chrono_literals;

// Destroying a joinable std::thread ends the program, so the thread is told to stop and waited for
// first.
TftpTestEngine::~TftpTestEngine() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

// Results 1, 2 and 4 come back directly and no completion message follows them. After 0 the
// message does come. The thread keeps a reference to ci, which must outlive it.
int TftpTestEngine::Start(CInterfaceCI& ci, const std::string& destination, const std::string& source, plat::HWND,
                          std::uint32_t cookie, int direction, plat::ThreadId thread) {
  if (thread_.joinable()) thread_.join();
  if (source.empty()) return 1;
  if (destination.empty()) return 2;
  if (ci.UsedCommPlatform() == 0) return 4;
  // Cleared only after the join above, so that a stopped earlier transfer is not set going again.
  cancel_ = false;
  ++started;
  const std::string pc = direction == 0 ? source : destination;
  const std::string remote = direction == 0 ? destination : source;
  thread_ = std::thread([=, this, &ci] { Run(&ci, pc, remote, direction, thread, cookie); });
  return 0;
}

namespace {
// The reply to one command sent from this thread; false on an error, a time-out or a dead link.
bool Ask(CInterfaceCI& ci, const std::string& command, unsigned msg) {
  if (ci.CICommandThread(plat::CurrentThreadId(), 77, command.c_str(), 9000) != 0) return false;
  auto until = std::chrono::steady_clock::now() + 20s;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (!plat::GetMessage(m, 50ms) || m.msg != msg) continue;
    const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    const unsigned flags = static_cast<unsigned>(m.wParam >> 16);
    // Flags 0 and 1 carry a text as an atom in the low word. The receiver has to delete it.
    if (flags <= 1 && atom) plat::DeleteAtom(atom);
    return flags == 0;
  }
  return false;
}
}  // namespace

void TftpTestEngine::Run(CInterfaceCI* ci, std::string pc, std::string remote, int direction, plat::ThreadId owner,
                         std::uint32_t cookie) {
  const unsigned msg = ci->CIWindowMsg();
  if (onStart) onStart(remote);
  int code = 0;
  if (ci->FileTransferStart(plat::CurrentThreadId(), pc.c_str(), remote.c_str(), direction) != 0) {
    code = 7;
  } else {
    auto until = std::chrono::steady_clock::now() + 60s;
    bool done = false;
    while (!done) {
      if (cancel_) {
        ci->FileTransferCancel();
        code = 5;
        break;
      }
      if (std::chrono::steady_clock::now() > until) {
        code = 7;
        break;
      }
      plat::Message m;
      if (!plat::GetMessage(m, 25ms) || m.msg != msg) continue;
      const unsigned flags = static_cast<unsigned>(m.wParam >> 16);
      const auto low = static_cast<unsigned>(m.wParam & 0xFFFF);
      if (flags != 0) {
        if (flags == 1 && low) plat::DeleteAtom(static_cast<plat::Atom>(low));
        code = 7;
        break;
      }
      // Other low words with flags 0 do not end the wait.
      if (low == 1) done = true;
    }
  }
  if (code == 0 && direction == 0) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char cmd[400];
    // tm_mon counts from 0 and tm_year from 1900. 7 January 2026, 09:05:10 becomes
    // "7.1.2026,9:5:10", without leading zeros.
    std::snprintf(cmd, sizeof cmd, "FT%s,%u.%u.%u,%u:%u:%u", remote.c_str(), tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (!Ask(*ci, cmd, msg)) code = 7;
  }
  plat::PostThreadMessage(owner, download::FtpCompleteMessage(), static_cast<plat::WPARAM>(code),
                          static_cast<plat::LPARAM>(cookie));
}
