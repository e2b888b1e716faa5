#include "editors/project_glue.h"

namespace editors {

std::unique_ptr<core::ProjectAllocList> NewProjectAllocList() {
  return std::make_unique<CProjectAllocList>();
}

CAllocList* GetAllocList(const core::CProject* project) {
  if (!project) return nullptr;
  auto* list = dynamic_cast<CProjectAllocList*>(project->GetAllocList());
  return list ? &list->List() : nullptr;
}

StlModuleFinder ModuleFinderFor(const core::CProject* project) {
  if (!project) return {};
  return [project](bool cfm, int number, int version) -> std::optional<StlModuleRef> {
    const core::ModuleEntry* m =
        project->FindModule(-1, cfm ? core::kKindCfm : core::kKindCmp, number, version);
    if (!m) return std::nullopt;
    return StlModuleRef{m->selected != 0, m->comment};
  };
}

}  // namespace editors
