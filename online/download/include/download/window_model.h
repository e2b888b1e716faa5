// The download and update windows without their screen: the start (checks, make, login,
// controller checks, worker start) and the end report. The Qt dialog shows the progress and
// status the worker posts and hands IDOK and IDCANCEL to this model.
#pragma once
#include <cstdint>
#include <string>

#include "download/sequence.h"

namespace download {

// What the download check gives (the make's CheckProjectForDownload fills it).
struct CheckResults {
  int autostart = 0;
  char kernelComPort = '1';
  bool stopProject = false;
  bool stopPrograms = false;
  std::string drives;
  bool boot = false;
  std::uint32_t downloadSize = 0;
};

// The neighbours the windows use; the application wires the real ones, tests script them.
class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // 0 current, 1 run file not recent, 2 project incomplete.
  virtual int CheckProjectForDownload(CheckResults& out) = 0;
  // 1 when a make was started that posts IDOK back to the window.
  virtual int MakeProject() = 0;
  virtual int GetMakeErrorCount() = 0;
  virtual int MakeKey() = 0;  // key MAKE of section DOWNLOAD as a decimal number
  virtual int BuildUpdateRunFile() = 0;
  virtual bool DownloadRunExists() = 0;
  virtual bool CopyRunFileToDownloadRun() = 0;
  virtual void DeleteUpdateFile() = 0;
  virtual bool ProjectHasTcpIpDriver() = 0;
  virtual void PlayDownloadSound() = 0;
  // The link (the window's CInterfaceCI).
  virtual int StartLogin() = 0;
  virtual std::string RemoteKernelPlatform() = 0;
  virtual int IsInIOMode() = 0;
  virtual std::string RemoteKernelProject() = 0;
  virtual int UsedCommPlatform() = 0;
  virtual void Logout() = 0;
  // The worker (SequenceRunner).
  virtual bool StartWorker(const CheckResults& check) = 0;
  virtual bool WorkerRunning() = 0;
  virtual void CancelWorker() = 0;
  virtual bool WaitForWorker(unsigned timeoutMs) = 0;
  virtual int WorkerResult() = 0;
  // The screen: message window lines and message boxes (classic flags and answers).
  virtual void Print(const std::string& text, bool bold) = 0;
  virtual int Ask(const std::string& text, unsigned flags) = 0;
};

class WindowModel {
 public:
  enum class Outcome {
    Closed,        // ended without a report
    Cancelled,     // result set; IDCANCEL follows for the end report
    WaitingForMake,
    Running,       // the worker runs; it posts IDCANCEL at its end
  };

  WindowModel(bool update, std::string projectName, std::string target, WindowServices& services);

  // Opening: true when the window posts IDOK to itself; false (update without Download.RUN) when
  // it ends at once.
  bool OnInit();
  Outcome OnOK();
  // The end report; returns the result it reported.
  int OnCancel();

  // How long the end report waits for a running worker (two minutes; tests shorten it).
  void SetWorkerWaitLimit(unsigned ms) { workerWaitMs_ = ms; }

  int Result() const { return result_; }
  bool ResumedAfterMakeForTesting() const { return resumed_; }
  const std::string& Status() const { return status_; }

 private:
  Outcome Cancel(int n) {
    result_ = n;
    return Outcome::Cancelled;
  }
  Outcome StartMake();
  void Line(const std::string& text, bool bold) { services_.Print(text, bold); }

  bool update_;
  std::string project_, target_;
  WindowServices& services_;
  int result_ = 0;
  bool resumed_ = false;
  bool noMake_ = false;
  bool started_ = false;
  unsigned workerWaitMs_ = 120000;
  std::string status_;
};

}  // namespace download
