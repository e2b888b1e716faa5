// The project files of the AS-Interface configurator: the selection record "ASIXKJ.CFG", one
// slave table per master module "ASIXKJ<n>.PRJ", and the driver files "ASICFG.BIN" and
// "DRIVER._D_" that the controller's driver reads.
#pragma once
#include <set>
#include <string>

#include "asi/tables.h"
#include "busconfig/project_files.h"
#include "busconfig/save_set.h"
#include "busconfig/services.h"

namespace asi {

inline constexpr std::size_t kDriverRecordSize = 83;

// One record of "ASICFG.BIN" for a module, from its table; count is the number of records.
std::string DriverRecord(int module, int count, std::uint8_t ioWord, const SlaveTable& table);

class Project {
 public:
  // localDir is where the files are (names resolved without regard to case); folderText is the
  // project folder as the driver list names it (parameter 3 upper-cased with a backslash).
  Project(std::string localDir, std::string folderText, const busconfig::Messages& messages);

  const std::string& FolderText() const { return folderText_; }
  void SetFolderText(std::string text) { folderText_ = std::move(text); }
  std::string PathOf(const std::string& name) const;
  static std::string ModuleFileName(int module) { return "ASIXKJ" + std::to_string(module) + ".PRJ"; }

  SelectionRecord selection;
  SlaveTable nominal, actual;
  bool modified = false;

  void InitSlaveTables();
  void ReadSelectionFile();
  void LoadModuleTable();
  // The Save command: first the question about every file it replaces that was not read whole
  // (No writes nothing), then the selected module's table (deleted when addresses 1..31 hold no
  // slave), the selection record and the driver files, all of them or none. A failure leaves the
  // changes marked.
  void Save();

 private:
  // lastDriverFile: "ASICFG.BIN" as it was before this save, whose record a module keeps when
  // its table cannot be read whole; freshList: the driver list was not read whole and the user
  // agreed to replace it, so none of its lines are copied. False (after its box) when the driver
  // list cannot be read.
  bool AddDriverFiles(plat::SaveSet& save, const std::string& lastDriverFile, bool freshList);
  void AddModuleTable(plat::SaveSet& save) const;
  // How many master modules have an I/O word: each gets a record in the driver file.
  int ModulesWithIOWord() const;

  std::string dir_, folderText_;
  busconfig::Messages messages_;
  // The project's files that were not read whole: held until the user agrees to replace them.
  busconfig::UnreadFiles unread_;
  // Module tables whose kept driver record has been said.
  std::set<std::string> recordSaid_;
};

}  // namespace asi
