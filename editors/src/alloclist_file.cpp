// C.BEL and AllocList.CSV on disk.
#include "editors/alloclist.h"

#include <cerrno>
#include <cstring>

#include "plat/files.h"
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
  if (fileName_.empty() ||
      // file-io: CAllocList::Save
      !plat::WriteFileAtomic(plat::ResolvePathCase(fileName_), SerializeRecords())) {
    lastError_ = "cannot write " + plat::PathText(fileName_) + ": " + plat::SystemErrorText(fileName_.empty() ? ENOENT : errno);
    if (writeFailed_) writeFailed_();
    return 0;
  }
  readWhole_ = true;
  unsaved_ = false;
  const int csv = ExportCsv();
  if (!csv && writeFailed_) writeFailed_();
  return csv;
}

void CAllocList::RevertToFile() {
  RemoveAll();
  Load(fileName_);
}

int CAllocList::ExportCsv() const { return ExportCsvTo(GetCsvFileName()); }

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
