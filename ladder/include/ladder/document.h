// The document of one ladder program: the stored network list, read from the ladder file and
// written back with its letter-code text, and the editor's working copy whose changes make
// the document modified.
#pragma once
#include <memory>
#include <string>

#include "ladder/network.h"

namespace ladder {

class LadderDocument {
 public:
  explicit LadderDocument(const Host& host = DefaultHost());
  // One network with an empty rung.
  void New();
  // Reads the file; an empty or unreadable one leaves one empty network (or the networks read
  // before the fault). The fault's message goes to error; the result is false only when the
  // file could not be opened.
  bool Open(const std::string& path, std::string* error = nullptr);
  // Copies the old file to its backup (not over a backup that holds a file not read whole,
  // see keptBackup_), then writes the ladder file and its letter-code text,
  // each through a temporary file. The working copy becomes the stored list and the document
  // unmodified only when the write succeeded; otherwise error says why and it stays modified.
  bool Save(const std::string& path, std::string* error = nullptr);

  // The editor's list, recording into the document's undo stack.
  NetworkList& Working() { return *working_; }
  const NetworkList& Stored() const { return *stored_; }
  UndoStack& Undo() { return undo_; }
  bool IsModified() const { return modified_; }
  // False after an open that kept only part of a damaged file, until a save replaces it.
  bool ReadWhole() const { return readWhole_; }
  void SetModified(bool on) { modified_ = on; }
  const Host& host() const { return host_; }

 private:
  void TakeStored();
  const Host& host_;
  UndoStack undo_;
  std::unique_ptr<NetworkList> stored_, working_;
  bool modified_ = false;
  bool readWhole_ = true;
  // The backup that holds the file as it was before a save replaced what was not read whole.
  std::string keptBackup_;
};

}  // namespace ladder
