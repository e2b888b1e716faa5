// A page of the module and system property sheets. The sheet asks the registry for each page of
// its plan, so the pages live beside their own models and the sheet knows none of them.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>

#include "remoteio/document.h"
#include "remoteio/sheets.h"

namespace rio {
class CQJVLink;
}

namespace rioui {

// What every page gets: the document, the slot (-1 for the system), whether the sheet works on
// the terminal, the link for the upload and download windows online, and the catalogue index of
// the single master for the offline system parameters (-1 for none).
struct SheetContext {
  rio::CQJVKonfDoc* doc = nullptr;
  int slot = -1;
  bool online = false;
  rio::CQJVLink* link = nullptr;
  int masterIndex = -1;
};

class CQJVPropertySheet;

class CQJVSheetPage : public QWidget {
 public:
  using QWidget::QWidget;
  // Builds the page from the document: when the sheet takes the page, and again after a change
  // of the module's geometry. A page with nothing to show ends the sheet with -1 here.
  virtual void OnInitDialog() {}
  // The tab's text.
  virtual QString Title() const = 0;
  // Shown: a page that reads the terminal does it here.
  virtual void OnSetActive() {}
  // Leaving the page (another tab, OK): false keeps the sheet on it.
  virtual bool OnKillActive() { return true; }
  // OK or Apply: the page writes its values into the document (or the terminal).
  virtual bool OnApply() { return true; }
  virtual void OnCancel() {}
  // The sheet's Refresh button (command 1013): enabled per page.
  virtual bool CanRefresh() const { return false; }
  virtual void OnRefresh() {}

  // The sheet the page is in (nullptr before it is added).
  CQJVPropertySheet* Sheet() const { return sheet_; }
  // The page's changed state, which enables the sheet's Apply button.
  void SetModified(bool changed);
  bool IsModified() const { return modified_; }

 private:
  friend class CQJVPropertySheet;
  CQJVPropertySheet* sheet_ = nullptr;
  bool modified_ = false;
};

using SheetPageFactory = std::function<CQJVSheetPage*(const SheetContext&, QWidget* parent)>;

// One factory per page kind; a later registration replaces an earlier one, which is given back.
SheetPageFactory RegisterSheetPage(rio::SheetPage kind, SheetPageFactory factory);
// Registers every page this library has (once; later calls do nothing). The sheet calls it
// before it asks for pages.
void RegisterSheetPages();
// Nullptr for a kind nobody registered.
CQJVSheetPage* CreateSheetPage(rio::SheetPage kind, const SheetContext& context, QWidget* parent);

}  // namespace rioui
