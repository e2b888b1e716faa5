/*
 * Holds the logic of the export dialog and the folder and list helpers that the import model uses
 * too. Fill settles the folder, offers to create it, lists the files that suit the current form
 * and sorts them; Accept turns the name into a target path. SetSource and ChooseFolder refill by
 * themselves, while SortBy only reorders the items at hand. The chosen folder and the sort state
 * lie outside the model, so a later model starts with them.
 */
#include <filesystem>
#include <system_error>

#include "export_dialog_model.h"

#include <strings.h>

#include <algorithm>

#include "core/util.h"
#include "plat/files.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/ws_strings.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"

namespace ws {

namespace {

// Until the program ends: the folder the user chose and the list's sort state.
std::string g_exportFolder;
LibrarySort g_exportSort;

int Box(const std::string& text, unsigned flags) { return DoMessageBox(text, flags); }

// File names are appended to a folder by plain concatenation, so it must end in a slash: "/lib"
// becomes "/lib/". An empty folder stays empty, since a lone slash would mean the root.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  auto fi = plat::StatFile(path);
  return fi && fi->isDir;
}

}  // namespace

void LibrarySort::Click(int c) {
  if (c == column) {
    ascending = !ascending;
  } else {
    column = c;
    ascending = true;
  }
}

// The sort is stable: sorting by name and then by date leaves files of equal date in name order.
// Descending order swaps the arguments instead of negating the result, because a negated
// comparison would be true for equal items, which std::stable_sort does not allow. A column other
// than 1 or 2 sorts by name.
void SortLibraryItems(std::vector<LibraryItem>& items, const LibrarySort& sort) {
  auto less = [&](const LibraryItem& a, const LibraryItem& b) {
    switch (sort.column) {
      case 1:
        return a.date < b.date;
      case 2:
        return a.size < b.size;
      default:
        return strcasecmp(a.fileName.c_str(), b.fileName.c_str()) < 0;
    }
  };
  std::stable_sort(items.begin(), items.end(),
                   [&](const LibraryItem& a, const LibraryItem& b) { return sort.ascending ? less(a, b) : less(b, a); });
}

std::string LibraryDateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  // The locale's names come in the desktop's UTF-8; the program's texts are code-page bytes.
  return std::strftime(buf, sizeof buf, "%c", &tm) ? plat::Utf8ToAnsi(buf) : std::string();
}

std::string LibrarySizeText(std::uint64_t size) { return std::to_string(static_cast<unsigned long>(size)); }

bool PrepareLibraryFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  // A question takes Yes or No: No leaves the folder as it is, and the list empty.
  if (Box("Directory '" + plat::PathText(folder) + "' does not exist.\n\nDo you want to create it?",
          plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
    return false;
  std::error_code ec;
  // Missing parent folders are created as well, and the error_code overload reports a failure
  // instead of throwing. The check that follows decides, not the return value, which is also false
  // when there was nothing to create.
  std::filesystem::create_directories(folder, ec);
  if (IsFolder(folder)) return true;
  // The folder and the system's reason (a file in its way, no permission).
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  Box("Failed to create the directory.\n\n'" + plat::PathText(folder) + "': " + plat::SystemErrorText(ec.value()) + ".",
      plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

// A file that vanishes between the listing and StatFile is skipped. accept runs last, so it sees
// no folders, and what it writes into the item is kept.
std::vector<LibraryItem> ListLibraryFiles(const std::string& folder, const std::string& pattern, int language,
                                          const std::function<bool(const std::string& path, LibraryItem& item)>& accept) {
  std::vector<LibraryItem> items;
  for (const std::string& name : plat::ListDir(folder, pattern)) {
    const std::string path = folder + name;
    auto fi = plat::StatFile(path);
    if (!fi || fi->isDir) continue;
    LibraryItem item{language, name, fi->mtime, fi->size, {}};
    if (accept && !accept(path, item)) continue;
    items.push_back(std::move(item));
  }
  return items;
}

// Any language but 1 and 2 is set to 0, which leaves the compiled form alone: language 7 gives one
// form and source_ 0. The list stays empty until Fill is called.
ModuleExportModel::ModuleExportModel(ExportContext ctx) : ctx_(std::move(ctx)) {
  forms_.push_back("Compiled (OBJ)");
  if (ctx_.moduleLanguage == 1 || ctx_.moduleLanguage == 2) {
    forms_.push_back(ctx_.moduleLanguage == 1 ? "STL" : "LDR");
    source_ = 1;
  } else {
    ctx_.moduleLanguage = 0;
    source_ = 0;
  }
}

// Without a source form every value becomes 0; with one, any value but 0 becomes 1. The list is
// refilled even when the form did not change.
void ModuleExportModel::SetSource(int source) {
  source_ = FormsEnabled() && source ? 1 : 0;
  Fill();
}

std::string ModuleExportModel::SourceExtension() const {
  return ctx_.moduleLanguage == 2 ? ctx_.ldrExtension : ctx_.stlExtension;
}

// A chosen folder wins over both defaults, so changing the form afterwards no longer changes the
// folder.
std::string ModuleExportModel::Folder() const {
  if (!g_exportFolder.empty()) return g_exportFolder;
  return WithSeparator(source_ ? ctx_.libraryFolder : ctx_.runtimeFolder);
}

void ModuleExportModel::ChooseFolder(const std::string& folder) {
  // An empty g_exportFolder means that none was chosen, so an empty choice is ignored and the
  // former folder stays.
  if (folder.empty()) return;
  g_exportFolder = WithSeparator(folder);
  Fill();
}

void ModuleExportModel::Fill() {
  // Cleared first, so that a folder refused or not created leaves an empty list and not the rows
  // of the former one.
  items_.clear();
  const std::string folder = Folder();
  if (!PrepareLibraryFolder(folder)) return;
  const std::string pattern = source_ ? "*" + SourceExtension() : std::string("*");
  std::function<bool(const std::string&, LibraryItem&)> accept;
  // Without an isModuleObject function the compiled list is empty.
  if (!source_) accept = [this](const std::string& path, LibraryItem&) { return ctx_.isModuleObject && ctx_.isModuleObject(path); };
  items_ = ListLibraryFiles(folder, pattern, source_ ? ctx_.moduleLanguage : 0, accept);
  SortLibraryItems(items_, g_exportSort);
}

void ModuleExportModel::SortBy(int column) {
  g_exportSort.Click(column);
  SortLibraryItems(items_, g_exportSort);
}

const LibrarySort& ModuleExportModel::Sort() const { return g_exportSort; }

void ModuleExportModel::SelectItem(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < items_.size())
    name_ = items_[static_cast<std::size_t>(index)].fileName;
}

// The length is checked before the extension is added, so a name of 24 characters may give a file
// name of 28 with ".awl". target_ is set only when all checks have passed; a refused name leaves
// the former target.
bool ModuleExportModel::Accept() {
  if (name_.size() > kMaxName) {
    Box("Please enter no more than " + std::to_string(kMaxName) + " characters.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  // The name is a file of the library folder: a path would write somewhere else.
  if (!plat::IsPlainName(name_)) {
    Box("'" + name_ + "'\nInvalid file name.", plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  }
  std::string name = name_;
  if (source_) {
    const std::string ext = SourceExtension();
    const auto dot = name.rfind('.');
    // With ".awl", "PUMP" becomes "PUMP.awl", "PUMP.awl" stays, and "PUMP.txt" becomes
    // "PUMP.txt.awl".
    if (dot == std::string::npos || name.substr(dot).find(ext) == std::string::npos) name += ext;
  }
  const std::string target = Folder() + name;
  if (plat::StatFile(target)) {
    if (Box("This program already exists.\nOverwrite the existing program?", plat::MB_YESNO | plat::MB_ICONQUESTION) !=
        plat::IDYES)
      return false;
  }
  target_ = target;
  return true;
}

void ModuleExportModel::ForgetRemembered() {
  g_exportFolder.clear();
  g_exportSort = LibrarySort{};
}

}  // namespace ws
