// The project tree as both hosts (the MDI view and the docking bar) show it: ten fixed nodes
// and one item per module, kept in line by the project hints 0-4.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/project.h"

namespace ws {

// The order of the modules under their folder in the tree and its printout.
bool ModuleTreeOrder(const core::ModuleEntry* a, const core::ModuleEntry* b);

enum class NodeKind { kFixed, kFolder, kModule };

struct FixedNode {
  std::string text;
  int image = 0;
  unsigned command = 0;  // posted on Open; 0 for the folders
  int folderKind = -1;   // 0-2 for the three folders
};

// The ten fixed nodes in display order.
std::vector<FixedNode> FixedNodes();
// "%s - %s" from the short display name and the comment.
std::string ModuleItemText(const core::ModuleEntry& e);
int ModuleImage(const core::ModuleEntry& e);

// An item: a fixed node by its index (0-9) or a module.
struct TreeItem {
  NodeKind kind = NodeKind::kFixed;
  int node = -1;
  const core::ModuleEntry* module = nullptr;
  bool operator==(const TreeItem&) const = default;
};

class ProjectTreeModel {
 public:
  ProjectTreeModel();
  // The hint fan-out; project null or closed: hints are ignored.
  void OnUpdate(int hint, const core::ModuleEntry* module, const core::CProject* project);
  // Removes all module items (the project closed).
  void ClearModules();

  const std::vector<FixedNode>& Nodes() const { return nodes_; }
  // The module items under the folder of a kind, in display order.
  const std::vector<const core::ModuleEntry*>& Children(int kind) const;
  std::optional<TreeItem> Selection() const { return selection_; }
  void Select(std::optional<TreeItem> item) { selection_ = item; }
  bool Contains(const core::ModuleEntry* m) const;

  // Open is offered for a fixed node other than a folder and for a module that is not imported.
  static bool IsOpenable(const TreeItem& item);
  // The command a double click or Enter posts: Open, Properties, or none for a folder.
  static unsigned DoubleClickCommand(const TreeItem& item);
  // The entries of the context menu (0 a separator); the default entry and grayed ones.
  struct MenuEntry {
    unsigned id = 0;
    bool isDefault = false;
    bool grayed = false;
  };
  std::vector<MenuEntry> ContextMenu(const TreeItem& item, bool bar) const;

  // The linking rule: invert the mark; a linked module unlinks the other versions of its kind
  // and number; then the module list and the time stamp are written. Returns the entries
  // whose items were redrawn.
  std::vector<const core::ModuleEntry*> ToggleLinked(core::ModuleEntry* module, core::CProject& project,
                                                     unsigned long now);

  // The printed project-tree section's lines (title aside).
  static std::vector<std::string> PrintLines(const core::CProject& project);

  // Which folder (0-9 node index) holds modules of this kind.
  static int FolderNode(int kind) { return 4 + kind; }

 private:
  void Insert(const core::ModuleEntry* m);
  void Remove(const core::ModuleEntry* m);
  void Sort(int kind);

  std::vector<FixedNode> nodes_;
  std::vector<const core::ModuleEntry*> children_[3];
  std::optional<TreeItem> selection_;
};

}  // namespace ws
