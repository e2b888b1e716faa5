/*
 * Stores the program being edited under a kind, number, version and comment picked in a dialog.
 * Keeping the current identity just updates the comment and rewrites the source. A new identity
 * replaces the module already there, if one exists, and adds a fresh entry. Null means no project,
 * a cancelled dialog, a refused delete or a failed save.
 */
#include "wsframe/module_save_as.h"

#include "core/project.h"
#include "core/services.h"
#include "wsframe/ids.h"
#include "wsframe/ws_strings.h"

namespace ws {

core::ModuleEntry* SaveModuleAs(core::ModuleEntry* current, int language, core::ModuleDialogs& dialogs,
                                const std::function<bool(const std::string& path)>& save) {
  if (!core::IsProjectOpen()) return nullptr;
  core::CProject& p = core::GetProject();
  core::ModuleChoice c;
  c.version = 1;
  c.comment = Str(str::kNoComment);
  if (current) {
    c.kind = current->kind;
    c.number = current->number;
    c.version = current->version;
    c.comment = current->comment;
    c.overwrite = current;
  }
  if (!dialogs.AskSaveAs(Str(str::kSaveProgramAs), c)) return nullptr;
  c.comment = c.comment.substr(0, 255);
  if (current && c.kind == current->kind && c.number == current->number && c.version == current->version) {
    // The same module: only the comment may change.
    current->comment = c.comment;
    if (!save(p.GetModuleSourcePath(*current))) return nullptr;
    p.SaveModules();
    core::App().updateProjectViews(0, nullptr);
    return current;
  }
  if (core::ModuleEntry* other = p.FindModule(-1, c.kind, c.number, c.version)) {
    // The views hear about the entry before the delete, while the pointer still refers to it.
    core::App().updateProjectViews(3, other);
    if (!core::DeleteModule(other)) return nullptr;
  }
  std::unique_ptr<core::ModuleEntry> owned =
      core::CreateModuleEntry(current ? current->language : language, c.kind, c.number, c.version, c.comment);
  // Taken before the move, which leaves owned empty.
  core::ModuleEntry* e = owned.get();
  p.AddModule(std::move(owned));
  // The entry must exist first, because its source path is derived from it.
  if (!save(p.GetModuleSourcePath(*e))) {
    // The save changed none of the files: the entry goes, files there under its names stay.
    const std::unique_ptr<core::ModuleEntry> dropped = p.RemoveModule(e);
    core::App().updateProjectViews(0, nullptr);
    return nullptr;
  }
  p.SaveModules();
  core::App().updateProjectViews(0, nullptr);
  return e;
}

}  // namespace ws
