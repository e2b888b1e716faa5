// Module commands: new, import, export, delete and properties. The dialogs are an interface the
// workspace fills in; the file and list work happens here.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/project.h"

namespace core {

struct ModuleInfo;

// What the New Program dialog returns.
struct ModuleChoice {
  int kind = kKindProgram;
  int number = 0;
  int version = 0;
  std::string comment;
  ModuleEntry* overwrite = nullptr;  // an existing module of that identity the user chose to replace
};

class ModuleDialogs {
 public:
  virtual ~ModuleDialogs() = default;
  // Language of a new program (kLangStl or kLangLdr); false for Cancel.
  virtual bool AskLanguage(int& language) = 0;
  // title: "New Program" or "Import Module"; kind -1 leaves the kind free.
  virtual bool AskNewModule(const std::string& title, int presetKind, const std::string& presetComment,
                            ModuleChoice& choice) = 0;
  // Save As of an editor: the dialog preset with the kind, number, version and comment in
  // choice, whose overwrite holds the module being saved (its own numbers raise no question);
  // false for Cancel, else the chosen identity (overwrite set when that identity exists).
  virtual bool AskSaveAs(const std::string& title, ModuleChoice& choice) {
    return AskNewModule(title, -1, choice.comment, choice);
  }
  // The property sheet: shows the information and log texts; false for Cancel, else the
  // edited identity and comment (overwrite set when that identity exists).
  virtual bool ShowProperties(const ModuleEntry& entry, const ModuleInfo& info, const std::string* log,
                              ModuleChoice& choice) = 0;
};

ModuleEntry* NewProgram(int kind, ModuleDialogs& dlg);
ModuleEntry* ImportModule(const std::string& path, int language, ModuleDialogs& dlg);
bool ExportModule(const ModuleEntry& entry, const std::string& target, int language);
// false when a file of the module is there and may not be removed: said, the module stays listed.
bool DeleteModule(ModuleEntry* entry);
bool ShowModuleProperties(ModuleEntry* entry, ModuleDialogs& dlg);

// The information text of the property sheet's General page and its language line.
struct ModuleInfo {
  std::string text;
  std::string languageLine;
};
ModuleInfo GetModuleInfo(const ModuleEntry& entry);
// The selected-version rule: select entry and unselect other versions of its kind and number.
void ApplySelectedVersionRule(ModuleEntry& entry);

// A side file of a module's source (.XREF, .LOG, .MFU, .BMP) taken along by a Save As to another
// module: its path beside the new source, its bytes read whole, and the times the copy keeps.
struct SideFileCopy {
  std::string path;
  std::string data;
  struct timespec times[2];  // last access, last write
};
// The side files of source there now, each read whole, as copies beside target. nullopt when
// one is there and cannot be read: why names it and the reason.
std::optional<std::vector<SideFileCopy>> ReadSideFiles(const std::string& source, const std::string& target,
                                                      std::string& why);
// The copies, put in place by a save, get the times of the files they copy.
void KeepSideFileTimes(const std::vector<SideFileCopy>& copies);

// The files of a module that are there now, each with the file it is, for a save that takes the
// module's place with the user's word: what that save did not replace goes after it
// (RemoveFilesLeft). Files of it held as not read whole are let go.
struct ModuleFilesThere {
  std::vector<std::pair<std::string, std::pair<unsigned long long, unsigned long long>>> files;
};
ModuleFilesThere ModuleFilesOf(const ModuleEntry& entry);
// Removes, in one set, those of the files that are still the files they were; a refusal is said
// and removes none.
bool RemoveFilesLeft(const ModuleFilesThere& there);

}  // namespace core
