// The document of one ladder program: the stored network list, read from the ladder file and
// written back with its letter-code text, and the editor's working copy whose changes make
// the document modified.
#pragma once
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_guard.h"
#include "ladder/network.h"
#include "plat/files.h"

namespace ladder {

class LadderDocument {
 public:
  explicit LadderDocument(const Host& host = DefaultHost());
  // One network with an empty rung.
  void New();
  // Reads the file; an empty or unreadable one leaves one empty network (or the networks read
  // before the fault). A file that is there and not read whole is said once (the file and why)
  // and held: no save replaces it before the user agreed. The fault goes to error too; the
  // result is false only when the file could not be read at all.
  bool Open(const std::string& path, std::string* error = nullptr);
  // Writes the ladder file and its letter-code text, each beside its target and put in place
  // only when both are whole; over a file not read whole only after the user agreed, its bytes
  // then kept (KeptAs). The old file becomes the backup (.BAK) only when the save succeeded and
  // the old file was read whole; a save over a file not read whole keeps that backup, the last
  // program read whole, in a file of its own too. The working copy becomes the stored list and the document
  // unmodified only when the write succeeded. false: error says why, or is empty when the user
  // said No or was told already. The files along (path, bytes) are written with the pair, all
  // of them or none.
  bool Save(const std::string& path, std::string* error = nullptr,
            const std::vector<std::pair<std::string, std::string>>& along = {});

  // The editor's list, recording into the document's undo stack.
  NetworkList& Working() { return *working_; }
  const NetworkList& Stored() const { return *stored_; }
  UndoStack& Undo() { return undo_; }
  bool IsModified() const { return modified_; }
  // False after an open that kept only part of a damaged file, until a save replaces it.
  bool ReadWhole() const { return readWhole_; }
  // Where the bytes of the file not read whole were kept when the user let a save replace it.
  const std::string& KeptAs() const { return guard_.KeptAs(); }
  void SetModified(bool on) { modified_ = on; }
  const Host& host() const { return host_; }

 private:
  void TakeStored();
  // The backup of target's present bytes, ready in backup; false when there is none to make.
  bool PrepareBackup(const std::string& target, const std::string& bak, plat::ReplacementFile& backup);
  const Host& host_;
  UndoStack undo_;
  std::unique_ptr<NetworkList> stored_, working_;
  bool modified_ = false;
  bool readWhole_ = true;
  // The file read, and the backup as the first save found it; each read has its own.
  core::FileGuard guard_, backupGuard_;
  std::string backupChecked_;
  // A backup that could not be written is said once.
  bool backupFailureSaid_ = false;
  std::time_t backupTime_ = 0;
};

}  // namespace ladder
