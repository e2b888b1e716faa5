#include "core/backup.h"
#include "core/write_failure.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "core/credentials.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"

namespace core {

namespace {

// No single entry of a project archive may be larger than this, nor all of them together; an
// archive is outside input.
constexpr unsigned long kMaxEntrySize = 512ul * 1024 * 1024;
constexpr unsigned long long kMaxArchiveSize = 1024ull * 1024 * 1024;

void ErrorBox(const std::string& text) { App().messageBox(text, kMbOk | kMbIconStop); }
void Out(const std::string& text) { App().messageWindow(text); }
void OutBold(const std::string& text) { App().messageWindowBold(text); }

// What a write in progress leaves beside its file when the program is killed midway: no file of
// the project (a temporary of ours, or of the ladder saves of before, NAME.XXXXXX and NAME.old).
bool IsLeftOfAWrite(std::string_view file);

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && strncasecmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

bool IsLeftOfAWrite(std::string_view file) {
  if (plat::IsTemporaryName(file)) return true;
  auto ladder = [](std::string_view base) {
    return EndsWithNoCase(base, ".kop") || EndsWithNoCase(base, ".out") || EndsWithNoCase(base, ".bak");
  };
  if (EndsWithNoCase(file, ".old")) return ladder(file.substr(0, file.size() - 4));
  // mkstemp's six letters and digits after the name.
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file.size() - dot != 7) return false;
  for (char c : file.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return ladder(file.substr(0, dot));
}

// Removes a restore's own scratch folder with everything in it (links are removed, not followed).
void RemoveFlatFolder(const std::string& dir) {
  std::error_code ec;
  // file-io: RemoveFlatFolder
  std::filesystem::remove_all(dir, ec);
}

// An entry's stored path: plain names joined by "/" (a folder entry ends in "/"). Nothing that
// climbs, starts at a root or a drive, or hides a separator in a backslash passes.
bool IsSafeEntryPath(const std::string& n) {
  if (n.empty() || n.find('\\') != std::string::npos || n.find(':') != std::string::npos) return false;
  std::string_view rest(n);
  if (rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return false;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view part = rest.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || !plat::IsPlainName(part)) return false;
    start = slash + 1;
  }
  return true;
}

bool IsLinkEntry(const unz_file_info& fi) {
  const unsigned host = static_cast<unsigned>(fi.version >> 8);
  return host == 3 && ((fi.external_fa >> 16) & S_IFMT) == S_IFLNK;  // made on Unix, a symbolic link
}

std::string FoldCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Creates every folder of a relative path below root.
bool MakeFolders(const std::string& root, std::string_view rel) {
  std::string path = root;
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    path += "/";
    path += rel.substr(start, slash - start);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    start = slash + 1;
  }
  return true;
}

std::string MakeScratchFolder(const std::string& parent, const char* tag) {
  std::string tmpl = plat::JoinPath(parent, std::string(".") + tag + "-XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  return buf.data();
}

// Moves what the old project folder holds and the restored one does not (names compared without
// regard to case) into the restored one, so that a replace deletes only what the archive brings
// back; folders both hold are merged the same way. The old lock file and the old make's outputs
// (dropped, folded names; made again from the restored sources, they would pass for current)
// stay behind. moved gets each path moved, in the order moved: where it lies now (relative to
// the restored folder, whose folders may spell their names in other letter case) and where it
// came from (relative to the old one).
struct MovedPath {
  std::string now, was;
};
bool KeepWhatTheArchiveLacks(const std::string& oldDir, const std::string& newDir, const MovedPath& rel,
                             const std::set<std::string>& dropped, std::vector<MovedPath>& moved) {
  auto under = [](const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
  };
  for (const std::string& name : plat::ListDir(oldDir, "*", true)) {
    if (rel.was.empty() && (EndsWithNoCase(name, "._pa") || dropped.count(FoldCase(name)))) continue;
    const std::string from = plat::JoinPath(oldDir, name);
    if (const std::optional<std::string> there = plat::ResolveInDir(newDir, name)) {
      struct stat a, b;
      const MovedPath inner{under(rel.now, plat::BaseName(*there)), under(rel.was, name)};
      if (::lstat(from.c_str(), &a) == 0 && ::lstat(there->c_str(), &b) == 0 && S_ISDIR(a.st_mode) &&
          S_ISDIR(b.st_mode) && !KeepWhatTheArchiveLacks(from, *there, inner, {}, moved))
        return false;
      continue;
    }
    // file-io: KeepWhatTheArchiveLacks
    if (::rename(from.c_str(), plat::JoinPath(newDir, name).c_str()) != 0) return false;
    moved.push_back({under(rel.now, name), under(rel.was, name)});
  }
  return true;
}

// A clear password of an older project file is moved into the store before the file is archived.
void MovePasswordOutOfFile(std::string_view name) {
  if (IsProjectOpen() && GetProject().GetName() == name) {
    GetProject().MigratePassword();
    return;
  }
  // file-io: MovePasswordOutOfFile
  std::string clear = plat::GetProfileString(GetProjectFilePath(name), "PROJECT", "PASSWORD", "");
  if (!clear.empty() && StoreCredential(GetProjectFolder(name), clear))
    WriteProjectString(name, "PROJECT", "PASSWORD", "");
}

}  // namespace

bool BackupProject(std::string_view name, const std::string& archive) {
  if (!CheckProjectName(name)) return false;
  Build().CleanUpProject(std::string(name));
  Out(ResText(5363, "\r\nZVK Project Backup\r\n\r\n"));
  MovePasswordOutOfFile(name);
  // The new archive is written beside the old one, under a name a backup passes over, and
  // replaces it only when every file is in it: a failed backup leaves the last good one.
  const std::string tmp = plat::JoinPath(plat::DirName(archive),
                                         "." + plat::BaseName(archive) + ".tmp" + std::to_string(::getpid()) + "_0");
  // file-io: BackupProject
  ::unlink(tmp.c_str());
  auto left = [&] { return Format("The backup %s is left as it was.\r\n", plat::PathText(archive).c_str()); };
  auto writeFailed = [&](int err) {
    ErrorBox("ERROR: Could not write Project.ZIP.\r\n" + Format("%s: %s.\r\n", plat::PathText(archive).c_str(),
                                                                plat::SystemErrorText(err ? err : EIO).c_str()) +
             left());
  };
  errno = 0;
  zipFile zf = zipOpen(tmp.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    const int err = errno ? errno : EIO;
    ErrorBox("ERROR: Could not create Project.ZIP.\r\n" +
             Format("%s: %s.\r\n", plat::PathText(archive).c_str(), plat::SystemErrorText(err).c_str()) + left());
    return false;
  }
  bool ok = true;
  const std::string dir = GetProjectFolder(name);
  for (const std::string& file : plat::ListDir(dir, "*", true)) {
    if (EndsWithNoCase(file, "._pa") || IsLeftOfAWrite(file)) continue;
    const std::string path = plat::JoinPath(dir, file);
    auto fi = plat::StatFile(path);
    if (!fi) continue;  // gone since the listing
    // The archive holds the project's files, not its folders: what it does not take is said.
    if (fi->isDir) {
      Out(Format("Not in the backup (a folder): %s\r\n", plat::PathText(path).c_str()));
      continue;
    }
    if (path == tmp || path == archive) continue;  // an archive made inside the folder holds not itself
    // A file of the project that cannot be read makes no backup: an archive without it would
    // replace the last one that holds it.
    // file-io: BackupProject
    const plat::FileContent data = plat::ReadFileContent(path);
    if (!data.data) {
      if (data.Missing()) continue;  // gone since the listing
      ErrorBox(Format("ERROR: Could not read %s: %s.\r\n", plat::PathText(path).c_str(),
                      plat::SystemErrorText(data.err).c_str()) +
               left());
      ok = false;
      break;
    }
    errno = 0;
    if (!OpenArchiveEntry(zf, file, path)) {
      writeFailed(errno);
      ok = false;
      break;
    }
    errno = 0;
    const bool written = zipWriteInFileInZip(zf, data.data->data(), static_cast<unsigned>(data.data->size())) == ZIP_OK;
    const int err = errno;
    if (zipCloseFileInZip(zf) != ZIP_OK || !written) {
      writeFailed(err);
      ok = false;
      break;
    }
  }
  std::string comment = std::string(name) + "," + App().productVersion();
  errno = 0;
  const int closed = zipClose(zf, ok ? comment.c_str() : nullptr);
  if (!ok) {
    // file-io: BackupProject
    ::unlink(tmp.c_str());
    return false;
  }
  // The archive is whole on the disk before it takes the old one's place.
  int err = errno;
  bool whole = closed == ZIP_OK;
  if (whole) {
    // file-io: BackupProject
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    whole = fd >= 0 && ::fsync(fd) == 0;
    if (!whole) err = errno;
    if (fd >= 0) ::close(fd);
  }
  // file-io: BackupProject
  if (whole && ::rename(tmp.c_str(), archive.c_str()) != 0) {
    whole = false;
    err = errno;
  }
  if (!whole) {
    // file-io: BackupProject
    ::unlink(tmp.c_str());
    writeFailed(err);
    return false;
  }
  Out(Format("\r\nProject %.*s backed up as file %s\r\n\r\n\r\n\r\n", static_cast<int>(name.size()), name.data(),
             plat::PathText(archive).c_str()));
  return true;
}

bool UnpackProjectArchive(std::string_view name, const std::string& archive, bool replaceExisting, std::string* why) {
  if (!CheckProjectName(name)) return false;
  const std::string noProject = "ERROR: Uploaded project.ZIP file does not contain an ZVK project.\r\n";
  // Why the archive cannot be unpacked, for the caller's message: the archive and the reason.
  auto say = [&](const std::string& reason) {
    if (why) *why = plat::PathText(archive) + ": " + reason + ".";
  };
  unzFile uf = unzOpen(archive.c_str());
  if (!uf) {
    // The caller says that the restore failed, and why: the system's reason, or bytes that are
    // no whole zip archive (a zip's directory is at its end: a cut one has none).
    // file-io: UnpackProjectArchive
    const plat::FileContent c = plat::ReadFileContent(archive);
    say(!c.data ? plat::SystemErrorText(c.err) : c.data->empty() ? std::string("it is empty")
                                                                : "it is no zip archive, or it was cut short");
    return false;
  }
  struct Entry {
    std::string name;
    unsigned long dosDate;
    unsigned long size;
  };
  std::vector<Entry> entries;
  std::set<std::string> seen;
  unsigned long long total = 0;
  bool haveProject = false;
  // First pass: every entry must be a plain file name, or nothing is unpacked.
  for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
    unz_file_info fi;
    char fname[1024];
    if (unzGetCurrentFileInfo(uf, &fi, fname, sizeof fname, nullptr, 0, nullptr, 0) != UNZ_OK) {
      unzClose(uf);
      OutBold("ERROR: The archive cannot be read.\r\n");
      return false;
    }
    // A name with bit 11 is UTF-8, as the file system names files; one without is taken as it
    // stands, as archives of before (and other tools) wrote it.
    std::string n(fname, strnlen(fname, sizeof fname));
    if (!IsSafeEntryPath(n) || fi.size_filename >= sizeof fname || n.size() != fi.size_filename) {
      unzClose(uf);
      OutBold("ERROR: The archive holds the entry '" + n + "', which is not a plain file name. Nothing was restored.\r\n");
      return false;
    }
    if (IsLinkEntry(fi)) {
      unzClose(uf);
      OutBold("ERROR: The archive entry '" + n + "' is a link. Nothing was restored.\r\n");
      return false;
    }
    total += fi.uncompressed_size;
    if (fi.uncompressed_size > kMaxEntrySize || total > kMaxArchiveSize) {
      unzClose(uf);
      OutBold("ERROR: The archive entry '" + n + "' is too large. Nothing was restored.\r\n");
      return false;
    }
    // Names that differ only in case would overwrite each other on a PC.
    std::string key = FoldCase(n);
    if (!key.empty() && key.back() == '/') key.pop_back();
    if (!seen.insert(key).second) {
      unzClose(uf);
      OutBold("ERROR: The archive holds the entry '" + n + "' twice. Nothing was restored.\r\n");
      return false;
    }
    const std::size_t slash = n.rfind('/');
    const std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    if (strcasecmp(base.c_str(), "Project.ZQ4") == 0) haveProject = true;
    entries.push_back({n, fi.dosDate, fi.uncompressed_size});
  }
  // A file may not also be the folder of another entry.
  for (const Entry& e : entries) {
    const std::string key = FoldCase(e.name);
    for (std::size_t at = key.find('/'); at != std::string::npos && at + 1 < key.size(); at = key.find('/', at + 1)) {
      const std::string folder = key.substr(0, at);
      if (seen.count(folder) && !std::any_of(entries.begin(), entries.end(), [&](const Entry& o) {
            return FoldCase(o.name) == folder + "/";
          })) {
        unzClose(uf);
        OutBold("ERROR: The archive holds the entry '" + e.name + "' twice. Nothing was restored.\r\n");
        return false;
      }
    }
  }
  if (!haveProject) {
    unzClose(uf);
    OutBold(noProject);
    return false;
  }
  const std::string projects = GetProjectsDir();
  const std::string target = GetProjectFolder(name);
  struct stat st;
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !replaceExisting) {
    unzClose(uf);
    OutBold("Failed to create project directory.\r\n");
    return false;
  }
  const std::string scratch = MakeScratchFolder(projects, "restore");
  if (scratch.empty()) {
    unzClose(uf);
    OutBold("Failed to create project directory.\r\n");
    return false;
  }
  bool ok = true;
  std::string failedEntry;  // the entry (or the file made of it) that failed, and why
  std::size_t i = 0;
  for (int r = unzGoToFirstFile(uf); ok && r == UNZ_OK && i < entries.size(); r = unzGoToNextFile(uf), ++i) {
    const Entry& e = entries[i];
    if (e.name.back() == '/') {
      if (!MakeFolders(scratch, std::string_view(e.name).substr(0, e.name.size() - 1))) {
        failedEntry = Format("%s: %s.\r\n", plat::PathText(target + "/" + e.name).c_str(), plat::SystemErrorText(errno).c_str());
        ok = false;
        break;
      }
      Out(plat::PathText(target + "/" + e.name.substr(0, e.name.size() - 1)) + "\r\n");
      continue;
    }
    const std::size_t slash = e.name.rfind('/');
    if (slash != std::string::npos && !MakeFolders(scratch, std::string_view(e.name).substr(0, slash))) {
      failedEntry = Format("%s: %s.\r\n", plat::PathText(target + "/" + e.name.substr(0, slash)).c_str(),
                           plat::SystemErrorText(errno).c_str());
      ok = false;
      break;
    }
    std::string data;
    data.resize(e.size);
    if (unzOpenCurrentFile(uf) != UNZ_OK) {
      failedEntry = Format("%s (in %s): it cannot be opened.\r\n", e.name.c_str(), plat::PathText(archive).c_str());
      ok = false;
      break;
    }
    int n = e.size ? unzReadCurrentFile(uf, data.data(), static_cast<unsigned>(e.size)) : 0;
    // Closing checks the CRC; a damaged entry fails the restore.
    int c = unzCloseCurrentFile(uf);
    if (n < 0 || static_cast<unsigned long>(n) != e.size || c != UNZ_OK) {
      failedEntry = Format("%s (in %s): %s.\r\n", e.name.c_str(), plat::PathText(archive).c_str(),
                           c == UNZ_CRCERROR ? "its bytes do not match its checksum" : "its bytes cannot be read whole");
      ok = false;
      break;
    }
    const std::string path = plat::JoinPath(scratch, e.name);
    plat::ClearLastWriteFailure();
    // file-io: UnpackProjectArchive
    if (!plat::WriteFileAtomic(path, data)) {
      const plat::WriteFailure& f = plat::LastWriteFailure();
      failedEntry = Format("%s: %s.\r\n", plat::PathText(path).c_str(),
                           WriteFailureReason(f).c_str());
      ok = false;
      break;
    }
    plat::DosDateTime d;
    d.date = static_cast<std::uint16_t>(e.dosDate >> 16);
    d.time = static_cast<std::uint16_t>(e.dosDate & 0xffff);
    plat::SetFileMTime(path, plat::UnixFromDos(d));
    Out(plat::PathText(target + "/" + e.name) + "\r\n");
  }
  unzClose(uf);
  if (!ok) {
    OutBold("ERROR: The archive cannot be read.\r\n" + failedEntry);
    RemoveFlatFolder(scratch);
    return false;
  }
  // Swap: the old project moves aside, the new one takes its name, the old one goes last.
  std::string aside;
  plat::FileLock oldLock;
  // What the archive does not bring back moves from the old project into the new one; a swap
  // that fails puts it back first, so that the old project stays whole.
  std::vector<MovedPath> kept;
  auto putBack = [&] {
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
      // file-io: UnpackProjectArchive
      ::rename(plat::JoinPath(scratch, it->now).c_str(), plat::JoinPath(target, it->was).c_str());
  };
  if (exists) {
    if (auto lf = plat::ResolveInDir(target, "Project._PA")) {
      if (!oldLock.TryLock(*lf)) {
        OutBold("ERROR: The project is open in another ZVK session.\r\n");
        RemoveFlatFolder(scratch);
        return false;
      }
    }
    // The backup holds the project's files, not its folders: what it does not bring back stays.
    std::set<std::string> outputs;
    for (const std::string& n : BuildOutputNames(name)) outputs.insert(FoldCase(n));
    const bool merged = KeepWhatTheArchiveLacks(target, scratch, {}, outputs, kept);
    aside = merged ? MakeScratchFolder(projects, "replaced") : std::string();
    // file-io: UnpackProjectArchive
    if (aside.empty() || ::rename(target.c_str(), aside.c_str()) != 0) {
      // file-io: UnpackProjectArchive
      if (!aside.empty()) ::rmdir(aside.c_str());
      putBack();
      OutBold("Failed to create project directory.\r\n");
      RemoveFlatFolder(scratch);
      return false;
    }
  }
  // file-io: UnpackProjectArchive
  if (::rename(scratch.c_str(), target.c_str()) != 0) {
    // file-io: UnpackProjectArchive
    if (!aside.empty()) ::rename(aside.c_str(), target.c_str());
    putBack();
    OutBold("Failed to create project directory.\r\n");
    RemoveFlatFolder(scratch);
    return false;
  }
  for (const MovedPath& k : kept) Out("Kept from the replaced project: " + plat::PathText(target + "/" + k.now) + "\r\n");
  // mkdtemp made the scratch folder private; the project folder gets the usual mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(target.c_str(), 0777 & ~mask);
  if (!aside.empty()) {
    oldLock.Unlock();
    RemoveFlatFolder(aside);
    RemoveCredential(target);
  }
  return true;
}

bool RestoreBackup(std::string_view proposedName, const std::string& archive, RestoreDialog& dlg) {
  const std::string ini = App().settingsFile();
  // file-io: RestoreBackup
  auto projectDir = [&] { return plat::StoredToLocalPath(plat::GetProfileString(ini, "PREFERENCES", "PROJECT_DIR", "")); };
  auto isDir = [](const std::string& p) {
    auto fi = p.empty() ? std::nullopt : plat::StatFile(p);
    return fi && fi->isDir;
  };
  if (!isDir(projectDir())) {
    App().messageBox("Please enter a project path.", kMbOkCancel | kMbIconStop);
    if (!isDir(projectDir())) {
      App().messageBox("No (valid) Project Path", kMbOk | kMbIconStop);
      return false;
    }
  }
  std::string wanted = projectDir();
  {
    const std::string before = GetProjectsDir();
    SetProjectsDir(wanted);
    wanted = GetProjectsDir();
    SetProjectsDir(before);
  }
  if (wanted != GetProjectsDir()) {
    if (IsProjectOpen() && !App().closeProject()) return false;
    SetProjectsDir(wanted);
  }
  std::string name(proposedName);
  if (!dlg.AskProjectName(name)) return false;
  if (!CheckProjectName(name)) return false;
  if (ProjectExists(name) && IsProjectOpen() && GetProject().GetName() == name) {
    if (!App().closeProject()) return false;
  }
  std::string why;
  if (!UnpackProjectArchive(name, archive, true, &why)) {
    ErrorBox(ResText(8657, "Failed to restore the project.") + (why.empty() ? std::string() : "\n\n" + why));
    return false;
  }
  if (IsProjectOpen() && !App().closeProject()) return false;
  return App().openProject(name);
}

}  // namespace core
