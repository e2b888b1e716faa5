#include "editors/project_glue.h"

#include "core/write_failure.h"
#include "plat/text.h"

namespace editors {

bool CProjectAllocList::Load(const std::string& belPath) {
  const bool whole = list_.Load(belPath) == 1;
  list_.SetWriteFailed([] { core::ReportWriteFailure(); });
  if (list_.ReadWhole()) return whole;
  // What was not read stays in the file until the user agrees to replace it.
  core::App().messageBox(core::Format("'%s'\n\nThe allocation list could not be read whole (%s): the entries "
                                      "that could be read are shown.",
                                      plat::PathText(belPath).c_str(), list_.LastError().c_str()),
                         core::kMbOk | core::kMbIconStop);
  list_.SetConfirmOverwrite([](const std::string& path) {
    return core::App().messageBox(core::Format("'%s'\n\nThe allocation list was not read whole: saving replaces "
                                               "the file with the entries shown, and what could not be read is "
                                               "lost.\n\nSave anyway?",
                                               plat::PathText(path).c_str()),
                                  core::kMbYesNo | core::kMbIconStop) == core::kIdYes;
  });
  return whole;
}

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
