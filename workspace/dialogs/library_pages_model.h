// The Drivers and IO Modules pages of the ZVK Library sheet without their windows: the installed
// driver scripts or IO module definitions of one controller type, and install, deinstall and
// extract over the runtime folder operations.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace ws {

// The Switch column: the positions with a base address, runs of three or more as "0-F", pairs
// as "4+5", separated by ", "; it stops before it would pass maxChars.
std::string SwitchPositionsText(const core::IOModuleDef& def, std::size_t maxChars = 255);

class LibraryPageModel {
 public:
  enum Kind { kDrivers, kIoModules };
  // What a page keeps while the program runs, one set per page kind.
  struct Memory {
    std::string type = "QXW2";
    std::string lastFolder;
    int sortColumn = 0;
    bool ascending = true;
  };
  static Memory& Remembered(Kind kind);

  // The file dialogs: the chosen path, none for Cancel.
  struct FileDialogRequest {
    std::string filter, defaultExtension, folder, fileName;
  };
  std::function<std::optional<std::string>(const FileDialogRequest&)> openFile, saveFile;

  explicit LibraryPageModel(Kind kind);
  ~LibraryPageModel();  // frees the page's list
  LibraryPageModel(const LibraryPageModel&) = delete;
  LibraryPageModel& operator=(const LibraryPageModel&) = delete;

  Kind GetKind() const { return kind_; }
  // Opening the page: a type that is none of the listed words becomes "QXW2"; the list is filled.
  void Open();
  std::vector<std::string> TypeNames() const;  // display names in list order
  int TypeIndex() const;
  const std::string& Type() const { return Remembered(kind_).type; }
  void ChooseType(const std::string& displayName);

  std::vector<std::string> Columns() const;
  std::vector<int> ColumnWidths() const;
  std::size_t RowCount() const { return rows_.size(); }
  const std::vector<std::string>& Row(std::size_t i) const { return rows_[i].cells; }

  int Selected() const { return selected_; }
  void Select(int row);
  bool ListEnabled() const { return listEnabled_; }
  bool ListShown() const { return listShown_; }
  bool NoteShown() const { return !listShown_; }
  bool InstallEnabled() const { return installEnabled_; }
  bool DeinstallEnabled() const { return selected_ >= 0 && itemButtons_; }
  bool ExtractEnabled() const { return DeinstallEnabled(); }
  static std::string NoteText();

  void SortBy(int column);
  // Insert and Delete keys of the list.
  void InsertKey();
  void DeleteKey();
  void Install();
  void Deinstall();
  void Extract();

 private:
  struct Entry {
    std::vector<std::string> cells;
    std::string name;  // driver name or definition file name
    std::string description;
    std::vector<long> numbers;  // sort keys of the numeric columns, by column
  };
  void Fill();
  void Sort();
  bool IsQjv() const;

  Kind kind_;
  std::vector<Entry> rows_;
  int selected_ = -1;
  bool listEnabled_ = false, listShown_ = true, installEnabled_ = true, itemButtons_ = true;
};

}  // namespace ws
