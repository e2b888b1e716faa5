// The two hosts of the project tree: the tree view of the project tree document and the
// docking bar "Project Window". Both show one ProjectTreeModel through a tree widget.
#pragma once
#include <QDockWidget>
#include <QTreeWidget>

#include "wsframe/document.h"
#include "platui/commands.h"
#include "project_tree_model.h"

namespace ws {

class CZVKApp;

class ProjectTreeWidget : public QTreeWidget, public platui::CommandTarget {
 public:
  ProjectTreeWidget(CZVKApp& app, bool isBar, QWidget* parent);
  ProjectTreeModel& Model() { return model_; }
  void OnUpdate(int hint, const core::ModuleEntry* module);
  // Rebuilds the widget's items from the model.
  void Sync();
  QTreeWidgetItem* ItemOf(const TreeItem& t) const;
  std::optional<TreeItem> ItemAt(QTreeWidgetItem* item) const;
  void ToggleLinked(const core::ModuleEntry* module);
  void SelectItem(const TreeItem& t);
  // The context menu's entries for an item, as the host shows them.
  std::vector<ProjectTreeModel::MenuEntry> MenuFor(const TreeItem& t) const { return model_.ContextMenu(t, isBar_); }

  // Runs a command of the tree when its update rule allows it (else along the command route).
  bool Run(unsigned id);
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void OnDoubleClick(QTreeWidgetItem* item);
  core::ModuleEntry* SelectedModule() const;
  CZVKApp& app_;
  bool isBar_;
  ProjectTreeModel model_;
  bool syncing_ = false;
};

// The project tree document ("ProjectTree").
class CZVKDoc : public CDocument {
 public:
  using CDocument::CDocument;
  QWidget* CreateView() override;
  ProjectTreeWidget* Tree() const { return tree_; }

 private:
  ProjectTreeWidget* tree_ = nullptr;
};

class CProjectWindowBar : public QDockWidget {
 public:
  CProjectWindowBar(CZVKApp& app, QWidget* parent);
  ProjectTreeWidget* Tree() const { return tree_; }
  void OnUpdate(int hint, const core::ModuleEntry* module);
  // The program hid the bar (no project): opening a project shows it again.
  bool HiddenByProgram() const { return hiddenByProgram_; }
  void SetHiddenByProgram(bool h) { hiddenByProgram_ = h; }

 private:
  ProjectTreeWidget* tree_;
  bool hiddenByProgram_ = true;
};

}  // namespace ws
