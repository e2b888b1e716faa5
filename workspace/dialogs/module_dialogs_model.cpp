/*
 * Builds, filters and sorts the rows of the module dialogs and checks the user's choice before an
 * OK goes through. A filling runs ListModules over the project and then SortModules with the sort
 * state of its kind of dialog, so a new opening shows the order the last one left. The rows are
 * pointers to the project's own entries, which must stay alive as long as a model uses them. The
 * Accept methods that can refuse return false and set their result only once the checks have
 * passed.
 */
#include "module_dialogs_model.h"

#include <strings.h>

#include <algorithm>

#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "wsframe/ws_strings.h"
#include "plat/resources.h"

namespace ws {

namespace {

// Indexed by ModuleListOwner, whose three values run from 0 to 2; another owner needs another slot
// here.
ModuleSort g_sorts[3];

void Notice(const std::string& text, unsigned icon) { DoMessageBox(text, plat::MB_OK | icon); }

}  // namespace

// A second click on the sorted column turns the direction, another column starts ascending. From
// the initial state, clicks on 0, 1, 1 give 0 descending, 1 ascending, 1 descending.
void ModuleSort::Click(int c) {
  if (c == column) {
    ascending = !ascending;
  } else {
    column = c;
    ascending = true;
  }
}

ModuleSort& ModuleListSort(ModuleListOwner owner) { return g_sorts[static_cast<int>(owner)]; }

void ForgetModuleListSorts() {
  for (ModuleSort& s : g_sorts) s = ModuleSort{};
}

void SortModules(std::vector<core::ModuleEntry*>& items, const ModuleSort& sort) {
  auto key = [&](const core::ModuleEntry* e) -> const std::string& {
    return sort.column == 1 ? e->comment : e->fileName;
  };
  // The sort is stable, so rows with equal keys keep the order they had before, in either
  // direction. Both comparisons must stay strict: one that is true for equal keys breaks what
  // std::stable_sort requires.
  std::stable_sort(items.begin(), items.end(), [&](const core::ModuleEntry* a, const core::ModuleEntry* b) {
    const int c = strcasecmp(key(a).c_str(), key(b).c_str());
    return sort.ascending ? c < 0 : c > 0;
  });
}

// An index outside 1 to 3 filters nothing, so the -2 at position 0 is never compared. Type index n
// stands for kind n - 1: index 2 passes entries of kind 1.
bool PassesFilters(const core::ModuleEntry& e, int languageFilter, int typeFilter) {
  static const int kLanguages[] = {-2, core::kLangStl, core::kLangLdr, core::kLangImported};
  if (languageFilter > 0 && languageFilter <= 3 && e.language != kLanguages[languageFilter]) return false;
  if (typeFilter > 0 && typeFilter <= 3 && e.kind != typeFilter - 1) return false;
  return true;
}

std::vector<core::ModuleEntry*> ListModules(const core::CProject& p, int languageFilter, int typeFilter,
                                            bool excludeImported, bool modulesOnly) {
  std::vector<core::ModuleEntry*> out;
  // The cap counts positions in the project, not listed rows: with 300 modules, 0 to 263 are
  // looked at, whatever the filters then drop.
  const int n = std::min(p.GetModuleCount(), kModuleListCap);
  for (int i = 0; i < n; ++i) {
    core::ModuleEntry* e = p.GetModule(i);
    if (excludeImported && e->language == core::kLangImported) continue;
    if (modulesOnly && e->kind == core::kKindProgram) continue;
    if (!PassesFilters(*e, languageFilter, typeFilter)) continue;
    out.push_back(e);
  }
  return out;
}

std::string ModuleRowName(const core::ModuleEntry& e) { return e.displayName; }

// ---- Open Program ----

ModuleOpenModel::ModuleOpenModel(const core::CProject& project, ModuleOpenConfig config)
    : project_(project), config_(std::move(config)) {
  // A preset filter that the configuration leaves out of its combo falls back to 0; kept, it would
  // match no entry that ListModules lets through.
  if (config_.excludeImported && config_.languageFilter == 3) config_.languageFilter = 0;
  if (config_.modulesOnly && config_.typeFilter == 1) config_.typeFilter = 0;
}

std::string ModuleOpenModel::Caption() const { return config_.caption.empty() ? "Open Program" : config_.caption; }

std::vector<std::string> ModuleOpenModel::LanguageItems() const {
  std::vector<std::string> v{Str(str::kFilterAllLanguages), "STL", "LDR"};
  if (!config_.excludeImported) v.push_back("OBJ");
  return v;
}

std::vector<std::string> ModuleOpenModel::TypeItems() const {
  if (config_.modulesOnly) return {Str(str::kFilterAllTypes), Str(str::kTreeCmps), Str(str::kTreeCfms)};
  return {Str(str::kFilterAllTypes), Str(str::kTreePrograms), Str(str::kTreeCmps), Str(str::kTreeCfms)};
}

// Turns the stored type filter back into a combo position, the inverse of SetTypeIndex: without
// "Programs", filter 3 is shown at index 2, and 0 stays 0.
int ModuleOpenModel::TypeIndex() const {
  return config_.modulesOnly && config_.typeFilter > 1 ? config_.typeFilter - 1 : config_.typeFilter;
}

void ModuleOpenModel::SetLanguageIndex(int index) {
  config_.languageFilter = index;
  Fill();
}

void ModuleOpenModel::SetTypeIndex(int index) {
  // Without "Programs" the index n > 0 of the combo stands for the type n + 1.
  config_.typeFilter = config_.modulesOnly && index > 0 ? index + 1 : index;
  Fill();
}

bool ModuleOpenModel::Start() {
  Fill();
  // An empty list may still open when an import is offered, since a module can then arrive through
  // SetResult.
  if (items_.empty() && !config_.offerImport) {
    Notice("There are no programs or modules in this project for the current controller type.",
           plat::MB_ICONINFORMATION);
    return false;
  }
  return true;
}

void ModuleOpenModel::Fill() {
  items_ = ListModules(project_, config_.languageFilter, config_.typeFilter, config_.excludeImported,
                       config_.modulesOnly);
  SortModules(items_, ModuleListSort(ModuleListOwner::kOpen));
  // Sorting comes first, so row 0 is the top row as shown. Each filling drops the earlier
  // selection.
  selected_ = items_.empty() ? -1 : 0;
}

void ModuleOpenModel::SortBy(int column) {
  // The selection is a row number, which sorting makes stale, so the entry's pointer is kept and
  // looked up afterwards. Sorting only reorders the rows, so the search finds it. selected_ must
  // be negative or a valid row here.
  core::ModuleEntry* keep = selected_ >= 0 ? items_[static_cast<std::size_t>(selected_)] : nullptr;
  ModuleListSort(ModuleListOwner::kOpen).Click(column);
  SortModules(items_, ModuleListSort(ModuleListOwner::kOpen));
  if (keep) selected_ = static_cast<int>(std::find(items_.begin(), items_.end(), keep) - items_.begin());
}

bool ModuleOpenModel::Accept() {
  // Select stores its index unchecked, so the range is tested here before the index is used.
  if (selected_ < 0 || selected_ >= static_cast<int>(items_.size())) {
    Notice("Please select a program.", plat::MB_ICONEXCLAMATION);
    return false;
  }
  result_ = items_[static_cast<std::size_t>(selected_)];
  return true;
}

// ---- Select Programs for Download ----

ModuleSelectModel::ModuleSelectModel(core::CProject& project) : project_(project) {}

void ModuleSelectModel::SetLanguageIndex(int index) {
  language_ = index;
  Fill();
}

void ModuleSelectModel::SetTypeIndex(int index) {
  type_ = index;
  Fill();
}

void ModuleSelectModel::Fill() {
  items_ = ListModules(project_, language_, type_);
  SortModules(items_, ModuleListSort(ModuleListOwner::kSelect));
  checks_.clear();
  // checks_ runs parallel to items_ and is built after sorting, so that checks_[i] belongs to
  // items_[i]. A filter change reads the states from the entries again.
  for (const core::ModuleEntry* e : items_) checks_.push_back(e->selected != 0);
}

void ModuleSelectModel::SortBy(int column) {
  // SortModules moves only the pointers. Each check is therefore remembered with its entry and put
  // back at the entry's new position; otherwise the ticks would stay at the old rows and belong to
  // other modules.
  std::vector<std::pair<core::ModuleEntry*, bool>> rows;
  for (std::size_t i = 0; i < items_.size(); ++i) rows.emplace_back(items_[i], checks_[i]);
  ModuleListSort(ModuleListOwner::kSelect).Click(column);
  SortModules(items_, ModuleListSort(ModuleListOwner::kSelect));
  for (std::size_t i = 0; i < items_.size(); ++i)
    for (const auto& [e, on] : rows)
      if (e == items_[i]) checks_[i] = on;
}

void ModuleSelectModel::Accept() {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->selected = checks_[i] ? 1 : 0;
  // The entries must carry their new flags before the project saves them.
  project_.SaveModules();
}

// ---- New Program ----

ModuleNewModel::ModuleNewModel(const core::CProject& project) : project_(project) {}

std::vector<std::string> ModuleNewModel::VersionItems() {
  std::vector<std::string> v;
  for (int i = 1; i <= 9; ++i) v.push_back(std::to_string(i));
  return v;
}

void ModuleNewModel::SetType(int t) {
  type = t;
  Fill();
}

void ModuleNewModel::Fill() {
  // type counts from 0 while the filter keeps 0 for all types, hence the + 1: type 2 asks for
  // filter 3, which passes kind 2.
  items_ = ListModules(project_, 0, type + 1);
  SortModules(items_, ModuleListSort(ModuleListOwner::kNew));
}

void ModuleNewModel::SortBy(int column) {
  ModuleListSort(ModuleListOwner::kNew).Click(column);
  SortModules(items_, ModuleListSort(ModuleListOwner::kNew));
}

// An index outside the list, such as -1 for no row, changes nothing. The fields are copies, so
// later typing leaves the entry alone.
void ModuleNewModel::SelectItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  const core::ModuleEntry& e = *items_[static_cast<std::size_t>(index)];
  comment = e.comment;
  numberText = std::to_string(e.number);
  SetVersion(e.version);
  type = e.kind;
}

bool ModuleNewModel::Accept() {
  int number = 0;
  // Programs are numbered 0 to 63, the other types 0 to 99. These checks run before the lookup, so
  // the overwrite question is put only for a number and a comment that passed.
  if (!ExchangeInt(numberText, 0, type == core::kKindProgram ? 63 : 99, number)) return false;
  if (!ExchangeMaxChars(comment, kMaxComment)) return false;
  core::ModuleEntry* found = project_.FindModule(-1, type, number, Version());
  if (found && found != existing &&
      DoMessageBox("This program already exists.\nOverwrite the existing program?",
                   plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
    return false;
  // After a refusal number_ and existing keep their earlier values, so a new attempt still knows
  // the module being renumbered. After success existing is null when the identity was free.
  number_ = number;
  existing = found;
  return true;
}

// ---- language ----

bool ModuleLangModel::Accept() {
  if (selected < 0 || selected >= static_cast<int>(items.size())) {
    Notice("Please select a language for the new program.", plat::MB_ICONEXCLAMATION);
    return false;
  }
  // language_ stays -1 until a choice has been accepted.
  language_ = items[static_cast<std::size_t>(selected)].language;
  return true;
}

}  // namespace ws
