/*
 * Keeps each project as a folder directly below one configured projects directory, and creates,
 * deletes, copies and renames such folders. A name is validated first and only then turned into a
 * folder path and the path of the project file, whose INI keys the string getters and setters read
 * and write. The projects directory is the one piece of state held here, so SetProjectsDir has to
 * run before names resolve to the intended place. Queries answer an invalid name quietly with
 * false or a default, while the folder operations show a message box and return false.
 */
#include "core/projects.h"

#include "core/file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/save_set.h>
#include <plat/text.h>

#include "core/credentials.h"
#include "core/project.h"
#include "core/write_failure.h"
#include "core/services.h"
#include "core/util.h"
#include "paths.h"

namespace core {

namespace {

// Guards gProjectsDir. It is held just for the copy or the assignment; the path work in
// SetProjectsDir is finished before it is taken.
std::mutex gDirMutex;
std::string gProjectsDir;

void Error(const std::string& text) { App().messageBox(text, kMbOk | kMbIconStop); }

// lstat does not follow links, so a symbolic link with a missing target still counts as a taken
// name.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Returns a copy made under the lock, so a caller's string stays valid when another thread sets a
// new directory.
std::string GetProjectsDir() {
  std::lock_guard<std::mutex> g(gDirMutex);
  return gProjectsDir;
}

void SetProjectsDir(const std::string& path) {
  std::string p = plat::AbsolutePath(plat::StoredToLocalPath(path));
  // One trailing separator is dropped, so "/data/prj/" would be stored as "/data/prj". The size
  // test keeps a lone "/" from becoming an empty path.
  if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  std::lock_guard<std::mutex> g(gDirMutex);
  gProjectsDir = p;
}

bool IsValidProjectName(std::string_view name) {
  // "." and ".." would resolve to the projects directory itself or its parent, which a delete or
  // rename must never reach. The limit of 255 counts bytes, not characters.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (!plat::IsPlainName(name)) return false;
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
  // pass for control characters below 0x20.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  // Characters a Windows folder name cannot hold, where project folders also live; "?" is the
  // New Project dialog's placeholder, which must never become a folder.
  if (name.find_first_of("?*<>|\"") != std::string_view::npos) return false;
  return true;
}

// The variant for user actions: same rule as IsValidProjectName, but a refusal is shown in a
// message box.
bool CheckProjectName(std::string_view name) {
  if (IsValidProjectName(name)) return true;
  // A string_view need not end in a null byte, hence "%.*s" with an explicit length.
  Error(Format("'%.*s'\n\nA project name must be a plain folder name (no path, no \"..\").",
               static_cast<int>(name.size()), name.data()));
  return false;
}

// Does not validate the name; the functions here check it before they use the resulting path.
std::string GetProjectFolder(std::string_view name) { return plat::FolderOfName(GetProjectsDir(), name); }

std::string GetProjectFilePath(std::string_view name) {
  const std::string folder = GetProjectFolder(name);
  return InDir(folder, "Project.ZQ4");
}

bool ProjectExists(std::string_view name) {
  if (!IsValidProjectName(name)) return false;
  auto fi = plat::StatFile(GetProjectFilePath(name));
  return fi && !fi->isDir;
}

// Looser than ProjectExists: a directory that bears the project file's name counts too.
bool ProjectFileThere(std::string_view name) {
  return IsValidProjectName(name) && plat::StatFile(GetProjectFilePath(name)).has_value();
}

// A file that cannot be read yields the system's error text; otherwise the verdict of
// SettingsTextFault on the content is passed on.
std::string ProjectFileFault(const std::string& path) {
  // file-io: ProjectFileFault
  const plat::FileContent c = plat::ReadFileContent(path);
  if (!c.data) return plat::SystemErrorText(c.err);
  return SettingsTextFault(*c.data);
}

// Lists candidate names without checking that the files exist. An invalid project name yields just
// the fixed names. A module "abc.stl" adds nine, such as "abc.QXW.OBJ" and "abc.int", and with
// backups also "abc.stl.bak" and "abc.bak".
std::vector<std::string> BuildOutputNames(std::string_view name, bool withBackups) {
  std::vector<std::string> out = {"Project.RUN", "Download.RUN", "Update.RUN", "Startup.BAT", "Project.ZIP", "XREF.txt"};
  if (!IsValidProjectName(name)) return out;
  const std::string folder = GetProjectFolder(name), projectFile = GetProjectFilePath(name);
  // Only names in the module name form are joined to the folder: the project file may come from
  // anywhere.
  for (int i = 0;; ++i) {
    // file-io: BuildOutputNames
    const std::string v = plat::GetProfileString(projectFile, "MODULES", Format("SRC_%d", i), "");
    // The first missing or empty entry ends the list: with SRC_0, SRC_1 and SRC_3 present, SRC_3
    // is not reached. An entry that is skipped further down does not end it.
    if (v.empty()) break;
    auto e = ParseModuleEntry(v);
    if (!e || (e->language != kLangStl && e->language != kLangLdr)) continue;
    if (!plat::ResolveInDir(folder, e->fileName)) continue;
    // Only the last extension is cut, so "a.b.stl" gives "a.b". Without a dot, rfind returns npos
    // and the whole name is kept.
    const std::string base = e->fileName.substr(0, e->fileName.rfind('.'));
    for (const char* type : {"QXW2", "QXW", "QXWX", "TQ0Y", "TQ1Y", "TQ2Y"}) out.push_back(base + "." + type + ".OBJ");
    for (const char* ext : {".int", ".log", ".xref"}) out.push_back(base + ext);
    if (!withBackups) continue;
    out.push_back(e->fileName + ".bak");
    out.push_back(base + ".bak");
  }
  return out;
}

std::string GetProjectString(std::string_view name, std::string_view section, std::string_view key,
                             std::string_view def) {
  // The default is returned uncut here, whereas a value read through the profile is limited to
  // kMaxValue.
  if (!IsValidProjectName(name)) return std::string(def);
  // file-io: GetProjectString
  return Cut(plat::GetProfileString(GetProjectFilePath(name), section, key, def), kMaxValue);
}

bool WriteProjectString(std::string_view name, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value) {
  if (!IsValidProjectName(name)) return false;
  // file-io: WriteProjectString
  return WriteReported([&] { return plat::WriteProfileString(GetProjectFilePath(name), section, key, value); });
}

std::string GetProjectComment(std::string_view name) { return GetProjectString(name, "PROJECT", "COMMENT"); }
bool SetProjectComment(std::string_view name, std::string_view comment) {
  return WriteProjectString(name, "PROJECT", "COMMENT", comment);
}
std::string GetProjectTarget(std::string_view name) { return GetProjectString(name, "PROJECT", "TARGET"); }
bool SetProjectTarget(std::string_view name, std::string_view target) {
  return WriteProjectString(name, "PROJECT", "TARGET", target);
}
std::string GetProjectCreated(std::string_view name) { return GetProjectString(name, "PROJECT", "CREATED", "???"); }

// With version "5.1", no user name and noUser "nobody", the result is "5.1: <date> by nobody".
std::string MakeCreationText(std::string_view noUser) {
  std::string version = App().productVersion();
  if (version.empty()) version = "UNKNOWN";
  const std::string date = LongDateText(std::time(nullptr));
  std::string user = App().userName();
  if (user.empty()) user = noUser;
  return version + ": " + date + " by " + user;
}

bool CreateProject(std::string_view name, std::string_view target, std::string_view comment) {
  if (!CheckProjectName(name)) return false;
  const std::string p = GetProjectFolder(name);
  // Any entry of that name stops the creation, a plain file included. The cleanup further down
  // removes the folder, so it must not have been there before.
  if (PathExists(p)) {
    Error("A directory with the same name already exists.");
    return false;
  }
  ::mkdir(p.c_str(), 0777);
  // The result of mkdir is not consulted; whether the folder is there now decides.
  if (!plat::DirExists(p)) {
    Error("Failed to create project directory.");
    return false;
  }
  // The project file, the controller image and the documentation file are one save: a file that
  // cannot be written leaves no project, and the folder made for it goes too.
  using Lines = std::vector<std::pair<std::string, std::string>>;
  std::vector<plat::ProfileEdit> sections;
  // Inside the lambda, name is the section name and hides the project name of the outer function.
  auto section = [&](std::string name, Lines lines) { sections.push_back({std::move(name), std::move(lines), {}, {}}); };
  // The TIMESTAMP format is "%lu" followed by a literal letter l, so 1700000000 is stored as
  // "1700000000l".
  section("PROJECT", {{"CREATED", MakeCreationText()},
                      {"TARGET", std::string(target)},
                      {"COMMENT", std::string(comment)},
                      {"USE_MPRAM_IO", "0"},
                      {"TIMESTAMP", Format("%lul", static_cast<unsigned long>(App().localTimeNow()))}});
  section("QXW_IO", {{"IO_0", Build().FormatIOEntry("QXW.IOD", 0, 0, 0)}});
  section("TQ0Y_IO", {{"IO_0", Build().FormatIOEntry("TQ0Y.IOD", 0, 0, 0)}});
  const RemoteIoServices::DefaultSection rio = RemoteIo().NewProjectSection();
  Lines io;
  // The slot 0 keys are written only if there is a module, while SYS_DATA and TRACE_PARAMS always
  // follow. The assignment replaces the whole list, so it has to come before the two appends.
  if (rio.haveModule)
    io = {{"IO_0", rio.moduleLine}, {"PARAM_0", rio.params}, {"IDLE_0", rio.idle}, {"FAIL_0", rio.fail}};
  io.emplace_back("SYS_DATA", rio.sysData);
  io.emplace_back("TRACE_PARAMS", rio.traceParams);
  section("QXWX_IO", std::move(io));
  // Each driver named here has its own section below, called "QXWX_DRV_" plus the driver name;
  // keep the two in step.
  section("QXWX_DRV", {{"DRV_0", "QXWQJV"}, {"DRV_1", "MODBUSTCP"}, {"DRV_2", "TCPIPQJV"}, {"DRV_3", "WEB_SRVR"}});
  section("QXWX_DRV_QXWQJV", {{"SOLL", ""}});
  section("QXWX_DRV_MODBUSTCP", {{"SOLL", ""}});
  section("QXWX_DRV_TCPIPQJV", {{"IP", "0.0.0.0"}, {"MASK", "255.255.255.0"}, {"GATEWAY", "0.0.0.0"}});
  section("QXWX_DRV_WEB_SRVR", {{"ROOTDIR", "B:\\WEB"}});
  plat::SaveSet save;
  // file-io: CreateProject
  save.WriteProfile(plat::JoinPath(p, "Project.ZQ4"), sections);
  save.Write(plat::JoinPath(p, "QXWQJV.BIN"), RemoteIo().DefaultImage());
  save.Write(plat::JoinPath(p, "Project.txt"), {});
  // file-io: CreateProject
  if (!CommitReported(save)) {
    // file-io: CreateProject
    ::rmdir(p.c_str());
    // rmdir removes only an empty folder, so anything still inside would keep it in place.
    return false;
  }
  return true;
}

// Works in three passes: take the project lock, check the files, then delete them. Subfolders are
// skipped, and the folder itself goes only if it is empty afterwards.
bool DeleteProject(std::string_view name) {
  if (!CheckProjectName(name)) return false;
  const std::string dir = GetProjectFolder(name);
  // The lock file of a project open in a session cannot be deleted; the remove of a held lock
  // would let two sessions work on the project.
  plat::FileLock held;
  if (auto lf = plat::ResolveInDir(dir, "Project._PA")) {
    const std::string lockPath = *lf;
    if (!held.TryLock(lockPath)) {
      Error(Format("'%s'\n\nFailed to delete the file.", plat::PathText(lockPath).c_str()));
      return false;
    }
  }
  // Every file is looked at before the first goes: one that may not be deleted stops the delete
  // with nothing deleted.
  std::vector<std::string> files;
  for (const std::string& file : plat::ListDir(dir, "*", false)) {
    const std::string path = plat::JoinPath(dir, file);
    auto fi = plat::StatFile(path);
    if (fi && fi->isDir) continue;
    // unlink needs write and search permission on the folder, not on the file, so a read-only file
    // would go without complaint; that is why its flag is tested separately. AT_EACCESS tests the
    // effective ids, the ones unlink is judged by.
    std::string why;
    if (fi && fi->readOnly) why = "it is read-only";
    else if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) why = "the folder " + plat::PathText(dir) + " does not allow it (" + plat::SystemErrorText(errno) + ")";
    if (!why.empty()) {
      Error(Format("'%s'\n\nFailed to delete the file: %s.\nNo file of the project was deleted.",
                   plat::PathText(path).c_str(), why.c_str()));
      return false;
    }
    files.push_back(path);
  }
  // A file that has vanished meanwhile (ENOENT) counts as deleted. If the third of five files
  // fails, i is 2 and the message reports 2 deleted before it and 5 - 2 - 1 = 2 after it.
  for (std::size_t i = 0; i < files.size(); ++i) {
    // file-io: DeleteProject
    if (::unlink(files[i].c_str()) == 0 || errno == ENOENT) continue;
    Error(Format("'%s'\n\nFailed to delete the file: %s.\n%zu of the project's %zu files were deleted before it; it "
                 "and the %zu after it are still there.",
                 plat::PathText(files[i]).c_str(), plat::SystemErrorText(errno).c_str(), i, files.size(),
                 files.size() - i - 1));
    return false;
  }
  held.Unlock();
  // file-io: DeleteProject
  ::rmdir(dir.c_str());
  RemoveCredential(dir);
  return true;
}

bool CopyProject(std::string_view source, std::string_view target) {
  if (!CheckProjectName(source) || !CheckProjectName(target)) return false;
  const std::string from = GetProjectFolder(source);
  const std::string to = GetProjectFolder(target);
  // Every file is read whole before the first copy is written, and the copies are one save: a
  // file that cannot be read or written leaves no copy behind.
  struct Copy {
    std::string to;
    struct stat st {};
  };
  std::vector<Copy> copies;
  plat::SaveSet save;
  for (const std::string& file : plat::ListDir(from, "*", false)) {
    const std::string src = plat::JoinPath(from, file);
    auto fi = plat::StatFile(src);
    if (fi && fi->isDir) continue;
    // file-io: CopyProject
    plat::FileContent c = plat::ReadFileContent(src);
    if (!c.data) {
      // Where the read gives no error code, ENOENT stands in so that the message still names a
      // reason.
      Error(Format("'%s'\n\nFailed to copy the file: %s.\nNothing of the project was copied.", plat::PathText(src).c_str(),
                   plat::SystemErrorText(c.err ? c.err : ENOENT).c_str()));
      return false;
    }
    Copy copy{plat::JoinPath(to, file)};
    ::stat(src.c_str(), &copy.st);
    save.Write(copy.to, std::move(*c.data));
    // The move comes last because save.Write above still needs copy.to.
    copies.push_back(std::move(copy));
  }
  // Remembers whether this call made the folder: the target may already exist, and a failed save
  // must not remove a folder that was there before.
  const bool made = ::mkdir(to.c_str(), 0777) == 0;
  if (!plat::DirExists(to)) {
    Error("Failed to create project directory.");
    return false;
  }
  // file-io: CopyProject
  if (!CommitReported(save)) {
    // file-io: CopyProject
    if (made) ::rmdir(to.c_str());
    return false;
  }
  // The copies keep their times (the make compares them) and their modes.
  for (const Copy& c : copies) {
    // utimensat expects access time first, then modification time. This has to follow the commit,
    // since writing a file sets new times. The mask 07777 drops the file type bits: 0100644
    // becomes 0644.
    const struct timespec times[2] = {c.st.st_atim, c.st.st_mtim};
    ::utimensat(AT_FDCWD, c.to.c_str(), times, 0);
    ::chmod(c.to.c_str(), c.st.st_mode & 07777);
  }
  // The last argument is false because the source folder stays; RenameProject passes true, as the
  // old path is gone by then.
  CopyCredential(from, to, false);
  return true;
}

bool RenameProject(std::string_view oldName, std::string_view newName) {
  if (!CheckProjectName(oldName) || !CheckProjectName(newName)) return false;
  const std::string from = GetProjectFolder(oldName);
  const std::string to = GetProjectFolder(newName);
  // rename() would silently replace an empty folder of the new name.
  const bool taken = PathExists(to) && from != to;
  // file-io: RenameProject
  if (taken || ::rename(from.c_str(), to.c_str()) != 0) {
    // With a taken name no system call has failed, so EEXIST is supplied by hand and the message
    // names the new folder instead of the old one.
    const int err = taken ? EEXIST : errno;
    Error(Format("Failed to rename the project directory.\n\n%s: %s.", plat::PathText(taken ? to : from).c_str(),
                 plat::SystemErrorText(err).c_str()));
    return false;
  }
  CopyCredential(from, to, true);
  return true;
}

}  // namespace core
