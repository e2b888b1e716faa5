// The Module page, the Parameters page (of a module or of the system) and the bit-code dialog as
// thin views over their models; online the Parameters page reads and writes the terminal through
// the progress windows.
#pragma once
#include <QDialog>
#include <vector>

#include "remoteio/module_page.h"
#include "remoteio/param_page.h"
#include "remoteioui/edit_list.h"
#include "remoteioui/sheet_page.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace rioui {

// Dialog 612.
class CQJVModulePage : public CQJVSheetPage {
 public:
  static constexpr int kIdType = 1018, kIdSetting = 1016, kIdIW = 1021, kIdOW = 1022, kIdComment = 1020,
                       kIdData = 1019, kIdEdit = 1004;
  CQJVModulePage(const SheetContext& context, QWidget* parent = nullptr);

  QString Title() const override { return "Module"; }
  void OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  void OnCancel() override;
  rio::ModulePageModel& Model() { return model_; }

 private:
  void Fill();
  void OnVariant(int entry);

  rio::ModulePageModel model_;
  bool filling_ = false;
  QLineEdit *type_, *iw_, *ow_, *comment_;
  QComboBox* setting_;
  QPlainTextEdit* data_;
  QPushButton* edit_;
};

// Dialog 601; slot -1 edits the system parameters.
class CQJVParametersPage : public CQJVSheetPage, public CEditListOwner {
 public:
  static constexpr int kIdList = 2018, kIdDefaults = 1004;
  CQJVParametersPage(const SheetContext& context, QWidget* parent = nullptr);

  QString Title() const override;
  void OnInitDialog() override;
  void OnSetActive() override;
  bool OnApply() override;
  void OnCancel() override;
  bool CanRefresh() const override { return context_.online; }
  void OnRefresh() override;

  CEditListCtrl* List() const { return list_; }
  rio::ParamPageModel& Model() { return model_; }

  std::string CellText(rio::EditListNode& node, int column) override;
  bool BeginEdit(rio::EditListNode& node, rio::CellValues& values) override;
  bool EndEdit(rio::EditListNode& node, const std::optional<std::string>& text, const rio::CellValues& values) override;
  void Clicked(rio::EditListNode* node, bool onStateImage) override;
  int StateImage(const rio::EditListNode& node) override;

 private:
  // The rows again from the descriptions.
  void Fill();
  void OnDefaults();
  const rio::ParamLine* LineOf(const rio::EditListNode& node) const;
  void Changed();

  SheetContext context_;
  rio::ParamPageModel model_;
  std::vector<rio::ParamLine> lines_;
  bool initialised_ = false;
  CEditListCtrl* list_;
  QPushButton* defaults_;
};

// Dialog 533: one check row per named bit of a bit-set parameter.
class CQJVBitcodeDlg : public QDialog {
 public:
  static constexpr int kIdList = 2018, kIdOk = 1, kIdCancel = 2;
  CQJVBitcodeDlg(const rio::ParamLine& line, std::uint32_t value, int slot, QWidget* parent = nullptr);
  // The value with the listed bits as ticked (after OK).
  std::uint32_t Value() const { return value_; }

 private:
  void OnOk();

  std::vector<rio::BitRow> rows_;
  std::uint32_t value_;
  QTreeWidget* list_;
};

// Called by the page registry.
void RegisterModulePages();

}  // namespace rioui
