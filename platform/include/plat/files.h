// Files: times, case-insensitive names, stored path forms, atomic writes and locks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// 100-ns intervals since 1601-01-01 UTC.
using FileTime = std::uint64_t;
FileTime FileTimeFromUnix(std::time_t t);
std::time_t UnixFromFileTime(FileTime ft);

// DOS date and time words (local time), as zip entries and the controller use them.
struct DosDateTime {
  std::uint16_t date = 0;  // bits 15-9 year-1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds/2
};
DosDateTime DosFromUnix(std::time_t t);  // local time
std::time_t UnixFromDos(DosDateTime d);  // local time

// Last-write time and size; nullopt when the file cannot be read.
struct FileInfo {
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  bool isDir = false;
  bool readOnly = false;
};
std::optional<FileInfo> StatFile(const std::string& path);
bool SetFileMTime(const std::string& path, std::time_t t);

// Finds the real entry for name inside dir without regard to case (exact match first) and
// returns its path (dir joined with the entry's real name). name must be a single name (no
// separator); nullopt when nothing matches. Of several entries that differ only in case, the
// first by byte order wins.
std::optional<std::string> ResolveInDir(const std::string& dir, std::string_view name);
// The entry of that name in dir as ResolveInDir finds it; dir joined with name when none exists.
std::string InDir(const std::string& dir, std::string_view name);

// While one of these lives, ResolveInDir reads dir at most once: a name missing under its exact
// spelling is looked up in the listing taken at the first such miss. For a batch of work on one
// folder (a make) that creates its own files under their exact names; an entry another program
// adds in other letters meanwhile is not seen until the scope ends. Scopes of one folder nest.
class FolderNamesScope {
 public:
  explicit FolderNamesScope(std::string dir);
  ~FolderNamesScope();
  FolderNamesScope(const FolderNamesScope&) = delete;
  FolderNamesScope& operator=(const FolderNamesScope&) = delete;

 private:
  std::string dir_;
};
// Resolves every component of a path case-insensitively below an existing prefix; returns the
// path as given when a component is missing (so a file can still be created there).
std::string ResolvePathCase(const std::string& path);

// True for a plain file or folder name: not empty, no separator, no "..", no drive prefix,
// no control character.
bool IsPlainName(std::string_view name);

// Stored PC paths use "\" and may carry a drive ("C:\x"); on Linux "\" becomes "/" and a drive
// prefix is refused (StoredToLocalPath gives ""). Controller-side paths (B:\WEB) are never converted: callers keep those verbatim.
std::string StoredToLocalPath(std::string_view stored);
std::string LocalToStoredPath(std::string_view local);

// The folder of dir for a name of the files (code page): its name on disk in UTF-8, or the
// folder named in the code page's bytes where only such a one, made earlier, exists.
std::string FolderOfName(std::string_view dir, std::string_view name);

// Joins with "/"; ignores an empty part. DirName of a bare name is ".".
std::string JoinPath(std::string_view a, std::string_view b);
// A relative path (also "") joined to the current folder; as given when that cannot be read.
std::string AbsolutePath(const std::string& path);
// An existing folder, or a link to one.
bool DirExists(const std::string& path);
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

// Directory listing with a "*.ext"-style pattern matched without regard to case; files only
// unless withDirs. Sorted by name.
std::vector<std::string> ListDir(const std::string& dir, std::string_view pattern = "*", bool withDirs = false);

// The last write of this thread that failed (a ReplacementFile or WriteFileAtomic): the file and
// the system's reason, so that the window that asked for the write can say both.
struct WriteFailure {
  std::string path;
  int err = 0;  // 0: none recorded
};
const WriteFailure& LastWriteFailure();
void ClearLastWriteFailure();

// A file written beside its target and put in its place only when whole, so that a failed write
// leaves the old file (or none) as it was. The new file takes the old one's mode, or the mode a
// new file gets under the umask; it is written through a symbolic link to the file it names.
// Open refuses a folder, a read-only file and a folder that cannot take a file.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { Discard(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool Open(const std::string& path);
  // The stream to write (and read back, seek, truncate); null when not open.
  std::FILE* Stream() const { return file_; }
  // Writes out and syncs, then renames over the target; false (the target as it was, the
  // temporary gone) on any failure.
  bool Commit();
  // As Commit, but links the file in only when no file of that name exists; false with errno
  // EEXIST when one does (it is left as it is).
  bool CommitNew();
  // Drops what was written; the target stays as it was.
  void Discard();

 private:
  bool Finish(bool replace);
  std::string target_, temp_;
  std::FILE* file_ = nullptr;
};

// Whole-file read and atomic write (a ReplacementFile: temp file in the same folder, fsync,
// rename); on any failure the old file stays whole and false comes back, with errno the reason.
std::optional<std::string> ReadFile(const std::string& path);
bool WriteFileAtomic(const std::string& path, std::string_view data);

// An advisory whole-file lock (flock) that the kernel drops when the process dies.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& o) noexcept;
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Creates the file when missing; false when another holder has it (or it cannot be opened).
  bool TryLock(const std::string& path);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace plat
