#include "plat/save_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {

// The file a name stands for: a link is followed to the file it names, as the write does.
std::string RealFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

// Whether this save may delete the file (one that is not there may go too).
bool MayRemove(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || RefuseWrite(path, errno);
  if (S_ISDIR(st.st_mode)) return RefuseWrite(path, EISDIR);
  if (auto why = HeldReason(path)) return RefuseWrite(path, EPERM, *why);
  // A read-only file stays as it is, as on a write.
  if (!S_ISLNK(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    return RefuseWrite(path, errno ? errno : EACCES);
  const std::string dir = DirName(path);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return RefuseWrite(path, errno);
  return true;
}

}  // namespace

SaveSet::SaveSet() = default;
SaveSet::~SaveSet() = default;

void SaveSet::Write(const std::string& path, std::string data) { files_.push_back({path, std::move(data), false, {}}); }

void SaveSet::Remove(const std::string& path) { files_.push_back({path, {}, true, {}}); }

bool SaveSet::WriteProfile(const std::string& path, const std::vector<ProfileEdit>& edits) {
  ClearLastWriteFailure();
  std::optional<std::string> text = ProfileTextWithEdits(path, edits);
  if (!text) {
    if (!refused_) refused_ = LastWriteFailure();
    return false;
  }
  Write(path, std::move(*text));
  return true;
}

void SaveSet::Adopt(const std::string& path, std::unique_ptr<ReplacementFile> file) {
  files_.push_back({path, {}, false, std::move(file)});
}

bool SaveSet::Commit() {
  const bool ok = PutInPlace();
  // What a refused set wrote beside its targets goes with it.
  if (!ok)
    for (File& f : files_) f.ready.reset();
  return ok;
}

bool SaveSet::PutInPlace() {
  ClearLastWriteFailure();
  if (refused_) return RefuseWrite(refused_->path, refused_->err, refused_->reason);
  // Every new file is written out beside its target first; one that cannot be stops the save here,
  // and the ones written so far go with their owners.
  for (File& f : files_) {
    errno = 0;
    if (f.remove) {
      if (!MayRemove(f.path)) return false;
      continue;
    }
    if (f.ready) {
      if (!f.ready->Stream()) return RefuseWrite(f.path, EBADF);
      std::FILE* s = f.ready->Stream();
      if (std::fflush(s) != 0 || ::fsync(::fileno(s)) != 0) return RefuseWrite(f.path, errno);
      // A target that became read-only or held since the stream was opened stays as it is.
      if (!MayReplace(f.path)) return false;
      continue;
    }
    auto r = std::make_unique<ReplacementFile>();
    // file-io: SaveSet::PutInPlace
    if (!r->Open(f.path)) return false;
    std::FILE* s = r->Stream();
    if ((!f.data.empty() && std::fwrite(f.data.data(), 1, f.data.size(), s) != f.data.size()) ||
        std::fflush(s) != 0 || ::fsync(::fileno(s)) != 0)
      return RefuseWrite(f.path, errno);
    f.ready = std::move(r);
  }
  // What each target is now, under a name beside it, to be put back when a later file fails.
  std::vector<std::string> before(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string real = RealFile(files_[i].path);
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string was =
        JoinPath(DirName(real), "." + BaseName(real) + ".tmp" + std::to_string(::getpid()) + "_was");
    ::unlink(was.c_str());
    if (::link(real.c_str(), was.c_str()) == 0) before[i] = was;
  }
  auto dropBefore = [&] {
    for (const std::string& was : before)
      if (!was.empty()) ::unlink(was.c_str());
  };
  for (std::size_t i = 0; i < files_.size(); ++i) {
    File& f = files_[i];
    bool ok;
    if (f.remove) {
      // file-io: SaveSet::PutInPlace
      ok = ::unlink(f.path.c_str()) == 0 || errno == ENOENT;
      if (!ok) RefuseWrite(f.path, errno);
    } else {
      // file-io: SaveSet::PutInPlace
      ok = f.ready->Commit();
    }
    if (ok) continue;
    // Put back every file already put in place; the failure stays the one recorded.
    const WriteFailure failure = LastWriteFailure();
    for (std::size_t j = 0; j < i; ++j) {
      const std::string real = RealFile(files_[j].path);
      if (!before[j].empty()) {
        // file-io: SaveSet::PutInPlace
        if (::rename(before[j].c_str(), real.c_str()) == 0) before[j].clear();
      } else if (!files_[j].remove) {
        ::unlink(real.c_str());
      }
    }
    dropBefore();
    RefuseWrite(failure.path, failure.err, failure.reason);
    return false;
  }
  dropBefore();
  return true;
}

}  // namespace plat
