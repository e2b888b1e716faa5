// C.BEL and AllocList.CSV on disk.
#include "editors/alloclist.h"

#include "plat/files.h"

namespace editors {

int CAllocList::Load(const std::string& path) {
  fileName_ = path;
  const std::string resolved = plat::ResolvePathCase(path);
  std::optional<std::string> data = plat::ReadFile(resolved);
  if (!data) {
    // A missing list is a new one; one that is there and cannot be read must not be replaced.
    readWhole_ = !plat::StatFile(resolved);
    lastError_ = "cannot read " + path;
    return 0;
  }
  lastError_.clear();
  const int result = ReadRecords(*data);
  // Invalid records are kept as they were read; only bytes past the last whole record get lost.
  readWhole_ = data->size() % kAllocRecordSize == 0;
  return result;
}

int CAllocList::Save() {
  lastError_.clear();
  if (!readWhole_ && !(confirmOverwrite_ && confirmOverwrite_(fileName_))) {
    lastError_ = "not written: " + fileName_ + " was not read whole";
    return 0;
  }
  if (fileName_.empty() ||
      !plat::WriteFileAtomic(plat::ResolvePathCase(fileName_), SerializeRecords())) {
    lastError_ = "cannot write " + fileName_;
    return 0;
  }
  readWhole_ = true;
  return ExportCsv();
}

int CAllocList::ExportCsv() const { return ExportCsvTo(GetCsvFileName()); }

int CAllocList::ExportCsvTo(const std::string& csvPath) const {
  std::string path = plat::ResolvePathCase(csvPath);
  if (!plat::WriteFileAtomic(path, CsvText())) {
    lastError_ = "cannot write " + path;
    return 0;
  }
  return 1;
}

}  // namespace editors
