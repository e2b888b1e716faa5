/*
 * Chooses which pages a property sheet shows and which one opens first, for one slot or for the
 * system. For an online document the pages follow its menu flags. Offline the module pages follow
 * the menu of the only master, found by SingleMasterSlot, and the system sheet carries that
 * master's catalogue index.
 */
#include "remoteio/sheets.h"

#include <core/services.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {
namespace {

// Keeps the start page within the list: 2 with two pages gives 1.
int Clamp(int start, const std::vector<SheetPage>& pages) {
  return pages.empty() ? 0 : std::min(start, static_cast<int>(pages.size()) - 1);
}

}  // namespace

// Returns -1 for no master and for more than one, so callers treat both cases alike.
int SingleMasterSlot(const CQJVKonfDoc& doc) {
  int found = -1;
  for (int s = 0; s < kSlots; ++s) {
    const CQJVModule* m = doc.GetModule(s);
    if (!m || m->code < 202 || m->code > 245) continue;
    if (found >= 0) return -1;
    found = s;
  }
  return found;
}

std::optional<SheetPlan> ModuleSheet(const CQJVKonfDoc& doc, int slot) {
  const CQJVModule* m = doc.GetModule(slot);
  if (!m) return std::nullopt;
  SheetPlan p;
  p.caption = core::Format(Text(kStrModuleCaption).c_str(), slot);
  p.pages.push_back(SheetPage::Module);
  if (doc.IsOnline()) {
    const auto& menu = doc.menu;
    if (menu.params) p.pages.push_back(SheetPage::Parameters);
    if (menu.diagnosis) p.pages.push_back(SheetPage::Diagnosis);
    if (menu.force) p.pages.push_back(SheetPage::ForceMode);
    if (menu.idle) p.pages.push_back(SheetPage::IdleMode);
    if (menu.failSafe) p.pages.push_back(SheetPage::FailSafe);
    p.showRefresh = true;
    // With Parameters present Diagnosis is page 2; with just Module and Diagnosis the 2 is clamped
    // to 1, again Diagnosis.
    p.startPage = Clamp(m->diagnosis[1] != 0 ? 2 : 1, p.pages);
    return p;
  }
  const int master = SingleMasterSlot(doc);
  const std::string sysMenu = master >= 0 ? GetModuleSysMenu(doc.GetModule(master)->catIndex) : std::string();
  p.pages.push_back(SheetPage::Parameters);
  if (master < 0 || MenuOffersIdle(sysMenu)) p.pages.push_back(SheetPage::IdleMode);
  if (master < 0 || MenuOffersFailSafe(sysMenu)) p.pages.push_back(SheetPage::FailSafe);
  // Page 1 exists without a clamp because Parameters was added unconditionally.
  p.startPage = 1;
  return p;
}

SheetPlan SystemSheet(const CQJVKonfDoc& doc) {
  SheetPlan p;
  p.caption = Text(kStrSystemSettings);
  if (doc.IsOnline()) {
    if (doc.menu.sysData) p.pages.push_back(SheetPage::SystemData);
    if (doc.menu.params) p.pages.push_back(SheetPage::SystemParameters);
    p.pages.push_back(SheetPage::TraceParameters);
    if (doc.menu.diagnosis) p.pages.push_back(SheetPage::SystemStatus);
    p.showRefresh = true;
    p.startPage = Clamp(1, p.pages);
    return p;
  }
  const int master = SingleMasterSlot(doc);
  p.masterIndex = master >= 0 ? doc.GetModule(master)->catIndex : -1;
  p.pages = {SheetPage::SystemParameters, SheetPage::TraceParameters};
  p.startPage = 0;
  return p;
}

}  // namespace rio
