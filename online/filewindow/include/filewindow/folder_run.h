// One run of the folder transfer as its dialog starts it: the checks, an interface of its own,
// the worker thread that drives the steps with the controller's replies, and the login. The
// worker sets the dialog's texts itself (through the view, from its thread); the dialog ends the
// run with Finish, after success or when the user cancels.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "plat/messages.h"

class CInterfaceCI;

namespace filewindow {

class FolderView {
 public:
  virtual ~FolderView() = default;
  // From the worker's thread.
  virtual void Status(const std::string& text) = 0;
  virtual void Counter(int file, int files) = 0;
  virtual void Detail(const std::string& text) = 0;
  virtual void Progress(int percent) = 0;
  // The worker has ended: 0 after success (the dialog ends with OK), else the status id shown.
  virtual void Ended(int error) = 0;
};

class FolderRun {
 public:
  FolderRun(FolderView& view, std::string connection, std::string localRoot, std::string remoteRoot, bool recurse,
            bool mirror);
  ~FolderRun();
  FolderRun(const FolderRun&) = delete;
  FolderRun& operator=(const FolderRun&) = delete;

  // The dialog's opening; 0 when the worker runs, else the status id it shows.
  int Open(plat::HWND mainWindow);
  // OK or Cancel: stops the worker, waits for it, logs out and lets the interface go.
  void Finish();
  bool Running() const { return threadId_.load() != 0; }

 private:
  void Worker();

  FolderView& view_;
  std::string connection_, localRoot_, remoteRoot_;
  bool recurse_, mirror_;
  std::unique_ptr<CInterfaceCI> ci_;
  std::thread thread_;
  std::atomic<plat::ThreadId> threadId_{0};
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> ciMsg_{0};
};

}  // namespace filewindow
