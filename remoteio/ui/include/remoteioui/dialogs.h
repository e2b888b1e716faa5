// The remote-I/O configurator's dialogs as thin views: the progress window of the terminal
// sequences, Default Settings, the nominal/actual comparison and its report.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "plat/messages.h"
#include "remoteio/compare.h"
#include "remoteio/document.h"
#include "remoteio/progress.h"
#include "remoteio/report.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace rio {
class CQJVLink;
}

namespace rioui {

// Dialog 614. The sequence is made for the window's own command port and output and starts when
// the window shows.
class CQJVProgressDlg : public QDialog {
 public:
  static constexpr int kIdStatus = 1018, kIdProgress = 1026, kIdLog = 2018, kIdCopy = 57634, kIdOk = 1,
                       kIdCancel = 2;
  using Factory = std::function<std::unique_ptr<rio::CommandSequence>(rio::CommandPort&, rio::StepOutput&)>;

  CQJVProgressDlg(rio::ProgressModel::Kind kind, bool closeWhenDone, rio::CQJVLink& link, const Factory& make,
                  QWidget* parent = nullptr);
  ~CQJVProgressDlg() override;

  rio::CommandSequence& Sequence() { return *sequence_; }
  const rio::ProgressModel& Model() const { return model_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void Sync();
  void Release();

  rio::ProgressModel model_;
  rio::CQJVLink& link_;
  bool holding_ = false;  // the link is held for this sequence
  plat::HWND hwnd_ = 0;
  std::unique_ptr<rio::CommandPort> port_;
  std::unique_ptr<rio::CommandSequence> sequence_;
  bool started_ = false;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QListWidget* log_ = nullptr;
  QPushButton *copy_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr;
};

// Dialog 535; false when cancelled.
class CDefaultSettingsDlg : public QDialog {
 public:
  static constexpr int kIdParameters = 1000, kIdMapping = 1001, kIdIdleFail = 1002, kIdSystem = 1003;
  explicit CDefaultSettingsDlg(QWidget* parent = nullptr);
  rio::CQJVKonfDoc::DefaultChoice Choice() const;

 private:
  QCheckBox *params_, *mapping_, *idleFail_, *system_;
};

// Dialog 667 over one report.
class CQJVCompareReportDlg : public QDialog {
 public:
  static constexpr int kIdText = 1018;
  CQJVCompareReportDlg(const rio::CompareReport& report, const QFont& font, QWidget* parent = nullptr);
};

// Dialog 605. Apply takes the marked rows into the document and ends with 1.
class CQJVCompareDlg : public QDialog {
 public:
  static constexpr int kIdList = 2018, kIdUseStatic = 2025, kIdParameters = 1000, kIdMapping = 1001,
                       kIdIdleFail = 1002, kIdApply = 1, kIdCancel = 2;
  CQJVCompareDlg(rio::CQJVKonfDoc& doc, rio::ActualConfiguration& actual, QWidget* parent = nullptr);

  const std::vector<rio::CompareRow>& Rows() const { return rows_; }
  // The "..." cell of a row: the report over this window; the report dialog is handed to show
  // before it runs (tests look at it there).
  void OpenReport(int row);
  std::function<void(CQJVCompareReportDlg&)> beforeReport;
  // A name the catalogue lacks, asked of the terminal for the report.
  rio::ParamTextQuery askParamText;
  QFont reportFont;

 private:
  void OnApply();
  void ShowMark(int row);

  rio::CQJVKonfDoc& doc_;
  rio::ActualConfiguration& actual_;
  std::vector<rio::CompareRow> rows_;
  QTreeWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QCheckBox *params_, *mapping_, *idleFail_;
};

}  // namespace rioui
