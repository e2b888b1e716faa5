// The allocation list window: a list of the project's entries over the editor model, and the
// entry dialog that checks what the user typed before it closes.
#pragma once
#include <QDialog>
#include <QTableWidget>
#include <functional>

#include "editors/alloc_editor.h"
#include "wsframe/find_replace.h"
#include "platui/commands.h"
#include "platui/unsaved_changes.h"

class QLineEdit;

namespace ws {

class CDocument;

// Dialog 310 "Allocation List Entry": the texts; OK runs check and stays open on a failure.
class CAllocEntryDlg : public QDialog {
 public:
  using Check = std::function<editors::AllocCheck(const editors::AllocTexts&)>;
  CAllocEntryDlg(QWidget* parent, const editors::AllocTexts& texts, int focus, Check check);
  editors::AllocTexts Texts() const;
  void accept() override;

 private:
  QLineEdit* operand_;
  QLineEdit* symbol_;
  QLineEdit* comment_;
  Check check_;
};

// The message of a failed check, as the entry dialog shows it.
void ShowAllocCheckMessage(const editors::AllocCheck& c);

// Every change is saved as it is made; one the files did not take (the list said so) stays
// unsaved in the project's list.
class CAllocView : public QTableWidget,
                   public platui::CommandTarget,
                   public FindReplaceTarget,
                   public platui::UnsavedChanges {
 public:
  explicit CAllocView(CDocument* doc);

  bool HasUnsavedChanges() const override;
  bool SaveChanges() override;
  void DropChanges() override;

  // The entry dialog: the texts to show, the focus field (-1 none) and the check its OK runs;
  // false on Cancel. Tests put a script in its place.
  using EntryDialog = std::function<bool(QWidget* parent, editors::AllocTexts& texts, int focus,
                                         const CAllocEntryDlg::Check& check)>;
  static void SetEntryDialogForTesting(EntryDialog d);

  editors::CAllocEditorModel& Model() { return model_; }
  // Another view changed the list: the rows are filled again, unless this view sent it.
  void Refill();

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  void OnFindReplace(const FindReplaceRequest& request) override;
  bool FindNext(const std::string& what, const editors::FindFlags& flags);
  QMenu* CreateContextMenu();

  // The rows as the model has them, with its selection.
  void SyncRows();
  // Wide enough for the three columns.
  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  bool RunEntryDialog(editors::AllocTexts& texts, int focus, const CAllocEntryDlg::Check& check);
  void InsertEntry();
  void EditEntry();
  void Paste();
  void Changed(bool refillSelf);
  void SelectionFromView();
  void ShowStatus();
  void Hit(std::ptrdiff_t row);

  CDocument* doc_;
  editors::CAllocList fallback_;
  editors::CAllocEditorModel model_;
  int focusColumn_ = -1;
  bool syncing_ = false;
  bool sending_ = false;
};

}  // namespace ws
