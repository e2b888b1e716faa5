// The download and update windows: thin views over WindowModel. The window's handle takes the
// posted commands (IDOK to start and resume after a make, IDCANCEL for the end report), the
// worker's status message and the progress message.
#pragma once
#include <QDialog>
#include <memory>

#include "plat/messages.h"

class QLabel;
class QProgressBar;
class QPushButton;
class CInterfaceCI;

namespace download {

class ProjectServices;
class TransferEngine;
class WindowModel;

class CDownloadDlg : public QDialog {
 public:
  // Control ids of the window.
  static constexpr int kIdProgress = 1000, kIdStatus = 1001, kIdPercent = 1002, kIdCancel = 2;

  explicit CDownloadDlg(QWidget* parent = nullptr) : CDownloadDlg(false, parent) {}
  ~CDownloadDlg() override;

  plat::HWND Handle() const { return hwnd_; }
  // The result the end report gave; -1 before it ran.
  int ReportedResultForTesting() const { return reported_; }
  bool WorkerRunning() const;

 protected:
  CDownloadDlg(bool update, QWidget* parent);
  void showEvent(QShowEvent* e) override;
  // Escape and the window's close box end like Cancel.
  void reject() override;

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnOK();
  void OnCancel();
  // A worker still running after the end report keeps what it uses; that is freed once it ends.
  void LeaveRunningWorker();

  bool update_;
  plat::HWND hwnd_ = 0;
  unsigned statusMessage_ = 0;
  bool initialised_ = false;
  bool ending_ = false;
  int reported_ = -1;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* cancel_ = nullptr;
  // Destroyed in reverse order: the model, then the services (which end the worker), then the
  // engine and the interface the worker used.
  std::unique_ptr<CInterfaceCI> ci_;
  std::unique_ptr<TransferEngine> engine_;  // one the application handed over, else none
  std::unique_ptr<ProjectServices> services_;
  std::unique_ptr<WindowModel> model_;
};

class CUpdateDlg : public CDownloadDlg {
 public:
  explicit CUpdateDlg(QWidget* parent = nullptr) : CDownloadDlg(true, parent) {}
};

}  // namespace download
