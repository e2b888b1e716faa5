#include "plat/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "plat/text.h"

namespace plat {

namespace {

constexpr std::int64_t kEpochDiff = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
constexpr std::uint64_t kTicks = 10000000ULL;

// "*" and "?" wildcards, letters compared without regard to case.
bool Match(std::string_view pat, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || FoldCase(pat[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

FileTime FileTimeFromUnixForTesting(std::time_t t) {
  std::int64_t s = static_cast<std::int64_t>(t) + kEpochDiff;
  return s < 0 ? 0 : static_cast<FileTime>(s) * kTicks;
}

std::time_t UnixFromFileTimeForTesting(FileTime ft) {
  return static_cast<std::time_t>(static_cast<std::int64_t>(ft / kTicks) - kEpochDiff);
}

DosDateTime DosFromUnix(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return DosDateTime{(1 << 5) | 1, 0};
  // DOS dates cover 1980..2107; clamp outside that span.
  if (tm.tm_year < 80) return DosDateTime{(1 << 5) | 1, 0};
  if (tm.tm_year > 207) return DosDateTime{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  DosDateTime d;
  d.date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return d;
}

std::time_t UnixFromDos(DosDateTime d) {
  std::tm tm{};
  tm.tm_year = ((d.date >> 9) & 0x7F) + 80;
  tm.tm_mon = std::max(1, (d.date >> 5) & 0x0F) - 1;
  tm.tm_mday = std::max(1, d.date & 0x1F);
  tm.tm_hour = (d.time >> 11) & 0x1F;
  tm.tm_min = (d.time >> 5) & 0x3F;
  tm.tm_sec = (d.time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::optional<FileInfo> StatFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo fi;
  fi.size = static_cast<std::uint64_t>(st.st_size);
  fi.mtime = st.st_mtime;
  fi.isDir = S_ISDIR(st.st_mode);
  fi.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return fi;
}

bool SetFileMTime(const std::string& path, std::time_t t) {
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = t;
  ts[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

namespace {


// Folded name -> the first real name by byte order, for one folder.
using FoldedNames = std::unordered_map<std::string, std::string>;

std::optional<FoldedNames> ReadFoldedNames(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  FoldedNames names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    auto [it, added] = names.try_emplace(FoldedName(n), n);
    if (!added && n < it->second) it->second = n;
  }
  ::closedir(d);
  return names;
}

struct FolderScope {
  int users = 0;
  bool listed = false;
  std::optional<FoldedNames> names;
};

std::mutex& ScopesMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::string, FolderScope>& Scopes() {
  static std::unordered_map<std::string, FolderScope> s;
  return s;
}
std::atomic<int> g_scopeCount{0};

// The scoped listing's answer for name; false when dir has no scope.
bool LookUpInScope(const std::string& dir, std::string_view name, std::optional<std::string>& found) {
  if (g_scopeCount.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard lock(ScopesMutex());
  auto it = Scopes().find(dir);
  if (it == Scopes().end()) return false;
  FolderScope& scope = it->second;
  if (!scope.listed) {
    scope.names = ReadFoldedNames(dir);
    scope.listed = true;
  }
  found.reset();
  if (scope.names) {
    auto n = scope.names->find(FoldedName(name));
    if (n != scope.names->end()) found = JoinPath(dir, n->second);
  }
  return true;
}

}  // namespace

FolderNamesScope::FolderNamesScope(std::string dir) : dir_(std::move(dir)) {
  std::lock_guard lock(ScopesMutex());
  ++Scopes()[dir_].users;
  ++g_scopeCount;
}

FolderNamesScope::~FolderNamesScope() {
  std::lock_guard lock(ScopesMutex());
  auto it = Scopes().find(dir_);
  if (it != Scopes().end() && --it->second.users <= 0) Scopes().erase(it);
  --g_scopeCount;
}

std::optional<std::string> ResolveInDir(const std::string& dir, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  std::string exact = JoinPath(dir, name);
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::optional<std::string> found;
  if (LookUpInScope(dir, name, found)) {
    // The entry may have gone since the listing.
    if (found && ::lstat(found->c_str(), &st) != 0) found.reset();
    return found;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    // Several entries may differ only in case; take the first by name so the answer is stable.
    if (EqualNoCase(n, name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  if (!best.empty()) found = JoinPath(dir, best);
  return found;
}

std::string InDir(const std::string& dir, std::string_view name) {
  return ResolveInDir(dir, name).value_or(JoinPath(dir, name));
}

std::string ResolvePathCase(const std::string& path) {
  if (path.empty()) return path;
  bool absolute = path.front() == '/';
  std::string cur = absolute ? "/" : "";
  std::size_t pos = absolute ? 1 : 0;
  while (pos < path.size()) {
    auto slash = path.find('/', pos);
    std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string part = path.substr(pos, end - pos);
    if (!part.empty()) {
      if (part == "." || part == "..") {
        cur = JoinPath(cur, part);
      } else {
        auto found = ResolveInDir(cur.empty() ? "." : cur, part);
        // Missing from here on: keep the rest as given, so the file can be created there.
        if (!found) return JoinPath(cur, path.substr(pos));
        cur = cur.empty() ? BaseName(*found) : *found;
      }
    }
    pos = end + 1;
  }
  if (path.back() == '/' && !cur.empty() && cur.back() != '/') cur += '/';
  return cur;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string StoredToLocalPath(std::string_view stored) {
  if (stored.size() >= 2 && stored[1] == ':' &&
      ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z')))
    return {};
  std::string out(stored);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string LocalToStoredPath(std::string_view local) {
  std::string out(local);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string FolderOfName(std::string_view dir, std::string_view name) {
  std::string onDisk = JoinPath(dir, NameOnDisk(name));
  std::string inBytes = JoinPath(dir, name);
  struct stat st;
  if (onDisk != inBytes && ::lstat(onDisk.c_str(), &st) != 0 && ::lstat(inBytes.c_str(), &st) == 0) return inBytes;
  return onDisk;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string r(a);
  if (r.back() != '/') r += '/';
  if (b.front() == '/') b.remove_prefix(1);
  r += b;
  return r;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return JoinPath(cwd, path);
}

bool DirExists(const std::string& path) {
  auto fi = StatFile(path);
  return fi && fi->isDir;
}

std::string DirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string> ListDir(const std::string& dir, std::string_view pattern, bool withDirs) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return out;
  // "*.*" matches every name, dotted or not, as on the PC.
  bool all = pattern.empty() || pattern == "*" || pattern == "*.*";
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    if (!all && !Match(pattern, n)) continue;
    struct stat st {};
    std::string full = JoinPath(dir, n);
    if (::stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) ? !withDirs : !S_ISREG(st.st_mode)) continue;
    out.emplace_back(n);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

thread_local WriteFailure t_lastWriteFailure;

// Records why the write of path failed and leaves errno as the reason; false for the caller.
bool WriteFailed(const std::string& path, int err) {
  t_lastWriteFailure = WriteFailure{path, err ? err : EIO, {}, false};
  errno = t_lastWriteFailure.err;
  return false;
}

}  // namespace

const WriteFailure& LastWriteFailure() { return t_lastWriteFailure; }
void ClearLastWriteFailure() { t_lastWriteFailure = WriteFailure{}; }

bool RefuseWrite(const std::string& path, int err, std::string reason) {
  t_lastWriteFailure = WriteFailure{path, err ? err : EIO, std::move(reason), false};
  errno = t_lastWriteFailure.err;
  return false;
}

namespace {

std::mutex g_reporterMutex;
std::function<void(const WriteFailure&)> g_reporter;
std::thread::id g_reporterThread;

}  // namespace

void SetWriteFailureReporter(std::function<void(const WriteFailure&)> reporter) {
  std::lock_guard<std::mutex> g(g_reporterMutex);
  g_reporter = std::move(reporter);
  g_reporterThread = std::this_thread::get_id();
}

void MarkWriteFailureReported() { t_lastWriteFailure.reported = true; }

namespace {

std::mutex g_runsMutex;
std::unordered_map<std::string, std::pair<int, std::string>> g_failedRuns;

void WriteSucceeded(const std::string& path) {
  std::lock_guard<std::mutex> g(g_runsMutex);
  if (!g_failedRuns.empty()) g_failedRuns.erase(path);
}

}  // namespace

bool FirstFailureOfItsRun(const WriteFailure& f) {
  std::lock_guard<std::mutex> g(g_runsMutex);
  auto [it, added] = g_failedRuns.try_emplace(f.path, f.err, f.reason);
  if (added) return true;
  if (it->second == std::make_pair(f.err, f.reason)) return false;
  it->second = {f.err, f.reason};
  return true;
}

void ReportSettingsWriteFailure() {
  std::function<void(const WriteFailure&)> reporter;
  {
    std::lock_guard<std::mutex> g(g_reporterMutex);
    if (g_reporter && g_reporterThread == std::this_thread::get_id()) reporter = g_reporter;
  }
  const WriteFailure f = t_lastWriteFailure;
  if (reporter) {
    reporter(f);
    return;
  }
  std::fprintf(stderr, "profile: cannot write %s: %s\n", f.path.c_str(),
               f.reason.empty() ? SystemErrorText(f.err).c_str() : f.reason.c_str());
}

bool FileContent::Missing() const { return !data && (err == ENOENT || err == ENOTDIR); }

FileContent ReadFileContent(const std::string& path) {
  FileContent c;
  errno = 0;
  c.data = ReadFile(path);
  if (!c.data) c.err = errno ? errno : EIO;
  return c;
}

bool ReadingFile::Open(const std::string& path) {
  Close();
  err_ = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err_ = errno ? errno : EIO;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    err_ = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EIO);
    ::close(fd);
    errno = err_;
    return false;
  }
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    err_ = errno ? errno : EIO;
    ::close(fd);
    errno = err_;
    return false;
  }
  return true;
}

bool ReadingFile::Missing() const { return !file_ && (err_ == ENOENT || err_ == ENOTDIR); }

std::size_t ReadingFile::Read(void* buffer, std::size_t size) {
  if (!file_) {
    err_ = EBADF;
    return 0;
  }
  errno = 0;
  const std::size_t n = std::fread(buffer, 1, size, file_);
  if (n < size && std::ferror(file_)) err_ = errno ? errno : EIO;
  return n;
}

void ReadingFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

namespace {

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
struct FileIdHash {
  std::size_t operator()(const FileId& id) const { return std::hash<unsigned long long>()(id.ino * 31u + id.dev); }
};

// A file's identity on disk: its device and inode, and its birth time where the file system
// keeps one, which tells a new file on a reused inode from the one that was there.
struct FileStamp {
  FileId id{};
  bool born = false;
  long long bornSec = 0;
  unsigned bornNsec = 0;
  bool SameFile(const FileStamp& o) const {
    return id == o.id && (!born || !o.born || (bornSec == o.bornSec && bornNsec == o.bornNsec));
  }
};

std::optional<FileStamp> StampOf(int dirfd, const char* path, int flags) {
  struct statx sx {};
  if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
  FileStamp s;
  s.id = FileId{static_cast<dev_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), static_cast<ino_t>(sx.stx_ino)};
  if (sx.stx_mask & STATX_BTIME) {
    s.born = true;
    s.bornSec = sx.stx_btime.tv_sec;
    s.bornNsec = sx.stx_btime.tv_nsec;
  }
  return s;
}

std::optional<FileStamp> StampOfPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return StampOf(AT_FDCWD, path.c_str(), 0);
}

std::mutex& HeldMutex() {
  static std::mutex m;
  return m;
}
// While a held file is kept open (by path only) its inode cannot go to a new file, so a file put
// in its place is never taken for it, and its link count says when it is gone. Only the first
// few held files get a descriptor: the others are known by their stamp and the path they were
// held under, so a long run never runs out of descriptors.
constexpr std::size_t kHeldDescriptors = 32;
struct HeldEntry {
  std::string reason;
  std::string path;
  FileStamp stamp;
  int fd = -1;
};
std::unordered_map<FileId, HeldEntry, FileIdHash>& Held() {
  static std::unordered_map<FileId, HeldEntry, FileIdHash> held;
  return held;
}
std::size_t& HeldOpen() {
  static std::size_t open = 0;
  return open;
}

void Forget(std::unordered_map<FileId, HeldEntry, FileIdHash>::iterator it) {
  if (it->second.fd >= 0) {
    ::close(it->second.fd);
    --HeldOpen();
  }
  Held().erase(it);
}

// Whether a held file is still there: with a descriptor, while it has a name; without one, while
// the path it was held under still leads to it. Called with the table's lock.
bool StillThere(const HeldEntry& e) {
  if (e.fd >= 0) {
    struct stat st {};
    return ::fstat(e.fd, &st) == 0 && st.st_nlink > 0;
  }
  const std::optional<FileStamp> now = StampOfPath(e.path);
  return now && now->SameFile(e.stamp);
}

// Held files that are gone (deleted or replaced by someone else) leave the table and give back
// their descriptors. Called with the table's lock.
void DropGone() {
  for (auto it = Held().begin(); it != Held().end();) {
    auto next = std::next(it);
    if (!StillThere(it->second)) Forget(it);
    it = next;
  }
}

// The held entry of the file a path leads to, or end(). Called with the table's lock.
std::unordered_map<FileId, HeldEntry, FileIdHash>::iterator FindHeld(const std::string& path) {
  DropGone();
  const std::optional<FileStamp> s = StampOfPath(path);
  if (!s) return Held().end();
  auto it = Held().find(s->id);
  if (it == Held().end() || !it->second.stamp.SameFile(*s)) return Held().end();
  return it;
}

// A write that would reach a held file fails with the reason it is held for.
bool RefusedAsHeld(const std::string& path) {
  std::optional<std::string> why = HeldReason(path);
  if (!why) return false;
  RefuseWrite(path, EPERM, *why);
  return true;
}

}  // namespace

void HoldFile(const std::string& path, std::string reason) {
  std::lock_guard<std::mutex> g(HeldMutex());
  DropGone();
  std::optional<FileStamp> s = StampOfPath(path);
  if (!s) return;
  auto it = Held().find(s->id);
  // An entry of a file that was there before on the same inode is that file's no more.
  if (it != Held().end() && !it->second.stamp.SameFile(*s)) {
    Forget(it);
    it = Held().end();
  }
  if (it == Held().end()) {
    HeldEntry e;
    e.stamp = *s;
    e.path = path;
    if (HeldOpen() < kHeldDescriptors) {
      e.fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
      // The descriptor must be of the file stamped, not of one put there in between.
      if (e.fd >= 0) {
        const std::optional<FileStamp> opened = StampOf(e.fd, "", AT_EMPTY_PATH);
        if (!opened || !opened->SameFile(*s)) {
          ::close(e.fd);
          e.fd = -1;
        } else {
          ++HeldOpen();
        }
      }
    }
    it = Held().emplace(s->id, std::move(e)).first;
  }
  it->second.reason = std::move(reason);
}

void ReleaseFile(const std::string& path) {
  std::lock_guard<std::mutex> g(HeldMutex());
  auto it = FindHeld(path);
  if (it != Held().end()) Forget(it);
}

std::optional<std::string> HeldReason(const std::string& path) {
  std::lock_guard<std::mutex> g(HeldMutex());
  auto it = FindHeld(path);
  if (it == Held().end()) return std::nullopt;
  return it->second.reason;
}

std::size_t HeldFileCountForTesting() {
  std::lock_guard<std::mutex> g(HeldMutex());
  DropGone();
  return Held().size();
}

std::string KeptName(const std::string& path) {
  std::string name = path + ".kept";
  struct stat st {};
  for (int n = 2; ::lstat(name.c_str(), &st) == 0 && n < 10000; ++n) name = path + ".kept" + std::to_string(n);
  return name;
}

std::string KeepOriginal(const std::string& path) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string kept = KeptName(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // A folder in the file's place can be neither linked nor copied as a file: it moves aside
      // whole, which leaves its name free for the file.
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
      if (errno == EEXIST) continue;
      WriteFailed(kept, errno);
      return {};
    }
    if (::link(path.c_str(), kept.c_str()) == 0) return kept;
    if (errno == EEXIST) continue;
    if (errno == ENOENT) {
      WriteFailed(kept, errno);
      return {};
    }
    // No hard link here (another file system kind, a file of another owner): a copy.
    std::optional<std::string> data = ReadFile(path);
    if (!data) {
      WriteFailed(kept, errno);
      return {};
    }
    ReplacementFile f;
    if (!f.Open(kept)) return {};
    if (!data->empty() && std::fwrite(data->data(), 1, data->size(), f.Stream()) != data->size()) {
      const int err = errno;
      f.Discard();
      WriteFailed(kept, err);
      return {};
    }
    if (f.CommitNew()) return kept;
    if (errno != EEXIST) return {};
  }
  WriteFailed(path + ".kept", EEXIST);
  return {};
}

bool IsKeptName(std::string_view name) {
  const std::size_t at = name.rfind(".kept");
  if (at == std::string_view::npos || at == 0) return false;
  for (char c : name.substr(at + 5))
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsTemporaryName(std::string_view name) {
  // ".NAME.tmpPID_N", as ReplacementFile makes them.
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + 4);
  const std::size_t us = rest.find('_');
  if (us == std::string_view::npos || us == 0 || us + 1 == rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != us && (rest[i] < '0' || rest[i] > '9')) return false;
  return true;
}

std::optional<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The reason stays in errno for the caller, whatever the close does to it.
  auto fail = [fd](int err) -> std::optional<std::string> {
    ::close(fd);
    errno = err;
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  std::string data;
  // Room for the whole file at once: grown piece by piece, a large file is copied again and again.
  if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

bool MayReplace(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return WriteFailed(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // A read-only file stays as it is, as it would on the PC, also for root (who may write any).
  if (::access(path.c_str(), W_OK) != 0) return WriteFailed(path, errno);
  if ((st.st_mode & 0222) == 0) return WriteFailed(path, EACCES);
  return !RefusedAsHeld(path);
}

bool ReplacementFile::Open(const std::string& path) {
  Discard();
  if (path.empty()) return WriteFailed(path, ENOENT);
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (!MayReplace(path)) return false;
    // Write through a link to the file it names, so the link itself stays.
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      char real[PATH_MAX];
      if (!::realpath(path.c_str(), real)) return WriteFailed(path, errno);
      target = real;
    }
  }
  static std::atomic<unsigned> counter{0};
  const std::string dir = DirName(target);
  std::string tmp;
  int fd = -1;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    tmp = JoinPath(dir, "." + BaseName(target) + ".tmp" + std::to_string(::getpid()) + "_" +
                            std::to_string(counter.fetch_add(1)));
    // 0666 under the umask, like a plain create (never the 0600 of mkstemp).
    fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return WriteFailed(path, errno);
  }
  if (fd < 0) return WriteFailed(path, EEXIST);
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return WriteFailed(path, err);
  }
  file_ = ::fdopen(fd, "w+b");
  if (file_ == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return WriteFailed(path, err);
  }
  target_ = target;
  temp_ = tmp;
  return true;
}

bool ReplacementFile::Finish(bool replace) {
  if (file_ == nullptr) return WriteFailed(target_, EBADF);
  int err = 0;
  bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  if (!ok) err = errno;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  file_ = nullptr;
  if (ok) {
    ok = (replace ? ::rename(temp_.c_str(), target_.c_str()) : ::link(temp_.c_str(), target_.c_str())) == 0;
    if (!ok) err = errno;
  }
  if (!ok || !replace) ::unlink(temp_.c_str());
  const std::string dir = DirName(target_), target = target_;
  temp_.clear();
  target_.clear();
  if (!ok) return WriteFailed(target, err);
  WriteSucceeded(target);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool ReplacementFile::Commit() { return Finish(true); }
bool ReplacementFile::CommitNew() { return Finish(false); }

void ReplacementFile::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  target_.clear();
}

bool WriteFileAtomic(const std::string& path, std::string_view data) {
  ReplacementFile f;
  if (!f.Open(path)) return false;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f.Stream()) != data.size()) {
    const int err = errno;
    f.Discard();
    return WriteFailed(path, err);
  }
  return f.Commit();
}

FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    Unlock();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool FileLock::TryLock(const std::string& path) {
  Unlock();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace plat
