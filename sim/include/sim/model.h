// The state of the simulated controller: identity, access, run state, operand memory, drives
// and the file the binary blocks work on. One instance per controller; the controller guards
// it with its command lock, so handlers touch it freely and tests read it through
// Controller::WithModel.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Bits of the controller flags word reported by "L?".
namespace flag {
constexpr unsigned kPasswordFunctions = 0x2;
constexpr unsigned kPasswordSet = 0x4;
constexpr unsigned kBinaryBlocks = 0x8;  // clear: no binary file commands
constexpr unsigned kUnlocked = 0x10;
constexpr unsigned kNoBinaryBlocks = 0x80;
constexpr unsigned kCanForce = 0x100;
constexpr unsigned kBreakpoints = 0x400;
constexpr unsigned kIoMode = 0x800;
}  // namespace flag

struct Identity {
  std::string platform = "QXW2";
  int kernelMajor = 2;
  int kernelMinor = 25;
  // Reported flags except kPasswordSet and kUnlocked, which follow the access state.
  unsigned flags = flag::kPasswordFunctions | flag::kBinaryBlocks | flag::kCanForce | flag::kBreakpoints;
  std::string project = "DEMO";
  // This default stands for the platform's own run file (RunFileOf), set when the controller starts.
  std::string runFile = "B:\\PROJECT.RUN";
  long buildDate = 0;
};

// What a controller of a platform comes with, as the PC expects it of that platform. The CI
// ports its kernel offers ("LV"): the internal port 0 and COM1 on the QXW line and the TQ0Y,
// COM1 and COM2 on the others.
std::string CiPortsOf(std::string_view platform);
// The drive its kernel lies on: A, or C on the TQ2Y and on platforms of other names.
char KernelDriveOf(std::string_view platform);
// The run file a project of the platform is downloaded to: on drive B on the QXW line and the
// TQ0Y, on drive C on the others.
std::string RunFileOf(std::string_view platform);
// The files on its drives when delivered, as controller paths with their contents: the
// kernel (a stand-in: nothing reads it, the PC only asks that it is there).
std::vector<std::pair<std::string, std::string>> DeliveredFiles(std::string_view platform,
                                                                std::string_view kernelVersion);

enum class RunState { Stopped, Running, Break };

struct CounterCell {
  std::uint16_t status = 0, preset = 0, value = 0;
};
struct TimerCell {
  std::uint16_t status = 0, preset = 0, value = 0, mode = 0;
};
struct ProgramCell {
  int status = 0;  // 0 inactive, 2 stopped, 3 active, 7 breakpoint
  int step = 0;
};

// Operand memory the online commands read and modify.
struct Operands {
  std::array<std::uint16_t, 256> inputWords{};
  std::array<std::uint16_t, 256> outputWords{};
  std::vector<std::uint16_t> flagWords = std::vector<std::uint16_t>(10000);
  std::array<std::int32_t, 256> registers{};
  std::array<CounterCell, 256> counters{};
  std::array<TimerCell, 256> timers{};
  std::array<ProgramCell, 64> programs{};
  std::vector<std::string> strings;
};

// Drives A: to D: are folders below one root. Controller paths use "\" (also "/" accepted),
// an optional drive letter and names matched without regard to case; ".." never leaves the
// drive.
class Drives {
 public:
  static constexpr std::string_view kLetters = "ABCD";

  // Creates the root and the four drive folders when missing.
  bool SetRoot(const std::filesystem::path& root);
  std::filesystem::path DriveFolder(char letter) const;

  char currentDrive = 'B';
  std::string currentFolder = "\\";  // of the current drive, always starting with "\"

  // Host path of a controller path; the last name may be missing when forCreate (new names
  // are stored in capitals, as the controller's file system does). nullopt for a bad drive,
  // a bad name or a missing folder; also for a folder that cannot be searched, whose error goes
  // to lookup when given.
  std::optional<std::filesystem::path> Resolve(std::string_view ctrlPath, bool forCreate,
                                               std::error_code* lookup = nullptr) const;

  // Bytes each drive holds at most; 0: no limit.
  std::uint64_t capacity = 0;
  std::uint64_t UsedBytes(char letter) const;
  // What "FS" reports: capacity less what the files hold (no limit: 2 GiB).
  std::uint64_t FreeBytes(char letter) const;
  // The drive a host path below the root lies on; 0 when none.
  char DriveOfHost(const std::filesystem::path& host) const;
  // Whether extra bytes more than the drive holds now still fit.
  bool Fits(char letter, std::uint64_t extra) const;
  // Writes the files that are missing (controller paths with their contents); files already
  // there stay as they are. false, with the file and the reason in why, when one could not be
  // looked for or written.
  bool AddMissing(const std::vector<std::pair<std::string, std::string>>& files, std::string* why = nullptr);
  // Where files on their way in are kept (outside every drive).
  std::filesystem::path IncomingFolder() const { return root_ / ".incoming"; }
  // Empties that folder: what a transfer cut off by the end of the program left there is no
  // file of the drives and would stay for good.
  void ClearIncoming() const;

 private:
  std::filesystem::path root_;
};

// A file written in place of another takes that one's mode; a new one keeps the mode it was
// made with (0644 less the umask), whichever transport wrote it.
void TakeModeOf(const std::filesystem::path& replaced, int fd);

// The one file the binary blocks and text lines read and write ("FO" opens it, "FC" closes it).
// Opened with a shadow folder, writes go to a copy there that takes the file's place only when
// the last block ends it (Truncate): a transfer that stops half-way leaves the file as it was.
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Existing file, or created empty.
  bool Open(const std::filesystem::path& path, const std::filesystem::path& shadowFolder = {});
  void Close();  // drops a copy that was not ended
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }

  // Whole-block access by position.
  bool WriteAt(std::uint64_t pos, const void* data, std::size_t n);
  // Ends the file at size; with a shadow folder the copy then replaces the file.
  bool Truncate(std::uint64_t size);
  long ReadAt(std::uint64_t pos, void* data, std::size_t n);
  // Bytes the file will hold when written so far (the copy's size, else the file's).
  std::uint64_t WrittenSize() const;

  std::uint64_t position = 0;  // where the next "%R" or "FXR" reads, the next "FXW" writes

 private:
  bool MakeShadow();
  int fd_ = -1;
  int shadowFd_ = -1;
  std::filesystem::path path_, shadowFolder_, shadowPath_;
};

class Runtime;

struct Model {
  Identity identity;
  // Access: a controller without a password starts unlocked; one with a password starts
  // locked. "LX," locks either kind.
  std::string password;
  bool locked = false;

  RunState runState = RunState::Stopped;
  Operands operands;
  Drives drives;
  OpenFile openFile;
  // The run-time part that runs the loaded project (the scan); null when none is built in.
  Runtime* runtime = nullptr;

  // Whether the open file may hold size bytes on its drive (its copy counts beside the old file,
  // which stays until the new one is whole).
  bool RoomForOpenFile(std::uint64_t size) const;

  unsigned ReportedFlags() const;
  // "V2.25"
  std::string KernelVersionText() const;
};

}  // namespace sim
