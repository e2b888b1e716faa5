// The write sequence to the terminal: modes, table and trace clears, trace settings, system
// parameters, then per module its parameter bytes and force, idle-mode and fail-safe tables.
#pragma once
#include <array>
#include <cstdint>

#include "remoteio/document.h"
#include "remoteio/steps.h"

namespace rio {

class DownloadSequence : public CommandSequence {
 public:
  DownloadSequence(CommandPort& port, StepOutput& out) : CommandSequence(port, out, false) {}

  std::uint32_t flags = 0;
  int slot = -1;  // -1 no module step, 0..47 that slot, 48 every slot holding a record
  // The records to write, owned by the caller.
  std::array<CQJVModule*, kSlots> modules{};
  int forceMode = 0, idleMode = 0, failMode = 0;
  std::uint8_t sysParams[8] = {};
  std::uint8_t traceBytes[8] = {};

 protected:
  int Begin() override;
  StepCommand Describe(int state) override;
  bool TakeReply(int state, const std::string& reply) override;
  int Next(int state, bool skipped) override;

 private:
  bool Bit(int b) const { return (flags >> b & 1u) != 0; }
  CQJVModule* Current() const { return current_ < kSlots ? modules[static_cast<std::size_t>(current_)] : nullptr; }
  std::string ParamCommand(int& words) const;
  int SelectModules();
  int NextModule();

  int k_ = 0, count_ = 0, remaining_ = 0, current_ = 0, step_ = 0;
  int offset_ = 0, words_ = 0;
  ChannelWalk<CQJVModule> walk_;
};

}  // namespace rio
