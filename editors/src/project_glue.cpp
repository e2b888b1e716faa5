#include "editors/project_glue.h"

#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/text.h"

namespace editors {

bool CProjectAllocList::Load(const std::string& belPath) {
  const std::string path = plat::ResolvePathCase(belPath);
  guard_ = core::FileGuard();
  // A list that is there and cannot be read is said (with the reason) and held.
  const std::optional<std::string> data = guard_.Read(path);
  // A whole read of a file held before (its mode since mended) holds all of it.
  if (data) plat::ReleaseFile(path);
  const bool whole = list_.LoadRead(belPath, data, guard_.Missing(), guard_.Why()) == 1;
  list_.SetWriteFailed([] { core::ReportWriteFailure(); });
  // What was not read stays in the file until the user agrees to replace it.
  if (data && !list_.ReadWhole()) guard_.NotWhole("The allocation list could not be read whole: " + list_.LastError());
  list_.SetConfirmOverwrite([this](const std::string& file) {
    const std::string held = plat::ResolvePathCase(file);
    // Read again since the open (a change let go) and found not whole: held as at an open.
    guard_.NotWholeQuietly("it was not read whole");
    if (!plat::HeldReason(held)) plat::HoldFile(held, "it was not read whole");
    return guard_.MayReplace(held, "the entries shown");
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
