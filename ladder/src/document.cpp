#include "ladder/document.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/services.h"
#include "core/write_failure.h"
#include "plat/text.h"

namespace ladder {

LadderDocument::LadderDocument(const Host& host)
    : host_(host), stored_(std::make_unique<NetworkList>()) {
  New();
}

void LadderDocument::TakeStored() {
  undo_ = UndoStack();
  working_ = stored_->Clone(&undo_);
  modified_ = false;
}

void LadderDocument::New() {
  readWhole_ = true;
  stored_ = std::make_unique<NetworkList>();
  auto net = std::make_unique<Network>(std::make_unique<Rung>());
  stored_->Add(net);
  TakeStored();
}

bool LadderDocument::Open(const std::string& path, std::string* error) {
  // Each read its own verdict: nothing of an earlier read carries over.
  guard_ = core::FileGuard();
  std::optional<std::string> bytes = guard_.Read(path);
  if (!bytes) {
    // Missing, or there and unreadable (said and held by the guard): an empty program is shown.
    if (error)
      *error = guard_.Missing() ? "The ladder file cannot be opened: " + plat::PathText(path)
                                : plat::PathText(path) + ": " + guard_.Why();
    New();
    readWhole_ = guard_.Whole();
    return false;
  }
  // A file read whole is the program's to replace, whatever an earlier read found.
  plat::ReleaseFile(path);
  auto list = std::make_unique<NetworkList>();
  std::string why;
  const bool whole = bytes->empty() ||
                     ReadLadderImage(*list, std::vector<uint8_t>(bytes->begin(), bytes->end()), host_, &why);
  if (!whole) {
    guard_.NotWhole(why);
    if (error) *error = plat::PathText(path) + ": " + why;
  } else if (error) {
    error->clear();
  }
  if (list->GetSize() == 0) {
    auto net = std::make_unique<Network>(std::make_unique<Rung>());
    list->Add(net);
  }
  const bool refitted = list->Refitted();
  stored_ = std::move(list);
  TakeStored();
  readWhole_ = whole;
  // Pins that followed their module's new parameters change the program, as with it open.
  modified_ = refitted;
  return true;
}

bool LadderDocument::PrepareBackup(const std::string& target, const std::string& bak, plat::ReplacementFile& backup) {
  // Never a backup of a file not read whole: its bytes are kept in a file of their own, and the
  // backup still holds the last whole program.
  const bool ours = !guard_.Path().empty() && plat::StatFile(target) &&
                    (target == guard_.Path() || plat::HeldReason(target));
  if (ours && !readWhole_) return false;
  // file-io: LadderDocument::PrepareBackup
  plat::FileContent old = plat::ReadFileContent(target);
  if (!old.data) return false;  // nothing saved yet (a failure to read is said by the read)
  const std::optional<plat::FileInfo> info = plat::StatFile(target);
  backupTime_ = info ? info->mtime : 0;
  // The backup is looked at once: one that is damaged is replaced only when the user agrees.
  if (backupChecked_ != bak) {
    backupChecked_ = bak;
    backupGuard_ = core::FileGuard();
    std::optional<std::string> was = backupGuard_.Read(bak);
    if (was && !was->empty()) {
      NetworkList probe;
      std::string why;
      if (!ReadLadderImage(probe, std::vector<uint8_t>(was->begin(), was->end()), host_, &why))
        backupGuard_.NotWholeQuietly(why);
    }
    if (!backupGuard_.Whole() && was && !backupGuard_.MayReplace(bak, "the program as it was before this save"))
      return false;
  }
  if (plat::HeldReason(bak)) return false;  // said when it was found
  if (!backup.Open(bak)) return false;
  errno = 0;
  if (!old.data->empty() && std::fwrite(old.data->data(), 1, old.data->size(), backup.Stream()) != old.data->size())
    return plat::RefuseWrite(bak, errno ? errno : EIO);
  if (std::fflush(backup.Stream()) != 0 || ::fsync(::fileno(backup.Stream())) != 0)
    return plat::RefuseWrite(bak, errno ? errno : EIO);
  return true;
}

bool LadderDocument::Save(const std::string& path, std::string* error,
                          const std::vector<std::pair<std::string, std::string>>& along) {
  if (error) error->clear();
  // What could not be read whole is still in the file: replaced only when the user says so, its
  // bytes then kept under the name the question gives.
  if (!guard_.MayReplace(path, "the program as shown")) return false;
  const bool replacesNotWhole = !readWhole_ && !guard_.KeptAs().empty() && path == guard_.Path();
  const std::string bak = SideFileName(path, "BAK");
  // The backup is written beside the old one first and put in its place only when the save
  // succeeded: a failed save leaves the old backup as it was.
  // file-io: LadderDocument::Save
  plat::ReplacementFile backup;
  plat::ClearLastWriteFailure();
  const bool backupReady = PrepareBackup(path, bak, backup);
  const plat::WriteFailure backupFailure = plat::LastWriteFailure();
  auto copy = working_->Clone();
  if (!SaveLadderFile(*copy, path, host_, error, along)) return false;
  plat::ClearLastWriteFailure();
  const bool backupMade = backupReady && backup.Commit();
  if (backupMade && backupTime_) plat::SetFileMTime(bak, backupTime_);  // the backup keeps the old file's time
  if (!backupMade && (backupReady || (backupFailure.err && !backupFailure.reported)) && !backupFailureSaid_) {
    // The program is saved; only its backup is not new. Said once, and no more than that.
    if (!backupReady) plat::RefuseWrite(backupFailure.path, backupFailure.err, backupFailure.reason);
    backupFailureSaid_ = true;
    core::ReportWriteFailure();
  }
  if (path == guard_.Path()) guard_.Written();
  if (replacesNotWhole && plat::StatFile(bak)) {
    // The backup was made from the last file read whole: the saves that follow would replace it,
    // so it is kept in a file of its own too.
    // file-io: LadderDocument::Save
    const std::string kept = plat::KeepOriginal(bak);
    if (!kept.empty())
      core::App().messageBox("'" + plat::PathText(bak) + "'\n\nThe backup holds the last program that was read whole. It is kept as '" +
                                 plat::PathText(kept) + "'.",
                             core::kMbOk | core::kMbIconInformation);
    else
      core::ReportWriteFailure();
  }
  stored_ = std::move(copy);
  modified_ = false;
  readWhole_ = true;
  return true;
}

}  // namespace ladder
