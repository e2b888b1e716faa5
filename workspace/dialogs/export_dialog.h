// The Export Module to Library dialog (509): a thin window over ModuleExportModel.
#pragma once
#include <QDialog>

#include "export_dialog_model.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace ws {

class CModuleExportDlg : public QDialog {
 public:
  CModuleExportDlg(ModuleExportModel& model, QWidget* parent);
  ModuleExportModel& Model() { return model_; }
  // Brings the list and the folder field in line with the model.
  void Refill();

  void accept() override;

 private:
  void ShowItems();
  // A folder typed into Directory (or chosen): remembered and listed.
  void ChooseTypedFolder(const std::string& folder);
  ModuleExportModel& model_;
  QLineEdit* name_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QComboBox* form_ = nullptr;
  QTreeWidget* list_ = nullptr;
};

}  // namespace ws
