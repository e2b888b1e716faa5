/*
 * Brings a controller folder in line with a PC folder, one step per reply. Open and ScanLocal
 * collect folders and files; Start sends the first command, and from there OnReply and
 * OnFileReport pick the next step. The steps check the drive, check or create the folders, list
 * the target, delete files, and send the remaining ones, each followed by its time. local_ and
 * remote_ are both keyed by the path below the target folder, and DropUnchanged thins out the two
 * before the deletion starts.
 */
#include "filewindow/folder_transfer.h"
#include "core/util.h"
#include "plat/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace filewindow {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

constexpr std::uint64_t kFourGigabytes = 1ull << 32;

// A file system name (UTF-8) in the controller's code page; a letter it lacks (and a "?", a
// wildcard there) becomes "_".
std::string CodePageName(const std::string& pcName) {
  std::string name = plat::Utf8ToAnsi(pcName);
  std::replace(name.begin(), name.end(), '?', '_');
  return name;
}

}  // namespace

std::string FolderText(int id) {
  switch (id) {
    case 2100: return "Scanning local directory";
    case 2103: return "Request controller drives";
    case 2104: return "Check controller directory";
    case 2105: return "Create controller directory";
    case 2106: return "Requesting files and info";
    case 2107: return "Deleting controller files";
    case 2109: return "Transfering file";
    case 2200: return "Could not create transfer thread";
    case 2201: return "Could not open CI";
    case 2202: return "Could not logon";
    case 2203: return "Bad communication to controller";
    case 2204: return "Controller does not have drive";
    case 2205: return "Local directory not found";
    case 2206: return "Could not create directory on controller";
    case 2207: return "Local directory cannot be read";
    default: return {};
  }
}

// Cuts a PC name to eight characters before the first point and three after the last one, in
// capitals: "bracket_left.v2.nc" gives "BRACKET_" and ".nc", so "BRACKET_.NC". Without a point
// just the first eight characters remain. Different PC names can therefore end up as one
// controller name.
std::string ShortName(const std::string& pcFileName) {
  const std::string pcName = CodePageName(pcFileName);
  const std::size_t first = pcName.find('.');
  std::string name = pcName.substr(0, std::min<std::size_t>(first, 8));
  // substr(last, 4) takes the point and up to three characters; with a single point, first and
  // last are the same.
  if (first != std::string::npos) {
    const std::size_t last = pcName.rfind('.');
    name += pcName.substr(last, 4);
  }
  return Upper(name);
}

FolderTransfer::FolderTransfer(FolderPort& port, std::string localRoot, std::string remoteRoot, bool recurse,
                               bool mirror)
    : port_(port), localRoot_(std::move(localRoot)), remoteRoot_(Upper(std::move(remoteRoot))), recurse_(recurse),
      mirror_(mirror) {}

// Checks the two roots and lists the target's path from the top down, so that a parent is checked
// and created before its child. "C:\A\B" has its first backslash at 2; the search from 3 finds the
// one at 4 and adds "C:\A", then the whole root follows. A root without a backslash is refused.
int FolderTransfer::Open() {
  std::error_code ec;
  if (!fs::is_directory(localRoot_, ec)) return 2205;
  folders_.clear();
  folderIndex_ = 0;
  const std::size_t first = remoteRoot_.find('\\');
  if (first == std::string::npos) return 2206;
  for (std::size_t at = remoteRoot_.find('\\', first + 1); at != std::string::npos; at = remoteRoot_.find('\\', at + 1))
    folders_.push_back(remoteRoot_.substr(0, at));
  folders_.push_back(remoteRoot_);
  return 0;
}

void FolderTransfer::ScanLocal() {
  port_.Status(2100, FolderText(2100));
  local_.clear();
  unlisted_.clear();
  Scan(localRoot_, "");
}

// Entries in name order, so that two PC names with one controller name always end the same way
// (the later one is sent).
void FolderTransfer::Scan(const std::string& pcPath, const std::string& relative) {
  // Added before the entries are read, so a parent comes ahead of its subfolders in the list. The
  // target root itself is already there from Open.
  if (!relative.empty()) folders_.push_back(remoteRoot_ + relative);
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // file-io: FolderTransfer::Scan
  for (const auto& e : fs::directory_iterator(pcPath, ec)) entries.push_back(e);
  // Its files would pass for files the PC lacks, and a mirror would delete the controller's copies.
  if (ec && unlisted_.empty()) unlisted_ = pcPath;
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    std::error_code e2;
    if (e.is_directory(e2)) {
      if (recurse_) Scan(e.path().string(), relative + "\\" + CodePageName(name));
      continue;
    }
    struct stat st {};
    if (!e.is_regular_file(e2) || ::stat(e.path().c_str(), &st) != 0) continue;
    // Sizes in the controller's replies are read as 32-bit numbers, so a file of 4 GB or more
    // could not be compared and is left out.
    if (static_cast<std::uint64_t>(st.st_size) >= kFourGigabytes) continue;
    LocalFile f{e.path().string(), Upper(relative + "\\" + ShortName(name)), static_cast<std::uint64_t>(st.st_size),
                st.st_mtime};
    // Assignment replaces an entry with the same key, which is how the later of two PC names wins.
    local_[f.relative] = f;
  }
}

void FolderTransfer::Start() {
  // One unreadable folder stops the run before any command is sent, so nothing has been deleted or
  // changed by then.
  if (!unlisted_.empty()) return Fail(2207);
  Enter(Step::Drives);
}

// Makes s the current step, builds its command and sends it. A new step gets three tries unless
// keepTries is set, which carries the count over from Listing to Next. Folders and Delete go
// straight on to the following step when their list is used up, and Transfer leaves through
// NextFile because files do not go out as commands.
void FolderTransfer::Enter(Step s, bool keepTries) {
  step_ = s;
  if (!keepTries) tries_ = 3;
  switch (s) {
    case Step::Drives:
      port_.Status(2103, FolderText(2103));
      command_ = "FP";
      break;
    case Step::Folders:
      port_.Status(2104, FolderText(2104));
      if (folderIndex_ >= folders_.size()) return Enter(Step::Listing);
      command_ = "FE" + folders_[folderIndex_];
      break;
    case Step::Create:
      port_.Status(2105, FolderText(2105));
      command_ = "FVM" + folders_[folderIndex_];
      break;
    case Step::Listing:
      port_.Status(2106, FolderText(2106));
      remote_.clear();
      // Lists the target folder itself and not its subfolders, so PC files from subfolders find no
      // match in DropUnchanged and are sent in every run.
      command_ = "FVF" + remoteRoot_ + "\\*.*";
      break;
    case Step::Next: command_ = "FVN"; break;
    case Step::Time: command_ = "FT" + entry_.path; break;
    case Step::Delete:
      port_.Status(2107, FolderText(2107));
      if (deleteAt_ == remote_.end()) return Enter(Step::Transfer);
      port_.Detail(deleteAt_->first);
      command_ = "FD" + deleteAt_->second.path;
      break;
    case Step::Transfer:
      port_.Status(2109, FolderText(2109));
      sendAt_ = local_.begin();
      fileCounter_ = 0;
      return NextFile();
    case Step::Stamp: {
      std::tm local{};
      const std::tm* tm = localtime_r(&sendAt_->second.time, &local);
      char text[64];
      std::snprintf(text, sizeof text, ",%u.%u.%u,%u:%u:%u", tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900,
                    tm->tm_hour, tm->tm_min, tm->tm_sec);
      // Sends the PC file's time after the path, the same time DropUnchanged compares in a later
      // run. tm_mon counts from 0 and tm_year from 1900, hence the two additions; nothing is
      // padded, so nine hours and five minutes read "9:5".
      command_ = "FT" + remoteRoot_ + sendAt_->second.relative + text;
      break;
    }
    case Step::Idle:
    case Step::Done:
    case Step::Failed: return;
  }
  Send();
}

void FolderTransfer::Send() {
  // A command the interface does not take is one more failed try.
  if (port_.Command(command_, kTimeoutMs) != 0) Retry();
}

void FolderTransfer::Fail(int id) {
  error_ = id;
  step_ = Step::Failed;
  port_.Status(id, FolderText(id));
}

void FolderTransfer::Retry() {
  // With tries_ at 3 a command goes out at most three times: two failures lead to a repeat, the
  // third ends the run.
  if (--tries_ > 0) return Send();
  Fail(2203);
}

// Starts the file at sendAt_, or ends the run when none is left. OnReply moves sendAt_ on only
// after the time stamp was confirmed, so a file counts as done with its time set.
void FolderTransfer::NextFile() {
  if (sendAt_ == local_.end()) {
    step_ = Step::Done;
    return;
  }
  const LocalFile& f = sendAt_->second;
  port_.Counter(++fileCounter_, static_cast<int>(local_.size()));
  char text[64];
  std::snprintf(text, sizeof text, " %d bytes", static_cast<int>(f.size));
  port_.Detail(f.relative + text);
  bytesDone_ = 0;
  lastPercent_ = 0;
  port_.Progress(0);
  // One budget for the whole file: refused starts here and failures reported later in OnFileReport
  // both draw on it.
  fileTries_ = 3;
  step_ = Step::Transfer;
  while (port_.FileTransferStart(f.pcPath, remoteRoot_ + f.relative) != 0) {
    // A link that cannot send files at all ends the run instead of waiting for nothing.
    if (--fileTries_ == 0) return Fail(2203);
  }
}

void FolderTransfer::TakeEntry(const std::string& text) {
  std::string name;
  switch (ParseEntry(text, name)) {
    case EntryKind::Dot: return Enter(Step::Next);
    case EntryKind::Name:
      // The name goes into "FT" and "FD": one that reaches out of the folder is never touched.
      if (!SafeName(name)) {
        refused_.push_back(name);
        return Enter(Step::Next);
      }
      // The full path goes into the commands, while the part from the backslash on is the key that
      // local_ uses too.
      entry_ = {remoteRoot_ + "\\" + name, "\\" + name, {}};
      port_.Detail(name);
      return Enter(Step::Time);
    case EntryKind::NotAnEntry: return Retry();
  }
}

// Decides from size and time what has to be done. An unchanged file leaves both maps. A changed
// one stays in both, so its controller copy is deleted before the new one is sent. A file the PC
// lacks stays in remote_, and so gets deleted, only when mirroring.
void FolderTransfer::DropUnchanged() {
  for (auto it = remote_.begin(); it != remote_.end();) {
    auto local = local_.find(it->first);
    if (local != local_.end()) {
      std::tm tm = it->second.info.Tm();
      const std::time_t remoteTime = std::mktime(&tm);
      // Times one second apart still count as equal: 1000 against 1001 is unchanged, 1000 against
      // 1002 is sent again.
      const bool same = local->second.size == it->second.info.size && std::llabs(static_cast<long long>(remoteTime) -
                                                                                 static_cast<long long>(local->second.time)) < 2;
      if (same) {
        local_.erase(local);
        it = remote_.erase(it);
      } else {
        ++it;
      }
    } else if (mirror_) {
      ++it;
    } else {
      it = remote_.erase(it);
    }
  }
  // Set after the erasing, since an iterator taken earlier might point to an erased entry.
  deleteAt_ = remote_.begin();
}

// Handles the reply to the command of the current step. A fitting reply returns from inside the
// switch; whatever breaks out of it costs a try and repeats the command. Replies during a file
// transfer are ignored here, as OnFileReport drives that step.
void FolderTransfer::OnReply(int kind, const std::string& text) {
  if (Finished() || step_ == Step::Idle || step_ == Step::Transfer) return;
  if (kind == 4) return;  // dead links are the login's business
  const bool plain = kind == 0;
  const bool lastTry = tries_ == 1;
  switch (step_) {
    case Step::Drives:
      if (plain) {
        const std::string v(core::ReplyValue(text));
        if (!v.empty() && v[0] >= 'A' && v[0] <= 'Z') {
          // The reply is a row of drive letters: with "ACD" a root on D: goes on, one on E: ends
          // the run.
          if (Upper(v).find(remoteRoot_[0]) == std::string::npos) return Fail(2204);
          folderIndex_ = 0;
          return Enter(Step::Folders);
        }
      }
      break;
    case Step::Folders:
      if (plain && core::ReplyValue(text) == "=1") {
        ++folderIndex_;
        // Enters the step again for the next folder, with fresh tries for each one.
        return Enter(Step::Folders);
      }
      if (plain && core::ReplyValue(text) == "=0") return Enter(Step::Create);
      break;
    case Step::Create:
      // The index has not moved, so the same folder is asked for again and must now answer "=1".
      if (plain) return Enter(Step::Folders);
      break;
    case Step::Listing:
      if (plain) return TakeEntry(text);
      if (kind == 1 && lastTry) {
        // An empty target folder.
        deleteAt_ = remote_.end();
        return Enter(Step::Transfer);
      }
      if (kind == 1) {
        --tries_;
        // An error reply here may already mean there are no entries, so FVN is asked next with the
        // tries that are left: 3 becomes 2, then 1, and the next error reply ends the list.
        return Enter(Step::Next, true);
      }
      break;
    case Step::Next:
      if (plain) return TakeEntry(text);
      if (kind == 1 && lastTry) {
        // An error reply on the last try marks the end of the entries. Each entry read before had
        // reset the count to 3, so three error replies in a row are needed.
        DropUnchanged();
        return Enter(Step::Delete);
      }
      if (kind == 1) {
        --tries_;
        return Send();
      }
      break;
    case Step::Time:
      if (plain) {
        if (auto info = ParseFileInfo(text)) {
          entry_.info = *info;
          remote_[entry_.relative] = entry_;
          return Enter(Step::Next);
        }
      } else if (kind == 1 && lastTry) {
        // A name that keeps giving an error instead of size and time is passed over. It never
        // enters remote_, so it is never deleted.
        return Enter(Step::Next);
      }
      break;
    case Step::Delete:
      if (plain) {
        ++deleteAt_;
        return Enter(Step::Delete);
      }
      break;
    case Step::Stamp:
      if (plain && ParseFileInfo(text)) {
        ++sendAt_;
        return NextFile();
      }
      break;
    default: return;
  }
  Retry();
}

// Takes the reports for the file under way. Kinds 1 and 2 start it again from the beginning while
// tries are left, the end leads to the time stamp, and other reports of kind 0 add to the byte
// count.
void FolderTransfer::OnFileReport(int kind, bool end, long bytes) {
  if (step_ != Step::Transfer) return;
  if (kind == 1 || kind == 2) {
    if (--fileTries_ == 0) return Fail(2203);
    while (port_.FileTransferStart(sendAt_->second.pcPath, remoteRoot_ + sendAt_->second.relative) != 0)
      if (--fileTries_ == 0) return Fail(2203);
    // The repeated transfer sends the whole file, so the bytes of the broken one must not count.
    bytesDone_ = 0;
    return;
  }
  if (kind != 0) return;
  if (end) {
    port_.Settle();
    return Enter(Step::Stamp);
  }
  bytesDone_ += static_cast<std::uint64_t>(std::max(bytes, 0L));
  const std::uint64_t size = sendAt_->second.size;
  // With 2000 bytes in the file and 500 done this gives 25. An empty file would divide by zero and
  // a report of 0 bytes counts as complete, so both show 100; the cap keeps larger sums at 100
  // too.
  const int percent = size == 0 || bytes == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(bytesDone_ * 100 / size, 100));
  if (percent != lastPercent_) {
    lastPercent_ = percent;
    port_.Progress(percent);
  }
}

}  // namespace filewindow

namespace filewindow {

// The transfer engine reports a ready percentage, so no bytes are summed here; repeats of the same
// value are dropped.
void FolderTransfer::OnFilePercent(int percent) {
  if (step_ != Step::Transfer || percent == lastPercent_) return;
  lastPercent_ = percent;
  port_.Progress(percent);
}

}  // namespace filewindow
