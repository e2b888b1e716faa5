// The Tools (420) and External Tool (421) dialogs: thin windows over tools_dialog_model.h.
#pragma once
#include <QDialog>
#include <memory>

#include "tools_dialog_model.h"

class QListWidget;

namespace ws {

class CExternalToolDlg : public QDialog {
 public:
  CExternalToolDlg(ExternalToolModel& model, QWidget* parent);
  void accept() override;

 private:
  void ShowReload();
  ExternalToolModel& model_;
};

class CToolsDlg : public QDialog {
 public:
  CToolsDlg(ToolsModel& model, QWidget* parent);
  // After Execute: the tool to run once the dialog is gone.
  std::unique_ptr<core::ToolEntry> TakeExecuted() { return std::move(executed_); }

 private:
  void ShowList();
  void ShowButtons();
  ToolsModel& model_;
  QListWidget* list_ = nullptr;
  std::unique_ptr<core::ToolEntry> executed_;
};

}  // namespace ws
