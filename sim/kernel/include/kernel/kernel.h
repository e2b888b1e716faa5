// Stand-in of the controller's run-time kernel: loads module objects into a 16-bit x86
// emulator, serves the header's service pointers and calls the running programs once per scan.
// The contract it follows is written down in KERNEL-INTERFACE.md beside this folder.
//
// Two ways to use it: Load() one module object (with its operand-use map) as one program, as
// the compiler's tests do; or AddModule() every module of a project and ScanAllForTesting(), as the
// simulated controller does.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kernel {

// Service slots in the module header.
enum Service : std::uint16_t {
  kStartCmp = 0x24,
  kTimer = 0x28,
  kCallCfm = 0x2C,
  kReadSpecial = 0x34,
  kWriteSpecial = 0x38,
  kStartFlag = 0x3C,
  kProgramStatus = 0x40,
  kError = 0x44,
};

// Timer modes as the module pushes them.
enum TimerMode : std::uint16_t { kTimerStart = 1, kTimerReset = 2, kTimerOnDelay = 0x0101, kTimerOffDelay = 0x0201 };

// Operand image offsets the kernel itself looks at.
inline constexpr std::uint16_t kProgramWords = 23072;
inline constexpr std::uint16_t kTimerCells = 23200;
inline constexpr std::uint16_t kErrorWord = 25760;
inline constexpr std::size_t kImageSize = 27298;

struct ServiceRecord {
  std::uint16_t slot = 0;
  std::vector<std::uint16_t> args;  // in the order the module pushed them
};

// Why a call of a program went wrong; the simulated controller turns it into its error number.
enum class Fault {
  None,
  Runaway,         // did not return in time
  Contract,        // registers, stack or the argument not as the calling contract wants
  UseMap,          // wrote image bits its use map does not declare
  Memory,          // wrote outside the image and its own cells
  Cpu,             // a CPU exception (division, invalid instruction)
  MissingModule,   // called a CMP or CFM that is not loaded
};

struct ScanResult {
  bool ran = false;      // false when the program is stopped
  bool ok = false;       // returned with retf 4 and the registers it must keep
  std::string error;     // why not
  Fault fault = Fault::None;
  std::uint64_t instructions = 0;
};

enum class ModuleKind : char { Program = 'P', Cmp = 'B', Cfm = 'F' };

// One program's state as the kernel keeps it.
struct ProgramState {
  bool loaded = false;
  bool running = false;
  int waitingCmp = -1;  // CMP number the program waits for, -1 none
};

class Kernel {
 public:
  Kernel();
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Loads header and code of a module object file (with its operand-use map) as the one
  // program; false with a reason when it is none.
  bool Load(const std::vector<std::uint8_t>& object, std::string* error = nullptr);

  // Project form: forgets every module, timer and program state (the image stays).
  void Clear();
  // Adds a module of header and code; useMap empty: writes to the image are not checked
  // against a map. false with a reason when the module does not fit or is none.
  bool AddModule(ModuleKind kind, int number, const std::vector<std::uint8_t>& headerAndCode,
                 const std::vector<std::uint8_t>& useMap, std::string* error = nullptr);
  // A CMP or CFM that is not loaded stops its caller (else the call is only recorded), and a
  // use-map violation stops the program.
  bool strict = false;

  // The program number the kernel passes at offset 0x22 of the argument record (the one
  // program of Load).
  void SetProgramNumberForTesting(std::uint16_t n);
  // Starts the program: it runs from the next scan on and sees the start flag in its first scan.
  void Start();
  bool running() const { return program_ < 64 && programs_[program_].running; }

  void StartProgram(int n);
  void StopProgram(int n);  // program word cleared, no more calls
  // Halts a program where it stands (its step, a CMP it waits for) and lets it go on.
  void PauseProgram(int n);
  void ResumeProgram(int n);
  // The timer service as a module calls it (mode, timer number).
  void TimerService(std::uint16_t mode, int timer);
  // The kind of the timer's last start, as bits 8-9 of its status word: 0 pulse, 1 on delay, 2 off delay.
  std::uint16_t TimerModeBits(int timer) const;
  const ProgramState& Program(int n) const { return programs_[static_cast<std::size_t>(n & 63)]; }

  // Runs a call of nothing, so that the emulator's first run, which sets it up, is not a
  // program's.
  void Warm();
  // One call of the module of Load.
  ScanResult Scan();
  // One scan of the project: every running program in number order (or the CMP it waits
  // for). A program that faults is stopped; results[n] tells what happened to program n.
  // One scan of every program.
  std::array<ScanResult, 64> ScanAllForTesting();
  // The part of ScanAllForTesting for one program: nothing when it is not running.
  ScanResult ScanProgram(int n);
  // Lets time pass for the timers, in hundredths of a second.
  void AdvanceTime(unsigned hundredths);

  // Operand image access (offsets as the module addresses them through DS:SI).
  std::uint8_t ReadByte(std::uint16_t off) const;
  std::uint16_t ReadWord(std::uint16_t off) const;
  void WriteByte(std::uint16_t off, std::uint8_t v);
  void WriteWord(std::uint16_t off, std::uint16_t v);
  bool ReadBit(std::uint16_t off, std::uint8_t mask) const { return (ReadByte(off) & mask) != 0; }
  void WriteBit(std::uint16_t off, std::uint8_t mask, bool on);
  void ClearImage();

  // Fieldbus module data (bytes of module 1-99).
  void SetFieldbusInputForTesting(int module, int byte, std::uint8_t v);
  // What a program wrote to the fieldbus.
  std::uint8_t FieldbusOutputForTesting(int module, int byte) const;

  // Special operands O32-O38 as the read and write services see them.
  std::array<std::uint16_t, 7> special{};

  // Header of the module of Load, or of a module of the project.
  // A word of the loaded run file header.
  std::uint16_t HeaderWordForTesting(std::uint16_t off) const;
  std::optional<std::uint16_t> ModuleHeaderWord(ModuleKind kind, int number, std::uint16_t off) const;

  const std::vector<ServiceRecord>& calls() const { return calls_; }
  void ClearCallsForTesting() { calls_.clear(); }
  // Recording every service call costs time in a long run.
  bool recordCalls = true;
  // Image accesses that the module's operand-use map does not declare.
  const std::vector<std::string>& useMapViolationsForTesting() const { return violations_; }

  // Services scramble the flags (which they need not keep) to show reliance on them.
  bool scrambleFlags = true;
  // Bounds of one call of a program: instructions (0: none) and time.
  std::uint64_t instructionLimit = 5'000'000;
  std::uint64_t timeoutUs = 10'000'000;

 private:
  struct Impl;
  struct Module {
    ModuleKind kind = ModuleKind::Program;
    int number = 0;
    std::uint32_t base = 0;  // linear address of the header
    std::uint32_t size = 0;
    std::uint16_t sentence = 0;  // offset of its sentence bits in the sentence segment
    std::vector<std::uint8_t> useMap;
  };
  int FindModule(ModuleKind kind, int number) const;
  std::uint16_t ModuleWord(int module, std::uint16_t off) const;
  ScanResult Call(int module, int program);
  void Service(std::uint16_t slot);
  void CfmEnter();
  void CfmLeave();
  void CheckAccess(bool write, std::uint64_t address, int size, std::int64_t value);
  void CheckOtherWrite(std::uint64_t address, int size);
  void Expire(int timer);
  void Stop(Fault f, std::string why);

  std::unique_ptr<Impl> impl_;
  std::vector<Module> modules_;
  std::uint32_t nextBase_ = 0;
  std::uint16_t nextSentence_ = 0;
  std::vector<ServiceRecord> calls_;
  std::vector<std::string> violations_;
  std::uint16_t program_ = 64;  // the one program of Load
  std::array<ProgramState, 64> programs_{};
  std::array<bool, 64> startFlag_{};
  bool flagsToggle_ = false;
  // The call in progress: program, module stack (CFMs nest), the CMP it started.
  int callProgram_ = -1;
  std::vector<int> callStack_;
  struct Saved {
    std::uint16_t sp, bp, si, di, ds;
  };
  std::vector<Saved> cfmSaved_;
  int startedCmp_ = -1;
  Fault fault_ = Fault::None;
  struct TimerState {
    bool active = false;
    std::uint16_t mode = 0;
  };
  std::array<TimerState, 256> timers_{};
  friend struct Hooks;
};

}  // namespace kernel
