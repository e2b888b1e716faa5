/*
 * Keeps the project tree's content apart from any widget: fixed nodes, a sorted list of modules
 * for each of three kinds, and one selection. Project hints enter through OnUpdate, which rebuilds
 * or adjusts the lists and moves the selection along with them; the hosts then read the result and
 * draw it. The lists borrow the project's entries and do not own them, so a module has to be taken
 * out by a hint or ClearModules before its entry goes. ToggleLinked changes the marks in the
 * entries themselves and leaves the lists alone.
 */
#include "project_tree_model.h"

#include <strings.h>

#include <algorithm>

#include "wsframe/ids.h"
#include "wsframe/ws_strings.h"

namespace ws {

// By number and version, so that an unpadded file name (CZ0P2V1) sorts as the module it names;
// the file name, case-insensitive, between two entries of one number and version.
bool ModuleTreeOrder(const core::ModuleEntry* a, const core::ModuleEntry* b) {
  // Number 2 version 1 thus comes before number 10 version 0, whatever their file names.
  if (a->number != b->number) return a->number < b->number;
  if (a->version != b->version) return a->version < b->version;
  // Names equal but for case compare false both ways, so stable_sort leaves such entries in the
  // project's order.
  return strcasecmp(a->fileName.c_str(), b->fileName.c_str()) < 0;
}

// The position is the node index used elsewhere: FolderNode expects the folders at 4, 5 and 6 in
// the order of their kinds, and the documentation node is known as 1. A node added or moved before
// them breaks those lookups.
std::vector<FixedNode> FixedNodes() {
  return {
      {Str(str::kTreeSettings), 6, cmd::kProjectSettings, -1},
      {Str(str::kTreeDoc), 5, cmd::kViewProjectDoc, -1},
      {StrFirstLine(str::kTplAlloc), 4, cmd::kViewAllocList, -1},
      {StrFirstLine(str::kTplStrings), 13, cmd::kViewStrings, -1},
      {Str(str::kTreePrograms), 10, 0, 0},
      {Str(str::kTreeCmps), 10, 0, 1},
      {Str(str::kTreeCfms), 10, 0, 2},
      {Str(str::kTreeControllerSettings), 9, cmd::kViewControllerSettings, -1},
      {StrFirstLine(str::kTplIoCfg), 7, cmd::kViewIoConfig, -1},
      {StrFirstLine(str::kTplDrivers), 8, cmd::kViewDrivers, -1},
  };
}

std::string ModuleItemText(const core::ModuleEntry& e) { return e.shortDisplayName + " - " + e.comment; }

int ModuleImage(const core::ModuleEntry& e) {
  switch (e.language) {
    case core::kLangStl:
      return 1;
    case core::kLangLdr:
      return 2;
    default:
      return 3;
  }
}

ProjectTreeModel::ProjectTreeModel() : nodes_(FixedNodes()) {}

// A kind outside 0-2 gets a shared empty list, so the reference is valid for any argument. The
// content behind it changes with later hints.
const std::vector<const core::ModuleEntry*>& ProjectTreeModel::Children(int kind) const {
  static const std::vector<const core::ModuleEntry*> none;
  return kind >= 0 && kind <= 2 ? children_[kind] : none;
}

bool ProjectTreeModel::Contains(const core::ModuleEntry* m) const {
  for (const auto& c : children_)
    if (std::find(c.begin(), c.end(), m) != c.end()) return true;
  return false;
}

// The kind indexes the array unchecked; callers pass 0-2.
void ProjectTreeModel::Sort(int kind) {
  std::stable_sort(children_[kind].begin(), children_[kind].end(), ModuleTreeOrder);
}

// Appends without sorting or looking for a duplicate; both are left to the caller. Entries of
// another kind get no item.
void ProjectTreeModel::Insert(const core::ModuleEntry* m) {
  if (m->kind < 0 || m->kind > 2) return;
  children_[m->kind].push_back(m);
}

// Searches all three lists by pointer instead of trusting m->kind, so the entry itself is not
// read.
void ProjectTreeModel::Remove(const core::ModuleEntry* m) {
  for (auto& c : children_) c.erase(std::remove(c.begin(), c.end(), m), c.end());
  if (selection_ && selection_->module == m) selection_.reset();
}

// Changes the model alone; a widget goes on showing the old items until its next Sync. A selected
// fixed node stays selected.
void ProjectTreeModel::ClearModules() {
  for (auto& c : children_) c.clear();
  if (selection_ && selection_->kind == NodeKind::kModule) selection_.reset();
}

void ProjectTreeModel::OnUpdate(int hint, const core::ModuleEntry* module, const core::CProject* project) {
  if (!project || !project->IsOpen()) return;
  // Hint 0, and any number outside 1-4, reloads everything from the project.
  if (hint < 1 || hint > 4) {
    // The module passed in wins over the one selected before. It is selected again after the
    // reload only if the project still lists it.
    const core::ModuleEntry* keep = module;
    if (!keep && selection_ && selection_->kind == NodeKind::kModule) keep = selection_->module;
    for (auto& c : children_) c.clear();
    if (selection_ && selection_->kind == NodeKind::kModule) selection_.reset();
    for (int i = 0; i < project->GetModuleCount(); ++i) Insert(project->GetModule(i));
    for (int k = 0; k < 3; ++k) Sort(k);
    if (keep && Contains(keep)) selection_ = TreeItem{NodeKind::kModule, -1, keep};
    return;
  }
  if (!module) return;
  switch (hint) {
    case 1:
      if (Contains(module)) selection_ = TreeItem{NodeKind::kModule, -1, module};
      break;
    case 2:
      // A second hint 2 for the same module adds no duplicate and leaves the selection as it is.
      if (module->kind < 0 || module->kind > 2 || Contains(module)) break;
      Insert(module);
      Sort(module->kind);
      selection_ = TreeItem{NodeKind::kModule, -1, module};
      break;
    case 3:
      Remove(module);
      break;
    case 4:
      break;  // the host redraws the item's state image from the mark
  }
}

bool ProjectTreeModel::IsOpenable(const TreeItem& item) {
  if (item.kind == NodeKind::kModule) return item.module && item.module->language != core::kLangImported;
  return item.kind == NodeKind::kFixed;
}

unsigned ProjectTreeModel::DoubleClickCommand(const TreeItem& item) {
  if (item.kind == NodeKind::kFolder) return 0;
  // In effect a module that cannot be opened, an imported one, shows its properties instead.
  return IsOpenable(item) ? cmd::kTreeOpen : cmd::kViewProperties;
}

std::vector<ProjectTreeModel::MenuEntry> ProjectTreeModel::ContextMenu(const TreeItem& item, bool bar) const {
  int folderKind = -1;
  if (item.kind == NodeKind::kFolder) folderKind = nodes_[static_cast<std::size_t>(item.node)].folderKind;
  if (item.kind == NodeKind::kModule && item.module) folderKind = item.module->kind;
  std::vector<MenuEntry> m;
  if (folderKind >= 0) {
    // Indexed by kind without a check; Insert lets only kinds 0-2 into the tree.
    const unsigned newCmd[3] = {cmd::kNewProgram, cmd::kNewCmp, cmd::kNewCfm};
    if (item.kind == NodeKind::kFolder) {
      m = {{newCmd[folderKind]}, {cmd::kProgramImport}};
    } else {
      const bool openable = IsOpenable(item);
      // The flags after the id are default and grayed. An imported module in the bar gives false
      // and true, so Open is gray; in the view both are false and the tree's update rule alone
      // decides.
      m = {{cmd::kTreeOpen, bar && openable, bar && !openable},
           {0},
           {newCmd[folderKind]},
           {cmd::kProgramImport},
           {cmd::kProgramExport},
           {cmd::kDelete},
           {0},
           {cmd::kViewProperties}};
    }
    return m;
  }
  // The documentation node is the one fixed node with properties, as in the tree's update rule.
  const bool isDoc = item.kind == NodeKind::kFixed && item.node == 1;
  m = {{cmd::kTreeOpen, bar, false}, {0}, {cmd::kViewProperties, false, bar && !isDoc}};
  return m;
}

std::vector<const core::ModuleEntry*> ProjectTreeModel::ToggleLinked(core::ModuleEntry* module,
                                                                     core::CProject& project, unsigned long now) {
  std::vector<const core::ModuleEntry*> redrawn;
  if (!module) return redrawn;
  module->selected = module->selected ? 0 : 1;
  redrawn.push_back(module);
  // Linking version 2 of a number while version 1 is linked clears version 1 and returns both
  // entries. Unlinking touches no other entry, so a number may end up with no linked version.
  if (module->selected) {
    // Versions run from 0 to 9, and each is looked up in all three languages, since FindModule
    // takes one language at a time.
    for (int v = 0; v <= 9; ++v) {
      if (v == module->version) continue;
      for (int lang : {core::kLangImported, core::kLangStl, core::kLangLdr}) {
        core::ModuleEntry* other = project.FindModule(lang, module->kind, module->number, v);
        if (other && other != module && other->selected) {
          other->selected = 0;
          redrawn.push_back(other);
        }
      }
    }
  }
  // Saved after all marks are set, so the written list does not hold two linked versions from the
  // middle of the change.
  project.SaveModules();
  project.SetTimeStamp(now);
  return redrawn;
}

// Reads the project and not the tree's lists, so it needs no model. A linked module prints as "  *
// name - comment", an unlinked one with a blank in place of the star; a kind without modules still
// gets its heading.
std::vector<std::string> ProjectTreeModel::PrintLines(const core::CProject& project) {
  std::vector<std::string> out;
  const char* heads[3] = {"Programs", "CMPs", "CFMs"};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      out.emplace_back();
      out.emplace_back();
    }
    out.emplace_back(heads[k]);
    out.emplace_back();
    std::vector<const core::ModuleEntry*> mods;
    for (int i = 0; i < project.GetModuleCount(); ++i)
      if (project.GetModule(i)->kind == k) mods.push_back(project.GetModule(i));
    std::stable_sort(mods.begin(), mods.end(), ModuleTreeOrder);
    for (auto* m : mods)
      out.push_back("  " + std::string(m->selected ? "*" : " ") + " " + m->displayName + " - " + m->comment);
  }
  return out;
}

}  // namespace ws
