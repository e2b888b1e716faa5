// Which pages the property sheets of a module and of the system get, and where they open: from
// the terminal's menu online, from the single master's catalogue menu offline.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "remoteio/document.h"

namespace rio {

enum class SheetPage {
  Module, Parameters, IdleMode, FailSafe, ForceMode, Diagnosis, SystemData, SystemParameters, TraceParameters,
  SystemStatus
};

struct SheetPlan {
  std::string caption;
  std::vector<SheetPage> pages;
  int startPage = 0;  // index into pages
  bool showRefresh = false;
  int masterIndex = -1;  // offline system sheet: the single master's catalogue index
};

// The slot of the one module with a master code (202-245); -1 for none or more than one.
int SingleMasterSlot(const CQJVKonfDoc& doc);
// Nothing for an empty slot or one outside 0-47.
std::optional<SheetPlan> ModuleSheet(const CQJVKonfDoc& doc, int slot);
SheetPlan SystemSheet(const CQJVKonfDoc& doc);

}  // namespace rio
