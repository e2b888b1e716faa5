/*
 * Runs an upload with no window of its own: the owner passes each reply message on, the sequence
 * moves a step, and its status and log lines collect in the object.
 */
#include "remoteio/hidden_upload.h"

namespace rio {
namespace {

std::string AtomText(unsigned a) { return plat::GetAtomName(static_cast<plat::Atom>(a)).value_or(""); }

// A run every second must not grow without bound: the last lines are enough to tell a failure.
constexpr std::size_t kKeptLines = 200;

}  // namespace

HiddenUpload::HiddenUpload(CQJVLink& link, plat::HWND window, std::uint32_t flags, int slot)
    : port_(link, window), seq_(port_, *this) {
  seq_.flags = flags;
  seq_.slot = slot;
}

bool HiddenUpload::Start() {
  seq_.Start();
  return !Ended();
}

bool HiddenUpload::OnReply(std::uintptr_t wParam, long cookie) {
  const bool wasRunning = !Ended();
  if (unsigned atom = seq_.OnReply(wParam, cookie, AtomText)) plat::DeleteAtom(static_cast<plat::Atom>(atom));
  // True only for the reply that ends the upload, so the owner acts on the end once.
  return wasRunning && Ended();
}

void HiddenUpload::Log(const std::string& line) {
  // At 200 lines the oldest 100 go, so the costly erase runs once per 100 lines.
  if (log_.size() >= kKeptLines) log_.erase(log_.begin(), log_.begin() + static_cast<long>(kKeptLines / 2));
  log_.push_back(line);
}

void DropReply(std::uintptr_t wParam, long cookie) {
  if (unsigned atom = DecodeReplyMessage(wParam, cookie, AtomText).atomToDelete)
    plat::DeleteAtom(static_cast<plat::Atom>(atom));
}

}  // namespace rio
