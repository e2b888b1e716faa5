// C.BEL and AllocList.CSV on disk.
#include "editors/alloclist.h"
#include "core/write_failure.h"

#include <cerrno>
#include <cstring>

#include "plat/files.h"
#include "plat/save_set.h"
#include "plat/text.h"

namespace editors {

int CAllocList::Load(const std::string& path) {
  // file-io: CAllocList::Load
  plat::FileContent c = plat::ReadFileContent(plat::ResolvePathCase(path));
  return LoadRead(path, c.data, c.Missing(), c.err ? plat::SystemErrorText(c.err) : std::string());
}

int CAllocList::LoadRead(const std::string& path, const std::optional<std::string>& data, bool missing,
                         const std::string& why) {
  fileName_ = path;
  unsaved_ = false;
  if (!data) {
    // A missing list is a new one; one that is there and cannot be read must not be replaced.
    readWhole_ = missing;
    lastError_ = missing ? std::string() : (why.empty() ? std::string("it cannot be read") : why);
    return 0;
  }
  lastError_.clear();
  const int result = ReadRecords(*data);
  // Every byte must have been read as the format says: whole records that all parse. Invalid
  // records are kept as they were read, but they are no entries and the list shows none of them.
  const std::size_t records = data->size() / kAllocRecordSize, rest = data->size() % kAllocRecordSize;
  readWhole_ = result == 1 && rest == 0;
  if (const std::size_t invalid = InvalidCount())
    lastError_ = std::to_string(invalid) + " of " + std::to_string(records) +
                 " records are not entries (they are not shown, and stay in the file as they are)";
  if (rest) {
    if (!lastError_.empty()) lastError_ += ", and ";
    lastError_ += "it ends in a partial record of " + std::to_string(rest) + " bytes";
  }
  return result;
}

int CAllocList::Save() {
  lastError_.clear();
  unsaved_ = true;
  if (!readWhole_ && !(confirmOverwrite_ && confirmOverwrite_(fileName_))) {
    lastError_ = "not written: " + plat::PathText(fileName_) + " was not read whole";
    return 0;
  }
  if (fileName_.empty()) {
    lastError_ = "cannot write " + plat::PathText(fileName_) + ": " + plat::SystemErrorText(ENOENT);
    if (writeFailed_) writeFailed_();
    return 0;
  }
  // The list and its table are one pair: both are replaced, or neither.
  plat::SaveSet save;
  save.Write(plat::ResolvePathCase(fileName_), SerializeRecords());
  save.Write(plat::ResolvePathCase(GetCsvFileName()), CsvText());
  // file-io: CAllocList::Save
  if (!save.Commit()) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    lastError_ = "cannot write " + plat::PathText(f.path) + ": " +
                 core::WriteFailureReason(f) +
                 "; none of the files of this save was changed";
    if (writeFailed_) writeFailed_();
    return 0;
  }
  readWhole_ = true;
  unsaved_ = false;
  return 1;
}

void CAllocList::RevertToFile() {
  RemoveAll();
  Load(fileName_);
}


int CAllocList::ExportCsvTo(const std::string& csvPath) const {
  std::string path = plat::ResolvePathCase(csvPath);
  // file-io: CAllocList::ExportCsvTo
  if (!plat::WriteFileAtomic(path, CsvText())) {
    lastError_ = "cannot write " + plat::PathText(path) + ": " + plat::SystemErrorText(errno);
    return 0;
  }
  return 1;
}

}  // namespace editors
