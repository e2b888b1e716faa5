#include "busconfig/save_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "busconfig/project_files.h"
#include "plat/files.h"

namespace busconfig {

namespace {

// The file a name stands for: a link is followed to the file it names, as the write does.
std::string RealFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

// Why a file may not be deleted by this save; 0 when it may (or is not there).
bool MayRemove(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || plat::RefuseWrite(path, errno);
  if (S_ISDIR(st.st_mode)) return plat::RefuseWrite(path, EISDIR);
  if (auto why = plat::HeldReason(path)) return plat::RefuseWrite(path, EPERM, *why);
  // A read-only file stays as it is, as on a write.
  if (!S_ISLNK(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
    return plat::RefuseWrite(path, errno ? errno : EACCES);
  const std::string dir = plat::DirName(path);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return plat::RefuseWrite(path, errno);
  return true;
}

}  // namespace

void SaveSet::Write(const std::string& path, std::string data) { files_.push_back({path, std::move(data), false}); }

void SaveSet::Remove(const std::string& path) { files_.push_back({path, {}, true}); }

bool SaveSet::Commit() {
  plat::ClearLastWriteFailure();
  // Every new file is written out beside its target first; one that cannot be stops the save here,
  // and the ones written so far go with their owners.
  // file-io: SaveSet::Commit
  std::vector<std::unique_ptr<plat::ReplacementFile>> ready(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    errno = 0;
    if (f.remove) {
      if (!MayRemove(f.path)) return false;
      continue;
    }
    // file-io: SaveSet::Commit
    auto r = std::make_unique<plat::ReplacementFile>();
    if (!r->Open(f.path)) return false;
    std::FILE* s = r->Stream();
    if ((!f.data.empty() && std::fwrite(f.data.data(), 1, f.data.size(), s) != f.data.size()) ||
        std::fflush(s) != 0 || ::fsync(::fileno(s)) != 0)
      return plat::RefuseWrite(f.path, errno);
    ready[i] = std::move(r);
  }
  // What each target is now, under a name beside it, to be put back when a later file fails.
  std::vector<std::string> before(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string real = RealFile(files_[i].path);
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string was = plat::JoinPath(plat::DirName(real), "." + plat::BaseName(real) + ".tmp" +
                                                                     std::to_string(::getpid()) + "_was");
    // file-io: SaveSet::Commit
    ::unlink(was.c_str());
    // file-io: SaveSet::Commit
    if (::link(real.c_str(), was.c_str()) == 0) before[i] = was;
  }
  auto dropBefore = [&] {
    for (const std::string& was : before)
      // file-io: SaveSet::Commit
      if (!was.empty()) ::unlink(was.c_str());
  };
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    bool ok;
    if (f.remove) {
      // file-io: SaveSet::Commit
      ok = ::unlink(f.path.c_str()) == 0 || errno == ENOENT;
      if (!ok) plat::RefuseWrite(f.path, errno);
    } else {
      ok = ready[i]->Commit();
    }
    if (ok) continue;
    // Put back every file already put in place; the failure stays the one recorded.
    const plat::WriteFailure failure = plat::LastWriteFailure();
    for (std::size_t j = 0; j < i; ++j) {
      const std::string real = RealFile(files_[j].path);
      if (!before[j].empty()) {
        // file-io: SaveSet::Commit
        if (::rename(before[j].c_str(), real.c_str()) == 0) before[j].clear();
      } else if (!files_[j].remove) {
        // file-io: SaveSet::Commit
        ::unlink(real.c_str());
      }
    }
    dropBefore();
    plat::RefuseWrite(failure.path, failure.err, failure.reason);
    return false;
  }
  dropBefore();
  return true;
}

void SaveErrorBox(const Messages& messages, std::string_view textKey) {
  WriteErrorBox(messages, textKey, "None of the files of this save was changed.");
}

}  // namespace busconfig
