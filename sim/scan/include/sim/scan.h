// The controller's scan: the loaded run file's programs run on the kernel stand-in in a thread
// of their own at a fixed cycle ("scan.cycle" in milliseconds, default 10; 0: no thread, the
// caller steps the scans). Scan and command interpreter share the one operand image under the
// interpreter's lock: a command comes between two scans or between the calls of two programs,
// never within a call, so no word it reads is half written.
#pragma once
#include <chrono>
#include <cstdint>

#include "sim/runtime.h"

namespace sim {

class Controller;

// Error numbers the scan reports through "DF" when it stops a program.
namespace scanerror {
constexpr int kDivision = 34;        // division by zero or overflow (also the module's own)
constexpr int kCycleTime = 50;       // the program did not return in time
constexpr int kOperandAccess = 51;   // wrote outside its use map or its own memory
constexpr int kCallingContract = 52;  // registers or stack not as the calling contract wants
constexpr int kModuleMissing = 53;   // called a CMP or CFM the project does not hold
constexpr int kCpu = 54;             // any other CPU exception
}  // namespace scanerror

class Scan : public Runtime {
 public:
  // The scan of a controller; null when the controller has none.
  static Scan* Of(Controller& c);
  // Runs n whole scans now, under the interpreter's lock.
  virtual void Step(int n = 1) = 0;
  virtual std::uint64_t Scans() const = 0;
  virtual std::chrono::milliseconds Cycle() const = 0;
  virtual bool Loaded() const = 0;
};

}  // namespace sim
