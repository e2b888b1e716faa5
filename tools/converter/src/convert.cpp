#include "converter/convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "converter/oldformat.h"
#include "core/credentials.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"

namespace migrel {

namespace {

// Old files are small; anything larger is not one of them.
constexpr std::uintmax_t kMaxOldFile = 64u << 20;

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The project file's name until the conversion is done.
constexpr char kUnfinishedFile[] = "Project.ZQ4.migrel";

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadOld(const std::string& folder, std::string_view name) {
  return ReadOldFile(folder, name).data;
}

std::string Plural(std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

void Stop(unsigned id, const char* english) { core::App().messageBox(core::ResText(id, english), core::kMbOk | core::kMbIconStop); }
// The fixed text, then the folder and why.
void Stop(unsigned id, const char* english, const std::string& folder, const std::string& why) {
  core::App().messageBox(core::ResText(id, english) + "\n\n'" + plat::PathText(folder) + "': " + why + ".",
                         core::kMbOk | core::kMbIconStop);
}

// Why a path is no folder this user can read; empty when it is one.
std::string FolderFault(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return plat::SystemErrorText(errno);
  if (!S_ISDIR(st.st_mode)) return "it is no folder";
  if (::access(path.c_str(), R_OK | X_OK) != 0) return plat::SystemErrorText(errno);
  return {};
}

// The reason of the last failed write of this thread.
std::string LastWriteReason() {
  const plat::WriteFailure& f = plat::LastWriteFailure();
  return !f.reason.empty() ? f.reason : plat::SystemErrorText(f.err ? f.err : EIO);
}

// A module or file name taken from an old file: one plain name, nothing that leads elsewhere.
bool IsSafeName(std::string_view name) {
  if (!plat::IsPlainName(name)) return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

// Texts from old files go into single INI lines.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && plat::EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The names of the old folder still to be copied.
class CopyList {
 public:
  explicit CopyList(const std::string& folder) {
    for (const std::string& f : plat::ListDir(folder, "*", false))
      if (IsRegularFile(plat::JoinPath(folder, f))) names_.push_back(f);
  }
  bool Remove(std::string_view name) {
    auto it = std::remove_if(names_.begin(), names_.end(), [&](const std::string& n) { return plat::EqualNoCase(n, name); });
    const bool had = it != names_.end();
    names_.erase(it, names_.end());
    return had;
  }
  template <class Pred>
  void RemoveIf(Pred p) {
    names_.erase(std::remove_if(names_.begin(), names_.end(), p), names_.end());
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// The per-type old file names: types 0-2, 3, and 4-5.
const char* ByType(int type, const char* qxw, const char* tq0, const char* xkj) {
  return type <= 2 ? qxw : type == 3 ? tq0 : xkj;
}

struct DriveLetters {
  char project, startup, kernel;
};
DriveLetters DefaultDrives(int type) {
  if (type == 4) return {'A', 'C', 'A'};
  if (type == 5) return {'C', 'C', 'C'};
  return {'B', 'B', 'A'};
}
DriveLetters ShortFileDrives(int type) {
  if (type == 4) return {'C', 'A', 'A'};
  if (type == 5) return {'C', 'C', 'C'};
  return {'B', 'B', 'A'};
}

// A record of the module list holds a name and an extension of printable characters; bytes that
// give none are no module record.
bool IsModuleRecord(const ModuleRecord& m) {
  auto printable = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u != 0x7F;
    });
  };
  return printable(m.name) && printable(m.extension);
}

bool IsNo(std::string_view text) { return !text.empty() && (text[0] == 'N' || text[0] == 'n'); }

class Conversion {
 public:
  Conversion(const ConvertInput& in, std::string newFolder, std::string oldFolder)
      : in_(in), n_(std::move(newFolder)), o_(std::move(oldFolder)), copy_(o_) {
    // Written under another name until the project is whole, so that ZVK never opens half a project.
    file_ = plat::JoinPath(n_, kUnfinishedFile);
  }

  Result Run();
  // What was not carried over: each file with the reason.
  const std::vector<std::pair<std::string, std::string>>& Lost() const { return lost_; }

 private:
  void Lose(const std::string& path, std::string why) { lost_.emplace_back(path, std::move(why)); }
  // An old file a step reads: its bytes, or none when it is missing; a file that is there and
  // cannot be read, or that ends inside a record of recordSize bytes, is noted as not carried over.
  std::optional<std::string> Read(std::string_view name, std::size_t recordSize = 0) {
    OldFile f = ReadOldFile(o_, name);
    if (!f.why.empty()) Lose(f.path, f.why);
    if (f.data && recordSize != 0 && f.data->size() % recordSize != 0)
      Lose(f.path, "it ends " + Plural(f.data->size() % recordSize, "byte") + " into a record of " +
                       std::to_string(recordSize) + " bytes: the cut record is not carried over");
    return std::move(f.data);
  }
  bool Put(std::string_view sec, std::string_view key, std::string_view value) {
    if (!ok_) return false;
    // file-io: Conversion::Put
    if (!plat::WriteProfileString(file_, sec, key, value)) ok_ = false;
    return ok_;
  }
  std::string NewPath(std::string_view name) const { return plat::JoinPath(n_, name); }
  // A new file in the new folder; one that is there already stays as it is.
  void WriteNew(std::string_view name, std::string_view data) {
    const std::string p = NewPath(name);
    // file-io: Conversion::WriteNew
    if (!PathExists(p) && !plat::WriteFileAtomic(p, data))
      Lose(p, "it could not be written (" + plat::SystemErrorText(errno) + ")");
  }
  // A text file converted into the new folder; false (noted) when it was not.
  bool ConvertText(std::string_view oldName, const std::string& target) {
    auto data = Read(oldName);
    if (!data) return false;
    // file-io: Conversion::ConvertText
    if (plat::WriteFileAtomic(target, migrel::ConvertText(*data))) return true;
    Lose(target, "it could not be written (" + plat::SystemErrorText(errno) + ")");
    return false;
  }
  void IoSection();
  void Settings();
  void Drivers();
  void Password();
  bool Modules();
  void CopyRest();

  const ConvertInput& in_;
  std::string n_, o_, file_;
  CopyList copy_;
  int type_ = 4;
  std::string word_;
  bool ok_ = true;
  bool machPre_ = false;
  std::vector<std::pair<std::string, std::string>> lost_;
};

void Conversion::IoSection() {
  if (type_ == 2) {
    WriteEmptyQJVImage(NewPath("QXWQJV.BIN"));
    return;
  }
  IodTable table;
  std::vector<std::pair<std::string, std::string>> unread;
  if (auto rt = plat::ResolveInDir(in_.runtimeBase, "Runtime." + word_)) ScanIODNumbers(*rt, table, &unread);
  // A module whose definition could not be read keeps its number in place of the file's name.
  for (auto& [path, why] : unread) Lose(path, why + ": its IO modules keep their number in place of this file's name");
  const char* cfg = ByType(type_, "eacfg.qxw", "eacfg.tq0", "eacfg.xkj");
  auto data = Read(cfg, 33);
  if (!data) return;
  int n = 0;
  for (const IoRecord& r : ParseIoRecords(*data)) {
    if (r.number.empty()) continue;
    std::string module = r.number;
    for (const IodPair& p : table)
      if (p.number == r.number) {
        module = p.file;
        break;
      }
    auto orZero = [](const std::string& s) { return s.empty() ? std::string("0") : s; };
    Put(word_ + "_IO", core::Format("IO_%d", n++),
        OneLine(module + "," + orZero(r.position) + "," + orZero(r.inputOffset) + "," + orZero(r.outputOffset)));
  }
}

void Conversion::Settings() {
  const std::string sec = word_ + "_SETTINGS";
  int runMode = 12;
  Put(sec, "RUN_MODE", std::to_string(runMode));
  Put(sec, "DOWNLOAD_STOP_PROGRAMS", "0");
  Put(sec, "EXTERNAL_INPUT", "0.0");
  Put(sec, "ERROR_PRGM", "0");
  Put(sec, "EXTERNAL_OUTPUT", "0.0");
  Put(sec, "KERNEL_IP_ADDRESS", "0.0.0.0");
  Put(sec, "KERNEL_IP_SUBMASK", "255.255.255.255");
  Put(sec, "KERNEL_COM_PORT", type_ >= 4 ? "1" : "0");
  Put(sec, "DOWNLOAD_SRC", "0");
  const DriveLetters def = DefaultDrives(type_);
  Put(sec, "DRIVE_STARTUP", std::string(1, def.startup));
  Put(sec, "DRIVE_KERNEL", std::string(1, def.kernel));
  Put(sec, "DRIVE_PROJECT", std::string(1, def.project));

  if (auto data = Read("runmode.xkj", 41)) {
    const auto recs = ParseRunModeRecords(*data);
    bool extInput = false, extOutput = false;
    for (std::size_t i = 0; i < recs.size() && i < 7; ++i) {
      const std::string& t = recs[i];
      switch (i) {
        case 1: extInput = !IsNo(t); break;
        case 2:
          if (IsNo(t)) runMode |= 0x01 | 0x04 | 0x08;
          else runMode = (runMode & ~0x01) | 0x04 | 0x08;
          if (machPre_) Put(sec, "DOWNLOAD_STOP_PROGRAMS", "1");
          break;
        case 3:
          if (extInput) {
            runMode |= 0x02;
            Put(sec, "EXTERNAL_INPUT", OneLine(t));
          }
          break;
        case 4:
          if (t != "0") Put(sec, "ERROR_PRGM", OneLine(t));
          break;
        case 5: extOutput = !IsNo(t); break;
        case 6:
          if (extOutput) {
            runMode |= 0x10;
            Put(sec, "EXTERNAL_OUTPUT", OneLine(t));
          }
          Put(sec, "RUN_MODE", std::to_string(runMode));
          break;
        default: break;
      }
    }
  }

  if (auto com = Read(ByType(type_, "qxwcomp.cfg", "tq0ycomp.cfg", "tq1ycomp.cfg")); com && !com->empty())
    Put(sec, "KERNEL_COM_PORT", OneLine(com->substr(0, 1)));
  auto src = Read("ldsrcyn.cfg");
  if (src && src->size() < 3)
    Lose(plat::InDir(o_, "ldsrcyn.cfg"), "it holds " + Plural(src->size(), "byte") + ", not 3: the download setting is not carried over");
  if (src && src->size() >= 3) {
    const char c = (*src)[type_ >= 4 ? 0 : type_ <= 2 ? 1 : 2];
    Put(sec, "DOWNLOAD_SRC", (c == 'N' || c == 'n') ? "0" : "1");
  }
  if (auto drv = Read(ByType(type_, "destdrvq.cfg", "destdrvt.cfg", "destdrv.cfg"))) {
    DriveLetters d = ShortFileDrives(type_);
    if (drv->size() >= 30) d = {(*drv)[1], (*drv)[7], (*drv)[19]};
    Put(sec, "DRIVE_PROJECT", OneLine(std::string(1, d.project)));
    Put(sec, "DRIVE_KERNEL", OneLine(std::string(1, d.kernel)));
    Put(sec, "DRIVE_STARTUP", OneLine(std::string(1, d.startup)));
  }
}

void Conversion::Drivers() {
  auto list = Read(ByType(type_, "drivers.qxw", "drivers.tq0", "drivers.xkj"), 10);
  if (!list) return;
  std::string params;
  if (!ParseDriverList(*list).empty()) {
    const OldFile p = ReadOldFile(o_, ByType(type_, "driverqx.dat", "drivert0.dat", "driver.dat"));
    if (p.data) params = p.path;
    else if (!p.why.empty()) Lose(p.path, p.why + ": the drivers' parameters are not carried over");
  }
  int n = 0;
  for (const std::string& raw : ParseDriverList(*list)) {
    const std::string name = OneLine(raw);
    Put(word_ + "_DRV", core::Format("DRV_%d", n++), name);
    if (params.empty() || name.find(']') != std::string::npos) continue;
    // Key names are taken up to 5000 characters in all, values up to 399.
    std::vector<char> keys(5000);
    // file-io: Drivers
    const std::size_t got = plat::GetProfileStringBuf(params, name.c_str(), nullptr, "", keys.data(), keys.size());
    for (std::size_t p = 0; p < got && keys[p];) {
      const std::string key(&keys[p]);
      p += key.size() + 1;
      // file-io: Drivers
      const std::string value = core::Cut(plat::GetProfileString(params, name, key), 399);
      Put(word_ + "_DRV_" + name, key, OneLine(value));
    }
  }
}

void Conversion::Password() {
  auto data = Read("password.txt");
  if (!data) return;
  const std::string pw = FirstLine(*data);
  if (pw.empty()) return;
  // The project file keeps PASSWORD empty: the password lives in the user's credential store.
  if (!core::StoreCredential(n_, pw)) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    const std::string why = !f.reason.empty() ? f.reason : plat::SystemErrorText(f.err ? f.err : EIO);
    Lose(core::CredentialStorePath(), "The controller password could not be stored: " + why);
  }
}

bool Conversion::Modules() {
  const std::string list = in_.name + ".zvk";
  auto data = Read(list, 83);
  if (!data) return true;
  const std::string listPath = plat::InDir(o_, list);
  if (data->size() < 83) Lose(listPath, "it holds no module record: the project has no modules");
  int k = 0, record = 0;
  for (const ModuleRecord& m : ParseModuleRecords(*data)) {
    ++record;
    if (!IsModuleRecord(m)) {
      Lose(listPath, core::Format("its record %d is no module record: it is not converted", record));
      continue;
    }
    const bool awl = plat::EqualNoCase(m.extension, "AWL");
    const bool obj = plat::EqualNoCase(m.extension, "OBJ");
    if (!awl && !obj) continue;
    const std::string file = m.name + "." + m.extension;
    if (!IsSafeName(m.name) || !IsSafeName(file)) {
      core::App().messageBox(core::Format("'%s'\n\nA module name must be a plain file name (no path, no \"..\").",
                                          OneLine(file).c_str()),
                             core::kMbOk | core::kMbIconStop);
      return false;
    }
    const int mark = m.selected ? 1 : 0;
    const std::string comment = OneLine(m.comment);
    std::string value;
    // A module whose file is there but was not converted is no module of the new project: it
    // would name a file the project does not have.
    if (awl) {
      if (!ConvertText(file, NewPath(file)) && plat::ResolveInDir(o_, file)) continue;
      value = core::Format("%s.%s,%d,%s", m.name.c_str(), m.extension.c_str(), mark, comment.c_str());
    } else {
      if (auto src = Read(file)) WriteNew(m.name + "." + word_ + "." + m.extension, *src);
      else if (plat::ResolveInDir(o_, file)) continue;
      WriteNew(m.name + ".IMP", "");
      value = core::Format("%s.IMP,%d,%s", m.name.c_str(), mark, comment.c_str());
    }
    Put("MODULES", core::Format("SRC_%d", k++), value);
    copy_.Remove(file);
  }
  return true;
}

void Conversion::CopyRest() {
  copy_.RemoveIf([](const std::string& n) { return EndsWithNoCase(n, ".BAK"); });
  for (const std::string& name : copy_.Names()) {
    // The project file is ours, whatever the old folder holds.
    if (plat::EqualNoCase(name, "Project.ZQ4") || plat::EqualNoCase(name, plat::BaseName(file_))) continue;
    const std::string to = NewPath(name);
    if (PathExists(to)) continue;
    errno = 0;
    // file-io: Conversion::CopyRest
    if (!core::CopyFileKeepTime(to, plat::JoinPath(o_, name)))
      Lose(plat::JoinPath(o_, name), "it could not be copied (" + plat::SystemErrorText(errno ? errno : EIO) + ")");
  }
}

Result Conversion::Run() {
  // Step 2: files that are not carried over.
  for (const std::string& f : {std::string("title.doc"), std::string("header.doc"), std::string("makro.xkj"),
                               std::string("page"), std::string("startup.bat"), in_.name + ".run",
                               in_.name + ".zvk", std::string("machpost.txt"), std::string("unitpre.txt"),
                               std::string("unitpost.txt")})
    copy_.Remove(f);
  machPre_ = copy_.Remove("machpre.txt");

  std::string user = core::App().userName();
  if (user.empty()) user = "UNKNOWN";
  Put("PROJECT", "COMMENT", OneLine(in_.comment));
  Put("PROJECT", "CREATED", "Migrel: " + core::LongDateText(std::time(nullptr)) + " by " + user);

  if (copy_.Remove("c.doc")) ConvertText("c.doc", NewPath("Project.txt"));
  if (copy_.Remove("c.bel"))
    if (auto bel = Read("c.bel", 64)) WriteNew("c.bel", ConvertBelRecords(*bel));

  const int proposal = ProposeControllerType(o_);
  type_ = in_.selectController ? in_.selectController(proposal) : proposal;
  if (type_ < 0 || type_ > 5) type_ = proposal;
  word_ = kTypeWords[static_cast<std::size_t>(type_)];

  Put("PROJECT", "TARGET", word_);
  Put("PROJECT", "PASSWORD", "");
  Put("PROJECT", "USE_MPRAM_IO", "0");
  Put("PROJECT", "TIMESTAMP", core::Format("%lul", static_cast<unsigned long>(core::App().localTimeNow())));

  for (const char* f : {"eacfg.qxw", "eacfg.tq0", "eacfg.xkj", "input.scn", "output.scn", "inputqxw.scn",
                        "outputqx.scn", "inputtq0.scn", "outputt0.scn"})
    copy_.Remove(f);
  IoSection();

  for (const char* f : {"runmode.xkj", "qxwcomp.cfg", "tq0ycomp.cfg", "tq1ycomp.cfg", "ldsrcyn.cfg", "destdrvq.cfg",
                        "destdrvt.cfg", "destdrv.cfg"})
    copy_.Remove(f);
  Settings();

  for (const char* f : {"drivers.qxw", "drivers.tq0", "drivers.xkj", "driverqx.dat", "drivert0.dat", "driver.dat",
                        "driver._d_"})
    copy_.Remove(f);
  Drivers();

  copy_.Remove("password.txt");
  Password();

  // Step 14: the products of sources are made again.
  std::vector<std::string> sources;
  for (const std::string& n : copy_.Names())
    if (EndsWithNoCase(n, ".AWL") || EndsWithNoCase(n, ".KOP") || EndsWithNoCase(n, ".FUP")) sources.push_back(n);
  for (const std::string& s : sources) {
    const std::string_view stem = std::string_view(s).substr(0, std::min<std::size_t>(8, s.size()));
    copy_.RemoveIf([&](const std::string& n) {
      const bool product = EndsWithNoCase(n, ".OBJ") || EndsWithNoCase(n, ".LOG") || EndsWithNoCase(n, ".INT");
      // A shorter source name is its own stem, which no product name equals.
      return product && stem.size() == 8 && plat::StartsWithNoCase(n, stem);
    });
  }

  if (!Modules()) return Result::BadName;
  Put("WINDOWS", "ProjectTree", "0,1,-1,-1,-1,-1,0,0,180,300");
  if (!ok_) return Result::WriteFailed;
  CopyRest();

  // file-io: Conversion::Run
  if (::rename(file_.c_str(), NewPath("Project.ZQ4").c_str()) != 0) {
    plat::RefuseWrite(NewPath("Project.ZQ4"), errno);
    return Result::WriteFailed;
  }
  return lost_.empty() ? Result::Converted : Result::Incomplete;
}

}  // namespace

OldFile ReadOldFile(const std::string& folder, std::string_view name) {
  OldFile f;
  auto path = plat::ResolveInDir(folder, name);
  if (!path) return f;
  f.path = *path;
  struct stat st;
  if (::lstat(path->c_str(), &st) != 0) {
    f.why = "it could not be read (" + plat::SystemErrorText(errno) + ")";
  } else if (S_ISLNK(st.st_mode)) {
    f.why = "it is a link, which the conversion does not follow";
  } else if (S_ISDIR(st.st_mode)) {
    f.why = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    f.why = "it is no plain file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxOldFile) {
    f.why = "it is larger than any file of an old project";
  } else {
    // file-io: ReadOldFile
    plat::FileContent c = plat::ReadFileContent(*path);
    if (c.data) f.data = std::move(c.data);
    else f.why = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
  }
  return f;
}

int TypeIndexOfWord(std::string_view word) {
  for (std::size_t i = 0; i < kTypeWords.size(); ++i)
    if (plat::EqualNoCase(word, kTypeWords[i])) return static_cast<int>(i);
  return -1;
}

void ScanIODNumbers(const std::string& runtimeDir, IodTable& table,
                    std::vector<std::pair<std::string, std::string>>* unread) {
  for (const std::string& f : plat::ListDir(runtimeDir, "*.IOD", false)) {
    if (!EndsWithNoCase(f, ".iod")) continue;
    OldFile file = ReadOldFile(runtimeDir, f);
    if (!file.why.empty() && unread) unread->emplace_back(file.path, file.why);
    auto& text = file.data;
    if (!text) continue;
    if (auto nr = IodNumber(*text)) {
      // ZVK knows a module definition by its file name in capitals.
      std::string upper = f;
      for (char& c : upper) c = plat::FoldCase(c);
      table.push_back({*nr, upper});
    }
  }
}

bool WriteEmptyQJVImage(const std::string& path) {
  std::string img(512, '\xff');
  img.append(625, '\0');
  // file-io: WriteEmptyQJVImage
  return plat::WriteFileAtomic(path, img);
}

int ProposeControllerType(const std::string& oldFolder) {
  if (ReadOld(oldFolder, "eacfg.xkj")) return 4;
  if (ReadOld(oldFolder, "eacfg.qxw")) return 0;
  if (ReadOld(oldFolder, "eacfg.tq0")) return 3;
  return 4;
}

Result ConvertProject(const ConvertInput& in) {
  core::SetProjectsDir(in.projectsDir);
  const std::string projects = core::GetProjectsDir();
  if (!plat::DirExists(projects)) {
    Stop(103, "Cannot find the ZVK-XKJ Version 4 Software.\nPlease run from the right Directory.", projects,
         FolderFault(projects));
    return Result::NoProjectsFolder;
  }
  if (!core::CheckProjectName(in.name)) return Result::BadName;
  const std::string n = core::GetProjectFolder(in.name);
  // A drive-prefixed folder has no place here; it must not turn into the current directory.
  const std::string oldLocal = plat::StoredToLocalPath(in.oldProjectsDir);
  std::string oldBase = oldLocal.empty() ? std::string() : plat::AbsolutePath(oldLocal);
  while (oldBase.size() > 1 && oldBase.back() == '/') oldBase.pop_back();
  const std::string o = oldBase.empty() ? std::string() : plat::FolderOfName(oldBase, in.name);
  if (plat::EqualNoCase(n, o)) {
    Stop(105, "ZVK 3.x and ZVK 4 Directories cannot be same.");
    return Result::SameFolder;
  }
  // A conversion that was stopped before its project file got its name leaves only that file
  // under its working name: the folder is its own and goes, so it does not block this one.
  if (PathExists(plat::JoinPath(n, kUnfinishedFile)) && !plat::ResolveInDir(n, "Project.ZQ4")) {
    std::error_code ec;
    // file-io: ConvertProject
    std::filesystem::remove_all(n, ec);
    core::RemoveCredential(n);
  }
  if (PathExists(n)) {
    Stop(106, "Project exists yet.");
    return Result::ProjectExists;
  }
  // Converting a folder that is not there would report an empty project as converted.
  const std::string oldFault = o.empty() ? "a folder with a drive letter names no folder here" : FolderFault(o);
  if (!oldFault.empty()) {
    const std::string shown = o.empty() ? in.oldProjectsDir : o;
    core::App().messageBox(core::Format("'%s'\n\nThe ZVK 3.x project directory cannot be read: %s.",
                                        plat::PathText(shown).c_str(), oldFault.c_str()),
                           core::kMbOk | core::kMbIconStop);
    return Result::OldProjectMissing;
  }
  const int made = ::mkdir(n.c_str(), 0777) == 0 ? 0 : errno;
  if (!plat::DirExists(n)) {
    Stop(104, "Cannot create the Project Directory.", n, plat::SystemErrorText(made ? made : EIO));
    return Result::CannotCreate;
  }
  Conversion c(in, n, o);
  const Result r = c.Run();
  if (r == Result::Incomplete) {
    // The project is made, but not all of the old one is in it: said with each file and reason.
    std::string text = core::Format("'%s'\n\nThe project was converted, but these parts of the old project were "
                                    "not carried over:\n",
                                    plat::PathText(n).c_str());
    for (const auto& [path, why] : c.Lost()) text += "\n'" + plat::PathText(path) + "': " + why + ".";
    core::App().messageBox(text, core::kMbOk | core::kMbIconExclamation);
    return r;
  }
  if (r != Result::Converted) {
    if (r == Result::WriteFailed)
      core::App().messageBox(core::Format("'%s'\n\nThe project file could not be written: %s.",
                                          plat::PathText(plat::JoinPath(n, "Project.ZQ4")).c_str(),
                                          LastWriteReason().c_str()),
                             core::kMbOk | core::kMbIconStop);
    // No half-made project stays behind: the folder is new and everything in it is ours.
    std::error_code ec;
    // file-io: ConvertProject
    std::filesystem::remove_all(n, ec);
    core::RemoveCredential(n);
  }
  return r;
}

}  // namespace migrel
