// The file transfer engine behind the sequences' TransferEngine face.
#pragma once
#include "download/runner.h"

namespace download {

// The process-wide engine (one transfer at a time). Stop waits until the engine's worker has
// ended, so the caller's interface is not used after the sequence gives it back.
TransferEngine& FileTransferEngine();

}  // namespace download
