// An upload without a window: the periodic diagnosis of the configuration frame and the trace
// window's background read. The owner's window gets the link's replies and hands them on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <plat/messages.h>

#include "remoteio/link.h"
#include "remoteio/upload.h"

namespace rio {

class HiddenUpload : public StepOutput {
 public:
  // Replies go to window, the owner's.
  HiddenUpload(CQJVLink& link, plat::HWND window, std::uint32_t flags, int slot);

  // false when it ended at once (nothing could be sent).
  bool Start();
  // A reply message of the link for the window; true when the upload ended with it.
  bool OnReply(std::uintptr_t wParam, long cookie);
  bool Ended() const { return seq_.Done() || seq_.Failed(); }
  bool Succeeded() const { return seq_.Done(); }
  UploadResult& Result() { return seq_.result; }
  // The state whose reply it waits for.
  int State() const { return seq_.State(); }

  // What a progress window would have shown.
  void Status(const std::string& text) override { status_ = text; }
  void Log(const std::string& line) override;
  const std::string& StatusText() const { return status_; }
  const std::vector<std::string>& LogLines() const { return log_; }

 private:
  LinkPort port_;
  UploadSequence seq_;
  std::string status_;
  std::vector<std::string> log_;
};

// A reply that no upload waits for (one that came after its upload ended): its atom goes.
void DropReply(std::uintptr_t wParam, long cookie);

}  // namespace rio
