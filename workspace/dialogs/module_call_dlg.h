// The Module Call dialog (371), the module Parameters page (517) and the module property sheet
// with its General (377) and Log File (374) pages: thin windows over their models.
#pragma once
#include <QDialog>
#include <functional>

#include "module_call_model.h"
#include "module_dialogs_model.h"

class QLineEdit;
class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace ws {

inline constexpr int kIdCallDescription = 1051, kIdCallBrowse = 1089, kIdInputOperand = 1090,
                     kIdInputPick = 1097, kIdOutputOperand = 1104, kIdOutputPick = 1111, kIdInputText = 1056,
                     kIdOutputText = 1063, kIdInputList = 2018, kIdOutputList = 2019, kIdCellEdit = 1018,
                     kIdLanguageText = 1087, kIdLogText = 1139;

class CModuleCallDlg : public QDialog {
 public:
  // selectModule: the Select Module dialog, null for Cancel; pickOperand: the operand picker.
  CModuleCallDlg(ModuleCallModel& model, QWidget* parent, std::function<core::ModuleEntry*()> selectModule,
                 std::function<bool(std::string&)> pickOperand);
  // Select Module first: without a module the dialog ends with Cancel at once.
  static bool Run(ModuleCallModel& model, QWidget* parent, const std::function<core::ModuleEntry*()>& selectModule,
                  const std::function<bool(std::string&)>& pickOperand);
  void accept() override;
  void ShowModule();

 private:
  ModuleCallModel& model_;
  std::function<core::ModuleEntry*()> selectModule_;
  std::function<bool(std::string&)> pickOperand_;
  QLineEdit* number_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* operands_[2][core::kParamCount] = {};
  QLineEdit* texts_[2][core::kParamCount] = {};
};

// The Parameters page: the description and the two lists whose second column is edited in place.
class CModuleMFUDlg : public QWidget {
 public:
  CModuleMFUDlg(ModuleParamsPage& page, int notation, QWidget* parent);
  // The texts of the controls into the page model.
  void Take();
  ModuleParamsPage& Page() { return page_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  ModuleParamsPage& page_;
  QLineEdit* description_ = nullptr;
  QTreeWidget* lists_[2] = {};
};

// "Program Properties": General, Log File when there is a log, Parameters for a CMP or CFM.
class CModulePropertiesDlg : public QDialog {
 public:
  CModulePropertiesDlg(ModuleNewModel& general, const std::string& info, const std::string& languageLine,
                       const std::string* log, ModuleParamsPage* params, int notation, QWidget* parent);
  void accept() override;
  QTabWidget* Tabs() const { return tabs_; }

 private:
  // The page's values taken over; false keeps it (its message was shown).
  bool LeavePage(QWidget* page);
  QWidget* active_ = nullptr;
  ModuleNewModel& general_;
  ModuleParamsPage* params_;
  QTabWidget* tabs_ = nullptr;
  QWidget* generalPage_ = nullptr;
  CModuleMFUDlg* paramsPage_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLineEdit* number_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* version_ = nullptr;
};

}  // namespace ws
