/*
 * Reads modules, parameters, diagnosis and trace from a terminal as a chain of numbered states.
 * For each state Describe supplies the command and says whether it is wanted, TakeReply checks the
 * answer and stores it in result, and Next picks the following state, with skipped telling it that
 * the step was not carried out. Counters such as k_, current_, byteIndex_ and walk_ are shared by
 * the three: TakeReply advances them, Describe builds the next command from them, and loops end
 * when Describe no longer selects the step. The order matters, because the channel table built
 * after the output query is what the later channel steps fill.
 */
#include "remoteio/upload.h"

#include <cstdio>
#include <cstring>

#include <core/services.h>
#include <core/util.h>

#include "remoteio/catalog.h"
#include <plat/text.h>

namespace rio {
namespace {

// The numbers of a reply, each behind the next "=", or behind the next "," when no "=" follows.
std::vector<std::int32_t> Values(const std::string& reply) {
  std::vector<std::int32_t> out;
  // A reply that doesn't begin with "=" gives an empty list, which AllIn then refuses for being
  // too short.
  if (reply.empty() || reply[0] != '=') return out;
  std::size_t pos = 1;
  for (;;) {
    std::int32_t v = 0;
    std::size_t used = core::ParseNumber(v, std::string_view(reply).substr(pos));
    // A place without a number ends the list but keeps what was read before it.
    if (used == 0) break;
    out.push_back(v);
    pos += used;
    std::size_t eq = reply.find('=', pos);
    std::size_t next = eq != std::string::npos ? eq : reply.find(',', pos);
    if (next == std::string::npos || out.size() >= 64) break;
    pos = next + 1;
  }
  return out;
}

// Only the first n values are checked; more may follow and are ignored.
bool AllIn(const std::vector<std::int32_t>& v, std::size_t n, int lo, int hi) {
  if (v.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (v[i] < lo || v[i] > hi) return false;
  return true;
}

int FormatOfKind(int kind) {
  switch (kind) {
    case 1: return 16;
    case 2: return 4;
    case 4: return 2;
    case 8: return 1;
    default: return 0;
  }
}

// The status texts are written in UTF-8 here; the program shows code-page bytes.
StepCommand Cmd(bool selected, std::string command, std::string first, std::string later) {
  return {selected, std::move(command), plat::Utf8ToAnsi(first), plat::Utf8ToAnsi(later), 3};
}

}  // namespace

// Clears what this run is about to read and names the first state. A slot of kSlots or more stands
// for all modules, 0 to kSlots - 1 for a single one, and a negative slot leaves the modules alone.
int UploadSequence::Begin() {
  Out().Status("");
  Out().Progress(0);
  result.moduleCount = 0;
  if (slot >= kSlots) {
    for (ModulePtr& m : result.modules) m.reset();
  } else if (slot >= 0) {
    result.modules[static_cast<std::size_t>(slot)].reset();
  }
  result.trace.clear();
  return 6035;
}

// An unselected command is the normal way to leave a loop or pass over a part that was not asked
// for; Next then receives skipped as true.
StepCommand UploadSequence::Describe(int state) {
  using core::Format;
  const int s = current_;
  // After the last slot current_ can equal kSlots, so m may be null and the states that read it
  // test it first.
  const CQJVModule* m = current_ >= 0 && current_ < kSlots ? Current() : nullptr;
  switch (state) {
    case 6035: return Cmd(Bit(23), "DL", "Menü-Set abfragen", "Menü-Set abfragen (%d)");
    case 6011: return Cmd(Bit(5), "DS", "System-Diagnose abfragen", "System-Diagnose abfragen (%d)");
    case 6033:
      return Cmd(Bit(22), "PC", "System-Konfig-Info-Anzahl abfragen", "System-Konfig-Info-Anzahl abfragen (%d)");
    case 6034:
      // The terminal counts these sets from 1 while k_ counts from 0, so the first command is PC1.
      return Cmd(k_ < count_, Format("PC%d", k_ + 1), Format("System-Konfig-Info-Set (No. %d) abfragen", k_),
                 Format("System-Konfig-Info-Set (No. %d) abfragen (%%d)", k_));
    case 6012:
      return Cmd(Bit(3) && k_ < 16, Format("DO%d", k_), Format("%d.System-Info-Byte abfragen", k_ + 1),
                 Format("%d.System-Info-Byte abfragen (%%d)", k_ + 1));
    case 6031: return Cmd(Bit(21), "PS", "System-Parameter-Anzahl abfragen", "System-Parameter-Anzahl abfragen (%d)");
    case 6032:
      return Cmd(k_ < count_, Format("PS%d", k_ + 1), Format("System-Parameter-Set (No. %d) abfragen", k_),
                 Format("System-Parameter-Set (No. %d) abfragen (%%d)", k_));
    case 6013:
      // System parameter bytes lie at 4400 to 4407, read one at a time.
      return Cmd(Bit(4) && k_ < 8, Format("DO%d", 4400 + k_), Format("%d.System-Param-Byte abfragen", k_ + 1),
                 Format("%d.System-Param-Byte abfragen (%%d)", k_ + 1));
    case 6016: return Cmd(Bit(8), "FE", "Force-Mode abfragen", "Force-Mode abfragen (%d)");
    case 6026: return Cmd(Bit(16), "FI", "Idle-Mode abfragen", "Idle-Mode abfragen (%d)");
    case 6028: return Cmd(Bit(18), "FS", "Failsafe-Mode abfragen", "Failsafe-Mode abfragen (%d)");
    // The module count is asked only when all slots are read; for a single slot Next sets the
    // counters itself.
    case 6001: return Cmd(slot >= kSlots, "DM", "Anzahl der Module abfragen", "Anzahl der Module abfragen (%d)");
    case 6002:
      // remaining_ ends the loop once all reported modules are found, and the slot limit ends it
      // when the table runs out first.
      return Cmd(remaining_ > 0 && current_ < kSlots, Format("DM%d", s), Format("#%d: Modulcode abfragen", s),
                 Format("#%d: Modulcode abfragen (%%d)", s));
    case 6003:
      return Cmd(true, Format("DME%d", s), Format("#%d: Eingänge abfragen", s), Format("#%d: Eingänge abfragen (%%d)", s));
    case 6004:
      return Cmd(true, Format("DMA%d", s), Format("#%d: Ausgänge abfragen", s), Format("#%d: Ausgänge abfragen (%%d)", s));
    case 6007:
      // Each slot has a block of 16 addresses here: slot 2 has its revision at 61 and, in state
      // 6005, its parameter byte count at 63.
      return Cmd(Bit(0), Format("DO%d", s * 16 + 29), Format("#%d: Revisionscode abfragen", s),
                 Format("#%d: Revisionscode abfragen (%%d)", s));
    case 6008:
      // Each slot takes four addresses from 784 on, so slot 2 starts at 792. TakeReply expects
      // four values in the one reply.
      return Cmd(true, Format("DO%d-", s * 4 + 784), Format("#%d: Seriennummer abfragen", s),
                 Format("#%d: Seriennummer abfragen (%%d)", s));
    case 6036:
      return Cmd(true, Format("QM%d", s), Format("#%d: Mapping-Info abfragen", s),
                 Format("#%d: Mapping-Info abfragen (%%d)", s));
    case 6005:
      return Cmd(Bit(2), Format("DO%d", s * 16 + 31), Format("#%d: Anzahl Parambytes  abfragen", s),
                 Format("#%d: Anzahl Parambytes abfragen(%%d)", s));
    case 6006:
      return Cmd(m && byteIndex_ < m->paramByteCount, Format("PI%d.%d.0.8", s, byteIndex_),
                 Format("#%d: %d.Param-Byte abfragen", s, byteIndex_ + 1),
                 Format("#%d: %d.Param-Byte abfragen (%%d)", s, byteIndex_ + 1));
    case 6009:
      return Cmd(Bit(1), Format("DS%d", s), Format("#%d: Diagnoseinfo abfragen", s),
                 Format("#%d: Diagnoseinfo abfragen (%%d)", s));
    case 6010:
      // The command starts at the first channel still without a value, because one reply may cover
      // several channels or only some of them.
      return Cmd(m && channelIndex_ < static_cast<int>(m->channels.size()), Format("DS%d.%d-", s, channelIndex_),
                 Format("#%d: Kanal-Diagnose abfragen", s), Format("#%d: Kanal-Diagnose abfragen (%%d)", s));
    case 6015: {
      // walk_ numbers outputs from 0 and inputs from 128, so channel 130 is asked for as input 2.
      bool out = walk_.channel < 128;
      return Cmd(Bit(9) && !walk_.Done(Current()), Format(out ? "FA%d.%d" : "FE%d.%d", s, out ? walk_.channel : walk_.channel - 128),
                 Format("#%d: Force-Tabelle (Kanal %d) abfragen", s, walk_.channel),
                 Format("#%d: Force-Tabelle (Kanal %d) abfragen (%%d)", s, walk_.channel));
    }
    case 6025:
      // Idle values exist for outputs only, so the loop ends at the output count; the failsafe
      // loop below does the same.
      return Cmd(Bit(17) && m && walk_.channel < m->outputs, Format("FI%d.%d", s, walk_.channel),
                 Format("#%d: Idle-Mode-Tabelle (Kanal %d) abfragen", s, walk_.channel),
                 Format("#%d: Idle-Mode-Tabelle (Kanal %d) abfragen (%%d)", s, walk_.channel));
    case 6027:
      return Cmd(Bit(19) && m && walk_.channel < m->outputs, Format("FS%d.%d", s, walk_.channel),
                 Format("#%d: Failsafe-Tabelle (Kanal %d) abfragen", s, walk_.channel),
                 Format("#%d: Failsafe-Tabelle (Kanal %d) abfragen (%%d)", s, walk_.channel));
    case 6029:
      return Cmd(Bit(20), Format("PI%d", s), Format("#%d: Parameter-Anzahl abfragen", s),
                 Format("#%d: Parameter-Anzahl abfragen (%%d)", s));
    case 6030:
      return Cmd(k_ < count_, Format("PI%d.%d", s, k_ + 1), Format("#%d: Parameter-Set (No. %d) abfragen", s, k_),
                 Format("#%d: Parameter-Set (No. %d) abfragen (%%d)", s, k_));
    case 6014: {
      bool out = walk_.channel < 128;
      return Cmd(Bit(10) && !walk_.Done(Current()), Format(out ? "DA%d.%d" : "DE%d.%d", s, out ? walk_.channel : walk_.channel - 128),
                 Format("#%d: Prozessdaten (Kanal %d) abfragen", s, walk_.channel),
                 Format("#%d: Prozess-Daten (Kanal %d) abfragen (%%d)", s, walk_.channel));
    }
    case 6021: return Cmd(Bit(13), "TM", "Trace-Mode abfragen", "Trace-Mode abfragen (%d)");
    case 6022: return Cmd(true, "TT", "Trace-Trigger abfragen", "Trace-Trigger abfragen (%d)");
    case 6023: return Cmd(true, "TD", "Trace-Definitionen abfragen", "Trace-Definitionen abfragen (%d)");
    case 6017:
      // The trace part shows its own progress, so the bar goes back to 0 before the first trace
      // query.
      if (Bit(12)) Out().Progress(0);
      return Cmd(Bit(12), "T", "Systemzeit abfragen", "Systemzeit abfragen (%d)");
    case 6018: return Cmd(true, "TS", "Trace-Status abfragen", "Trace-Status abfragen (%d)");
    case 6019: return Cmd(true, "TE", "Anzahl Trace-Einträge abfragen", "Anzahl Trace-Einträge abfragen(%d)");
    case 6020:
      // Indices 0 to 39 match the limit of 40 that TakeReply puts on the entry count.
      return Cmd(traceRemaining_ > 0 && traceIndex_ <= 39, Format("T%d", traceIndex_),
                 Format("%d. Trace Eintrag abfragen", traceIndex_), Format("%d. Trace-Eintrag abfragen (%%d)", traceIndex_));
    case 6037:
      return Cmd(Bit(15), Format("QF%d", errorNumber), "Fehlertext abfragen", "Fehlertext abfragen (%d)");
    case 6038:
      return Cmd(Bit(14), Format("QP%d", paramNumber), "Parametertext abfragen", "Parametertext abfragen (%d)");
    case 6039:
      // blocksRemaining_ comes from the reply to state 6038; with 0 blocks this step is skipped
      // and the sequence ends.
      return Cmd(blocksRemaining_ > 0, Format("QP%d.%d", paramNumber, blockIndex_), "Parameterinfo abfragen",
                 "Parameterinfo abfragen (%d)");
    default: return Cmd(false, "", "", "");
  }
}

// False means the reply is not accepted as an answer to this state. Counters move only when a
// reply is taken, so a repeated command asks for the same item.
bool UploadSequence::TakeReply(int state, const std::string& reply) {
  // The menu reply may have text before its "="; every other reply must begin with it.
  if (state == 6035 && reply.find('=') == std::string::npos) return false;
  if (state != 6035 && (reply.empty() || reply[0] != '=')) return false;
  std::int32_t v = 0;
  const char* r = reply.c_str();
  CQJVModule* m = current_ >= 0 && current_ < kSlots ? Current() : nullptr;
  switch (state) {
    case 6035: {
      CQJVKonfDoc::MenuFlags f;
      std::size_t pos = reply.find('=') + 1;
      for (;;) {
        std::size_t end = reply.find(',', pos);
        std::string e = reply.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!e.empty()) {
          char a = e[0], b = e.size() > 1 ? e[1] : '\0';
          if (a == 'D') f.diagnosis = true;
          if (a == 'M') f.m = true;
          if (a == 'P') f.params = true;
          if (a == 'F') (b == 'O' ? f.force : f.failSafe) = true;
          if (a == 'I') (b == 'D' ? f.idle : f.sysData) = true;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
      }
      result.menu = f;
      return true;
    }
    case 6011: {
      auto vals = Values(reply);
      // All eight values must be valid before the first is stored, so a bad reply leaves the old
      // diagnosis whole.
      if (!AllIn(vals, 8, 0, 255)) return false;
      for (int i = 0; i < 8; ++i) result.sysDiagnosis[i] = static_cast<std::uint8_t>(vals[static_cast<std::size_t>(i)]);
      return true;
    }
    case 6033:
    case 6031:
    case 6029:
      if (!ReplyNumber(reply, 0, state == 6029 ? 255 : 31, v)) return false;
      // Sets up the loop over the parameter or configuration sets that follows; Describe compares
      // k_ with this count.
      count_ = v;
      k_ = 0;
      // The lines are appended one by one later, so old ones must go first or they would appear
      // twice.
      if (state == 6029 && m) m->terminalParamLines.clear();
      return true;
    case 6034:
    case 6032: {
      int a = 0, b = 0, c = 0, d = 0;
      // These replies carry four numbers where a module's line in state 6030 has five; -1 fills
      // the second place so that both have the same layout.
      if (std::sscanf(r, "=%d,%d,%d,%d", &a, &b, &c, &d) != 4) return false;
      (state == 6034 ? result.sysConfigLines : result.sysParamLines).push_back({a, -1, b, c, d});
      ++k_;
      return true;
    }
    case 6030: {
      std::array<int, 5> l{};
      if (!m || std::sscanf(r, "=%d,%d,%d,%d,%d", &l[0], &l[1], &l[2], &l[3], &l[4]) != 5) return false;
      m->terminalParamLines.push_back(l);
      ++k_;
      return true;
    }
    case 6012:
    case 6013:
      if (!ReplyNumber(reply, 0, 255, v)) return false;
      (state == 6012 ? result.sysInfo : result.sysParams)[k_++] = static_cast<std::uint8_t>(v);
      return true;
    case 6016:
      if (!ReplyNumber(reply, 0, 1, v)) return false;
      result.forceMode = v;
      return true;
    case 6026:
    case 6028:
      if (!ReplyNumber(reply, 0, 2, v)) return false;
      (state == 6026 ? result.idleMode : result.failMode) = v;
      return true;
    case 6001:
      if (!ReplyNumber(reply, 0, 47, v)) return false;
      // remaining_ falls with each module that is read while moduleCount stays, which gives the
      // progress and the missing count.
      result.moduleCount = remaining_ = v;
      current_ = 0;
      return true;
    case 6002: {
      int code = 0, id = 0;
      char type[256] = {}, desc[256] = {};
      // Each text needs at least one character, because a scan set doesn't match an empty field; a
      // reply with an empty type or description is refused. The width of 255 leaves room for the
      // closing zero.
      if (std::sscanf(r, "=%d,%d,%255[^,\"],%255[^,\"]", &code, &id, type, desc) != 4) return false;
      ModulePtr rec = NewModule();
      rec->code = code;
      rec->terminalId = id;
      rec->terminalType = std::string(type).substr(0, 15);
      rec->terminalDescription = std::string(desc).substr(0, 63);
      // The record enters the table only after the whole reply was understood; the following
      // states reach it through Current().
      result.modules[static_cast<std::size_t>(current_)] = std::move(rec);
      return true;
    }
    case 6003:
    case 6004: {
      int n = 0, w = 0, kind = 0;
      // The blanks in the pattern match any amount of white space, including none.
      if (!m || std::sscanf(r, "=%d, %d, %d", &n, &w, &kind) != 3) return false;
      bool in = state == 6003;
      if (n < 0 || n > (in ? kMaxInputs : kMaxOutputs) || w < 0 || w > kMaxWidth) return false;
      (in ? m->inputs : m->outputs) = n;
      (in ? m->inputWidth : m->outputWidth) = w;
      (in ? m->inputFormat : m->outputFormat) = FormatOfKind(kind);
      // The inputs were read in state 6003, so both directions are known only now. The I/O words,
      // the catalog match and the channel table are derived here, and the channel table must exist
      // before any diagnosis, force or process value is stored.
      if (!in) {
        ComputeIOWords(*m);
        MatchCatalogModule(*m);
        BuildChannelTable(*m);
      }
      return true;
    }
    case 6007:
      if (!m || !ReplyNumber(reply, 0, 255, v)) return false;
      m->revision = static_cast<std::uint32_t>(v);
      return true;
    case 6008: {
      std::vector<std::int32_t> vals;
      // Every value stands behind its own "=", and the search stops after four.
      for (std::size_t pos = reply.find('='); pos != std::string::npos && vals.size() < 4; pos = reply.find('=', pos + 1)) {
        std::int32_t x = 0;
        core::ParseNumber(x, std::string_view(reply).substr(pos + 1));
        vals.push_back(x);
      }
      if (!m || !AllIn(vals, 4, 0, 255)) return false;
      // The first value is the highest byte: 1, 2, 3, 4 gives 0x01020304.
      m->serial = static_cast<std::uint32_t>(vals[0]) << 24 | static_cast<std::uint32_t>(vals[1]) << 16 |
                  static_cast<std::uint32_t>(vals[2]) << 8 | static_cast<std::uint32_t>(vals[3]);
      return true;
    }
    case 6036: {
      int iw = 0, ow = 0;
      // -1 is accepted beside 0 to 255 for both start words.
      if (!m || std::sscanf(r, "=%d,%d", &iw, &ow) != 2 || iw < -1 || iw > 255 || ow < -1 || ow > 255) return false;
      m->iwStart = iw;
      m->owStart = ow;
      return true;
    }
    case 6005:
      if (!m) return false;
      core::ParseNumber(v, std::string_view(reply).substr(1));
      // Only the low six bits count, so the number is at most 63; a reply of 70 gives 6.
      m->paramByteCount = v & 0x3F;
      byteIndex_ = 0;
      return true;
    case 6006:
      if (!m || !ReplyNumber(reply, 0, 255, v)) return false;
      // Describe selects this step only while byteIndex_ is below paramByteCount, which keeps the
      // index within 62.
      m->params[byteIndex_++] = static_cast<std::uint8_t>(v);
      return true;
    case 6009: {
      auto vals = Values(reply);
      if (!m || !AllIn(vals, 4, 0, 255)) return false;
      for (int i = 0; i < 4; ++i) m->diagnosis[i] = static_cast<std::uint8_t>(vals[static_cast<std::size_t>(i)]);
      channelIndex_ = 0;
      return true;
    }
    case 6010: {
      if (!m) return false;
      int before = channelIndex_;
      // Takes as many values as the reply holds and stops at the first bad one. With eight
      // channels and five values taken, the next command starts at channel 5.
      for (std::size_t pos = 0; channelIndex_ < static_cast<int>(m->channels.size());) {
        pos = reply.find('=', pos);
        if (pos == std::string::npos) break;
        std::int32_t x = 0;
        std::size_t used = core::ParseNumber(x, std::string_view(reply).substr(pos + 1));
        if (used == 0 || x < 0 || x > 255) break;
        m->channels[static_cast<std::size_t>(channelIndex_++)].diagnosis = static_cast<std::uint8_t>(x);
        pos += 1 + used;
      }
      return channelIndex_ > before;  // a reply without a new value is a failed try
    }
    case 6015: {
      if (!m) return false;
      core::ParseNumber(v, std::string_view(reply).substr(1));
      QJVChannel* c = walk_.channel < 128 ? m->Output(walk_.channel) : m->Input(walk_.channel - 128);
      if (!c) return false;
      c->forceValue = static_cast<std::uint32_t>(v);
      // A "d" right after the "=" means the channel is not forced; the value is stored in either
      // case.
      c->forced = !(reply.size() > 1 && reply[1] == 'd');
      ++walk_.channel;
      return true;
    }
    case 6025:
    case 6027: {
      QJVChannel* c = m ? m->Output(walk_.channel) : nullptr;
      if (!c) return false;
      core::ParseNumber(v, std::string_view(reply).substr(1));
      // An "x" right after the "=" means that no value is set, and the stored value is then 0.
      bool set = !(reply.size() > 1 && reply[1] == 'x');
      if (state == 6025) {
        c->idleSet = set;
        c->idleValue = set ? v : 0;
      } else {
        c->failSet = set;
        c->failValue = set ? v : 0;
      }
      ++walk_.channel;
      return true;
    }
    case 6014: {
      if (!m) return false;
      QJVChannel* c = walk_.channel < 128 ? m->Output(walk_.channel) : m->Input(walk_.channel - 128);
      if (!c) return false;
      core::ParseNumber(v, std::string_view(reply).substr(1));
      c->processValue = static_cast<std::uint32_t>(v);
      ++walk_.channel;
      return true;
    }
    case 6021:
      if (!ReplyNumber(reply, 0, 3, v)) return false;
      // The trace bytes come from three queries: byte 0 here, byte 4 from the trigger and bytes 5
      // to 7 from the definitions.
      result.traceBytes[0] = static_cast<std::uint8_t>(v);
      return true;
    case 6022:
      if (!ReplyNumber(reply, 0, 255, v)) return false;
      result.traceBytes[4] = static_cast<std::uint8_t>(v);
      return true;
    case 6023: {
      int a = 0, b = 0, c = 0;
      if (std::sscanf(r, "=%d=%d=%d", &a, &b, &c) != 3) return false;
      result.traceBytes[5] = static_cast<std::uint8_t>(a);
      result.traceBytes[6] = static_cast<std::uint8_t>(b);
      result.traceBytes[7] = static_cast<std::uint8_t>(c);
      return true;
    }
    case 6017: {
      std::array<int, 5> t{};
      if (std::sscanf(r, "=%d, %d, %d, %d, %d", &t[0], &t[1], &t[2], &t[3], &t[4]) != 5) return false;
      // The time is checked as a whole and stored only when all five numbers are in range.
      if (t[0] < 0 || t[0] > 255 || t[1] < 0 || t[1] > 59 || t[2] < 0 || t[2] > 59 || t[3] < 0 || t[3] > 59 ||
          t[4] < 0 || t[4] > 99)
        return false;
      result.time = t;
      return true;
    }
    case 6018:
      if (!ReplyNumber(reply, 0, 3, v)) return false;
      result.traceStatus = v;
      return true;
    case 6019:
      core::ParseNumber(v, std::string_view(reply).substr(1));
      if (v < 0) return false;
      // A count above 40 is refused on the first two tries, in case it was misread; on the third
      // it is cut to 40 so that the reading can go on.
      if (v > 40) {
        if (Tries() < 3) return false;
        v = 40;
      }
      traceCount_ = traceRemaining_ = v;
      traceIndex_ = 0;
      return true;
    case 6020: {
      TraceEntry e;
      auto& x = e.values;
      bool ok = std::sscanf(r, "=%d, %d, %d, %d, %d, %d, %d, %d, %d, %d", &x[0], &x[1], &x[2], &x[3], &x[4], &x[5],
                            &x[6], &x[7], &x[8], &x[9]) == 10 &&
                x[0] >= 0 && x[0] <= 255 && x[1] >= 0 && x[1] <= 59 && x[2] >= 0 && x[2] <= 59 && x[3] >= 0 &&
                x[3] <= 59 && x[5] >= 0 && x[5] <= 255;
      // A bad entry is asked for again until the third try. After that it is left out but still
      // counted, so one unreadable entry doesn't end the upload and index keeps the position in
      // the terminal.
      if (!ok && Tries() < 3) return false;
      if (ok) {
        e.index = traceIndex_;
        e.sequence = traceSequence_;
        result.trace.push_back(e);
        // Hundredths above 99 mark the last entry of a sequence: this entry keeps the old number
        // and the next gets a new one.
        if (x[4] > 99) ++traceSequence_;
      }
      --traceRemaining_;
      ++traceIndex_;
      // With 40 entries of which 10 are done this shows 25. The test avoids a division by zero.
      Out().Progress(traceCount_ ? (traceCount_ - traceRemaining_) * 100 / traceCount_ : 100);
      return true;
    }
    case 6037:
      result.errorText = reply.substr(1);
      LearnErrorText(errorNumber, result.errorText);
      return true;
    case 6038: {
      std::string rest = reply.substr(1);
      std::size_t comma = rest.find(',');
      // Without a comma the whole rest is the text, and blocksRemaining_ stays 0, so no
      // description is asked for.
      result.paramText = rest.substr(0, comma);
      blocksRemaining_ = 0;
      if (comma != std::string::npos) {
        std::int32_t n = 0;
        core::ParseNumber(n, std::string_view(rest).substr(comma + 1));
        blocksRemaining_ = n < 0 ? 0 : n > 102 ? 102 : n;  // 102 blocks hold the longest description
      }
      blockIndex_ = 0;
      // BlockTaken sizes the buffer again from block 0, so nothing of an earlier parameter may
      // remain.
      description_.clear();
      LearnParamText(paramNumber, result.paramText);
      return true;
    }
    case 6039: return BlockTaken(reply);
    default: return false;
  }
}

// Reads one block of comma-separated bytes into description_. All numbers are parsed and checked
// before any is stored, so a refused block leaves the buffer and counters ready for another try.
bool UploadSequence::BlockTaken(const std::string& reply) {
  std::vector<int> vals;
  std::size_t pos = 1;
  for (;;) {
    std::int32_t x = 0;
    std::size_t used = core::ParseNumber(x, std::string_view(reply).substr(pos));
    if (used == 0 || x < 0 || x > 255) return false;
    vals.push_back(x);
    pos += used;
    if (pos >= reply.size()) break;
    if (reply[pos] != ',' || vals.size() > 40) return false;
    ++pos;
  }
  if (blockIndex_ == 0) {
    if (vals.size() < 2) return false;
    // The first two bytes give the length: the low byte plus the low four bits of the second times
    // 256, and 2 for these bytes themselves. 44 and 1 make 44 + 256 + 2 = 302.
    description_.assign(static_cast<std::size_t>(vals[0] + (vals[1] & 0x0F) * 256 + 2), 0);
  }
  // Blocks lie 40 values apart, so block 2 starts at 80. Values beyond the announced length are
  // refused.
  std::size_t at = static_cast<std::size_t>(40 * blockIndex_);
  if (at + vals.size() > description_.size()) return false;
  for (std::size_t i = 0; i < vals.size(); ++i) description_[at + i] = vals[i];
  ++blockIndex_;
  // The description is evaluated only when the last block has arrived, because its texts may run
  // across block borders.
  if (--blocksRemaining_ == 0) {
    LearnDescription();
    description_.clear();
  }
  return true;
}

// Format, width, range and value texts of a parameter from its description bytes.
void UploadSequence::LearnDescription() {
  const std::vector<int>& d = description_;
  // The fixed head has four bytes: two for length and width, then the format and the flags.
  if (d.size() < 4) return;
  int format = d[2];
  // The format is recorded as received; the replacement of 0 by 4 serves only the decoding below.
  LearnParamFormat(paramNumber, core::Format("%d", format));
  if (format == 0) format = 4;
  static const int kWidths[8] = {1, 2, 4, 8, 16, 24, 32, 64};
  // Bits 4 to 6 of the second byte select the width, while its low four bits belong to the length:
  // 0x31 selects entry 3, which is 8 bits.
  int width = kWidths[(d[1] >> 4) & 7];
  std::size_t pos = 4;
  // Reads one value at pos and moves pos past it, so the order of the calls below must match the
  // order in the description.
  auto value = [&]() -> std::uint32_t {
    // Bytes past the end read as 0, so a short description needs no check at each access.
    auto byteAt = [&](std::size_t i) -> std::uint32_t { return i < d.size() ? static_cast<std::uint32_t>(d[i]) : 0u; };
    std::uint32_t raw = byteAt(pos) | byteAt(pos + 1) << 8 | byteAt(pos + 2) << 16 | byteAt(pos + 3) << 24;
    std::uint32_t v = 0;
    if (width == 32 || width == 16 || width == 8) {
      int n = width / 8;
      v = width == 32 ? raw : raw & ((1u << width) - 1);
      // Format 1 is signed, so a narrow value gets its sign extended: 0xFE in 8 bits becomes -2.
      if (format == 1 && width < 32 && (v >> (width - 1) & 1u)) v |= ~((1u << width) - 1);
      pos += static_cast<std::size_t>(n);
      return v;
    }
    v = width >= 32 ? raw : raw & ((1u << width) - 1);
    // Narrower fields still take whole bytes, so a width of 4 uses one byte.
    pos += width <= 8 ? 1 : width <= 16 ? 2 : width <= 24 ? 3 : width <= 32 ? 4 : 0;
    return v;
  };
  std::uint32_t def = 0, lo = 0, hi = 0;
  // Bit 7 says that a default follows and bit 6 that a lower and an upper limit follow. What is
  // absent stays 0 and takes no bytes.
  if (d[3] & 0x80) def = value();
  if (d[3] & 0x40) {
    lo = value();
    hi = value();
  }
  // The text has the form default, blank, lower-upper: a default of 5 with limits 0 and 10 is
  // recorded as "5 0-10".
  LearnParamRange(paramNumber, format == 1 ? core::Format("%d %d-%d", static_cast<int>(def), static_cast<int>(lo),
                                                          static_cast<int>(hi))
                                           : core::Format("%u %u-%u", def, lo, hi));
  // The low six bits count the listed values. All of them come first, one byte each, followed by
  // their zero-ended texts in the same order.
  std::size_t n = static_cast<std::size_t>(d[3] & 0x3F);
  std::vector<unsigned> values;
  for (std::size_t j = 0; j < n && pos < d.size(); ++j) values.push_back(static_cast<unsigned>(d[pos++]));
  for (unsigned v : values) {
    std::string text;
    while (pos < d.size() && d[pos] != 0) text.push_back(static_cast<char>(d[pos++]));
    // A text without its closing zero is cut off, so it is not recorded.
    if (pos >= d.size()) break;
    ++pos;
    LearnParamValueText(paramNumber, v, text);
  }
}

// Holds the order of all states. A skipped step usually leads past the steps that depend on it,
// and the comma expressions reset a counter before the next loop uses it.
int UploadSequence::Next(int state, bool skipped) {
  switch (state) {
    case 6035: return 6011;
    case 6011: return 6033;
    case 6033: return skipped ? (k_ = 0, 6012) : 6034;
    case 6034: return skipped ? (k_ = 0, 6012) : 6034;
    // k_ ends at 16 here or keeps its value when the loop was not wanted; state 6031 sets it again
    // before it is used.
    case 6012: return skipped ? 6031 : 6012;
    case 6031: return skipped ? (k_ = 0, 6013) : 6032;
    case 6032: return skipped ? (k_ = 0, 6013) : 6032;
    case 6013: return skipped ? 6016 : 6013;
    case 6016: return 6026;
    case 6026: return 6028;
    case 6028: return 6001;
    case 6001:
      // Without a count query the counters are set by hand: one module at the chosen slot, or
      // none, in which case state 6002 is skipped at once.
      if (skipped) {
        remaining_ = slot >= 0 && slot < kSlots ? 1 : 0;
        current_ = slot >= 0 && slot < kSlots ? slot : 0;
        result.moduleCount = remaining_;
      }
      return 6002;
    case 6002:
      if (!skipped) return 6003;
      // Skipped with nothing remaining means that every module was found. Otherwise the slots ran
      // out before the reported number was reached, and the upload fails.
      if (remaining_ == 0) {
        Out().Progress(100);
        Out().Status(core::Format("Success (%d modules found).", result.moduleCount));
        return 6021;
      }
      Out().Status(core::Format("Failed (%d/%d modules missing).", remaining_, result.moduleCount));
      return kStateFailed;
    case 6003: return 6004;
    case 6004: return 6007;
    // Skipping the revision also skips the serial number.
    case 6007: return skipped ? 6036 : 6008;
    case 6008: return 6036;
    case 6036: return 6005;
    case 6005: return skipped ? 6009 : (byteIndex_ = 0, 6006);
    case 6006: return skipped ? 6009 : 6006;
    case 6009:
      // Both counters must return to 0 for each module, or the channel loops would start where the
      // previous module ended.
      channelIndex_ = 0;
      walk_.channel = 0;
      return walk_.Enter(skipped, Current(), 6010, 6015);
    case 6010: return walk_.Enter(skipped, Current(), 6010, 6015);  // more channels, or the first still missing
    case 6015: return walk_.Loop(skipped, Current(), 6015, 6025);
    case 6025: return walk_.Repeat(skipped, 6025, 6027);
    case 6027: return skipped ? 6029 : 6027;
    case 6029: return walk_.Enter(skipped, Current(), 6030, 6014);
    case 6030: return walk_.Enter(skipped, Current(), 6030, 6014);
    case 6014:
      if (!skipped) {
        walk_.Skip(Current());
        return 6014;
      }
      // One module is complete. With four modules and three remaining the bar shows 25, and state
      // 6002 goes on with the next slot.
      ++current_;
      --remaining_;
      if (result.moduleCount > 0)
        Out().Progress((result.moduleCount - remaining_) * 100 / result.moduleCount);
      return 6002;
    case 6021: return skipped ? 6017 : 6022;
    case 6022: return 6023;
    case 6023: return 6017;
    case 6017:
      // The time query stands for the whole trace part: when it is skipped, status, count and
      // entries are passed over too.
      if (skipped) return 6037;
      traceSequence_ = 0;
      return 6018;
    case 6018: return 6019;
    case 6019: return 6020;
    case 6020:
      if (!skipped) return 6020;
      // Entries still outstanding when the loop ends count as a failure.
      if (traceRemaining_ > 0) {
        Out().Status(core::Format("Failed (%d/%d entries missing).", traceRemaining_, traceCount_));
        return kStateFailed;
      }
      if (Bit(12)) {
        Out().Progress(100);
        Out().Status(core::Format("Success (%d trace entries).", static_cast<int>(result.trace.size())));
      }
      return 6037;
    case 6037: return 6038;
    case 6038: return skipped ? kStateDone : 6039;
    case 6039: return skipped ? kStateDone : 6039;
    default: return kStateFailed;
  }
}

// Returns true when the error has been dealt with here by moving to another state.
bool UploadSequence::OnErrorReply(int state) {
  if (state == 6002 && slot < kSlots) {
    // One slot read: an error says the slot is empty.
    ++current_;
    --remaining_;
    Goto(6002);
    return true;
  }
  // The mapping query may fail: after the third try the upload goes on, and iwStart and owStart
  // keep the values they had.
  if (state == 6036 && Tries() >= 3) {
    Goto(6005);
    return true;
  }
  return false;
}

// Mapping, error text and parameter text are optional, so the sequence goes on or ends normally
// without them; in any other state the upload fails.
int UploadSequence::OutOfTries(int state) {
  if (state == 6036) return 6005;
  if (state == 6037) return 6038;
  if (state == 6038) return kStateDone;
  return kStateFailed;
}

void UploadSequence::Finished(bool success) {
  // After a failure the modules in question, the trace and the system lines are removed, so no
  // half-read data stays in result.
  if (success) return;
  result.moduleCount = 0;
  if (slot >= kSlots) {
    for (ModulePtr& m : result.modules) m.reset();
  } else if (slot >= 0) {
    result.modules[static_cast<std::size_t>(slot)].reset();
  }
  result.trace.clear();
  result.sysParamLines.clear();
  result.sysConfigLines.clear();
}

}  // namespace rio
