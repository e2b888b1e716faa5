// The steps of one file transfer as a state machine: link check, drive and free space, room on
// the drive, open, data blocks (binary or hexadecimal text lines) or TFTP, close and time stamp.
// It acts only through its port and is stepped by events, so tests drive it without a thread;
// the engine's worker feeds it the CI reply messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "plat/files.h"

namespace transfer {

// What a step needs of the link (the caller's CInterfaceCI on the engine's thread).
class Port {
 public:
  virtual ~Port() = default;
  // 0: sent, a reply message follows; anything else: refused (handled as a time-out).
  virtual int SendText(const std::string& command, unsigned timeoutMs) = 0;
  virtual int SendBinary(const std::string& frame, unsigned timeoutMs) = 0;
  virtual bool MayUseBinaryFileCommands() = 0;
  virtual bool UdpLink() = 0;  // CanTransferFiles
  virtual std::string Platform() = 0;  // RemoteKernelPlatform
  // The binary read block that a reply with a low word below 100 announced.
  virtual bool BinaryBlock(std::string& data, std::uint16_t& number) = 0;
  // 0: the TFTP transfer runs and reports as reply messages.
  virtual int FileTransferStart(const std::string& pcFile, const std::string& controllerFile, int toPc) = 0;
  virtual void FileTransferCancel() = 0;
  virtual void Progress(int percent) = 0;
};

struct Job {
  std::string controllerFile;  // "B:\DIR\NAME.EXT"
  std::string pcFile;
  int direction = 0;           // 0 download (PC to controller), else upload
  std::time_t fileTime = 0;    // download: the PC file's last-write time
  std::uint64_t fileSize = 0;  // download: the PC file's size
};

// Event kinds as a step sees them.
enum Kind : int { kReply = 0, kError = 1, kTimeout = 2, kCancel = 3, kDeadLink = 4 };

class Machine {
 public:
  enum class Step { Idle, A, B, C, D, E, F, G, H, HT, K, L, I, J, J2, J3, T, W, R, P, X, Y, End };

  Machine(Job job, Port& port);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void Start();
  // A CI reply message: kind from the high word, the low word (an atom for text, below 100 for
  // a binary block or a TFTP report), the reply text and lParam (TFTP: bytes moved).
  void OnReply(int kind, unsigned low, const std::string& text, long value = 0);
  void OnCancel();

  bool Finished() const { return step_ == Step::End; }
  // The final code: 5 when cancelled, else the deferred code when set, else the step's result.
  int Result() const;
  Step CurrentStep() const { return step_; }
  std::uint64_t BytesDone() const { return bytesDone_; }

 private:
  void Enter(Step s);
  void Send();
  void Resend();
  // The repeat rule: false when no tries are left (the caller takes the failure).
  bool Retry();
  void End(int result);
  void Defer(int code) { deferred_ = code; }
  void AfterRoom();
  bool Enough() const { return freeBytes_ >= job_.fileSize + 768; }
  bool OpenPcFile();
  void ClosePcFile(bool keep);
  void SendBlock();
  void BlockFailed();
  void Progress();
  void OnBlockReply(int kind, unsigned low, const std::string& text);
  void OnReadReply(int kind, unsigned low, const std::string& text);
  bool GoodReadBlock(unsigned low, const std::string& text, std::string& data, bool& last);

  Job job_;
  Port& port_;
  Step step_ = Step::Idle;
  int tries_ = 0;
  std::string command_;
  unsigned timeout_ = 0;
  bool binary_ = false;  // the frame in flight went as binary

  std::string driveRoot_, savedFolder_;
  std::uint64_t freeBytes_ = 0;
  bool flash_ = false;
  std::uint64_t bytesDone_ = 0;
  std::size_t blockLength_ = 0;
  int lastPercent_ = 0;
  int result_ = 0;
  int deferred_ = -1;
  bool cancelled_ = false;
  std::FILE* pc_ = nullptr;
  plat::ReplacementFile fetched_;  // upload: written here, put in the PC file's place when all arrived
  plat::ReadingFile sent_;         // download: the PC file as it is read
};

// Frames and lines as they travel (also for the simulated controller's tests).
std::string BinaryWriteFrame(std::uint16_t block, const std::string& data, bool full);
std::string BinaryPositionFrame(std::uint16_t block);
std::string HexWriteLine(const std::string& data);  // "FXW" + hex + check

}  // namespace transfer
