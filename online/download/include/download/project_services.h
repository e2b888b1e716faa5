// The download and update windows' neighbours as the application has them: the open project,
// the make and its download check, the window's CInterfaceCI and the sequence worker.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "download/runner.h"
#include "download/window_model.h"

class CInterfaceCI;

namespace download {

class ProjectServices : public WindowServices {
 public:
  using PrintFn = std::function<void(const std::string& text, bool bold)>;
  using AskFn = std::function<int(const std::string& text, unsigned flags)>;

  // window receives IDOK from the make and IDCANCEL from the worker; statusMessage is the
  // window's status message (ZVK4DownloadMsgWhatName or ZVK4UpdateMsgWhatName).
  ProjectServices(bool update, CInterfaceCI& ci, TransferEngine& engine, plat::HWND window, PrintFn print, AskFn ask);
  // With the file transfer engine (FileTransferEngine), as the application runs it.
  ProjectServices(bool update, CInterfaceCI& ci, plat::HWND window, PrintFn print, AskFn ask);
  ~ProjectServices() override;

  int CheckProjectForDownload(CheckResults& out) override;
  int MakeProject() override;
  int GetMakeErrorCount() override;
  int MakeKey() override;
  int BuildUpdateRunFile() override;
  bool DownloadRunExists() override;
  bool CopyRunFileToDownloadRun() override;
  void DeleteUpdateFile() override;
  bool ProjectHasTcpIpDriver() override;
  void PlayDownloadSound() override;
  int StartLogin() override;
  std::string RemoteKernelPlatform() override;
  int IsInIOMode() override;
  std::string RemoteKernelProject() override;
  int UsedCommPlatform() override;
  void Logout() override;
  bool StartWorker(const CheckResults& check) override;
  bool WorkerRunning() override { return runner_.Running(); }
  void CancelWorker() override { runner_.RequestCancel(); }
  bool WaitForWorker(unsigned timeoutMs) override;
  int WorkerResult() override { return runner_.Result(); }
  void Print(const std::string& text, bool bold) override { print_(text, bold); }
  int Ask(const std::string& text, unsigned flags) override { return ask_(text, flags); }

  std::string StatusText() const { return runner_.StatusText(); }
  unsigned StatusMessage() const { return statusMessage_; }

  // The controller's name for a file of the project folder: the make's drive rule, then name.
  static std::string ControllerPath(const std::string& driveProject, const std::string& name);

 private:
  bool update_;
  CInterfaceCI& ci_;
  TransferEngine& engine_;
  plat::HWND window_;
  PrintFn print_;
  AskFn ask_;
  unsigned statusMessage_;
  SequenceRunner runner_;
};

}  // namespace download
