// The operand picker ("Allocation List Operand"): the project's allocation list to choose an
// operand or symbol from, and a field that holds the chosen text or whatever the user typed.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "editors/alloc_editor.h"

class QLineEdit;
class QTreeWidget;

namespace ws {

class CAllocOperandDlg : public QDialog {
 public:
  // list is null without a project: the list stays empty and disabled.
  CAllocOperandDlg(QWidget* parent, editors::CAllocList* list, const std::string& text);
  ~CAllocOperandDlg() override;
  std::string Text() const;
  QTreeWidget* List() const { return rows_; }
  void SelectRow(int row);
  void SetReportStyle(bool report);

 private:
  void Fill();
  std::unique_ptr<editors::CAllocEditorModel> model_;
  QTreeWidget* rows_ = nullptr;
  QLineEdit* field_ = nullptr;
};

// Runs the picker (the text in and, on OK, out); a test may put its own answer in its place.
using OperandPickerHook = std::function<bool(std::string& text)>;
void SetOperandPickerHookForTesting(OperandPickerHook hook);
bool PickOperand(QWidget* parent, std::string& text);

}  // namespace ws
