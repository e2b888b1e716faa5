// What the download's commands ask of the controller's run-time part: load a run file, run,
// stop, unload, clear the error. The scan (sim/scan) provides it; without one the commands only
// keep the identity.
#pragma once
#include <string>

namespace sim {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Loads the bytes of a run file; a damaged one is refused with a reason and the project that
  // was loaded stays as it was. Checks only, without loading, when checkOnly.
  virtual bool LoadRunFile(const std::string& bytes, std::string* error, bool checkOnly = false) = 0;
  virtual void Unload() = 0;
  // "R": every program of the project runs (a halted one goes on where it stood).
  virtual bool Run(std::string* error) = 0;
  virtual void Stop() = 0;  // "S"
  // The run file's autostart flag.
  virtual bool AutoStart() const = 0;
  virtual void ClearError() = 0;  // "MF=0"
};

}  // namespace sim
