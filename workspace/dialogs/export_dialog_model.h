// The Export Module to Library dialog without its window: the form of the export (source or
// compiled), the library folder and its files, the file name and the target it makes.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace ws {

// One file of a library folder as the list shows it.
struct LibraryItem {
  int language = 0;  // 0 compiled, 1 statement list, 2 ladder
  std::string fileName;
  std::time_t date = 0;
  std::uint64_t size = 0;
  std::string information;  // compiled files of the import: the module object's information text
};

// The list's sort state: column 0 name (without regard to case), 1 date, 2 size.
struct LibrarySort {
  int column = 0;
  bool ascending = true;
  // A click on the sorted column turns the direction, on another one sorts it ascending.
  void Click(int c);
};
void SortLibraryItems(std::vector<LibraryItem>& items, const LibrarySort& sort);
// "%c" of the file's local time and "%lu" of its size.
std::string LibraryDateText(std::time_t t);
std::string LibrarySizeText(std::uint64_t size);

// A missing library folder is created when the user answers Yes; false when the answer is No, or
// (with the stop box) when it still does not exist.
bool PrepareLibraryFolder(const std::string& folder);
// The files of folder (ending in its separator) matching pattern, folders left out; accept
// (when set) keeps a file and may fill in its information.
std::vector<LibraryItem> ListLibraryFiles(const std::string& folder, const std::string& pattern, int language,
                                          const std::function<bool(const std::string& path, LibraryItem& item)>& accept);

struct ExportContext {
  int moduleLanguage = 0;       // 1 statement list, 2 ladder, anything else an imported module
  std::string libraryFolder;    // default of the source forms: the projects folder's LIB
  std::string runtimeFolder;    // default of the compiled form: the controller type's runtime folder
  std::string stlExtension = ".awl";
  std::string ldrExtension = ".kop";
  // The module-object check; a compiled export lists only the files it accepts.
  std::function<bool(const std::string& path)> isModuleObject;
};

class ModuleExportModel {
 public:
  static constexpr std::size_t kMaxName = 24;

  explicit ModuleExportModel(ExportContext ctx);

  // The entries of the form combo: "Compiled (OBJ)" and the module's own source form.
  const std::vector<std::string>& Forms() const { return forms_; }
  bool FormsEnabled() const { return forms_.size() > 1; }
  // 1: the source is exported; 0: the compiled module (the index in the combo).
  int Source() const { return source_; }
  void SetSource(int source);
  // The language handed to the export: the module's for a source export, else 0.
  int ExportLanguage() const { return source_ ? ctx_.moduleLanguage : 0; }

  // The folder shown (with a trailing separator): a chosen one, else the form's default.
  std::string Folder() const;
  // The folder browser's choice: kept for every form until the program ends, then refilled.
  void ChooseFolder(const std::string& folder);

  // Fills the list; a missing folder is created after a notice.
  void Fill();
  const std::vector<LibraryItem>& Items() const { return items_; }
  void SortBy(int column);
  const LibrarySort& Sort() const;
  // The selection copies the item's file name into the name field.
  void SelectItem(int index);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // OK: checks the name, completes the source extension, asks before an existing target is
  // overwritten. true when the dialog may end; Target() holds the library file.
  bool Accept();
  const std::string& Target() const { return target_; }

  // The remembered folder and sort state live as long as the program; tests start afresh.
  static void ForgetRemembered();

 private:
  std::string SourceExtension() const;

  ExportContext ctx_;
  std::vector<std::string> forms_;
  int source_ = 0;
  std::vector<LibraryItem> items_;
  std::string name_ = "?";
  std::string target_;
};

}  // namespace ws
