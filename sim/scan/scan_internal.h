// The scan's state, shared by the scan loop and its command sets. Every member is touched under
// the controller's command lock only.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "sim/controller.h"
#include "sim/runfile.h"
#include "sim/scan.h"

namespace sim::scan {

// Image offsets of the operand areas.
namespace image {
constexpr std::uint16_t kInputs = 0;
constexpr std::uint16_t kOutputs = 512;
constexpr std::uint16_t kFlags = 1024;
constexpr std::uint16_t kRegisters = 21024;
constexpr std::uint16_t kCounters = 21536;  // 6 bytes: status, ZV, ZW
constexpr std::uint16_t kPrograms = kernel::kProgramWords;
constexpr std::uint16_t kTimers = kernel::kTimerCells;  // 10 bytes: status, TV, TW
constexpr std::uint16_t kErrorWord = kernel::kErrorWord;
}  // namespace image

// Program status as "DP" reports it.
enum ProgramStatus { kInactive = 0, kStopped = 2, kActive = 3, kBreakpoint = 7 };

struct Breakpoint {
  int program = 0, step = 0;
  unsigned flags = 0;
};

class ScanImpl : public Scan {
 public:
  explicit ScanImpl(Controller& c);
  ~ScanImpl() override;

  // Runtime
  bool LoadRunFile(const std::string& bytes, std::string* error, bool checkOnly) override;
  void Unload() override;
  bool Run(std::string* error) override;
  void Stop() override;
  bool AutoStart() const override { return autostart_; }
  void ClearError() override;
  // Scan
  void Step(int n) override;
  std::uint64_t Scans() const override { return scans_; }
  std::chrono::milliseconds Cycle() const override { return cycle_; }
  bool Loaded() const override { return loaded_; }

  void StartThread();
  void StopThread();

  // Under the command lock: one whole scan, or its parts (the thread lets commands in between
  // two programs, never within one).
  void OneScan();
  bool BeginScan();
  void ScanProgram(int n);
  void EndScan();
  std::uint64_t Generation() const { return generation_; }
  void Break();  // "B": every running program halts where it stands
  int Status(int program) const;
  void StopProgram(int n);
  void HaltProgram(int n, int status);
  bool RunProgram(int n);
  std::string ProgramText(int n) const;  // "DP"
  std::string ErrorText() const;         // "DF"
  void SetErrorWord(std::uint16_t v);

  // Forced input and output bits: applied to the image before and after every scan.
  void Force(std::uint16_t byteOffset, std::uint8_t mask, bool on);
  void Release(std::uint16_t byteOffset, std::uint8_t mask);
  void ReleaseAll();
  void ApplyForces();

  std::vector<Breakpoint> breakpoints;
  kernel::Kernel& K() { return *kernel_; }
  Controller& controller;

 private:
  void Fault(int program, const kernel::ScanResult& r);
  void CheckBreakpoints(const std::array<int, 64>& before, const std::array<kernel::ScanResult, 64>& results);
  bool Build(const RunFile& run, std::unique_ptr<kernel::Kernel>& out, std::string* error) const;

  std::unique_ptr<kernel::Kernel> kernel_;
  bool loaded_ = false;
  bool autostart_ = false;
  bool zeroOutputsAtStop_ = false;
  RunState state_ = RunState::Stopped;
  std::array<int, 64> halted_{};  // kStopped or kBreakpoint while halted, else 0
  int error_ = 0, errorProgram_ = 0, errorStep_ = 0;
  std::array<std::uint8_t, 1024> forceMask_{}, forceValue_{};  // inputs and outputs bytes
  std::chrono::milliseconds cycle_{10};
  std::uint64_t clockMs_ = 0, advancedHundredths_ = 0;
  std::uint64_t scans_ = 0;
  std::uint64_t generation_ = 0;  // counts loads: a scan begun on another project is dropped
  std::array<int, 64> before_{};
  std::array<kernel::ScanResult, 64> results_{};

  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool quit_ = false;
};

// The command sets of the scan (operand_commands.cpp).
void RegisterOperandCommands(Controller& c, std::shared_ptr<ScanImpl> scan);

}  // namespace sim::scan
