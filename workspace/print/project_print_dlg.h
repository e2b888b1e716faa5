// The windows of the project printout: the Print Project dialog (433), the abort dialog (434),
// and RunProjectPrint, the printout behind the one entry of every print command.
#pragma once
#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "plat/messages.h"
#include "project_print.h"
#include "wsframe/print_entry.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ws {

// Control ids: 1 OK, 2 Cancel, the check boxes of the PRINT keys, Select All and Deselect All.
inline constexpr int kIdPrintSelectAll = 2023, kIdPrintDeselectAll = 2022, kIdAbortCancel = 1116;

class CProjectPrintDlg : public QDialog {
 public:
  CProjectPrintDlg(ProjectPrintModel& model, QWidget* parent = nullptr);
  ~CProjectPrintDlg() override;
  void accept() override;

 private:
  void Show();
  void Take();
  ProjectPrintModel& model_;
  std::map<int, QCheckBox*> boxes_;
  QPushButton* ok_;
  plat::HWND target_ = 0;
};

// "Abort Printing": Cancel drops the job; the page count shows the progress.
class CPrintAbortDlg : public QDialog {
 public:
  explicit CPrintAbortDlg(QWidget* parent = nullptr);
  void SetPage(unsigned page);

 private:
  QLabel* progress_;
};

// What every print command runs (through PrintProject): null or empty for the whole printout
// with the dialog, else the part name.
void RunProjectPrint(const char* part);

}  // namespace ws
