// The program and module dialogs without their windows: the module list with its filters, the
// sort state each dialog keeps until the program ends, Open Program, the download selection,
// New Program with its number check and overwrite question, and the language choice.
#pragma once
#include <string>
#include <vector>

#include "core/project.h"
#include "data_exchange.h"
#include "wsframe/module_open.h"

namespace ws {

// Entries from this position of the module list on are never listed.
inline constexpr int kModuleListCap = 264;

struct ModuleSort {
  int column = 0;  // 0 file name, 1 comment, both without regard to case
  bool ascending = true;
  void Click(int c);
};
enum class ModuleListOwner { kOpen, kSelect, kNew };
// The sort state of one kind of dialog, shared by all its openings.
ModuleSort& ModuleListSort(ModuleListOwner owner);
// Tests start with the program's initial sort states.
void ForgetModuleListSorts();
void SortModules(std::vector<core::ModuleEntry*>& items, const ModuleSort& sort);

// Filters as indexes of the full combos: language 0 all, 1 STL, 2 LDR, 3 OBJ; type 0 all,
// 1 programs, 2 CMPs, 3 CFMs.
bool PassesFilters(const core::ModuleEntry& e, int languageFilter, int typeFilter);
// The entries of the list in project order, at most the first kModuleListCap looked at.
std::vector<core::ModuleEntry*> ListModules(const core::CProject& p, int languageFilter, int typeFilter,
                                            bool excludeImported = false, bool modulesOnly = false);
// "Name" and "Comment" of a list row.
std::string ModuleRowName(const core::ModuleEntry& e);

class ModuleOpenModel {
 public:
  ModuleOpenModel(const core::CProject& project, ModuleOpenConfig config);
  std::string Caption() const;
  const ModuleOpenConfig& Config() const { return config_; }
  // The combos as shown, with "OBJ" or "Programs" left out as configured.
  std::vector<std::string> LanguageItems() const;
  std::vector<std::string> TypeItems() const;
  int LanguageIndex() const { return config_.languageFilter; }
  int TypeIndex() const;
  void SetLanguageIndex(int index);
  void SetTypeIndex(int index);

  // Fills the list; false when it is empty and no import is offered: the notice was shown and
  // the dialog ends with Cancel.
  bool Start();
  void Fill();
  const std::vector<core::ModuleEntry*>& Items() const { return items_; }
  int Selected() const { return selected_; }
  void Select(int index) { selected_ = index; }
  void SortBy(int column);

  // OK: false (with the notice) without a selection.
  bool Accept();
  core::ModuleEntry* Result() const { return result_; }
  // The Import... button's module ends the dialog with it.
  void SetResult(core::ModuleEntry* m) { result_ = m; }

 private:
  const core::CProject& project_;
  ModuleOpenConfig config_;
  std::vector<core::ModuleEntry*> items_;
  int selected_ = -1;
  core::ModuleEntry* result_ = nullptr;
};

// Select Programs for Download: a check box per listed module.
class ModuleSelectModel {
 public:
  explicit ModuleSelectModel(core::CProject& project);
  void SetLanguageIndex(int index);
  void SetTypeIndex(int index);
  int LanguageIndex() const { return language_; }
  int TypeIndex() const { return type_; }
  void Fill();
  const std::vector<core::ModuleEntry*>& Items() const { return items_; }
  bool Checked(int index) const { return checks_[static_cast<std::size_t>(index)]; }
  void SetChecked(int index, bool on) { checks_[static_cast<std::size_t>(index)] = on; }
  void SortBy(int column);
  // OK: the listed modules take their check states, hidden ones keep theirs; the list is saved.
  void Accept();

 private:
  core::CProject& project_;
  int language_ = 0, type_ = 0;
  std::vector<core::ModuleEntry*> items_;
  std::vector<bool> checks_;
};

class ModuleNewModel {
 public:
  static constexpr std::size_t kMaxComment = 255;
  explicit ModuleNewModel(const core::CProject& project);

  std::string caption;  // empty: "New Program"
  std::string comment;  // control 1027
  std::string numberText = "0";
  int type = 0;          // 0 program, 1 CMP, 2 CFM
  int versionIndex = 0;  // the version less 1: the combo offers 1 to 9; -1 nothing chosen
  // In: the module being renumbered (its numbers raise no question); out: the module with the
  // chosen identity.
  core::ModuleEntry* existing = nullptr;

  std::string Caption() const { return caption.empty() ? "New Program" : caption; }
  static std::vector<std::string> VersionItems();
  // Presets the version; one outside 1 to 9 (a module of version 0 saved under new numbers)
  // selects nothing in the combo and stays as it was until a version is chosen.
  void SetVersion(int version) { versionIndex = version >= 1 && version <= 9 ? version - 1 : -1; }
  int Version() const { return versionIndex + 1; }
  // The list of the modules of the type; a change of the type refills it.
  void SetType(int t);
  void Fill();
  const std::vector<core::ModuleEntry*>& Items() const { return items_; }
  void SortBy(int column);
  // A selected row becomes the fields, so that the user can overwrite it.
  void SelectItem(int index);
  // OK (also of the General page): the number's range for the type, the comment's length, then
  // the overwrite question for a module of that identity other than existing. Number() is
  // valid after true.
  bool Accept();
  int Number() const { return number_; }

 private:
  const core::CProject& project_;
  std::vector<core::ModuleEntry*> items_;
  int number_ = 0;
};

// The language of a new program: the two editors' file-new names.
class ModuleLangModel {
 public:
  struct Item {
    std::string name;
    int language;
  };
  std::vector<Item> items{{"Statement List", core::kLangStl}, {"Ladder Diagram", core::kLangLdr}};
  int selected = -1;
  // OK: false (with the notice) without a selection; Language() then holds 1 or 2.
  bool Accept();
  int Language() const { return language_; }

 private:
  int language_ = -1;
};

}  // namespace ws
