// The program and module dialogs: thin windows over the models of module_dialogs_model.h. The
// dialogs carry the ids of their resources, their controls the ids of the resources' controls.
#pragma once
#include <QDialog>
#include <functional>

#include "module_dialogs_model.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;
class QPushButton;

namespace ws {

// Control ids shared by the dialogs.
inline constexpr int kIdModuleList = 1055, kIdListStyle = 1044, kIdReportStyle = 1007, kIdLanguageCombo = 1053,
                     kIdTypeCombo = 1054, kIdImportButton = 1218, kIdComment = 1027, kIdNumber = 1049,
                     kIdVersion = 1050, kIdKind = 1052;

// Open Program (376), also Delete, Export and Select Module.
class CModuleOpenDlg : public QDialog {
 public:
  CModuleOpenDlg(ModuleOpenModel& model, QWidget* parent);
  // "Import...": the module the library import made, or null.
  std::function<core::ModuleEntry*()> importModule;
  // Start() of the model first: an empty list without import ends with Cancel before showing.
  static bool Run(ModuleOpenModel& model, QWidget* parent, const std::function<core::ModuleEntry*()>& import = {});
  void accept() override;
  void ShowItems();

 private:
  ModuleOpenModel& model_;
  QTreeWidget* list_ = nullptr;
};

// Select Programs for Download (372).
class CModuleSelectDlg : public QDialog {
 public:
  CModuleSelectDlg(ModuleSelectModel& model, QWidget* parent);
  void accept() override;
  void ShowItems();

 private:
  void TakeChecks();
  ModuleSelectModel& model_;
  QTreeWidget* list_ = nullptr;
};

// New Program (370), also Import Module and Save Program As.
class CModuleNewDlg : public QDialog {
 public:
  CModuleNewDlg(ModuleNewModel& model, QWidget* parent);
  void accept() override;
  void ShowItems();
  void ShowFields();

 private:
  void TakeFields();
  ModuleNewModel& model_;
  QTreeWidget* list_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLineEdit* number_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* version_ = nullptr;
};

// The language of a new program (373).
class CModuleLangDlg : public QDialog {
 public:
  CModuleLangDlg(ModuleLangModel& model, QWidget* parent);
  void accept() override;

 private:
  ModuleLangModel& model_;
  QTreeWidget* list_ = nullptr;
};

// The list of a module dialog: report style with "Name" and "Comment", the "List" and "Rep"
// buttons beside it.
QTreeWidget* MakeModuleList(QWidget* dialog, bool report, QPushButton** listButton, QPushButton** repButton);
void ShowModuleRows(QTreeWidget* list, const std::vector<core::ModuleEntry*>& items);

}  // namespace ws
