// How a property page reaches the terminal: an upload or a download in its progress window, run
// modally and closing when done. The pages' models stay free of windows; the views supply it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "remoteio/download.h"
#include "remoteio/upload.h"

namespace rio {

class PageTerminal {
 public:
  virtual ~PageTerminal() = default;
  // Nothing when the read was cancelled or failed. errorNumber: the code whose text bit 15 reads.
  virtual std::optional<UploadResult> Upload(std::uint32_t flags, int slot, int errorNumber = 0) = 0;
  // setup fills in what is written (records, modes, bytes); false when cancelled or failed.
  virtual bool Download(std::uint32_t flags, int slot, const std::function<void(DownloadSequence&)>& setup) = 0;
};

}  // namespace rio
