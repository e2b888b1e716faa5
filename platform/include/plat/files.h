// Files: times, case-insensitive names, stored path forms, atomic writes and locks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// 100-ns intervals since 1601-01-01 UTC.
using FileTime = std::uint64_t;
FileTime FileTimeFromUnixForTesting(std::time_t t);
std::time_t UnixFromFileTimeForTesting(FileTime ft);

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
  int err = 0;         // 0: none recorded
  std::string reason;  // when set, said in place of the system's text for err (code page text)
  bool reported = false;
};
const WriteFailure& LastWriteFailure();
void ClearLastWriteFailure();
// Records a write of path that was refused (err the reason, or the reason's text); false.
bool RefuseWrite(const std::string& path, int err, std::string reason = {});
// Who tells the user of a failed settings write (the profile writer's): called on the thread that
// set it, for a failure on that thread; other threads' failures stay with their callers. Without
// one, the failure goes to standard error.
void SetWriteFailureReporter(std::function<void(const WriteFailure&)> reporter);
void ReportSettingsWriteFailure();
// Marks the last failure as told to the user, so that a caller reporting it too does not say it twice.
void MarkWriteFailureReported();
// Whether the failure is the first of its kind for its file since the file was last written: a
// run of writes that all fail for one reason (a read-only settings file) is said once.
bool FirstFailureOfItsRun(const WriteFailure& failure);

// A whole read: the bytes, or the reason there are none. Only a name that leads to no file is
// missing; a file that is there and cannot be read (no permission, a folder, an I/O error) is not.
struct FileContent {
  std::optional<std::string> data;
  int err = 0;  // when there are no bytes: the system's reason
  bool Missing() const;
  bool Unreadable() const { return !data && !Missing(); }
};
FileContent ReadFileContent(const std::string& path);

// A file opened to be read piece by piece (one sent as it is read, or too big to hold whole).
// As ReadFileContent, only a name that leads to no file is missing; a folder in its place, a
// file without permission or one that cannot be looked up is not, and err says why.
class ReadingFile {
 public:
  ReadingFile() = default;
  ~ReadingFile() { Close(); }
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

  bool Open(const std::string& path);
  // The stream to read (and seek); null when not open.
  std::FILE* Stream() const { return file_; }
  // The reason the last Open or Read failed (0: none).
  int Error() const { return err_; }
  bool Missing() const;
  // Up to size bytes at the current place; 0 at the end or on an error (Error() tells which).
  std::size_t Read(void* buffer, std::size_t size);
  void Close();

 private:
  std::FILE* file_ = nullptr;
  int err_ = 0;
};

// A file the program could not read whole is held: no write of this process replaces, renames or
// deletes it through ReplacementFile, WriteFileAtomic or the profile writer, which fail with the
// reason given here, until it is released (after the user agreed and its bytes were kept). The
// file is known by its identity on disk, so every spelling of its path is held, and a file put
// in its place by someone else is not.
void HoldFile(const std::string& path, std::string reason);
void ReleaseFile(const std::string& path);
// The reason the file is held for; nullopt when it is not.
std::optional<std::string> HeldReason(const std::string& path);
// How many files are held now; a held file that is gone (deleted, or replaced by another) no longer
// counts, and a long run holds no more descriptors than a few.
// Files held open now, for leak checks.
std::size_t HeldFileCountForTesting();

// The name KeepOriginal would give the file's copy now: "<name>.kept", or "<name>.kept2" ...
// when that name is taken. No part of the program writes over or deletes such a file.
std::string KeptName(const std::string& path);
// Keeps the file's bytes as they are now in a file of their own under KeptName: a hard link where
// the folder allows one (so a file nobody may read is kept too), else a copy; a folder in the
// file's place is moved to that name. The copy's path, or
// empty with errno the reason (and the failure recorded as a failed write of the copy).
std::string KeepOriginal(const std::string& path);
// Whether a name is one KeepOriginal gives, or one a write in progress uses beside its target
// (".NAME.tmp…"): neither is part of a project's files.
bool IsKeptName(std::string_view name);
bool IsTemporaryName(std::string_view name);

// Whether a write may put a new file where path is: nothing there, or a regular file that may be
// written and is not held. Else false, with the refusal recorded as the last write failure (errno
// the reason): for writers that delete and create their file rather than replace it.
bool MayReplace(const std::string& path);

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
