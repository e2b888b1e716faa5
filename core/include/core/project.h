// The open project: its project file Project.ZQ4, the lock file, the allocation list and the
// module list. No setting is cached: every accessor reads or writes the file at the call.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plat/files.h>

#include "core/file_guard.h"
#include "core/services.h"

namespace core {

enum ModuleLanguage : int { kLangUnknown = -1, kLangImported = 0, kLangStl = 1, kLangLdr = 2 };
enum ModuleKind : int { kKindProgram = 0, kKindCmp = 1, kKindCfm = 2 };

// One program or module of the project.
struct ModuleEntry {
  int selected = 0;
  int number = 0;
  int version = 0;
  std::string comment;
  int language = kLangUnknown;
  int kind = kKindProgram;
  std::string fileName;
  std::string displayName;
  std::string shortDisplayName;
};

// The string resources the display names are formed with (number, then version): a language pack
// names a program in its own words.
inline constexpr unsigned kStrProgramName = 8720, kStrCmpName = 8721, kStrCfmName = 8722,
                          kStrProgramShortName = 8723;

// Source extensions of the two editors and of imported modules.
inline constexpr const char* kStlExtension = ".awl";
inline constexpr const char* kLdrExtension = ".kop";
inline constexpr const char* kImpExtension = ".IMP";

// "CZ0P03V1.awl" for version 1 of program 3 in statement list.
std::string ModuleFileName(int language, int kind, int number, int version);
std::unique_ptr<ModuleEntry> CreateModuleEntry(int language, int kind, int number, int version,
                                               std::string_view comment);
// What a module file name says: "CZ0", the kind letter, the number (padded or not), "V" and the
// version, then the end of the name or a point. The kind letter may be of either case; with
// anyCase the other letters too.
struct ModuleFileId {
  int kind = 0;
  int number = 0;
  int version = 0;
  std::size_t end = 0;  // position after the version's digits
};
std::optional<ModuleFileId> ParseModuleFileName(std::string_view name, bool anyCase = false);
// Reads a MODULES value "file,selected,comment"; null when the file name is not a plain module name.
std::unique_ptr<ModuleEntry> ParseModuleEntry(std::string_view text);
// The file name with its extension (from the last point) replaced.
std::string ReplaceExtension(std::string_view fileName, std::string_view ext);

class CProject {
 public:
  CProject() = default;
  virtual ~CProject();
  CProject(const CProject&) = delete;
  CProject& operator=(const CProject&) = delete;

  bool IsOpen() const { return !name_.empty(); }
  const std::string& GetName() const { return name_; }
  const std::string& GetFileName() const { return projectFile_; }
  // The project folder (projects folder and name).
  std::string GetFolder() const;

  std::string GetString(std::string_view section, std::string_view key, const char* def = nullptr) const;
  long GetInt(std::string_view section, std::string_view key, long def) const;
  // value nullopt deletes the key; key nullopt deletes the section. A write that fails is
  // reported (the file and the system's reason, see write_failure.h) and gives false.
  bool WriteString(std::string_view section, std::optional<std::string_view> key,
                   std::optional<std::string_view> value);
  // The same for what the program remembers of its windows (placements, the page last shown):
  // no change of the user's, so a file that does not take it is not reported.
  bool WriteWindowState(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value);
  // Every key of a section with its value as GetString reads it, from one read of the file.
  std::vector<std::pair<std::string, std::string>> GetSectionValues(std::string_view section) const;
  // The non-empty values of the keys prefix + decimal number ("DRV_0", "IO_12") in the order of
  // their numbers; a gap in the numbering does not end the list.
  std::vector<std::string> GetNumberedValues(std::string_view section, std::string_view prefix) const;
  // The same with each value's number and key as the file spells it.
  struct NumberedValue {
    long number = 0;
    std::string key, value;
  };
  std::vector<NumberedValue> GetNumberedEntries(std::string_view section, std::string_view prefix) const;

  bool Open(const std::string& name);
  void Close();
  bool Lock(const std::string& name);
  void Unlock();
  bool IsLockedForTesting() const { return lock_.Held(); }

  void LoadAllocList();
  void FreeAllocList();
  ProjectAllocList* GetAllocList() const { return allocList_.get(); }

  // Section PROJECT.
  std::string GetCreated() const;
  std::string GetComment() const;
  bool SetComment(std::string_view comment);
  std::string GetTarget() const;
  std::string GetDocFile() const;
  void SetDocFile(const std::string& path);
  void SetTimeStamp(unsigned long value);
  // A whole section replaced and the time stamp set, in one write of the project file; false
  // when the file did not take them.
  bool WriteSectionAndTimeStamp(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& lines,
                                unsigned long value);
  // The same for a section the user changed in a window: a write that fails is reported (as
  // WriteString does).
  bool ReplaceSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& lines,
                      unsigned long timeStamp);
  // The controller password lives in the user's credential store, never in the project file.
  std::string GetPassword() const;
  void SetPassword(std::string_view password);
  // Moves a clear PASSWORD of the project file into the credential store; true when one was moved.
  bool MigratePassword();

  // Strings driver section "<target>_DRV_STRINGS".
  std::string GetStringsFile() const;
  bool IsStringsOem() const;
  long GetStringsCount() const;
  long GetStringsMemory() const;

  // Controller settings section "<target>_SETTINGS".
  int GetRunMode() const;
  void SetRunMode(int mode);
  bool IsStopProgramsDuringDownload() const;
  bool IsDeleteProjectBeforeDownload() const;
  void SetDownloadStopMode(bool stop, bool del);
  int GetErrorProgram() const;
  void SetErrorProgram(int n);
  int GetStopProgram() const;
  void SetStopProgram(int n);
  std::string GetErrorOutput() const;
  void SetErrorOutput(std::string_view v);
  std::string GetRunStopInput() const;
  void SetRunStopInput(std::string_view v);
  std::string GetProjectDrive() const;
  void SetProjectDrive(std::string_view v);
  std::string GetStartupDrive() const;
  void SetStartupDrive(std::string_view v);
  std::string GetKernelDrive() const;
  void SetKernelDrive(std::string_view v);
  std::string GetKernelComPort() const;
  void SetKernelComPort(std::string_view v);
  std::string GetKernelParams() const;
  void SetKernelParams(std::string_view v);
  bool GetDownloadSources() const;
  void SetDownloadSources(bool on);
  bool GetDownloadNewDrivers() const;
  void SetDownloadNewDrivers(bool on);
  // A line of the controller settings section that its getter does not read whole.
  struct SettingsLine {
    enum Fault { kNoNumber, kOtherBits, kCut };
    std::string key, value;
    Fault fault = kNoNumber;
    std::string why;
    // "KEY=value" as a message shows it: a long value is cut with "...".
    std::string Shown() const;
  };
  // The section's lines that are not read whole: a number (RUN_MODE, ERROR_PRGM, STOP_PRGM) that is
  // no decimal number, a run mode with bits beyond the five it has, a text longer than a value may
  // be (read cut). The flags read whole whatever they hold: their first character decides.
  std::vector<SettingsLine> UnreadSettings() const;
  // The section's name for the current target.
  std::string SettingsSection() const;

  // Module list. Lines of the section that give no module (no module record, after the end of
  // the list, a key twice or no SRC_ key) are said at the load and stay in the file: the save
  // replaces the section only after the user agreed, the file then kept beside it. false when
  // the section was not written.
  void LoadModules();
  bool SaveModules();
  void FreeModules();
  void AddModule(std::unique_ptr<ModuleEntry> entry);
  // Takes the entry out of the list and hands it back; null when it was not in the list.
  std::unique_ptr<ModuleEntry> RemoveModule(const ModuleEntry* entry);
  ModuleEntry* GetModule(int pos) const;
  int GetModuleCount() const { return static_cast<int>(modules_.size()); }
  int GetModuleIndexForTesting(const ModuleEntry* entry) const;
  ModuleEntry* FindModule(int language, int kind, int number, int version) const;
  ModuleEntry* FindModuleByFile(std::string_view name) const;

  // Paths of a module's files in the project folder.
  std::string GetModuleSourcePath(const ModuleEntry& e) const;
  std::string GetModuleObjPath(const ModuleEntry& e, std::string_view type = {}) const;
  std::string GetModuleLogPath(const ModuleEntry& e) const;
  std::string GetModuleMfuPath(const ModuleEntry& e) const;
  std::string GetModuleBakPath(const ModuleEntry& e) const;
  std::string GetModuleXrefPath(const ModuleEntry& e) const;
  std::string GetModuleBmpPath(const ModuleEntry& e) const;
  std::string GetModuleOutPath(const ModuleEntry& e) const;

 private:
  std::string ModuleFilePath(const ModuleEntry& e, std::string_view ext) const;

  std::string name_;
  std::string projectFile_;
  std::string lockFile_;
  plat::FileLock lock_;
  std::unique_ptr<ProjectAllocList> allocList_;
  std::vector<std::unique_ptr<ModuleEntry>> modules_;
  FileGuard modulesGuard_;  // how the section MODULES was read
};

// The one project object of the process.
CProject& GetProject();
bool IsProjectOpen();

// Project file values cut to this many characters when read.
inline constexpr std::size_t kMaxValue = 259;

}  // namespace core
