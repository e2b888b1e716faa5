// The editors' side of the project model: the allocation list object the project holds, and
// the module lookup behind the automatic comments of module calls.
#pragma once
#include <memory>
#include <string>

#include "core/file_guard.h"
#include "core/project.h"
#include "core/services.h"
#include "editors/alloclist.h"
#include "editors/stl_notation.h"

namespace editors {

class CProjectAllocList : public core::ProjectAllocList {
 public:
  explicit CProjectAllocList(int notation = DisplayNotation()) : list_(notation) {}
  // The project ignores the result: a missing or damaged C.BEL gives what could be read. A damaged
  // one is reported, and saving over it asks first.
  bool Load(const std::string& belPath) override;
  bool ExportCsv(const std::string& csvPath) override { return list_.ExportCsvTo(csvPath) == 1; }
  CAllocList& List() { return list_; }

 private:
  CAllocList list_;
  core::FileGuard guard_;
};

// For core::App().newAllocList.
std::unique_ptr<core::ProjectAllocList> NewProjectAllocList();
// The list of an open project; null without a project or without a list.
CAllocList* GetAllocList(const core::CProject* project);
// CFM and CMP lookups in the project's module list; empty without a project.
StlModuleFinder ModuleFinderFor(const core::CProject* project);

}  // namespace editors
