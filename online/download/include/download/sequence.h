// The download and update sequences as state machines: they prepare the controller, walk the
// download list of the make and finish with a reload, a start or a reboot. The machine is stepped
// by events and acts only through its port, so tests drive it without a thread; SequenceRunner
// runs it on a worker thread with the CI link and the file transfer engine.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace download {

// Download error numbers (texts in ErrorDld).
enum Result : int {
  kComplete = 0,
  kTerminated = 3,
  kNoThread = 4,
  kCommFailed = 5,
  kWrongPlatform = 7,
  kNoCiPort = 8,
  kMissingDrive = 9,
  kMissingFile = 10,
  kIoMode = 11,
  kUpdateRefused = 12,
  kOtherProject = 13,
  kTransferBase = 50,
};

// The lists of the DOWNLOAD section, each read under its key followed by 0, 1, ... until the first
// empty value.
struct DownloadList {
  std::vector<std::string> deleteFiles;       // DELETEFILE_
  std::vector<std::string> checkFileExists;   // CHECKFILEEXISTS_: time,controller file
  std::vector<std::string> transferNewer;     // TRANSFERFILENEWER_: size,time,controller file PC file
  std::vector<std::string> transferModified;  // TRANSFERFILEMODIFIED_: size,controller file PC file
  std::vector<std::string> transfer;          // TRANSFERFILE_: size,unused,controller file PC file
};
DownloadList ReadDownloadList(const std::string& projectFile);
// The same through a reader of the section's keys (the open project's cached file).
DownloadList ReadDownloadList(const std::function<std::string(const std::string& key)>& get);

struct SequenceSetup {
  bool update = false;
  bool udpLink = false;        // UsedCommPlatform 2
  bool stopProject = false;
  bool stopPrograms = false;
  char kernelComPort = '1';
  std::string checkDrives;
  bool boot = false;
  int autostart = 0;
  bool newDrivers = false;     // DOWNLOAD_NEWDRIVERS
  int kernelVersion = 0;       // major * 256 + minor
  std::string platform;        // RemoteKernelPlatform
  int platformClass = 1;       // RemotePlatformClass
  std::string target;          // the project's controller type (update: checked in "L?")
  std::string projectFolder;
  std::string controllerRunFile;     // B:\PROJECT.RUN
  std::string controllerUpdateFile;  // update: B:\Update.RUN
  std::string pcUpdateFile;          // update: Update.RUN in the project folder
  std::uint32_t downloadSize = 0;
  DownloadList list;
};

// What the machine asks of the world. Commands are answered by OnReply, transfers by
// OnTransferDone; SendCommand and StartTransfer return their start result (0: under way).
class SequencePort {
 public:
  virtual ~SequencePort() = default;
  virtual int SendCommand(const std::string& command, unsigned timeoutMs) = 0;
  // Engine direction 0: PC file to controller file; 1: controller file to PC file.
  virtual int StartTransfer(const std::string& destination, const std::string& source, int direction) = 0;
  virtual void StopTransfer() = 0;
  virtual void Print(const std::string& text) = 0;
  virtual void Status(const std::string& text) = 0;
  virtual void Progress(int percent) = 0;
  // The next OnTimer after ms (the delayed first "R").
  virtual void StartTimer(unsigned ms) = 0;
  virtual std::time_t Now() = 0;
};

enum class ReplyKind : int { Reply = 0, Error = 1, Timeout = 2, DeadLink = 4 };

class Sequence {
 public:
  enum class Step { Idle, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, S, P, Q, R, Done };

  Sequence(SequenceSetup setup, SequencePort& port);

  void Start();
  void OnReply(ReplyKind kind, const std::string& text);
  void OnTransferDone(int code);
  void OnTransferProgress(int percent);
  void OnCancel();
  void OnTimer();

  bool Finished() const { return step_ == Step::Done; }
  int GetResult() const { return result_; }
  Step CurrentStep() const { return step_; }
  bool RebootFlagForTesting() const { return reboot_; }
  std::uint64_t BytesDone() const { return bytesDone_; }

 private:
  void Enter(Step s);
  void Send();
  void Fail(int result) { End(result); }
  void End(int result);
  // Repeat rule: false when no tries are left.
  bool Retry();
  void PostProgress();
  void EnterDelete();
  void NextDelete();
  void EnterCheck();
  void EnterNewer();
  void EnterModified();
  void EnterTransfer();
  void AfterTransfers();
  void BeginTransfer(Step s, const std::string& dest, const std::string& src, int direction);
  void TransferFinished(int code);

  SequenceSetup setup_;
  SequencePort& port_;
  Step step_ = Step::Idle;
  int tries_ = 0;
  int result_ = 0;
  bool reboot_ = false;
  std::string command_;
  unsigned timeout_ = 0;

  std::size_t deleteAt_ = 0, checkAt_ = 0, newerAt_ = 0, modifiedAt_ = 0, transferAt_ = 0;
  std::string wildcardDrives_, drives_;
  std::string lastDeleteName_;
  std::string controllerFile_, pcFile_, tempFile_;
  std::time_t expectedTime_ = 0;
  std::uint64_t fileSize_ = 0, bytesDone_ = 0, bytesBefore_ = 0;
  bool transferring_ = false;
};

}  // namespace download
