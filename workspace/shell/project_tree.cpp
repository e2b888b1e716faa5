/*
 * Shows the project tree in a Qt tree widget and carries out the commands given on it, for two
 * hosts: a document's view and a docking bar. Project hints go first into the widget's
 * ProjectTreeModel and then through Sync, which rebuilds the module items from that model. Clicks
 * and keys go the other way: they set the model's selection, and the commands they start pass
 * through Run, which asks the tree's own rule before it acts or hands the id to the application's
 * router. The syncing_ flag keeps the two directions apart, so that a rebuild is not taken for the
 * user's input.
 */
#include "project_tree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include "wsframe/ansi_text.h"
#include "app.h"
#include "core/util.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "platui/widgets.h"
#include "project_print_dlg.h"
#include "plat/resources.h"
#include "tree_images.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// The Project Documentation node.
constexpr int kDocNode = 1;

// An id without a case gives an empty text, so a new entry in ProjectTreeModel::ContextMenu needs
// its case here too.
const char* MenuText(unsigned id) {
  switch (id) {
    case cmd::kTreeOpen:
      return "Open";
    case cmd::kViewProperties:
      return "Properties";
    case cmd::kNewProgram:
      return "New Program...";
    case cmd::kNewCmp:
      return "New CMP...";
    case cmd::kNewCfm:
      return "New CFM...";
    case cmd::kProgramImport:
      return "Import...";
    case cmd::kProgramExport:
      return "Export...";
    case cmd::kDelete:
      return "Delete";
    default:
      return "";
  }
}

}  // namespace

ProjectTreeWidget::ProjectTreeWidget(CZVKApp& app, bool isBar, QWidget* parent)
    : QTreeWidget(parent), app_(app), isBar_(isBar) {
  if (isBar) platui::SetControlId(this, bar::kProjectTreeCtrl);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setFont(platui::GetDefaultGuiFont());
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) { OnDoubleClick(it); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) {
    // Sync sets check boxes itself, which raises this signal as well.
    if (syncing_) return;
    auto t = ItemAt(it);
    if (!t || t->kind != NodeKind::kModule) return;
    const bool checked = it->checkState(0) == Qt::Checked;
    // The signal can also come from changes that are not a click on the box, so the box is
    // compared with the stored mark: checked with selected 0 is a toggle, checked with selected 1
    // is not.
    if (checked != (t->module->selected != 0)) {
      const core::ModuleEntry* m = t->module;
      // After the click has been handled: the toggle rebuilds the check marks.
      QTimer::singleShot(0, this, [this, m] { ToggleLinked(m); });
    }
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
    // While Sync deletes children the current item changes; without the check that would overwrite
    // the selection Sync is about to restore.
    if (!syncing_) model_.Select(ItemAt(cur));
  });
  // Puts the fixed nodes in place even with no project open, when OnUpdate returns before its own
  // Sync.
  Sync();
}

// A hint that gets past the check ends in a rebuild of the module items. Hint 4 changes nothing in
// the model and needs just that, to redraw the boxes from the marks.
void ProjectTreeWidget::OnUpdate(int hint, const core::ModuleEntry* module) {
  if (!core::IsProjectOpen()) return;
  model_.OnUpdate(hint, module, &core::GetProject());
  Sync();
}

// A module item carries its entry's pointer under UserRole + 1, a top-level item its node index
// under UserRole. Index 4 has folderKind 0 and gives kFolder; index 1 has folderKind -1 and gives
// kFixed.
std::optional<TreeItem> ProjectTreeWidget::ItemAt(QTreeWidgetItem* item) const {
  if (!item) return std::nullopt;
  QVariant node = item->data(0, Qt::UserRole);
  QVariant mod = item->data(0, Qt::UserRole + 1);
  if (mod.isValid() && mod.value<void*>())
    return TreeItem{NodeKind::kModule, -1, static_cast<const core::ModuleEntry*>(mod.value<void*>())};
  int n = node.toInt();
  return TreeItem{model_.Nodes()[static_cast<std::size_t>(n)].folderKind >= 0 ? NodeKind::kFolder : NodeKind::kFixed, n,
                  nullptr};
}

QTreeWidgetItem* ProjectTreeWidget::ItemOf(const TreeItem& t) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    // Sync adds the top-level items in the order of Nodes(), so position and node index agree.
    if (t.kind != NodeKind::kModule && i == t.node) return top;
    for (int j = 0; j < top->childCount(); ++j) {
      auto c = ItemAt(top->child(j));
      if (c && t.kind == NodeKind::kModule && c->module == t.module) return top->child(j);
    }
  }
  return nullptr;
}

// The top-level items are made once, the module items anew on each call, so a pointer to a
// module's item must not be kept across it.
void ProjectTreeWidget::Sync() {
  syncing_ = true;
  const bool firstBuild = topLevelItemCount() == 0;
  if (firstBuild) {
    int i = 0;
    for (const FixedNode& n : model_.Nodes()) {
      auto* it = new QTreeWidgetItem(this, QStringList(platui::AnsiToQString(n.text)));
      it->setIcon(0, StripIcon(n.image));
      it->setData(0, Qt::UserRole, i++);
    }
  }
  for (int k = 0; k < 3; ++k) {
    QTreeWidgetItem* folder = topLevelItem(ProjectTreeModel::FolderNode(k));
    while (folder->childCount() > 0) delete folder->takeChild(0);
    for (const core::ModuleEntry* m : model_.Children(k)) {
      auto* it = new QTreeWidgetItem(folder, QStringList(AnsiToQString(ModuleItemText(*m))));
      it->setIcon(0, StripIcon(ModuleImage(*m)));
      // The item does not own the entry. The const_cast is needed because a plain void* drops
      // const; ItemAt puts it back.
      it->setData(0, Qt::UserRole + 1, QVariant::fromValue(static_cast<void*>(const_cast<core::ModuleEntry*>(m))));
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(0, m->selected ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Done on the first build alone, so that a later Sync does not reopen a folder the user has
  // closed.
  if (firstBuild) topLevelItem(ProjectTreeModel::FolderNode(0))->setExpanded(true);
  // The old module items are gone, and the current item with them if it was one; the model's
  // selection finds the new item.
  if (auto sel = model_.Selection()) {
    if (QTreeWidgetItem* it = ItemOf(*sel)) setCurrentItem(it);
  }
  syncing_ = false;
}

void ProjectTreeWidget::SelectItem(const TreeItem& t) {
  model_.Select(t);
  Sync();
}

void ProjectTreeWidget::ToggleLinked(const core::ModuleEntry* module) {
  // The call comes from a timer, so the project may have closed or the module gone since the
  // click. Contains compares pointers and does not read the entry.
  if (!core::IsProjectOpen() || !model_.Contains(module)) return;
  // A running make reads the marks: the box keeps its state until the make is done.
  if (!RuleNoMake(app_.State())) {
    // Qt has already flipped the box while the mark is unchanged, so the rebuild draws the old
    // state again.
    Sync();
    return;
  }
  auto* m = const_cast<core::ModuleEntry*>(module);
  model_.ToggleLinked(m, core::GetProject(), static_cast<unsigned long>(core::GetLocalTimeNow()));
  // Both hosts show the marks.
  app_.UpdateProjectViews(4, module);
}

// Null when a fixed node, a folder or nothing is current. The const is cast away because the
// dialogs and the deletion work on the entry itself.
core::ModuleEntry* ProjectTreeWidget::SelectedModule() const {
  auto t = ItemAt(currentItem());
  return t && t->kind == NodeKind::kModule ? const_cast<core::ModuleEntry*>(t->module) : nullptr;
}

void ProjectTreeWidget::OnDoubleClick(QTreeWidgetItem* item) {
  auto t = ItemAt(item);
  if (!t) return;
  model_.Select(t);
  unsigned c = ProjectTreeModel::DoubleClickCommand(*t);
  // Posted, so that Qt finishes with the event before a command can rebuild the items. A folder
  // has command 0 and is left to Qt, which expands it on a double click.
  if (c) QTimer::singleShot(0, this, [this, c] { Run(c); });
}

void ProjectTreeWidget::keyPressEvent(QKeyEvent* e) {
  auto t = ItemAt(currentItem());
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && t) {
    if (t->kind == NodeKind::kFolder)
      currentItem()->setExpanded(!currentItem()->isExpanded());
    else
      OnDoubleClick(currentItem());
    return;
  }
  if (e->key() == Qt::Key_Delete) {
    // In the bar the key goes to Run for any item; the update rule there stops it unless a module
    // is current.
    if (isBar_ || (t && t->kind == NodeKind::kModule)) Run(cmd::kDelete);
    return;
  }
  // Qt would toggle the current item's check box on Space, and with it the link. In the view that
  // stays possible.
  if (e->key() == Qt::Key_Space && isBar_) return;
  if (e->key() == Qt::Key_Escape && isBar_) {
    if (app_.Frame()) app_.Frame()->OnCommand(cmd::kViewProjectBar);
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

void ProjectTreeWidget::contextMenuEvent(QContextMenuEvent* e) {
  QTreeWidgetItem* it = nullptr;
  QPoint at = e->globalPos();
  if (e->reason() == QContextMenuEvent::Mouse) {
    it = itemAt(e->pos());
  } else {
    // The menu key: at the centre of the selected item, when it is in sight.
    it = currentItem();
    const QRect r = it ? visualItemRect(it) : QRect();
    if (!it || !r.isValid() || !viewport()->rect().intersects(r)) return;
    at = viewport()->mapToGlobal(r.center());
  }
  auto t = ItemAt(it);
  if (!t) return;
  // The commands read currentItem(), so the item under the mouse has to become current before one
  // of them runs.
  setCurrentItem(it);
  model_.Select(t);
  QMenu menu(this);
  for (const auto& entry : MenuFor(*t)) {
    if (!entry.id) {
      menu.addSeparator();
      continue;
    }
    // not text: a literal of the source, only for the window
    QAction* a = menu.addAction(QString::fromUtf8(MenuText(entry.id)));
    platui::CmdUI ui;
    ui.id = entry.id;
    // The tree's own rule comes first, and the router is asked for ids the tree does not know,
    // such as kNewProgram. An entry the model grays stays gray whatever the rule says.
    if (!OnUpdateCommand(ui)) ui = app_.Router().Query(entry.id);
    a->setEnabled(ui.enabled && !entry.grayed);
    if (entry.isDefault) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    const unsigned id = entry.id;
    connect(a, &QAction::triggered, this, [this, id] {
      Run(id);
    });
  }
  menu.exec(at);
}

// Returns false when the rule disables the command. An id without a rule here, such as
// kProgramImport, goes straight to the router.
bool ProjectTreeWidget::Run(unsigned id) {
  // What the tree posts to itself passes its update rule, as a menu command would.
  platui::CmdUI ui;
  ui.id = id;
  if (!OnUpdateCommand(ui)) return app_.Router().Execute(id);
  return ui.enabled && OnCommand(id);
}

// True means the id belongs to the tree, even if nothing was done for lack of a fitting item;
// false lets it travel on. The check for a running make is not repeated here: it lies in
// OnUpdateCommand, which Run asks first.
bool ProjectTreeWidget::OnCommand(unsigned id) {
  auto t = ItemAt(currentItem());
  switch (id) {
    case cmd::kTreeOpen: {
      if (!t) return true;
      if (t->kind == NodeKind::kFixed) {
        const unsigned c = model_.Nodes()[static_cast<std::size_t>(t->node)].command;
        if (c && app_.Frame()) QTimer::singleShot(0, app_.Frame(), [this, c] { app_.Router().Execute(c); });
      } else if (t->kind == NodeKind::kModule) {
        // Run does not get this far with an imported module, as IsOpenable disables Open for it;
        // the message answers a direct call of OnCommand.
        if (t->module->language == core::kLangImported)
          DoMessageBox("Sorry, imported (i.e. compiled) modules cannot be opened.",
                           plat::MB_OK | plat::MB_ICONSTOP);
        else
          app_.OpenDocumentFile(t->module->fileName);
      }
      return true;
    }
    case cmd::kViewProperties: {
      if (core::ModuleEntry* m = SelectedModule()) core::ShowModuleProperties(m, app_.ModuleDialogs());
      else if (t && t->kind == NodeKind::kFixed && t->node == kDocNode) app_.ChooseDocumentationFile();
      return true;
    }
    case cmd::kProgramExport: {
      if (core::ModuleEntry* m = SelectedModule()) app_.ExportModuleWithDialog(m);
      return true;
    }
    case cmd::kDelete: {
      core::ModuleEntry* m = SelectedModule();
      if (!m) return true;
      char text[512];
      // The resource text is the format, so it may hold no conversion but one %s for the name. A
      // longer result is cut to 511 characters.
      std::snprintf(text, sizeof text, Str(str::kDeleteQuestion).c_str(), m->displayName.c_str());
      if (DoMessageBox(text, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES) app_.DeleteModule(m);
      return true;
    }
    case cmd::kPrint:
    case cmd::kPrintDirect:
      PrintProject(nullptr);
      return true;
    case cmd::kNewProgram:
    case cmd::kNewCmp:
    case cmd::kNewCfm:
      return false;  // the application's handler
    default:
      return false;
  }
}

// The return value tells whether the tree has a rule for the id, not whether the command is
// enabled; that is in ui.
bool ProjectTreeWidget::OnUpdateCommand(platui::CmdUI& ui) {
  auto t = ItemAt(currentItem());
  switch (ui.id) {
    case cmd::kTreeOpen:
      ui.Enable(t && ProjectTreeModel::IsOpenable(*t));
      return true;
    case cmd::kViewProperties:
      // The module's properties can change its identity: not while a make reads the list.
      ui.Enable(t && ((t->kind == NodeKind::kModule && RuleNoMake(app_.State())) ||
                      (t->kind == NodeKind::kFixed && t->node == kDocNode)));
      return true;
    case cmd::kProgramExport:
      ui.Enable(t && t->kind == NodeKind::kModule && RuleNoMake(app_.State()));
      return true;
    case cmd::kDelete:
      ui.Enable(t && t->kind == NodeKind::kModule && RuleNoMake(app_.State()));
      return true;
    case cmd::kPrint:
      ui.Enable(true);
      return true;
    case cmd::kPrintDirect:
      // The direct print belongs to the view; the bar passes it on.
      if (isBar_) return false;
      ui.Enable(true);
      return true;
    default:
      return false;
  }
}

QWidget* CZVKDoc::CreateView() {
  tree_ = new ProjectTreeWidget(GetApp(), false, nullptr);
  // Hint 0 loads the modules of a project that is already open; without one the view shows the
  // fixed nodes alone.
  tree_->OnUpdate(0, nullptr);
  return tree_;
}

CProjectWindowBar::CProjectWindowBar(CZVKApp& app, QWidget* parent)
    : QDockWidget(platui::AnsiToQString(Str(str::kProjectWindow)), parent) {
  // QMainWindow's saveState and restoreState know a dock by its object name, so it must be unique
  // and stay the same between runs.
  setObjectName(QString::number(bar::kProjectWindow));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  tree_ = new ProjectTreeWidget(app, true, this);
  setWidget(tree_);
  // The focus that reaches the bar goes on to its tree.
  setFocusProxy(tree_);
}

void CProjectWindowBar::OnUpdate(int hint, const core::ModuleEntry* module) {
  if (!core::IsProjectOpen()) return;
  tree_->OnUpdate(hint, module);
}

}  // namespace ws
