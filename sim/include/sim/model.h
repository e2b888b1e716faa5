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
#include <string_view>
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
  std::string runFile = "B:\\PROJECT.RUN";
  long buildDate = 0;
};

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
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path DriveFolder(char letter) const;

  char currentDrive = 'B';
  std::string currentFolder = "\\";  // of the current drive, always starting with "\"

  // Host path of a controller path; the last name may be missing when forCreate (new names
  // are stored in capitals, as the controller's file system does). nullopt for a bad drive,
  // a bad name or a missing folder.
  std::optional<std::filesystem::path> Resolve(std::string_view ctrlPath, bool forCreate) const;

 private:
  std::filesystem::path root_;
};

// The one file the binary blocks read and write ("FO" opens it, "FC" closes it).
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool Open(const std::filesystem::path& path);  // existing file, or created empty
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }

  // Whole-block access by position.
  bool WriteAt(std::uint64_t pos, const void* data, std::size_t n);
  bool Truncate(std::uint64_t size);
  long ReadAt(std::uint64_t pos, void* data, std::size_t n);

  std::uint64_t position = 0;  // where the next "%R" reads

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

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

  unsigned ReportedFlags() const;
  // "V2.25"
  std::string KernelVersionText() const;
};

}  // namespace sim
