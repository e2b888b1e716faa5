// C.BEL and AllocList.CSV on disk.
#include "editors/alloclist.h"

#include "plat/files.h"

namespace editors {

int CAllocList::Load(const std::string& path) {
  fileName_ = path;
  std::optional<std::string> data = plat::ReadFile(plat::ResolvePathCase(path));
  if (!data) {
    lastError_ = "cannot read " + path;
    return 0;
  }
  lastError_.clear();
  return ReadRecords(*data);
}

int CAllocList::Save() {
  lastError_.clear();
  if (fileName_.empty() ||
      !plat::WriteFileAtomic(plat::ResolvePathCase(fileName_), SerializeRecords())) {
    lastError_ = "cannot write " + fileName_;
    return 0;
  }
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
