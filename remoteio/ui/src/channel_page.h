// What the channel, diagnosis and system pages share: the terminal through the progress windows,
// the list's state pictures, and the table view of the Force, Idle Mode and Fail Safe pages.
#pragma once
#include <QStyledItemDelegate>
#include <string>

#include "remoteio/idle_fail_page.h"
#include "remoteioui/edit_list.h"
#include "remoteioui/sheet_page.h"

namespace rioui {

QString Q(const std::string& s);

// The upload and download windows over the page, modal and closing when done.
class DialogTerminal : public rio::PageTerminal {
 public:
  DialogTerminal(QWidget* parent, rio::CQJVLink* link) : parent_(parent), link_(link) {}
  std::optional<rio::UploadResult> Upload(std::uint32_t flags, int slot, int errorNumber) override;
  bool Download(std::uint32_t flags, int slot, const std::function<void(rio::DownloadSequence&)>& setup) override;

 private:
  QWidget* parent_;
  rio::CQJVLink* link_;
};

// The state pictures of the pages' lists, beside the folder boxes: a channel's check box and the
// status of a code.
enum StatePicture : int {
  kStatePlus = 1, kStateMinus = 2, kStateChecked = 3, kStateUnchecked = 4,
  kStateCode = 10  // + the code's state image (1 to 4)
};
// Draws the pictures above in column 0 of a list, indented by the row's depth.
void UseStatePictures(CEditListCtrl& list);

// A tree list of the pages' size with two columns.
CEditListCtrl* PageList(const QString& first, const QString& second, const QString& empty);

// The rows of a channel table: a folder per kind of channel, a row per channel copy.
class ChannelTableView : public CQJVSheetPage, public CEditListOwner {
 public:
  ChannelTableView(const SheetContext& context, QWidget* parent);
  CEditListCtrl* List() const { return list_; }

  std::string CellText(rio::EditListNode& node, int column) override;
  bool BeginEdit(rio::EditListNode& node, rio::CellValues& values) override;
  bool EndEdit(rio::EditListNode& node, const std::optional<std::string>& text,
               const rio::CellValues& values) override;
  void Clicked(rio::EditListNode* node, bool onStateImage) override;
  int StateImage(const rio::EditListNode& node) override;

  // The table's life on the page: built when the sheet starts, read from the terminal when the
  // page is first shown (where it can be), put back to the records on Cancel.
  void OnInitDialog() override;
  void OnSetActive() override;
  void OnCancel() override { Show(); }
  void OnRefresh() override;

 protected:
  virtual rio::ChannelPageBase& Model() = 0;
  virtual QString ValueHeader() const = 0;
  virtual QString EmptyText() const = 0;
  // The page's global mode control as the model has it.
  virtual void ShowMode() = 0;
  // The list above, the mode control (and its note) below with the Clear button at the right.
  void LayOut(QWidget* mode, QWidget* note, QWidget* clear);
  // The model back from the records: mode, copies, no change.
  void Show();
  // Folders with their copies, expanded; the texts of the model's copies as they are now.
  void FillRows(const QString& header, const QString& empty);
  void Redraw();
  static rio::QJVChannel* ChannelOf(const rio::EditListNode& node) {
    return reinterpret_cast<rio::QJVChannel*>(node.data);
  }

  SheetContext context_;
  DialogTerminal terminal_;
  CEditListCtrl* list_ = nullptr;
  bool read_ = false;  // the terminal was read when the page was first shown
};

// The registrations of these pages, called by RegisterSheetPages.
void RegisterIdleFailPages();
void RegisterForcePage();
void RegisterDiagPages();
void RegisterTracePage();

}  // namespace rioui
