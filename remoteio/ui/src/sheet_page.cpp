/*
 * Keeps a process-wide table from page kind to factory, which sheets use to create pages without
 * knowing their classes.
 */
#include "remoteioui/sheet_page.h"

#include <map>

#include "channel_page.h"
#include "remoteioui/pages.h"

namespace rioui {

namespace {
std::map<rio::SheetPage, SheetPageFactory>& Factories() {
  static std::map<rio::SheetPage, SheetPageFactory> factories;
  return factories;
}
}  // namespace

void RegisterSheetPages() {
  static bool done = false;
  if (done) return;
  // Set before the calls, so a nested call returns at once.
  done = true;
  // Each page's own registration function is called here.
  RegisterModulePages();
  RegisterIdleFailPages();
  RegisterForcePage();
  RegisterDiagPages();
  RegisterTracePage();
}

// Installs the factory and returns the one it replaced, empty at first registration. Register an
// override after RegisterSheetPages, or that replaces it.
SheetPageFactory RegisterSheetPage(rio::SheetPage kind, SheetPageFactory factory) {
  SheetPageFactory& slot = Factories()[kind];
  std::swap(slot, factory);
  return factory;
}

CQJVSheetPage* CreateSheetPage(rio::SheetPage kind, const SheetContext& context, QWidget* parent) {
  auto it = Factories().find(kind);
  return it == Factories().end() || !it->second ? nullptr : it->second(context, parent);
}

}  // namespace rioui
