// The lists behind the driver and IO configuration views: loading with its reports, add, edit,
// delete, copy and paste, each writing the project file as the views do. The dialogs come in
// through small interfaces, so the lists run without a screen.
#pragma once
#include <string>
#include <vector>

#include "core/file_guard.h"
#include "make/drvcfg.h"
#include "make/iocfg.h"

namespace core {
class CProject;
}

namespace make {

// The entry dialog: edits the entry in place; false on Cancel.
class IOEntryEditor {
 public:
  virtual ~IOEntryEditor() = default;
  virtual bool Edit(IOConfigEntry& entry, IOFocusField focus) = 0;
};

class IOConfigList {
 public:
  explicit IOConfigList(core::CProject& project) : project_(project) {}
  // Reads the section; invalid and colliding entries are reported one by one. false when the
  // user cancelled: the window closes and nothing is written.
  bool Load(IOEntryEditor& editor);
  const std::vector<IOConfigEntry>& Entries() const { return entries_; }
  // The index of the new entry, or -1. It goes before index before, or to the end (-1).
  int Add(IOEntryEditor& editor, int before);
  // true when the entry was changed and the section written.
  bool Edit(int index, IOEntryEditor& editor);
  // Removes the entries (indices in any order); the index to select afterwards, -1 for none.
  int Delete(std::vector<int> indices);
  // The stored forms of the entries in list order, each with CR LF; kept as the copy buffer.
  std::string Copy(std::vector<int> indices);
  // Paste is possible while the clipboard holds exactly the copy buffer; a different clipboard
  // empties the buffer.
  bool CanPaste(const std::string& clipboard);
  // Inserts the copy buffer's entries before index before (or at the end); how many went in.
  int Paste(IOEntryEditor& editor, int before);
  // The field the next dialog focuses (set from the clicked column).
  IOFocusField focus = kFocusNone;
  // A change the project file did not take (said when it happened) stays in the list, unsaved,
  // until SaveChanges writes it; false when the file still does not take it.
  bool HasUnsavedChanges() const { return unsaved_; }
  bool SaveChanges() { return Write(); }

 private:
  // The collision loop of Add and Paste; false on Cancel.
  bool Settle(IOConfigEntry& e, IOEntryEditor& editor, int skip);
  bool Write();
  core::CProject& project_;
  std::vector<IOConfigEntry> entries_;
  std::string copyBuffer_;
  bool unsaved_ = false;
  core::FileGuard guard_;  // how the project file was read
};

// The dialogs of the driver view.
class DriverDialogs {
 public:
  virtual ~DriverDialogs() = default;
  // The chosen installed script, or null on Cancel.
  virtual const core::DriverScript* Select() = 0;
  // The options dialog of an installed driver; false on Cancel.
  virtual bool Options(const std::string& driver) = 0;
  // The stored options of a driver whose script is not installed.
  virtual void Settings(const DriverListEntry& entry) = 0;
};

enum DriverColumn : int { kDrvName = 0, kDrvNumber, kDrvUses, kDrvDescription };

// Sorts by a list column: Name, Uses and Description as text without regard to case, Number as
// a signed number; equal entries keep their order.
void SortDrivers(std::vector<DriverListEntry>& entries, int column, bool ascending);

class DriverConfigList {
 public:
  explicit DriverConfigList(core::CProject& project) : project_(project) {}
  // Reads the driver list; a name without an installed script is reported and kept.
  void Load();
  const std::vector<DriverListEntry>& Entries() const { return entries_; }
  // The index of the added driver, or -1.
  int Add(DriverDialogs& dialogs);
  void Properties(int index, DriverDialogs& dialogs);
  int Delete(std::vector<int> indices);
  // A click on a column header: that column ascending, or the other way when it is the column.
  void SortBy(int column);
  void Sort();
  // The sort column and direction are shared by every list and last until the program ends.
  static int SortColumn();
  static bool SortAscending();
  // As IOConfigList's.
  bool HasUnsavedChanges() const { return unsaved_; }
  bool SaveChanges() { return Write(); }

 private:
  bool Write();
  core::CProject& project_;
  std::vector<DriverListEntry> entries_;
  bool unsaved_ = false;
  core::FileGuard guard_;  // how the project file was read
};

// The options dialog without its window: the driver's options with their project values.
class DriverOptionsForm {
 public:
  DriverOptionsForm(core::CProject& project, std::string driver);
  std::vector<core::DriverOption>& Options() { return options_; }
  const std::string& Driver() const { return driver_; }
  // Every value back to its default.
  void Defaults();
  // OK with the controls' texts (one per option, in option order; kind 0 "J"/"N" or any text a
  // check box reads). The first refusal is shown and empties that option's value; its index
  // comes back. -1 when all passed and the section was written; kKeepOpen when the user refused
  // to save an open strings document (the "STRINGS" driver's options change its file), or when
  // the project file did not take the section (said): the dialog stays with what was typed.
  static constexpr int kKeepOpen = -2;
  int Ok(const std::vector<std::string>& texts);

 private:
  core::CProject& project_;
  std::string driver_;
  std::vector<core::DriverOption> options_;
};

}  // namespace make
