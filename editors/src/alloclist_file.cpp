// C.BEL and AllocList.CSV on disk.
#include "editors/alloclist.h"

#include <cerrno>
#include <cstring>

#include "plat/files.h"
#include "plat/text.h"

namespace editors {

int CAllocList::Load(const std::string& path) {
  fileName_ = path;
  unsaved_ = false;
  const std::string resolved = plat::ResolvePathCase(path);
  errno = 0;
  std::optional<std::string> data = plat::ReadFile(resolved);
  if (!data) {
    const int err = errno;
    // A missing list is a new one; one that is there and cannot be read must not be replaced.
    readWhole_ = !plat::StatFile(resolved);
    lastError_ = readWhole_ ? std::string() : (err ? plat::SystemErrorText(err) : std::string("it cannot be read"));
    return 0;
  }
  lastError_.clear();
  const int result = ReadRecords(*data);
  // Every byte must have been read as the format says: whole records that all parse. Invalid
  // records are kept as they were read, but the list shown is not the file.
  const std::size_t records = data->size() / kAllocRecordSize, rest = data->size() % kAllocRecordSize;
  readWhole_ = result == 1 && rest == 0;
  if (const std::size_t invalid = InvalidCount())
    lastError_ = std::to_string(invalid) + " of " + std::to_string(records) + " records are not entries";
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
  if (fileName_.empty() ||
      !plat::WriteFileAtomic(plat::ResolvePathCase(fileName_), SerializeRecords())) {
    lastError_ = "cannot write " + plat::PathText(fileName_) + ": " + plat::SystemErrorText(fileName_.empty() ? ENOENT : errno);
    if (writeFailed_) writeFailed_();
    return 0;
  }
  readWhole_ = true;
  const int csv = ExportCsv();
  if (!csv && writeFailed_) writeFailed_();
  unsaved_ = !csv;
  return csv;
}

void CAllocList::RevertToFile() {
  RemoveAll();
  Load(fileName_);
}

int CAllocList::ExportCsv() const { return ExportCsvTo(GetCsvFileName()); }

int CAllocList::ExportCsvTo(const std::string& csvPath) const {
  std::string path = plat::ResolvePathCase(csvPath);
  if (!plat::WriteFileAtomic(path, CsvText())) {
    lastError_ = "cannot write " + plat::PathText(path) + ": " + plat::SystemErrorText(errno);
    return 0;
  }
  return 1;
}

}  // namespace editors
