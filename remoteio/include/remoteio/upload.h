// The read sequence of the terminal: what the caller selects of system data, modes, modules,
// tables, trace memory and texts, in the step pattern of steps.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "remoteio/document.h"
#include "remoteio/steps.h"

namespace rio {

// What one run of the sequence gathers. It lives inside the sequence, so a caller that wants to
// keep parts longer than the sequence moves or copies them out.
struct UploadResult {
  // Indexed by slot and null where no module was read, so check a pointer before use.
  std::array<ModulePtr, kSlots> modules;
  int moduleCount = 0;
  std::uint8_t sysInfo[16] = {};
  std::uint8_t sysDiagnosis[8] = {};
  std::uint8_t sysParams[8] = {};
  int forceMode = 0, idleMode = 0, failMode = 0;
  std::array<int, 5> time{};
  int traceStatus = 0;
  std::vector<TraceEntry> trace;
  std::uint8_t traceBytes[8] = {};
  std::vector<std::array<int, 5>> sysParamLines, sysConfigLines;
  CQJVKonfDoc::MenuFlags menu;
  std::string errorText, paramText;
};

class UploadSequence : public CommandSequence {
 public:
  UploadSequence(CommandPort& port, StepOutput& out) : CommandSequence(port, out, true) {}

  // Bit n selects one part of the read. With the default each bit is set, so a caller narrows this
  // before Start.
  std::uint32_t flags = 0xFFFFFFFFu;
  int slot = -1;  // -1 system data only, 0..47 one slot, 48 all slots
  int errorNumber = 0, paramNumber = 0;
  UploadResult result;

 protected:
  int Begin() override;
  StepCommand Describe(int state) override;
  bool TakeReply(int state, const std::string& reply) override;
  int Next(int state, bool skipped) override;
  bool OnErrorReply(int state) override;
  int OutOfTries(int state) override;
  void Finished(bool success) override;

 private:
  // The shift binds tighter than the mask. With flags 0x2, Bit(1) is true and Bit(0) false; b must
  // stay within 0 to 31.
  bool Bit(int b) const { return (flags >> b & 1u) != 0; }
  // Borrowed from result and null while the slot has no module; current_ must be a valid index, as
  // operator[] does not check it.
  CQJVModule* Current() { return result.modules[static_cast<std::size_t>(current_)].get(); }
  bool BlockTaken(const std::string& reply);
  void LearnDescription();

  int k_ = 0, count_ = 0;
  int remaining_ = 0, current_ = 0;
  int byteIndex_ = 0, channelIndex_ = 0;
  ChannelWalk<CQJVModule> walk_;
  int traceRemaining_ = 0, traceIndex_ = 0, traceSequence_ = 0, traceCount_ = 0;
  int blocksRemaining_ = 0, blockIndex_ = 0;
  std::vector<int> description_;
};

}  // namespace rio
