// MakeProject and the make thread.
#include "make/make.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <minizip/zip.h>
#include <plat/files.h>
#include <plat/ini.h>
#include <plat/process.h>
#include <plat/save_set.h>
#include <plat/sound.h>
#include <zlib.h>

#include "make/output.h"
#include "core/backup.h"
#include "core/credentials.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/runtime.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/util.h"
#include "jobs/jobs.h"
#include "stl/fieldbus.h"
#include "plat/text.h"

namespace make {
namespace {

std::atomic<unsigned long> g_running{0};
std::atomic<unsigned long> g_nextId{1};
std::thread g_thread;
std::mutex g_threadMutex;

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// One look at the file: the make asks this for every module's source and object.
std::time_t LocalTimeOrZero(const std::string& path) {
  std::time_t t = 0;
  return core::GetFileTimes(path, nullptr, &t) ? t + core::CurrentTimeBias().local : 0;
}

std::string UserName() {
  std::string u = core::App().userName ? core::App().userName() : std::string();
  if (u.empty()) return "UNKNOWN";
  return u.substr(0, 502);
}

std::string ProductVersion() {
  std::string v = core::App().productVersion ? core::App().productVersion() : std::string();
  return v.empty() ? "UNKNOWN" : v;
}

std::string ExtOf(const std::string& name) { return name.size() >= 4 ? name.substr(name.size() - 4) : name; }

// "file: reason" of a file the make could not read or write.
std::string FileAndReason(const std::string& path, int err) {
  return plat::PathText(path) + ": " + plat::SystemErrorText(err ? err : EIO);
}

// 0 when the file can be opened for reading and is no folder; else the system's reason.
int Unreadable(const std::string& path) {
  // file-io: Unreadable
  plat::ReadingFile f;
  // file-io: Unreadable
  f.Open(path);
  return f.Error();
}

// A file the make deletes and makes anew is refused as every writer of the program refuses it
// (a read-only file, a folder, a file held unread): "file: reason", or empty when it may be made.
std::string CannotReplace(const std::string& path) {
  plat::ClearLastWriteFailure();
  if (plat::MayReplace(path)) return {};
  const plat::WriteFailure& f = plat::LastWriteFailure();
  return f.reason.empty() ? FileAndReason(path, f.err) : plat::PathText(path) + ": " + f.reason;
}

// The make's last line.
void CountLine(const MakeState& s) {
  PrintF(false, "\r\n  %u Error(s) and  %u Warning(s) for Project %s \r\n", static_cast<unsigned>(s.errors),
         static_cast<unsigned>(s.warnings), s.projectName.c_str());
}

// The make does not go on before the compiler has finished.
void WaitForCompiler() { jobs::WaitForStlCompiler(); }

void RunModeSettings(MakeState& s, core::CProject& project) {
  // A value the settings do not read whole is not taken as what it reads as without a word: a
  // number that is no number reads as 0. The run mode's other bits are not the make's (it takes
  // the five it has).
  std::vector<std::string> noNumber;
  for (const auto& l : project.UnreadSettings()) {
    if (l.fault == core::CProject::SettingsLine::kOtherBits) continue;
    const char* what = l.key == "RUN_MODE"   ? "Invalid number for Run Mode: "
                       : l.key == "ERROR_PRGM" ? "Invalid number for Error Program: "
                       : l.key == "STOP_PRGM"  ? "Invalid number for Stop Program: "
                                               : "";
    if (l.fault == core::CProject::SettingsLine::kNoNumber) noNumber.push_back(l.key);
    s.Error("ERROR: " + std::string(what) + plat::PathText(project.GetFileName()) + ": [" + project.SettingsSection() +
            "] " + l.Shown() + ": " + l.why + "\r\n");
  }
  const auto said = [&](const char* key) { return std::find(noNumber.begin(), noNumber.end(), key) != noNumber.end(); };
  const int mode = project.GetRunMode();
  auto flag = [&](int bit, bool on) {
    s.runMode[0] = static_cast<std::uint16_t>(on ? s.runMode[0] | (1u << bit) : s.runMode[0] & ~(1u << bit));
  };
  flag(0, mode & 1);
  s.SetDownload("AUTOSTART", (mode & 1) ? "1" : "0");
  s.SetDownload("USER", UserName());
  flag(2, mode & 4);
  flag(3, mode & 8);
  auto bitOperand = [&](int modeBit, int flagBit, std::string text, int word, const char* err) {
    flag(flagBit, false);
    if (!(mode & (1 << modeBit))) return;
    int op, bit;
    if (ParseBitOperand(text, op, bit)) {
      s.runMode[word] = static_cast<std::uint16_t>(op);
      s.runMode[word + 1] = static_cast<std::uint16_t>(1u << bit);
      flag(flagBit, true);
    } else {
      s.Error(err);
    }
  };
  bitOperand(1, 1, project.GetRunStopInput(), 1, "ERROR: Invalid Run/Stop Input configured\r\n");
  bitOperand(4, 4, project.GetErrorOutput(), 4, "ERROR: Invalid error output configured\r\n");
  auto programNumber = [&](int n, int word, const char* key, const char* err) {
    if (n >= 1 && n <= 63 && !said(key)) {
      s.runMode[word] = static_cast<std::uint16_t>(n);
    } else {
      s.runMode[word] = 0xFFFF;
      if (n >= 64 && !said(key)) s.Error(err);
    }
  };
  programNumber(project.GetErrorProgram(), 3, "ERROR_PRGM", "ERROR: Invalid number for Error Program\r\n");
  programNumber(project.GetStopProgram(), 10, "STOP_PRGM", "ERROR: Invalid number for Stop Program\r\n");
}

void LinkModules(MakeState& s, core::CProject& project, std::time_t belTime) {
  int selected = 0;
  // One read of the section, not one per key: the project file grows with the module count.
  std::unordered_map<int, std::string> values;
  for (auto& [key, value] : project.GetSectionValues("MODULES")) {
    // Exactly the keys "SRC_%d" names: decimal, no leading zero.
    const std::string digits = key.size() > 4 && !strncasecmp(key.c_str(), "SRC_", 4) ? key.substr(4) : "";
    if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1) ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    values.emplace(std::stoi(digits), std::move(value));
  }
  for (int n = 0;; ++n) {
    const auto it = values.find(n);
    if (it == values.end() || it->second.empty()) break;
    const std::string& value = it->second;
    // The line and the module are paired by the module's file, not by position: a line the project
    // could not read as a module has no entry, and the entries after it moved up one.
    const auto parsed = core::ParseModuleEntry(value);
    if (!parsed) {
      s.Error("ERROR: " + project.GetFileName() + ": the line SRC_" + std::to_string(n) + "=" + value +
              " of the module list is no module record; the make does not know which module it means\r\n");
      continue;
    }
    const core::ModuleEntry* entry = project.FindModuleByFile(parsed->fileName);
    if (!entry || !entry->selected) continue;
    s.moduleSelected = true;
    const std::string file = value.substr(0, value.find(','));
    s.SetDownload("LINKEDMODULE_" + std::to_string(selected++), file);
    // Names from the project file stay inside the project folder.
    if (!plat::IsPlainName(file) || file.find('.') == std::string::npos) {
      s.Error("ERROR: " + file + " is not a known module type\r\n");
      continue;
    }
    const std::string base = file.substr(0, file.find('.'));
    const std::string stem = file.substr(0, file.size() - 4);
    for (const char* ext : {".MFU", ".OUT"})
      if (auto p = plat::ResolveInDir(s.projectFolder, stem + ext)) s.sideFiles.push_back(*p);
    const std::string objName = base + "." + s.target + ".OBJ";
    const std::string objPath = s.InProject(objName);
    const std::string ext = ExtOf(file);
    bool objectFound = true;
    if (!strcasecmp(ext.c_str(), ".imp")) {
      const std::string imp = s.InProject(file);
      s.sideFiles.push_back(imp);
      s.sideFiles.push_back(objPath);
      if (!FileExists(imp)) {
        s.Error("ERROR: " + file + " does not exist.\r\n");
        continue;
      }
    } else if (!strcasecmp(ext.c_str(), ".awl") || !strcasecmp(ext.c_str(), ".kop")) {
      const std::string src = s.InProject(file);
      s.sideFiles.push_back(src);
      const std::time_t objTime = LocalTimeOrZero(objPath);
      objectFound = objTime != 0;
      if (s.buildAll || belTime >= objTime + 3 || LocalTimeOrZero(src) >= objTime + 3) {
        const bool stl = !strcasecmp(ext.c_str(), ".awl");
        if (!(stl ? jobs::StartStlCompiler(s.projectFolder, base) : jobs::StartLdrCompiler(s.projectFolder, base))) {
          s.Error("ERROR: Compilation failed\r\n");
        } else if (stl) {
          WaitForCompiler();
          s.errors += jobs::GetStlCompilerErrorCount();
        } else {
          jobs::WaitForLdrCompiler();
          s.errors += jobs::GetLdrCompilerErrorCount();
        }
      }
    } else {
      s.Error("ERROR: " + file + " is not a known module type\r\n");
      continue;
    }
    // An object the compile has just created is looked up again: the compiler chose its spelling.
    const int err =
        objectFound ? LinkModule(plat::BaseName(objPath), objPath) : LinkModule(plat::BaseName(objPath));
    if (err) {
      // The linker's text, then the object file it is about (and why it could not be read).
      std::string text;
      if (!core::LookupLinkerOrKernelError(1, static_cast<std::uint32_t>(err), text))
        text = core::Format("ERROR: Link Error %d and file 'errorlnk.txt' not found", err);
      s.Error(text + " " + s.linkWhy + "\r\n");
    }
  }
}

// A selected module that could not be linked (a full disk, a failed compile) has said why with
// its error: the warnings do not call it missing or unselected.
bool HasPrograms(const MakeState& s) { return s.moduleLinked || s.moduleSelected; }

void Warnings(MakeState& s) {
  if (!HasPrograms(s) && s.ioTablePresent)
    s.Warning("WARNING: No program(s) or no program selected in project\n\r");
  else if (!HasPrograms(s))
    s.Warning("WARNING: Neither IO scan table nor program(s) in this project\r\n");
  if (HasPrograms(s) && !s.ioTablePresent) s.Warning("WARNING: No IO scan table in this project\r\n");
  if (s.moduleLinked && !s.program0Linked && !s.programLinked[0])
    s.Warning("WARNING: No program P0 in this project\r\n");
}

void MissingModules(MakeState& s) {
  for (int n = 0; n < 64; ++n)
    if (GetU16(&s.useMap[kUseMapProgramFlags + 2 * n]) && !s.programLinked[n])
      s.Error(core::Format("ERROR: Program %d missing\r\n", n));
  if (s.runMode[3] != 0xFFFF && s.runMode[3] < 64 && !s.programLinked[s.runMode[3]])
    s.Error(core::Format("ERROR: Program %d missing\r\n", s.runMode[3]));
  for (int n = 0; n < 100; ++n)
    if (s.cmpCalled[n] && !s.cmpLinked[n]) s.Error(core::Format("ERROR: CMP %d missing\r\n", n));
  for (int n = 0; n < 100; ++n)
    if (s.cfmCalled[n] && !s.cfmLinked[n]) s.Error(core::Format("ERROR: CFM %d missing\r\n", n));
}

void Fieldbus(MakeState& s) {
  bool any = false;
  for (int n = 1; n < 100; ++n) any |= s.fieldbus[n][2] || s.fieldbus[n][3];
  if (!s.fieldbusLoaded && any) {
    // A configuration that is there but could not be read is not said missing.
    s.Error(s.fieldbusProblem.empty() ? std::string("ERROR: Tarvo Fieldbus configuration not found")
                                      : "ERROR: Tarvo Fieldbus configuration not read: " + s.fieldbusProblem + "\r\n");
    s.runMode[0] = 0;
  }
  if (s.runMode[0] & 0x20) {
    std::vector<std::uint8_t> data(2);
    for (int n = 1; n < 100; ++n)
      if (s.fieldbus[n][2] || s.fieldbus[n][3]) data.insert(data.end(), s.fieldbus[n].begin(), s.fieldbus[n].end());
    PutU16(data.data(), static_cast<std::uint16_t>((data.size() - 2) / 4));
    s.run.WriteRecord(kRecFieldbus, data.data(), data.size());
  }
}

void RunDriverCommands(MakeState& s) {
  for (const DriverEntry& d : s.drivers) {
    for (std::size_t i = 0; i < d.commands.size(); ++i) {
      plat::ProcessResult r = plat::RunProcess(d.commands[i], true, s.programDir);
      if (!r.started) {
        plat::ErrorBeep();
        s.Error("ERROR: " + plat::SystemErrorText(r.error) + "\r\n");
        continue;
      }
      const unsigned code = r.exited ? static_cast<unsigned>(r.exitCode) : 128u + static_cast<unsigned>(r.signal);
      if (code != 0) {
        plat::ErrorBeep();
        s.Error(core::Format("ERROR: execution of driver command  \"%s\"  failed [%u] \r\n", d.commandTexts[i].c_str(),
                             code));
        std::string text;
        if (!d.errorFile.empty() && core::LookupErrorText(d.errorFile, code, text))
          Print("Driver Error Description:  " + text + "\r\n", true);
      }
    }
  }
}

void LoadFiles(MakeState& s) {
  int n = 0;
  for (const DriverEntry& d : s.drivers) {
    for (const std::string& line : d.loadFiles) {
      std::size_t cut = line.find_first_of(" \t");
      std::string ctrl = line.substr(0, cut);
      std::string local = cut == std::string::npos ? std::string() : line.substr(cut);
      while (!local.empty() && (local.front() == ' ' || local.front() == '\t')) local.erase(0, 1);
      while (!local.empty() && (local.back() == ' ' || local.back() == '\t')) local.pop_back();
      s.AddCheckDrive(ctrl);
      std::uint64_t size = 0;
      std::time_t mtime = 0;
      // A file the driver needs on the controller and the PC lacks fails the make here, not
      // the download later.
      if (local.empty() || !core::GetFileTimes(local, &size, &mtime)) {
        s.Error("ERROR: Cannot find file " + plat::PathText(local) + " to be loaded into the controller\r\n");
      } else if (const int err = Unreadable(local)) {
        // There, but the download could not send it: the make says so now.
        s.Error("ERROR: Cannot read file " + plat::PathText(local) + " to be loaded into the controller: " +
                plat::SystemErrorText(err) + "\r\n");
      }
      s.SetDownload("TRANSFERFILENEWER_" + std::to_string(n++),
                    core::Format("%u,%lu,%s %s", static_cast<unsigned>(size), static_cast<unsigned long>(mtime),
                                 ctrl.c_str(), local.c_str()));
      s.downloadSize += static_cast<std::uint32_t>(size);
    }
  }
}

void LinkFiles(MakeState& s) {
  int n = 0;
  for (const DriverEntry& d : s.drivers) {
    for (std::size_t slot = 0; slot < d.linkFiles.size() && slot < 3; ++slot) {
      AppendFileRecord(d.linkFiles[slot], d.number, static_cast<int>(slot));
      s.SetDownload("LINKEDDATA_" + std::to_string(n++), d.linkFiles[slot]);
    }
  }
}

std::string EntryName(const MakeState& s, const std::string& path) {
  const std::string prefix = s.projectFolder + "/";
  if (path.size() > prefix.size() && !strncasecmp(path.c_str(), prefix.c_str(), prefix.size()))
    return path.substr(prefix.size());
  // A file outside the project folder goes in under its bare name, never an absolute one.
  return plat::BaseName(path);
}

// minizip writes the archive into the stream of a file beside its target.
voidpf ZipOpen(voidpf opaque, const char*, int) { return opaque; }
uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
}
uLong ZipWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<std::FILE*>(stream)));
}
long ZipTell(voidpf, voidpf stream) { return std::ftell(static_cast<std::FILE*>(stream)); }
long ZipSeek(voidpf, voidpf stream, uLong offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  return std::fseek(static_cast<std::FILE*>(stream), static_cast<long>(offset), whence);
}
int ZipClose(voidpf, voidpf stream) { return std::fflush(static_cast<std::FILE*>(stream)); }
int ZipError(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE*>(stream)); }

// The archive of the sources, written beside Project.ZIP; it goes in with the make's other files.
void WriteSourceArchive(MakeState& s, core::CProject& project, plat::SaveSet& save) {
  const std::string zipPath = plat::JoinPath(s.projectFolder, "Project.ZIP");
  const std::string old = plat::InDir(s.projectFolder, "Project.ZIP");
  if (!project.GetDownloadSources()) {
    save.Remove(old);
    return;
  }
  if (old != zipPath) save.Remove(old);
  errno = 0;
  // file-io: WriteSourceArchive
  auto file = std::make_unique<plat::ReplacementFile>();
  plat::ClearLastWriteFailure();
  // file-io: WriteSourceArchive
  if (!file->Open(zipPath)) {
    s.Error("ERROR: Could not create Project.ZIP. " + CannotReplace(zipPath) + "\r\n");
    save.Remove(old);
    return;
  }
  zlib_filefunc_def io{ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, file->Stream()};
  zipFile zf = zipOpen2(zipPath.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (!zf) {
    s.Error("ERROR: Could not create Project.ZIP. " + FileAndReason(zipPath, errno) + "\r\n");
    save.Remove(old);
    return;
  }
  bool broken = false;
  for (const std::string& f : s.sideFiles) {
    errno = 0;
    if (!core::OpenArchiveEntry(zf, EntryName(s, f), f)) {
      s.Error("ERROR: Could not write Project.ZIP. " + FileAndReason(zipPath, errno) + "\r\n");
      broken = true;
      break;
    }
    // The project file goes in with the download keys so far; the file itself is written once, later.
    // A file that is not there goes in empty; one that is there and cannot be read fails the make.
    std::optional<std::string> data;
    if (f == s.projectFile) {
      // file-io: WriteSourceArchive
      data = plat::ProfileTextWithSection(f, "DOWNLOAD", s.download);
    } else {
      // file-io: WriteSourceArchive
      plat::FileContent c = plat::ReadFileContent(f);
      if (c.Unreadable()) s.Error("ERROR: Could not write Project.ZIP. " + FileAndReason(f, c.err) + "\r\n");
      data = std::move(c.data);
    }
    errno = 0;
    if (data && zipWriteInFileInZip(zf, data->data(), static_cast<unsigned>(data->size())) != ZIP_OK)
      s.Error("ERROR: Could not write Project.ZIP. " + FileAndReason(zipPath, errno) + "\r\n");
    zipCloseFileInZip(zf);
  }
  if (broken) {
    zipClose(zf, "");
    save.Remove(old);
    return;
  }
  const std::string comment = s.projectName + "," + ProductVersion();
  errno = 0;
  struct stat st {};
  if (zipClose(zf, comment.c_str()) != ZIP_OK || std::fflush(file->Stream()) != 0 ||
      ::fstat(::fileno(file->Stream()), &st) != 0) {
    s.Error("ERROR: Could not write Project.ZIP. " + FileAndReason(zipPath, errno) + "\r\n");
    save.Remove(old);
    return;
  }
  s.SetDownload("TRANSFERFILE_1", core::Format("%u,%lu,%sPROJECT.ZIP %s", static_cast<unsigned>(st.st_size),
                                               static_cast<unsigned long>(st.st_mtime), s.projectDrive.c_str(),
                                               zipPath.c_str()));
  s.downloadSize += static_cast<std::uint32_t>(st.st_size);
  save.Adopt(zipPath, std::move(file));
}

// Where the make leaves the packed project: its name on disk, and the name an earlier make gave it.
std::pair<std::string, std::string> PackedPaths(const MakeState& s) {
  core::ProgramSettings settings(core::App().settingsFile());
  const std::string packerDir = plat::StoredToLocalPath(settings.GetPackerDir());
  const std::string dir = packerDir.empty() ? s.projectFolder : packerDir;
  return {plat::JoinPath(dir, plat::NameOnDisk(s.projectName + ".zwq")), plat::JoinPath(dir, s.projectName + ".zwq")};
}

// Written after every make, failed or not; the preference names it only while it is whole.
void WritePacked(const MakeState& s) {
  core::ProgramSettings settings(core::App().settingsFile());
  settings.SetPackedProject(std::nullopt);
  // The name on disk is the file system's (UTF-8); a packed project an earlier make named in the
  // code page's bytes is replaced by it once it is whole.
  const auto [path, old] = PackedPaths(s);
  if (!core::WritePackedProject(s.projectFile, path)) return;
  settings.SetPackedProject(std::string_view(path));
  // file-io: WritePacked
  if (old != path) ::unlink(old.c_str());
}

void MakeThread(unsigned long id) {
  MakeState& s = GetMakeState();
  core::CProject& project = core::GetProject();
  core::InitTimeBias();
  // The biases decide which objects are older than their sources.
  if (const std::string unread = core::CurrentTimeBias().unread; !unread.empty()) s.Warning("WARNING: " + unread + "\r\n");
  // The make and its compiles look up many names of the project folder; it is read once.
  plat::FolderNamesScope folderNames(s.projectFolder);

  // 2. Header records.
  s.run.WriteRecord(kRecVersion, "\x26\x02", 2);
  s.run.WriteTextRecord(kRecMarker, kRunMarkerText);
  s.makeTime = core::GetLocalTimeNow();
  const std::string makeText = DateText(s.makeTime);
  s.run.WriteTextRecord(kRecText, core::Format("BUILD=%lu,%s", static_cast<unsigned long>(s.makeTime),
                                               makeText.c_str()));
  s.run.WriteTextRecord(kRecProjectName, s.projectName);
  s.run.WriteTextRecord(kRecText, "TARGET=" + s.target);
  s.run.WriteTextRecord(kRecText, "USER=" + UserName());
  s.run.WriteTextRecord(kRecText, "PSE=" + ProductVersion());
  {
    // The kernel reads the password from this record; it goes nowhere else.
    const std::string password = project.GetPassword();
    // A store that cannot tell the password is no project without one: the run file would
    // leave the controller open.
    if (password.empty())
      if (const std::string why = core::CredentialStoreFault(project.GetFolder()); !why.empty())
        s.Error("ERROR: The controller password could not be read: " + why + "\r\n");
    if (!password.empty()) s.run.WriteTextRecord(kRecPassword, password);
  }

  // 3.-6.
  if (strcasecmp(s.target.c_str(), "QXWX"))
    BuildIOScanTables();
  else
    s.ioTablePresent = true;
  RunModeSettings(s, project);
  if (stl::FieldbusConfigExists(s.projectFolder)) {
    if (stl::LoadFieldbusConfig(s.projectFolder)) s.fieldbusLoaded = true;
    else s.fieldbusProblem = stl::FieldbusConfigProblem();
  }
  std::time_t belTime = 0;
  if (auto bel = plat::ResolveInDir(s.projectFolder, "C.BEL")) {
    s.sideFiles.push_back(*bel);
    belTime = core::GetFileLocalTime(*bel);
  }

  // 7.-12.
  LinkModules(s, project, belTime);
  MissingModules(s);
  Warnings(s);
  ReadDriverList();
  Fieldbus(s);
  s.run.WriteRecord(kRecRunMode, [&] {
    static std::uint8_t b[32];
    for (int i = 0; i < 16; ++i) PutU16(b + 2 * i, s.runMode[i]);
    return b;
  }(), 32);

  // 13.-17.
  std::string startup;
  for (const DriverEntry& d : s.drivers)
    for (const std::string& l : d.startupLines) startup += l;
  RunDriverCommands(s);
  LoadFiles(s);
  if (!HasPrograms(s) && !s.ioTablePresent && s.drivers.empty())
    s.Error("ERROR: Neither IO scan table nor program(s) nor driver(s) in this project\r\n");
  LinkFiles(s);

  // 18.-22.
  const std::string comPort = project.GetKernelComPort();
  const std::string params = project.GetKernelParams();
  startup += s.kernelDrive + "ZVKPCR22.EXE " + s.projectDrive + "PROJECT.RUN";
  if (!params.empty()) startup += " " + params;
  if (!comPort.empty()) startup += " -c" + comPort;
  s.SetDownload("RESCUE", s.startupDrive + "STARTUP.BAT," + s.kernelDrive + "ZVKPCR22.EXE" +
                              (comPort.empty() ? std::string() : " -c" + comPort));
  s.run.WriteEndRecord();
  s.SetDownload("CHECKFILEEXISTS_0",
                core::Format("%lu,%s%s",
                             static_cast<unsigned long>(LocalTimeOrZero(plat::InDir(s.runtimeDir, "ZVKPCR22.EXE"))),
                             s.kernelDrive.c_str(), "ZVKPCR22.EXE"));
  s.SetDownload("CHECKDRIVES", s.drives);
  const long runSize = s.run.Close();
  // file-io: MakeThread
  std::unique_ptr<plat::ReplacementFile> runNew = s.run.Release();
  const std::string startupPath = plat::JoinPath(s.projectFolder, "Startup.BAT");

  // 23.-25. The run file's size and time are those of the new file beside it; its time stays at
  // the put in place.
  struct stat runStat {};
  if (runNew && ::fstat(::fileno(runNew->Stream()), &runStat) != 0) runStat = {};
  s.SetDownload("TRANSFERFILEMODIFIED_0", core::Format("%u,%sSTARTUP.BAT %s", static_cast<unsigned>(startup.size()),
                                                       s.startupDrive.c_str(), startupPath.c_str()));
  s.downloadSize += static_cast<std::uint32_t>(startup.size());
  s.SetDownload("TRANSFERFILE_0", core::Format("%u,%lu,%sPROJECT.RUN %s", static_cast<unsigned>(runStat.st_size),
                                               static_cast<unsigned long>(runStat.st_mtime), s.projectDrive.c_str(),
                                               s.runFile.c_str()));
  s.downloadSize += static_cast<std::uint32_t>(runStat.st_size);
  if (s.errors == 0) {
    std::string t = makeText;
    s.SetDownload("MAKE", core::Format("%lu, %s ", static_cast<unsigned long>(s.makeTime), t.c_str()));
  }

  // 26.-28. The archive holds the project file with the keys so far. The make's files go in
  // place together: the run file, Startup.BAT, the archive and the project file's download keys.
  plat::SaveSet save;
  WriteSourceArchive(s, project, save);
  s.sideFiles.clear();
  std::string wild = s.projectDrive;
  if (!wild.empty()) wild[0] = '*';
  s.SetDownload("DELETEFILE_0", wild + "PROJECT.ZIP");
  s.SetDownload("DELETEFILE_1", wild + "PROJECT.SAV");
  s.SetDownload("DELETEFILE_2", wild + "PROJECT.RUN");
  s.SetDownload("MAXDOWNLOADSIZE", core::Format("%u", s.downloadSize));

  // 29.-33. A failed make leaves no run file; the download keys and the time stamp (the run
  // file's time) go to the project file with the others, before a waiting caller hears of the end.
  bool failed = s.errors != 0 || s.run.Failed() || !runNew;
  const std::time_t runTime = failed ? 0 : runStat.st_mtime + core::CurrentTimeBias().local;
  if (failed) save.Remove(s.runFile);
  else save.Adopt(s.runFile, std::move(runNew));
  save.Write(startupPath, startup);
  project.MigratePassword();
  save.WriteProfile(s.projectFile, {{"DOWNLOAD", s.download, {}, {}},
                                    {"PROJECT", std::nullopt, "TIMESTAMP",
                                     core::Format("%lul", static_cast<unsigned long>(runTime))}});
  // file-io: MakeThread
  if (!save.Commit()) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    s.Error("ERROR: Could not write the project's files: " +
            (f.reason.empty() ? FileAndReason(f.path, f.err) : plat::PathText(f.path) + ": " + f.reason) +
            ". None of them was changed.\r\n");
    failed = true;
  }
  if (failed) {
    plat::PlaySoundFileAsync("compileerror.wav");
  } else {
    PrintF(false, "Project complete, Size %lu Bytes in Project.RUN File\r\n", static_cast<unsigned long>(runSize));
  }
  CountLine(s);
  if (s.window && plat::IsWindow(s.window)) plat::PostMessage(s.window, s.message, s.wParam, 0);
  WritePacked(s);
  unsigned long expected = id;
  g_running.compare_exchange_strong(expected, 0);
}

}  // namespace

void MakeState::Clear() {
  MakeState fresh;
  programDir = projectsDir = projectFolder = projectFile = runFile = projectName = target = runtimeDir = {};
  startupDrive = projectDrive = kernelDrive = {};
  errors = warnings = 0;
  buildAll = ioTablePresent = moduleLinked = moduleSelected = program0Linked = fieldbusLoaded = false;
  drives.clear();
  fieldbusProblem.clear();
  downloadSize = 0;
  makeTime = 0;
  window = 0;
  message = 0;
  wParam = 0;
  programLinked = {};
  cmpLinked = {};
  cfmLinked = {};
  useMap.assign(kUseMapSize, 0);
  cmpCalled = {};
  cfmCalled = {};
  fieldbus = {};
  inputScan.clear();
  outputScan.clear();
  drivers.clear();
  runMode = {};
  runMode[0] = 0x000C;
  runMode[3] = runMode[10] = 0xFFFF;
  sideFiles.clear();
  linkWhy.clear();
  download.clear();
  run.Close();
  run.onFirstFailure = [this] {
    Error("ERROR: Cannot write to project run file: " + FileAndReason(runFile, run.FailureReason()) + "\r\n");
  };
}

void MakeState::Error(std::string_view text) {
  ++errors;
  Print(text, true);
}

void MakeState::Warning(std::string_view text) {
  ++warnings;
  Print(text, true);
}

void MakeState::SetDownload(const std::string& key, const std::string& value) {
  for (auto& kv : download)
    if (!strcasecmp(kv.first.c_str(), key.c_str())) {
      kv.second = value;
      return;
    }
  download.emplace_back(key, value);
}

std::string MakeState::InProject(const std::string& name) {
  if (!plat::IsPlainName(name)) return plat::JoinPath(projectFolder, name);
  return plat::InDir(projectFolder, name);
}

void MakeState::AddCheckDrive(std::string_view drive) {
  if (drive.empty()) return;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  if (c < 'A' || c > 'Z' || drives.find(c) != std::string::npos) return;
  drives += c;
}

MakeState& GetMakeState() {
  static MakeState* state = [] {
    auto* s = new MakeState;
    s->Clear();
    return s;
  }();
  return *state;
}

std::string DrivePrefix(std::string text) {
  if (text.size() == 1) return text + ":\\";
  if (!text.empty() && text.back() != '\\') text += "\\";
  return text;
}

bool ParseBitOperand(std::string_view text, int& operand, int& bit) {
  const std::string t(text);
  char tail = 0;
  if (std::sscanf(t.c_str(), "%d.%d%c", &operand, &bit, &tail) != 2) return false;
  return operand >= 0 && operand <= 255 && bit >= 0 && bit <= 15;
}

int MakeProject(int build, plat::HWND window, unsigned message, plat::WPARAM wParam) {
  std::lock_guard lock(g_threadMutex);
  if (g_running.load()) return 0;
  if (g_thread.joinable()) g_thread.join();
  MakeState& s = GetMakeState();
  s.Clear();
  s.window = window;
  s.message = message;
  s.wParam = wParam;
  s.buildAll = build != 0;
  // From the current folder, only when the file is there: there is no default sound.
  plat::PlaySoundFileAsync(build ? "build.wav" : "make.wav");
  Print(build ? "\r\nZVK Project Build\r\n\r\n" : "\r\nZVK Project Make\r\n\r\n");
  core::CProject& project = core::GetProject();
  if (!project.IsOpen()) {
    s.Error("ERROR: No project open\r\n");
    return 0;
  }
  s.programDir = core::App().programDir ? core::App().programDir() : std::string();
  s.projectsDir = core::GetProjectsDir();
  s.projectFolder = project.GetFolder();
  s.projectFile = project.GetFileName();
  s.runFile = plat::JoinPath(s.projectFolder, "Project.RUN");
  s.projectName = project.GetName();
  s.target = project.GetTarget();
  s.runtimeDir = core::GetRuntimeDir(s.target);
  while (s.runtimeDir.size() > 1 && s.runtimeDir.back() == '/') s.runtimeDir.pop_back();
  s.startupDrive = project.GetStartupDrive();
  s.projectDrive = project.GetProjectDrive();
  s.kernelDrive = project.GetKernelDrive();
  if (s.programDir.empty() || s.projectFolder.empty() || s.projectFile.empty() || s.target.empty() ||
      s.projectName.empty() || s.startupDrive.empty() || s.projectDrive.empty() || s.kernelDrive.empty()) {
    s.Error("ERROR: Cannot initialise Project Build\r\n");
    return 0;
  }
  s.startupDrive = DrivePrefix(s.startupDrive);
  s.projectDrive = DrivePrefix(s.projectDrive);
  s.kernelDrive = DrivePrefix(s.kernelDrive);
  s.AddCheckDrive(s.startupDrive);
  s.AddCheckDrive(s.projectDrive);
  s.AddCheckDrive(s.kernelDrive);
  // Every file the make writes is checked before any is touched: a read-only one (or a folder in
  // its place) stops the make, and the others stay as they were.
  std::vector<std::pair<std::string, std::string>> outputs = {
      {"ERROR: Cannot initialise Project Build: ", plat::JoinPath(s.projectFolder, "Startup.BAT")},
      {"ERROR: Could not create project run file: ", s.runFile},
      {"ERROR: Cannot initialise Project Build: ", s.projectFile},
      {"ERROR: Could not create the packed project: ", PackedPaths(s).first}};
  if (project.GetDownloadSources())
    outputs.emplace_back("ERROR: Could not create Project.ZIP. ", plat::InDir(s.projectFolder, "Project.ZIP"));
  for (const auto& [text, file] : outputs)
    if (const std::string why = CannotReplace(file); !why.empty()) {
      ++s.errors;
      Print(text + why, true);
      Print("\r\n", false);
      CountLine(s);
      return 0;
    }
  Print("Project:  " + s.projectName + ", " + s.target + ", '" + project.GetComment() + "'\r\n");
  s.SetDownload("TARGET", s.target);
  s.SetDownload("BOOT", "0");
  s.SetDownload("AUTOSTART", "0");
  // The old run file stays until the new one is whole.
  if (!s.run.Create(s.runFile)) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    ++s.errors;
    Print("ERROR: Could not create project run file: " +
              (f.reason.empty() ? FileAndReason(s.runFile, f.err ? f.err : errno) : plat::PathText(s.runFile) + ": " + f.reason),
          true);
    Print("\r\n", false);
    CountLine(s);
    return 0;
  }
  s.sideFiles.push_back(s.projectFile);
  const std::string doc = project.GetDocFile();
  if (!doc.empty() && !strcasecmp(plat::BaseName(doc).c_str(), "project.txt")) s.sideFiles.push_back(doc);
  const unsigned long id = g_nextId++;
  g_running = id;
  try {
    g_thread = std::thread(MakeThread, id);
  } catch (...) {
    g_running = 0;
    ++s.errors;
    Print("ERROR: Could not start building the project", true);
    Print("\r\n", false);
    return 0;
  }
  return 1;
}

unsigned long IsMakeRunning() { return g_running.load(); }
int GetMakeErrorCount() { return GetMakeState().errors; }

void WaitForMake() {
  std::lock_guard lock(g_threadMutex);
  if (g_thread.joinable()) g_thread.join();
}

}  // namespace make
