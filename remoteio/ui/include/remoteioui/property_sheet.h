// The modal property sheets of a module and of the system: the pages of the plan from the page
// registry, OK, Cancel and Apply, and a Refresh button for the online sheets that the shown page
// enables and handles.
#pragma once
#include <QDialog>
#include <vector>

#include "remoteio/document.h"
#include "remoteio/sheets.h"
#include "remoteioui/sheet_page.h"

class QPushButton;
class QTabWidget;
class QTimer;

namespace rio {
class CQJVLink;
}

namespace rioui {

class CQJVPropertySheet : public QDialog {
 public:
  static constexpr int kIdOk = 1, kIdCancel = 2, kIdRefresh = 1013, kIdApply = 12321, kIdTabs = 12320;

  CQJVPropertySheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);

  // The sheet owns the page.
  void AddPage(CQJVSheetPage* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  CQJVSheetPage* Page(int index) const;
  int ActiveIndex() const;
  CQJVSheetPage* ActivePage() const { return Page(ActiveIndex()); }
  // Leaves the shown page (its check may keep the sheet on it) and shows another.
  bool SetActivePage(int index);

  // Shown with the online sheets.
  void SetShowRefresh(bool show);
  // The buttons' enabled states as the shown page and the changed pages give them.
  void UpdateButtons();
  // Apply: the shown page's leave check, then every page applies; false when one did not.
  bool Apply();
  // Every page builds itself again from the document.
  void RebuildPages();
  // Ends the sheet with a result (-1: a page found nothing to show).
  void EndSheet(int result);

  int exec() override;
  // Cancel: every page hears it, the sheet ends with 2.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  friend class CQJVSheetPage;
  void OnOk();
  void OnCurrentChanged(int index);

  std::vector<CQJVSheetPage*> pages_;
  QTabWidget* tabs_ = nullptr;
  QPushButton *ok_ = nullptr, *cancel_ = nullptr, *apply_ = nullptr, *refresh_ = nullptr;
  QTimer* idle_ = nullptr;
  int selectPage_ = 0;
  int current_ = -1;
  bool switching_ = false;
  bool shownOnce_ = false;
  bool ended_ = false;
};

// The sheet of a plan: each page from the registry (a kind nobody registered is left out).
std::unique_ptr<CQJVPropertySheet> BuildSheet(const rio::SheetPlan& plan, const SheetContext& context,
                                              QWidget* parent);

// The module sheet of a slot; -1 for an empty slot (nothing shown), else the sheet's result. The
// link is used online.
int OpenModuleProperties(QWidget* parent, rio::CQJVKonfDoc& doc, int slot, rio::CQJVLink* link);
// System Settings: the system sheet.
int OpenSystemSettings(QWidget* parent, rio::CQJVKonfDoc& doc, rio::CQJVLink* link);

// Command ids of the document.
inline constexpr unsigned kSystemSettingsCommand = 40010, kPropertiesCommand = 32842;

}  // namespace rioui
