// The Import Module from Library dialog (375): a thin window over ModuleImportModel.
#pragma once
#include <QDialog>

#include "import_dialog_model.h"

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace ws {

class CModuleImportDlg : public QDialog {
 public:
  CModuleImportDlg(ModuleImportModel& model, QWidget* parent);
  void accept() override;
  void ShowItems();
  // A folder typed into Directory (or chosen): remembered and listed.
  void ChooseTypedFolder(const std::string& folder);

 private:
  void TakeSelection();
  ModuleImportModel& model_;
  QLineEdit* folder_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* info_ = nullptr;
};

}  // namespace ws
