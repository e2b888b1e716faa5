// Online > Upload Project: the project archive the controller keeps beside its run file comes
// over the file transfer engine and becomes a new project through the archive restore. The old
// archive kind (.SAV) is tried first, silently; the current one (.ZIP) follows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "plat/messages.h"

class CInterfaceCI;

namespace upload {

// One fetch of a controller file into a PC file, as the "Upload Source" dialog runs it: the
// engine's progress and completion come to a window target of its own.
class SourceFetch {
 public:
  SourceFetch(CInterfaceCI& link, std::string controllerFile, std::string pcFile);
  ~SourceFetch();
  SourceFetch(const SourceFetch&) = delete;
  SourceFetch& operator=(const SourceFetch&) = delete;

  // Starts the transfer; a start that fails counts as its completion.
  void Start();
  // Cancel: the transfer is stopped and waited for, so the link outlives it.
  void Cancel();
  bool Done() const { return done_; }
  int Result() const { return result_; }
  int Percent() const { return percent_; }
  const std::string& ControllerFile() const { return controllerFile_; }

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  CInterfaceCI& link_;
  std::string controllerFile_, pcFile_;
  plat::HWND window_ = 0;
  bool started_ = false, done_ = false;
  int result_ = 0, percent_ = 0;
};

class UploadHost {
 public:
  virtual ~UploadHost() = default;
  virtual void ClearMessages() = 0;
  virtual void Print(const std::string& text, bool bold) = 0;
  // A message box with the error icon.
  virtual void Error(const std::string& text) = 0;
  // The upload dialog: starts the fetch and returns when it is done or cancelled (then Cancel
  // has been called).
  virtual void RunFetch(SourceFetch& fetch) = 0;
  // The new-project dialog captioned "Upload Project"; nullopt on Cancel.
  virtual std::optional<std::string> NewProjectName() = 0;
  // Turns an old-format archive into a project; false when that cannot be done.
  virtual bool ConvertV3Project(const std::string& name, const std::string& archive) = 0;
};

// The whole command; true when a new project was made.
bool UploadProject(UploadHost& host, plat::HWND owner, const std::string& connection);

// The archive name of a run file: the name without its last four characters and the extension.
std::string ArchiveName(const std::string& runFile, const char* extension);

}  // namespace upload
