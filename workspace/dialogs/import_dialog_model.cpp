/*
 * Lists a library folder for the import, keeps track of the chosen rows and hands their files one
 * by one to the import function. Fill rebuilds the items and selects the first; SortBy and
 * SetSelection change the selection afterwards. All of them leave selection_ as ascending,
 * distinct, valid indexes into items_, and Information and Accept use these without a check. The
 * chosen folder and the sort state outlive the model.
 */
#include "import_dialog_model.h"

#include <algorithm>

#include "core/module_params.h"
#include "wsframe/message_box.h"
#include "plat/files.h"
#include "plat/resources.h"

namespace ws {

namespace {

// Until the program ends, apart from the export's.
std::string g_importFolder;
LibrarySort g_importSort;

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

ModuleImportModel::ModuleImportModel(ImportContext ctx) : ctx_(std::move(ctx)) {}

const std::vector<std::string>& ModuleImportModel::Forms() {
  static const std::vector<std::string> forms{"Compiled (OBJ)", "STL", "LDR"};
  return forms;
}

// A value outside 0 to 2 falls back to 0, the compiled form.
void ModuleImportModel::SetLanguage(int language) {
  language_ = language >= 0 && language <= 2 ? language : 0;
  Fill();
}

std::string ModuleImportModel::Folder() const {
  if (!g_importFolder.empty()) return g_importFolder;
  return WithSeparator(language_ ? ctx_.libraryFolder : ctx_.runtimeFolder);
}

void ModuleImportModel::ChooseFolder(const std::string& folder) {
  if (folder.empty()) return;
  g_importFolder = WithSeparator(folder);
  Fill();
}

void ModuleImportModel::Fill() {
  items_.clear();
  // The old indexes belong to the old items, so both are emptied together, before a refused folder
  // can end the fill.
  selection_.clear();
  const std::string folder = Folder();
  if (!PrepareLibraryFolder(folder)) return;
  std::string pattern = "*";
  std::function<bool(const std::string&, LibraryItem&)> accept;
  if (language_ == 0) {
    // The file's content is read only when moduleInfo fails. For an unreadable file, whatever
    // moduleInfo wrote into info becomes the item's text, cut to kMaxInfo bytes. Without a
    // moduleInfo function the compiled list is empty.
    accept = [this](const std::string& path, LibraryItem& item) {
      std::string info;
      // An object that is there and cannot be read is listed with why, so that it is not taken
      // for one that is missing; its import then says it too.
      // file-io: ModuleImportModel::Fill
      if (!ctx_.moduleInfo || (!ctx_.moduleInfo(path, info) && !plat::ReadFileContent(path).Unreadable())) return false;
      item.information = info.substr(0, kMaxInfo);
      return true;
    };
  } else {
    pattern += language_ == 1 ? ctx_.stlExtension : ctx_.ldrExtension;
  }
  items_ = ListLibraryFiles(folder, pattern, language_, accept);
  SortLibraryItems(items_, g_importSort);
  if (!items_.empty()) selection_ = {0};
}

// Rows move but names are unique in a folder, so the selection is carried over by name. With a, b,
// c in ascending order and row 0 selected, a click on column 0 gives c, b, a and selects row 2.
void ModuleImportModel::SortBy(int column) {
  std::vector<std::string> chosen;
  for (int r : selection_) chosen.push_back(items_[static_cast<std::size_t>(r)].fileName);
  g_importSort.Click(column);
  SortLibraryItems(items_, g_importSort);
  selection_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (std::find(chosen.begin(), chosen.end(), items_[i].fileName) != chosen.end())
      selection_.push_back(static_cast<int>(i));
}

const LibrarySort& ModuleImportModel::Sort() const { return g_importSort; }

// With five items, the rows 4, 1, 1, 9 become 1, 4. In single mode only the last, 4, remains.
void ModuleImportModel::SetSelection(std::vector<int> rows) {
  std::erase_if(rows, [this](int r) { return r < 0 || r >= static_cast<int>(items_.size()); });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (single && rows.size() > 1) rows.erase(rows.begin(), rows.end() - 1);
  selection_ = std::move(rows);
}

std::string ModuleImportModel::Information() const {
  if (selection_.empty()) return {};
  const LibraryItem& it = items_[static_cast<std::size_t>(selection_.back())];
  if (it.language == 0) return it.information;
  // The description beside a source: the stem's parameter file, then the shorter stems'.
  std::string stem = it.fileName;
  // For "PUMP.V2.awl" this tries "PUMP.V2.MFU" and then "PUMP.MFU". Each pass cuts one suffix, so
  // the loop ends when no dot is left.
  for (;;) {
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos) return {};
    stem.erase(dot);
    std::string d = core::ReadModuleInfo(Folder() + stem + ".MFU", ctx_.word, kMaxDescription);
    if (!d.empty()) return d;
  }
}

// Files are imported in row order up to the first one without a result; a missing import function
// counts as none. path_ and result_ are overwritten for each file, so after kOk they belong to the
// last one, and after kCancel path_ names the file that failed.
ModuleImportModel::Outcome ModuleImportModel::Accept() {
  if (selection_.empty()) {
    DoMessageBox("Please do select something!", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return Outcome::kStay;
  }
  const std::string folder = Folder();
  for (int r : selection_) {
    const LibraryItem& it = items_[static_cast<std::size_t>(r)];
    path_ = folder + it.fileName;
    result_ = ctx_.import ? ctx_.import(path_, it.language) : nullptr;
    if (!result_) return Outcome::kCancel;
  }
  return Outcome::kOk;
}

// Only the shared state is reset; an existing model keeps its items until its next Fill.
void ModuleImportModel::ForgetRemembered() {
  g_importFolder.clear();
  g_importSort = LibrarySort{};
}

}  // namespace ws
