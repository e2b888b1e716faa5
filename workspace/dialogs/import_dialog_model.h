// The Import Module from Library dialog without its window: the form of the import, the
// library folder and its importable files with their descriptions, and the import of the
// chosen ones one after the other.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/project.h"
#include "export_dialog_model.h"

namespace ws {

struct ImportContext {
  std::string libraryFolder;  // default of the source forms: the projects folder's LIB
  std::string runtimeFolder;  // default of the compiled form: the controller type's runtime folder
  std::string stlExtension = ".awl";
  std::string ldrExtension = ".kop";
  std::string word = "GB";  // the language word of the descriptions
  // The module-object check with the object's information text.
  std::function<bool(const std::string& path, std::string& info)> moduleInfo;
  // The import of one file (asks for its numbers); null when cancelled or failed.
  std::function<core::ModuleEntry*(const std::string& path, int language)> import;
};

class ModuleImportModel {
 public:
  static constexpr std::size_t kMaxInfo = 255, kMaxDescription = 239;
  explicit ModuleImportModel(ImportContext ctx);

  static const std::vector<std::string>& Forms();  // "Compiled (OBJ)", "STL", "LDR"
  int Language() const { return language_; }
  void SetLanguage(int language);
  bool single = false;

  std::string Folder() const;
  void ChooseFolder(const std::string& folder);
  // Fills the list and selects its first item.
  void Fill();
  const std::vector<LibraryItem>& Items() const { return items_; }
  void SortBy(int column);
  const LibrarySort& Sort() const;

  // The selected rows in list order; in single mode only the last one stays.
  void SetSelection(std::vector<int> rows);
  const std::vector<int>& Selection() const { return selection_; }
  // The information line of the last selected item.
  std::string Information() const;

  enum class Outcome { kStay, kOk, kCancel };
  // OK: imports each selected file; the first that yields no module ends with Cancel.
  Outcome Accept();
  core::ModuleEntry* Result() const { return result_; }
  const std::string& Path() const { return path_; }

  static void ForgetRemembered();

 private:
  ImportContext ctx_;
  int language_ = 0;
  std::vector<LibraryItem> items_;
  std::vector<int> selection_;
  core::ModuleEntry* result_ = nullptr;
  std::string path_;
};

}  // namespace ws
