// The "!7" commands to an AS-Interface master module through the controller, and the
// sequences built from them: login, the detected-slave list, address change, slave I/O.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "asi/project.h"
#include "busconfig/link.h"
#include "busconfig/services.h"

namespace asi {

class Master {
 public:
  Master(busconfig::Link& link, Project& project, const busconfig::Messages& messages);

  bool LoginSequence();
  bool SelectMaster();
  bool ProbeMasterStatus();
  void SyncMasterStatus();
  bool CheckPowerFail();
  bool ReadSlaveList();
  bool SetProgramMode(bool on);
  bool SetSlaveAddress(int oldAddress, int newAddress);
  // Inputs × 256 + IO code; -2 when the slave gives no data; -1 after any other failure.
  int ExchangeSlaveIO(int address, std::uint8_t outputs);
  void ResetExchangeState() { remembered_.fill(0); }
  void RestoreHardMode();
  void Relogin();
  // Program end: the master gets its HARD setting back and the link is freed.
  void Shutdown();

  int DetectedCount() const { return detected_; }
  const std::string& HardFlagForTesting() const { return hard_; }

 private:
  bool Check(std::uint32_t status, std::string_view key);
  std::uint32_t Send(const std::string& text, std::string& reply) { return link_.Command(text, reply); }

  busconfig::Link& link_;
  Project& project_;
  busconfig::Messages messages_;
  int detected_ = 0;
  std::string hard_;
  std::array<std::uint8_t, 32> remembered_{};
};

}  // namespace asi
