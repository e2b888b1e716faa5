// The operand, program, error and breakpoint commands on the image the scan shares: "D…" reads,
// "M…" writes (forcing inputs and outputs), "DP"/"SP"/"BP"/"RP", "B", "DF", "MF=", "BRS", "BRD",
// "BRC", "BRL" and commands joined by ";".
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "scan_internal.h"

namespace sim::scan {
namespace {

const std::string kAck = " ";

// One operand as the commands write it: letters, a number, an optional bit, and what follows.
struct Op {
  std::string area;  // upper case
  long number = -1;
  // -1 means no bit was named; the handlers take the bit path on bit >= 0.
  long bit = -1;
  bool block = false;      // "-": the block from the number on
  // Points into the caller's command text and must not outlive it.
  std::string_view rest;   // after the operand ("=5", ",ZV3,ZW3")
};

// Takes the leading digits off the front of s: "12.3" gives 12 and leaves ".3". It stops after
// nine digits so that v fits a 32-bit long; a tenth stays in s. Without a digit s is unchanged.
std::optional<long> Number(std::string_view& s) {
  std::size_t i = 0;
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i < 9) v = v * 10 + (s[i++] - '0');
  if (i == 0) return std::nullopt;
  s.remove_prefix(i);
  return v;
}

// Reads letters, number, bit and dash in that order: "m10.3=1" gives area M, number 10, bit 3 and
// rest "=1". A fifth letter stays in front of the number and so refuses the operand. Ranges are
// left to the caller.
std::optional<Op> ParseOp(std::string_view s) {
  Op op;
  while (!s.empty() && std::isalpha(static_cast<unsigned char>(s.front())) && op.area.size() < 4) {
    op.area += static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
    s.remove_prefix(1);
  }
  auto n = Number(s);
  if (op.area.empty() || !n) return std::nullopt;
  op.number = *n;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    auto b = Number(s);
    if (!b) return std::nullopt;
    op.bit = *b;
  }
  if (!s.empty() && s.front() == '-') {
    op.block = true;
    s.remove_prefix(1);
  }
  op.rest = s;
  return op;
}

// "=v" with v decimal (a leading minus allowed) or "$" hexadecimal, 16 bits.
std::optional<std::uint16_t> Value(std::string_view rest) {
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest.remove_prefix(1);
  const std::string text(rest);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long v = 0;
  if (text[0] == '$') v = std::strtol(text.c_str() + 1, &end, 16);
  else v = std::strtol(text.c_str(), &end, 10);
  // *end refuses trailing characters. A lone "$" needs its own test because strtol then stops at
  // the terminator. The range takes signed and unsigned spellings of a word, so -1 and 65535 both
  // store 0xFFFF.
  if (*end || (text[0] == '$' && text.size() == 1) || v < -32768 || v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// A word area: its base, the number of words and the size of an element.
struct Area {
  std::uint16_t base;
  long count;
  std::uint16_t stride;
};

std::optional<Area> WordArea(const std::string& a) {
  if (a == "EW" || a == "E") return Area{image::kInputs, 256, 2};
  if (a == "AW" || a == "A") return Area{image::kOutputs, 256, 2};
  if (a == "MW" || a == "M") return Area{image::kFlags, 10000, 2};
  if (a == "R") return Area{image::kRegisters, 256, 2};
  // A counter takes 6 bytes: its own byte at 0, ZV at 2, ZW at 4. Timers below use the same
  // offsets in 10 bytes.
  if (a == "Z") return Area{image::kCounters, 256, 6};
  if (a == "ZV") return Area{image::kCounters + 2, 256, 6};
  if (a == "ZW") return Area{image::kCounters + 4, 256, 6};
  if (a == "T" || a == "TS" || a == "TE" || a == "TA") return Area{image::kTimers, 256, 10};
  if (a == "TV") return Area{image::kTimers + 2, 256, 10};
  if (a == "TW") return Area{image::kTimers + 4, 256, 10};
  return std::nullopt;
}

// ZW3 lies at kCounters + 4 + 3 * 6 = kCounters + 22. Check n against count first, as the cast
// would silently wrap an address beyond 16 bits.
std::uint16_t At(const Area& area, long n) { return static_cast<std::uint16_t>(area.base + area.stride * n); }

bool BitArea(const std::string& a) { return a == "E" || a == "A" || a == "M"; }

// Takes F and P first, as they have no word area, then a named bit, then a block, then the areas
// with a reply shape of their own; what is left is a plain word.
Reply Read(ScanImpl& s, std::string_view args) {
  kernel::Kernel& k = s.K();
  if (args == "F") return Reply::Ok(s.ErrorText());
  auto op = ParseOp(args);
  if (!op) return Reply::Fail("Syntax error");
  if (op->area == "P") {
    if (op->number > 63) return Reply::Fail("Invalid operand");
    return Reply::Ok(s.ProgramText(static_cast<int>(op->number)));
  }
  auto area = WordArea(op->area);
  if (!area || op->number >= area->count) return Reply::Fail("Invalid operand");
  const std::uint16_t at = At(*area, op->number);
  if (op->bit >= 0) {
    if (!BitArea(op->area) || op->bit > 15) return Reply::Fail("Invalid operand");
    // Bit 11 is in the second byte, 11 / 8 = 1, under mask 1 << 3 = 8.
    return Reply::Ok(k.ReadBit(static_cast<std::uint16_t>(at + op->bit / 8), static_cast<std::uint8_t>(1 << (op->bit % 8)))
                         ? "=1"
                         : "=0");
  }
  if (op->block) {
    if (op->area != "EW" && op->area != "AW" && op->area != "MW" && op->area != "R") return Reply::Fail("Syntax error");
    std::string text;
    // At most 16 words and never past the area: "MW9995-" returns five.
    for (long n = op->number; n < area->count && n < op->number + 16; ++n) text += "=" + std::to_string(k.ReadWord(At(*area, n)));
    return Reply::Ok(text);
  }
  if (op->area == "Z") {
    return Reply::Ok("=" + std::to_string(k.ReadByte(at)) + "=" + std::to_string(k.ReadWord(static_cast<std::uint16_t>(at + 2))) +
                     "=" + std::to_string(k.ReadWord(static_cast<std::uint16_t>(at + 4))) + ",");
  }
  if (op->area == "TS") {
    char buf[48];
    const unsigned flags = k.ReadByte(at) | k.TimerModeBits(static_cast<int>(op->number));
    std::snprintf(buf, sizeof buf, "=$%02X,%u,%u,0", flags, k.ReadWord(static_cast<std::uint16_t>(at + 2)),
                  k.ReadWord(static_cast<std::uint16_t>(at + 4)));
    return Reply::Ok(buf);
  }
  if (op->area == "T") return Reply::Ok(k.ReadBit(at, 1) ? "=1" : "=0");
  // E, A and M get here only without a bit, and name no value then; TE and TA can only be written.
  if (op->area == "E" || op->area == "A" || op->area == "M" || op->area == "TE" || op->area == "TA")
    return Reply::Fail("Syntax error");
  return Reply::Ok("=" + std::to_string(k.ReadWord(at)));
}

// Area, number and value are checked before anything is written, so a refused command leaves the
// image and the forces as they were.
Reply Modify(ScanImpl& s, std::string_view args) {
  kernel::Kernel& k = s.K();
  if (args.size() >= 2 && (args[0] == 'F' || args[0] == 'f') && args[1] == '=') {
    auto v = Value(args.substr(1));
    if (!v) return Reply::Fail("Syntax error");
    if (*v == 0) s.ClearError();
    else s.SetErrorWord(*v);
    return Reply::Ok(kAck);
  }
  auto op = ParseOp(args);
  if (!op) return Reply::Fail("Syntax error");
  std::string a = op->area;
  // Forcing: "EF", "AF" (bits) and "EWF", "AWF" (words); "N" releases.
  bool force = false;
  // Dropping the F turns "EWF" into "EW", so the address lookup below serves forced and plain
  // writes alike.
  if (a == "EF" || a == "AF" || a == "EWF" || a == "AWF") {
    force = true;
    a.erase(a.size() - 1);
  }
  auto area = WordArea(a);
  if (!area || op->number >= area->count) return Reply::Fail("Invalid operand");
  const std::uint16_t at = At(*area, op->number);
  // Recognised here because Value refuses the N; without a forcing area the command is still
  // refused there.
  const bool release = op->rest == "=N" || op->rest == "=n";
  if (op->bit >= 0) {
    if (!BitArea(a) || op->bit > 15) return Reply::Fail("Invalid operand");
    const std::uint16_t byte = static_cast<std::uint16_t>(at + op->bit / 8);
    const std::uint8_t mask = static_cast<std::uint8_t>(1 << (op->bit % 8));
    if (force && release) {
      s.Release(byte, mask);
      return Reply::Ok(kAck);
    }
    auto v = Value(op->rest);
    if (!v || *v > 1) return Reply::Fail("Syntax error");
    if (force) s.Force(byte, mask, *v != 0);
    else k.WriteBit(byte, mask, *v != 0);
    return Reply::Ok(kAck);
  }
  if (force && release) {
    s.Release(at, 0xFF), s.Release(static_cast<std::uint16_t>(at + 1), 0xFF);
    return Reply::Ok(kAck);
  }
  auto v = Value(op->rest);
  if (!v) return Reply::Fail("Syntax error");
  if (force) {
    if (a != "EW" && a != "AW") return Reply::Fail("Invalid operand");
    // Forces are set bit by bit, low byte first. For 0x0102 that is bit 1 in the first byte and
    // bit 0 in the second, with the other fourteen bits forced to 0.
    for (int b = 0; b < 16; ++b)
      s.Force(static_cast<std::uint16_t>(at + b / 8), static_cast<std::uint8_t>(1 << (b % 8)), (*v >> b) & 1);
    return Reply::Ok(kAck);
  }
  if (a == "Z") {
    k.WriteByte(at, static_cast<std::uint8_t>(*v));
  } else if (a == "T" || a == "TE" || a == "TA") {
    // 0 resets; 1 starts the pulse, the on delay or the off delay; another value is the status.
    if (*v == 0) k.TimerService(kernel::kTimerReset, static_cast<int>(op->number));
    else if (*v == 1 && a == "T") k.TimerService(kernel::kTimerStart, static_cast<int>(op->number));
    else if (*v == 1) {
      k.WriteByte(at, static_cast<std::uint8_t>(k.ReadByte(at) | 2));
      k.TimerService(a == "TE" ? kernel::kTimerOnDelay : kernel::kTimerOffDelay, static_cast<int>(op->number));
    } else if (a == "T") k.WriteByte(at, static_cast<std::uint8_t>(*v));
    else return Reply::Fail("Syntax error");
  } else if (a == "E" || a == "A" || a == "M" || a == "TS") {
    return Reply::Fail("Syntax error");
  } else {
    k.WriteWord(at, *v);
  }
  // Puts the forces back over what was just written, so a word write does not undo a forced bit.
  s.ApplyForces();
  return Reply::Ok(kAck);
}

// The number must fill the whole argument: "5" passes, "5x" and "64" do not. args is a copy, so
// the caller's view stays as it was.
std::optional<int> ProgramNumber(std::string_view args) {
  auto n = Number(args);
  if (!n || !args.empty() || *n > 63) return std::nullopt;
  return static_cast<int>(*n);
}

// "p,s,f" in decimal.
std::optional<Breakpoint> ParseBreakpoint(std::string_view args) {
  Breakpoint b;
  long v[3];
  for (int i = 0; i < 3; ++i) {
    auto n = Number(args);
    if (!n) return std::nullopt;
    v[i] = *n;
    if (i < 2) {
      if (args.empty() || args.front() != ',') return std::nullopt;
      args.remove_prefix(1);
    }
  }
  // Number takes no sign, so upper limits are enough. Anything after the third number refuses the
  // whole text.
  if (!args.empty() || v[0] > 63 || v[1] > 255 || v[2] > 0xFFFF) return std::nullopt;
  b.program = static_cast<int>(v[0]), b.step = static_cast<int>(v[1]), b.flags = static_cast<unsigned>(v[2]);
  return b;
}

// Commands joined by ";" run one after the other; the first error ends them.
Handler Joinable(Handler h) {
  // Each part goes back through Execute as a full command with its own name. No part contains a
  // ";", so the second pass does not split again. For "SP1;SP99;RP2" program 1 stops, 99 is
  // refused and RP2 is not run; what ran before stays done. Empty parts are skipped.
  return [h = std::move(h)](Request& r) {
    if (r.command.find(';') == std::string_view::npos) return h(r);
    std::string_view rest = r.command;
    Reply last = Reply::Ok(kAck);
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view part = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      if (part.empty()) continue;
      last = r.controller.Execute(r.transport, part);
      if (last.kind == Reply::Kind::Error) return last;
    }
    return last;
  };
}

}  // namespace

// Each handler holds a copy of the shared pointer, so scan lives at least as long as the handlers
// do.
void RegisterOperandCommands(Controller& c, std::shared_ptr<ScanImpl> scan) {
  CommandTable& t = c.Commands();
  t.Register("D", [scan](Request& r) { return Read(*scan, r.args); });
  t.Register("DF", [scan](Request& r) {
    if (!r.args.empty()) return Reply::Fail("Syntax error");
    return Reply::Ok(scan->ErrorText());
  });
  t.Register("M", [scan](Request& r) { return Modify(*scan, r.args); });
  t.Register("B", [scan](Request& r) {
    if (!r.args.empty()) return Reply::Fail("Unknown command");
    scan->Break();
    if (r.model.runState == RunState::Running) r.model.runState = RunState::Break;
    return Reply::Ok(kAck);
  });
  // One builder for SP, BP and RP; the letter chooses the action, and the controller becomes
  // Running only after RunProgram has accepted the program.
  auto program = [scan](char what) {
    return Joinable([scan, what](Request& r) {
      auto n = ProgramNumber(r.args);
      if (!n) return Reply::Fail("Invalid operand");
      if (what == 'S') scan->StopProgram(*n);
      else if (what == 'B') scan->HaltProgram(*n, kStopped);
      else if (!scan->RunProgram(*n)) return Reply::Fail("Program not loaded");
      else r.model.runState = RunState::Running;  // a program runs: so does the controller
      return Reply::Ok(kAck);
    });
  };
  t.Register("SP", program('S'));
  t.Register("BP", program('B'));
  t.Register("RP", program('R'));
  t.Register("BRS", Joinable([scan](Request& r) {
    auto b = ParseBreakpoint(r.args);
    // Flags need a bit other than 0x8000: 32768 alone is refused, 32769 passes.
    if (!b || (b->flags & ~0x8000u) == 0) return Reply::Fail("Syntax error");
    for (Breakpoint& o : scan->breakpoints) {
      if (o.program == b->program && o.step == b->step) {
        // A second BRS on the same program and step merges, 1 and then 2 giving 3, so a pair
        // appears once in the list.
        o.flags |= b->flags;
        return Reply::Ok(kAck);
      }
    }
    // Checked after the merge, so a full list still accepts more flags for a known step.
    if (scan->breakpoints.size() >= 16) return Reply::Fail("Too many breakpoints");
    scan->breakpoints.push_back(*b);
    return Reply::Ok(kAck);
  }));
  t.Register("BRD", Joinable([scan](Request& r) {
    auto b = ParseBreakpoint(r.args);
    if (!b) return Reply::Fail("Syntax error");
    auto& v = scan->breakpoints;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it->program == b->program && it->step == b->step) {
        // Takes away only the named flags: 3 less 1 leaves 2 and the entry stays. It goes once
        // nothing but 0x8000 is left. A step without a breakpoint is acknowledged too.
        it->flags &= ~b->flags;
        if ((it->flags & ~0x8000u) == 0) v.erase(it);
        // Needed right after erase, which has invalidated the iterator.
        break;
      }
    }
    return Reply::Ok(kAck);
  }));
  t.Register("BRC", Joinable([scan](Request&) {
    scan->breakpoints.clear();
    return Reply::Ok(kAck);
  }));
  t.Register("BRL", [scan](Request&) {
    std::string text = "=" + std::to_string(scan->breakpoints.size());
    // The index is only the position, so it shifts when BRD removes an earlier entry. A single
    // breakpoint 3,12,1 lists as "=1" and then "0,3,12,1" on a new line.
    int i = 0;
    for (const Breakpoint& b : scan->breakpoints)
      text += "\n" + std::to_string(i++) + "," + std::to_string(b.program) + "," + std::to_string(b.step) + "," +
              std::to_string(b.flags);
    return Reply::Ok(text);
  });
  t.Register("YF", [scan](Request&) {
    scan->ReleaseAll();
    return Reply::Ok(kAck);
  });
}

}  // namespace sim::scan
