/*
 * Steps through the writing of settings to the terminal as a chain of numbered states. Describe
 * gives the command of a state, TakeReply digests the answer and Next chooses the following state.
 * Modes, tables and system parameters come first, then module by module the parameters and the
 * force, idle and failsafe entries. The methods share the current slot, the parameter offset and
 * the channel walk, so they must be called in that order: Describe sets the word count by which
 * TakeReply advances.
 */
#include "remoteio/download.h"

#include <core/services.h>
#include <core/util.h>
#include <plat/text.h>

namespace rio {
namespace {

// The status texts are written in UTF-8 here; the program shows code-page bytes.
StepCommand Cmd(bool selected, std::string command, std::string first, std::string later, int limit = 3) {
  return {selected, std::move(command), plat::Utf8ToAnsi(first), plat::Utf8ToAnsi(later), limit};
}

// A number outside the slots gives no suffix, so the clear commands then go out without a slot
// number.
std::string SlotSuffix(int slot) { return slot >= 0 && slot < kSlots ? std::to_string(slot) : std::string(); }

}  // namespace

int DownloadSequence::Begin() {
  Out().Status("");
  Out().Progress(0);
  return 6015;
}

// At most 28 bytes as little-endian words; an odd count's last word carries the byte behind it.
std::string DownloadSequence::ParamCommand(int& words) const {
  const CQJVModule* m = Current();
  const int r = m->paramByteCount - offset_;
  const int n = r > 28 ? 28 : r;
  std::string c = core::Format("PI%d.%d.0.%d=", current_, offset_, 8 * n);
  auto word = [&](int j) {
    // Bytes behind the 64 of the parameter array count as 0. The low byte comes first: bytes 1 and
    // 2 give 1 + 256 * 2 = 513.
    int at = offset_ + 2 * j;
    int lo = at < 64 ? m->params[at] : 0, hi = at + 1 < 64 ? m->params[at + 1] : 0;
    return lo + 256 * hi;
  };
  int j = 0;
  // Stops one word early, since the last is added without a comma: 13 in the loop and one behind
  // it make the 14 words of 28 bytes.
  for (; r - 2 * j > 2 && j < 13; ++j) c += std::to_string(word(j)) + ",";
  c += std::to_string(word(j));
  words = j + 1;
  return c;
}

StepCommand DownloadSequence::Describe(int state) {
  using core::Format;
  const int s = current_;
  // Null if the current slot is empty; the module states test this before they build a command
  // from it.
  const CQJVModule* m = Current();
  switch (state) {
    case 6015: return Cmd(Bit(8), Format("FE=%d", forceMode), "Force-Mode ändern", "Force-Mode ändern (%d)");
    case 6026: return Cmd(Bit(16), Format("FI=%d", idleMode), "Idle-Mode ändern", "Idle-Mode ändern (%d)");
    case 6029: return Cmd(Bit(19), Format("FS=%d", failMode), "Failsafe-Mode ändern", "Failsafe-Mode ändern (%d)");
    case 6016: return Cmd(Bit(10), "FEC" + SlotSuffix(slot), "Force-Tabelle löschen", "Force-Tabelle löschen (%d)");
    case 6027: return Cmd(Bit(18), "FIC" + SlotSuffix(slot), "Idle-Tabelle löschen", "Idle-Tabelle löschen (%d)");
    case 6030:
      return Cmd(Bit(21), "FSC" + SlotSuffix(slot), "Failsafe-Tabelle löschen", "Failsafe-Tabelle löschen (%d)");
    case 6017: return Cmd(Bit(12), "TC", "Trace-Tabelle löschen", "Trace-Tabelle löschen (%d)");
    case 6021:
      return Cmd(Bit(13), Format("TM=%d", traceBytes[0]), "Trace-Mode schreiben", "Trace-Mode schreiben (%d)");
    case 6022:
      // This step and the next are always selected, but Next leads here only if the trace mode
      // step was not skipped.
      return Cmd(true, Format("TT=%d", traceBytes[4]), "Trace-Trigger schreiben", "Trace-Trigger schreiben (%d)");
    case 6023:
      return Cmd(true, Format("TD=%d,%d,%d", traceBytes[5], traceBytes[6], traceBytes[7]),
                 "Trace-Defininionen schreiben", "Trace-Definitionen schreiben (%d)");
    case 6013:
      // The arguments are evaluated even when the step is not selected, so the index is guarded a
      // second time for the round in which k_ reaches 8. The doubled percent sign leaves a %d in
      // the finished text.
      return Cmd(Bit(4) && k_ < 8, Format("PS%d.0.8=%d", k_, k_ < 8 ? sysParams[k_] : 0),
                 Format("%d.Systemparameter schreiben", k_ + 1), Format("%d.Systemparameter schreiben (%%d)", k_ + 1),
                 20);
    case 6005:
      // The number is derived from the slot: slot 2 asks for DO63.
      return Cmd(Bit(2) && m, Format("DO%d", s * 16 + 31), Format("#%d: Anzahl Parambytes  abfragen", s),
                 Format("#%d: Anzahl Parambytes abfragen(%%d)", s));
    case 6006: {
      bool more = Bit(2) && m && offset_ < m->paramByteCount;
      std::string c = more ? ParamCommand(words_) : std::string();
      return Cmd(more, c, Format("#%d: %d.Parameter schreiben", s, offset_ + 1),
                 Format("#%d: %d.Parameter schreiben (%%d)", s, offset_ + 1), 5);
    }
    case 6014: {
      std::string c;
      bool more = Bit(9) && !walk_.Done(Current());
      if (more) {
        // The walk counts outputs from 0 and inputs from 128, so 130 means the input at index 2 of
        // the channel table.
        bool out = walk_.channel < 128;
        const QJVChannel* ch = out ? m->Output(walk_.channel) : &m->channels[static_cast<std::size_t>(walk_.channel - 128)];
        int n = out ? walk_.channel : walk_.channel - 128;
        // A channel that is not forced is sent with the letter d in place of a value, so each
        // channel visited gets a command.
        c = ch->forced ? Format(out ? "FA%d.%d=%u" : "FE%d.%d=%u", s, n, ch->forceValue)
                       : Format(out ? "FA%d.%d=d" : "FE%d.%d=d", s, n);
      }
      return Cmd(more, c, Format("#%d: Force-Tabelle (Kanal %d) ändern", s, walk_.channel),
                 Format("#%d: Force-Tabelle (Kanal %d) ändern (%%d)", s, walk_.channel), 5);
    }
    case 6025:
    case 6028: {
      // Both tables cover outputs only and differ in command letters, selecting bit and channel
      // fields.
      bool idle = state == 6025;
      bool more = Bit(idle ? 17 : 20) && m && walk_.channel < m->outputs;
      std::string c;
      if (more) {
        const QJVChannel* ch = m->Output(walk_.channel);
        bool set = idle ? ch->idleSet : ch->failSet;
        int v = idle ? ch->idleValue : ch->failValue;
        c = set ? Format(idle ? "FI%d.%d=%d" : "FS%d.%d=%d", s, walk_.channel, v)
                : Format(idle ? "FI%d.%d=d" : "FS%d.%d=d", s, walk_.channel);
      }
      return idle ? Cmd(more, c, Format("#%d: Idle-Mode-Tabelle (Kanal %d) ändern", s, walk_.channel),
                        Format("#%d: Idle-Mode-Tabelle (Kanal %d) ändern (%%d)", s, walk_.channel), 5)
                  : Cmd(more, c, Format("#%d: Failsafe-Tabelle (Kanal %d) ändern", s, walk_.channel),
                        Format("#%d: Failsafe-Tabelle (Kanal %d) ändern (%%d)", s, walk_.channel), 5);
    }
    default: return Cmd(false, "", "", "");
  }
}

// False comes only from state 6005, when the slot is empty or the reply does not begin with an
// equals sign.
bool DownloadSequence::TakeReply(int state, const std::string& reply) {
  switch (state) {
    case 6005: {
      CQJVModule* m = Current();
      if (!m || reply.empty() || reply[0] != '=') return false;
      std::int32_t v = 0;
      core::ParseNumber(v, std::string_view(reply).substr(1));
      // Only the low six bits count, which keeps the number within 0 to 63 and so inside the
      // parameter array: a reply of =70 gives 6.
      m->paramByteCount = v & 0x3F;
      offset_ = 0;
      return true;
    }
    case 6013: ++k_; return true;
    // Each word sent covers two bytes. After an odd count the offset ends one past it, which still
    // ends the parameter state: 5 bytes take 3 words and lead to offset 6.
    case 6006: offset_ += 2 * words_; return true;
    case 6014:
    case 6025:
    case 6028: ++walk_.channel; return true;
    default: return true;  // a write's reply is only logged
  }
}

// A negative slot means no module work, a slot number selects one module, and kSlots or above
// selects all that are present.
int DownloadSequence::SelectModules() {
  if (slot < 0) {
    Out().Status("Done!");
    return kStateDone;
  }
  if (slot >= kSlots) {
    count_ = 0;
    for (CQJVModule* m : modules) count_ += m != nullptr;
    current_ = 0;
  } else {
    count_ = 1;
    current_ = slot;
  }
  // Must come before the division below, which would otherwise divide by zero.
  if (count_ == 0) {
    Out().Status("Nothing (else) to do!");
    return kStateDone;
  }
  remaining_ = count_;
  // Whole percent, rounded down: 3 modules give steps of 33, and NextModule sets the last one to
  // 100.
  step_ = 100 / count_;
  return NextModule();
}

int DownloadSequence::NextModule() {
  // Checked before the search, so no further slot is looked at once the counted modules are done.
  if (remaining_ == 0) {
    Out().Progress(100);
    Out().Status(core::Format("Success (%d modules updated).", count_));
    return kStateDone;
  }
  while (current_ < kSlots && !Current()) ++current_;
  // The slots ran out although modules are still outstanding, so fewer were found than had been
  // counted.
  if (current_ >= kSlots) {
    Out().Status(core::Format("Failed (%d/%d modules missing).", remaining_, count_));
    return kStateFailed;
  }
  return 6005;
}

int DownloadSequence::Next(int state, bool skipped) {
  switch (state) {
    case 6015: return 6026;
    case 6026: return 6029;
    case 6029: return 6016;
    case 6016: return 6027;
    case 6027: return 6030;
    case 6030: return 6017;
    case 6017: return 6021;
    case 6021:
      // Skipping the trace mode also passes over trigger and definitions and goes straight to the
      // system parameters, counted from 0.
      if (skipped) {
        k_ = 0;
        return 6013;
      }
      return 6022;
    case 6022: return 6023;
    case 6023: k_ = 0; return 6013;
    // Stays in this state, one parameter per round, until Describe no longer selects it.
    case 6013: return skipped ? SelectModules() : 6013;
    case 6005:
      // Without parameter writing the channel walk has to be restarted here before the force table
      // begins.
      if (skipped) {
        walk_.Restart(Current());
        return 6014;
      }
      return 6006;
    case 6006: return walk_.Enter(skipped, Current(), 6006, 6014);
    case 6014: return walk_.Loop(skipped, Current(), 6014, 6025);
    case 6025: return walk_.Repeat(skipped, 6025, 6028);
    case 6028:
      if (!skipped) return 6028;
      // Counts the module just finished: the first of 4 gives (4 - 4 + 1) * 25 = 25 percent.
      Out().Progress((count_ - remaining_ + 1) * step_);
      ++current_;
      --remaining_;
      return NextModule();
    default: return kStateFailed;
  }
}

}  // namespace rio
