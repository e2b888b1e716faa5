// Stand-in of the controller's run-time kernel: loads one module object into a 16-bit x86
// emulator, serves the header's service pointers and calls the module once per scan.
// The contract it follows is written down in KERNEL-INTERFACE.md beside this folder.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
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

struct ServiceRecord {
  std::uint16_t slot = 0;
  std::vector<std::uint16_t> args;  // in the order the module pushed them
};

struct ScanResult {
  bool ran = false;      // false when the program is stopped
  bool ok = false;       // returned with retf 4 and the registers it must keep
  std::string error;     // why not
  std::uint64_t instructions = 0;
};

class Kernel {
 public:
  Kernel();
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Loads header and code of a module object file; false with a reason when it is none.
  bool Load(const std::vector<std::uint8_t>& object, std::string* error = nullptr);

  // The program number the kernel passes at offset 0x22 of the argument record.
  void SetProgramNumber(std::uint16_t n);
  // Starts the program: it runs from the next scan on and sees the start flag in its first scan.
  void Start();
  bool running() const { return running_; }

  // One call of the module.
  ScanResult Scan();
  // Lets time pass for the timers, in hundredths of a second.
  void AdvanceTime(unsigned hundredths);

  // Operand image access (offsets as the module addresses them through DS:SI).
  std::uint8_t ReadByte(std::uint16_t off) const;
  std::uint16_t ReadWord(std::uint16_t off) const;
  void WriteByte(std::uint16_t off, std::uint8_t v);
  void WriteWord(std::uint16_t off, std::uint16_t v);
  bool ReadBit(std::uint16_t off, std::uint8_t mask) const { return (ReadByte(off) & mask) != 0; }
  void WriteBit(std::uint16_t off, std::uint8_t mask, bool on);

  // Fieldbus module data (bytes of module 1-99).
  std::uint8_t FieldbusInput(int module, int byte) const;
  void SetFieldbusInput(int module, int byte, std::uint8_t v);
  std::uint8_t FieldbusOutput(int module, int byte) const;

  // Special operands O32-O38 as the read and write services see them.
  std::array<std::uint16_t, 7> special{};

  std::uint16_t HeaderWord(std::uint16_t off) const;

  const std::vector<ServiceRecord>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // Image accesses that the module's operand-use map does not declare.
  const std::vector<std::string>& useMapViolations() const { return violations_; }

  // Services scramble the flags (which they need not keep) to show reliance on them.
  bool scrambleFlags = true;

 private:
  struct Impl;
  void Service(std::uint16_t slot);
  void CheckAccess(bool write, std::uint64_t address, int size, std::int64_t value);
  void Expire(int timer);

  std::unique_ptr<Impl> impl_;
  std::vector<std::uint8_t> useMap_;
  std::vector<ServiceRecord> calls_;
  std::vector<std::string> violations_;
  std::uint16_t program_ = 0;
  bool running_ = false;
  bool startFlag_ = false;
  bool flagsToggle_ = false;
  struct TimerState {
    bool active = false;
    std::uint16_t mode = 0;
  };
  std::array<TimerState, 256> timers_{};
  friend struct Hooks;
};

}  // namespace kernel
