// The folder transfer: a PC folder (with its subfolders) into a folder of a controller drive.
// Missing controller folders are made, files that stand there with the same size and a time
// within 2 seconds are skipped, outdated copies deleted, the rest sent and stamped with the PC
// file's time. As a state machine over a port, stepped by the CI replies and the file transfer
// reports; the worker and the dialog feed it.
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "filewindow/replies.h"

namespace filewindow {

class FolderPort {
 public:
  virtual ~FolderPort() = default;
  // 0: sent, a reply follows.
  virtual int Command(const std::string& command, unsigned timeoutMs) = 0;
  // 0: started; reports follow (byte counts, then the end).
  virtual int FileTransferStart(const std::string& pcFile, const std::string& controllerFile) = 0;
  // The dialog's lines: status (a string id and its text), file counter, detail, progress.
  virtual void Status(int id, const std::string& text) = 0;
  virtual void Counter(int file, int files) = 0;
  virtual void Detail(const std::string& text) = 0;
  virtual void Progress(int percent) = 0;
  // Between a file's last report and its time stamp.
  virtual void Settle() {}
};

// Status texts by string id.
std::string FolderText(int id);

// The controller name of a PC file: the name before its first point cut to 8 characters, then
// the last point and up to three characters after it; in capitals, in the code page.
std::string ShortName(const std::string& pcName);

struct LocalFile {
  std::string pcPath;
  std::string relative;  // "\SUB\NAME.EXT", capitals
  std::uint64_t size = 0;
  std::time_t time = 0;  // last write
};

struct RemoteFile {
  std::string path;      // full controller path
  std::string relative;  // "\" and the name as listed
  FileInfo info;
};

class FolderTransfer {
 public:
  enum class Step { Idle, Drives, Folders, Create, Listing, Next, Time, Delete, Transfer, Stamp, Done, Failed };
  static constexpr unsigned kTimeoutMs = 1500;

  FolderTransfer(FolderPort& port, std::string localRoot, std::string remoteRoot, bool recurse, bool mirror);

  // The dialog's checks and the folder list; 0 when the run may start, else the status id.
  int Open();
  // The worker's first step: the PC files to send.
  void ScanLocal();
  void Start();
  // A CI reply: kind (0 plain, 1 error, 2 time-out, 4 dead link) and the text.
  void OnReply(int kind, const std::string& text);
  // A file transfer report: bytes moved, or the end of the file; kind as for replies.
  void OnFileReport(int kind, bool end, long bytes);
  // Progress of a file that the engine moves (it reports percents, not bytes).
  void OnFilePercent(int percent);
  // The file being sent (while the step is Transfer).
  const LocalFile* Sending() const { return step_ == Step::Transfer ? &sendAt_->second : nullptr; }

  Step CurrentStep() const { return step_; }
  bool Finished() const { return step_ == Step::Done || step_ == Step::Failed; }
  int ErrorText() const { return error_; }
  const std::vector<std::string>& FolderListForTesting() const { return folders_; }
  // Names the controller listed that cannot stand in a controller path of this folder.
  const std::vector<std::string>& Refused() const { return refused_; }

 private:
  void Scan(const std::string& pcPath, const std::string& relative);
  void Enter(Step s, bool keepTries = false);
  void Send();
  void Fail(int id);
  void Retry();
  void TakeEntry(const std::string& text);
  void DropUnchanged();
  void NextFile();

  FolderPort& port_;
  std::string localRoot_, remoteRoot_;
  bool recurse_, mirror_;
  Step step_ = Step::Idle;
  int tries_ = 0;
  int error_ = 0;
  std::string command_;
  std::vector<std::string> folders_;
  std::size_t folderIndex_ = 0;
  std::map<std::string, LocalFile> local_;
  std::string unlisted_;  // the first PC folder whose listing failed
  std::map<std::string, RemoteFile> remote_;
  std::vector<std::string> refused_;
  RemoteFile entry_;
  std::map<std::string, RemoteFile>::iterator deleteAt_;
  std::map<std::string, LocalFile>::iterator sendAt_;
  int fileCounter_ = 0, fileTries_ = 0;
  std::uint64_t bytesDone_ = 0;
  int lastPercent_ = 0;
};

}  // namespace filewindow
