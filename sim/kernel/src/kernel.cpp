#include "kernel/kernel.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>

namespace kernel {
namespace {

// Real-mode layout of the stand-in. The module runs with CS = 0 so that linear addresses and
// offsets agree for the code; data lives in segments of its own.
constexpr std::uint32_t kStubs = 0x0100;      // 0000:0100 service stubs, 8 bytes apart
constexpr std::uint32_t kStubSize = 24;
constexpr std::uint16_t kResultCell = 0x8000;  // 0000:8000, a page apart from the code
constexpr std::uint16_t kFlagsCell = 0x8002;
constexpr std::uint32_t kServiceInt = 0x60;
constexpr std::uint32_t kSentinel = 0x0FF0;   // 0000:0FF0 return address of the kernel's far call
constexpr std::uint32_t kModule = 0x1000;     // 0000:1000 header, code follows at 0000:1080
constexpr std::uint16_t kImageSeg = 0x2000;   // operand image
constexpr std::uint16_t kArgSeg = 0x3000;     // argument record
constexpr std::uint16_t kStackSeg = 0x4000;
constexpr std::uint16_t kFieldbusSeg = 0x5000;
constexpr std::uint16_t kSentenceSeg = 0x6000;
constexpr std::uint32_t kMemSize = 0x70000;
constexpr std::uint16_t kStackTop = 0xFFF0;
constexpr std::size_t kImageSize = 27298;
// A scan that runs away (a module looping) ends the emulation instead of hanging the caller.
constexpr std::uint64_t kScanTimeoutUs = 10'000'000;
constexpr std::size_t kScanInstructionLimit = 5'000'000;

// Fieldbus tables inside the fieldbus segment.
constexpr std::uint16_t kFbInTable = 0x0000;
constexpr std::uint16_t kFbOutTable = 0x0200;
constexpr std::uint16_t kFbInData = 0x1000;
constexpr std::uint16_t kFbOutData = 0x3000;
constexpr std::uint16_t kFbModuleBytes = 64;

struct Slot {
  std::uint16_t slot;
  int argWords;  // removed by the service with retf
};
constexpr Slot kSlots[] = {{kStartCmp, 1},     {kTimer, 2},     {kCallCfm, 1},       {kReadSpecial, 1},
                           {kWriteSpecial, 2}, {kStartFlag, 0}, {kProgramStatus, 2}, {kError, 1}};

std::uint32_t Linear(std::uint16_t seg, std::uint16_t off) { return (std::uint32_t(seg) << 4) + off; }

}  // namespace

struct Kernel::Impl {
  uc_engine* uc = nullptr;
  uc_hook memHook = 0, intrHook = 0;
  std::string fault;
  bool loaded = false;
};

struct Hooks {
  static void Mem(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user) {
    static_cast<Kernel*>(user)->CheckAccess(type == UC_MEM_WRITE, address, size, value);
  }
  static void Intr(uc_engine* uc, std::uint32_t intno, void* user) {
    auto* k = static_cast<Kernel*>(user);
    if (intno >= kServiceInt && intno < kServiceInt + sizeof kSlots / sizeof kSlots[0]) {
      k->Service(kSlots[intno - kServiceInt].slot);
      return;
    }
    k->impl_->fault = "CPU interrupt " + std::to_string(intno) + (intno == 0 ? " (divide error)" : "");
    uc_emu_stop(uc);
  }
};

Kernel::Kernel() : impl_(std::make_unique<Impl>()) {
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &impl_->uc) != UC_ERR_OK) {
    impl_->uc = nullptr;
    return;
  }
  uc_mem_map(impl_->uc, 0, kMemSize, UC_PROT_ALL);
  // Stubs: int 60h+i lets the host serve the call; results come back through memory cells:
  // mov al/ax,cs:[result]; ES:DI are left at 0:0 (a service need not keep them); then
  // test byte cs:[flags],1 leaves the flags in a state that changes from call to call, and
  // retf N removes the arguments.
  for (std::size_t i = 0; i < sizeof kSlots / sizeof kSlots[0]; ++i) {
    std::vector<std::uint8_t> stub = {0xCD, static_cast<std::uint8_t>(kServiceInt + i)};
    if (kSlots[i].slot == kStartFlag) stub.insert(stub.end(), {0x2E, 0xA0, kResultCell & 0xFF, kResultCell >> 8});
    if (kSlots[i].slot == kReadSpecial) stub.insert(stub.end(), {0x2E, 0xA1, kResultCell & 0xFF, kResultCell >> 8});
    stub.insert(stub.end(), {0x31, 0xFF, 0x8E, 0xC7});  // xor di,di; mov es,di: callers reload ES:DI
    stub.insert(stub.end(), {0x2E, 0xF6, 0x06, kFlagsCell & 0xFF, kFlagsCell >> 8, 0x01});
    if (kSlots[i].argWords) stub.insert(stub.end(), {0xCA, static_cast<std::uint8_t>(kSlots[i].argWords * 2), 0});
    else stub.push_back(0xCB);
    uc_mem_write(impl_->uc, kStubs + kStubSize * i, stub.data(), stub.size());
  }
  std::uint8_t hlt = 0xF4;
  uc_mem_write(impl_->uc, kSentinel, &hlt, 1);
  // Reads are watched after the fact: a plain read hook breaks far returns in unicorn 2.0.
  uc_hook_add(impl_->uc, &impl_->memHook, UC_HOOK_MEM_READ_AFTER | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Hooks::Mem),
              this, Linear(kImageSeg, 0), Linear(kImageSeg, 0) + kImageSize - 1);
  uc_hook_add(impl_->uc, &impl_->intrHook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::Intr), this, 1, 0);
  // Fieldbus tables: far pointers to each module's data.
  for (int m = 0; m < 100; ++m) {
    std::uint16_t in[2] = {static_cast<std::uint16_t>(kFbInData + m * kFbModuleBytes), kFieldbusSeg};
    std::uint16_t out[2] = {static_cast<std::uint16_t>(kFbOutData + m * kFbModuleBytes), kFieldbusSeg};
    uc_mem_write(impl_->uc, Linear(kFieldbusSeg, kFbInTable + 4 * m), in, 4);
    uc_mem_write(impl_->uc, Linear(kFieldbusSeg, kFbOutTable + 4 * m), out, 4);
  }
}

Kernel::~Kernel() {
  if (impl_->uc) uc_close(impl_->uc);
}

bool Kernel::Load(const std::vector<std::uint8_t>& object, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!impl_->uc) return fail("no emulator");
  if (object.size() < 128 || object[0] != 0xEB || object[1] != 0x7E) return fail("no module object");
  std::size_t mapAt = object[0x18] | (object[0x19] << 8);
  std::size_t mapSize = object[0x1A] | (object[0x1B] << 8);
  if (mapAt < 128 || mapSize != kImageSize || object.size() < mapAt + mapSize) return fail("no operand-use map");
  std::vector<std::uint8_t> head(object.begin(), object.begin() + static_cast<std::ptrdiff_t>(mapAt));
  useMap_.assign(object.begin() + static_cast<std::ptrdiff_t>(mapAt),
                 object.begin() + static_cast<std::ptrdiff_t>(mapAt + mapSize));
  auto put = [&](std::size_t at, std::uint16_t off, std::uint16_t seg) {
    head[at] = off & 0xFF, head[at + 1] = off >> 8, head[at + 2] = seg & 0xFF, head[at + 3] = seg >> 8;
  };
  put(0x08, 0, kImageSeg);
  put(0x0C, 0, kSentenceSeg);
  for (std::size_t i = 0; i < sizeof kSlots / sizeof kSlots[0]; ++i)
    put(kSlots[i].slot, static_cast<std::uint16_t>(kStubs + kStubSize * i), 0);
  put(0x68, kFbInTable, kFieldbusSeg);
  put(0x6C, kFbOutTable, kFieldbusSeg);
  if (kModule + head.size() > 0x10000) return fail("module too large for the stand-in");
  uc_mem_write(impl_->uc, kModule, head.data(), head.size());
  std::vector<std::uint8_t> zero(kImageSize, 0);
  uc_mem_write(impl_->uc, Linear(kImageSeg, 0), zero.data(), zero.size());
  impl_->loaded = true;
  return true;
}

void Kernel::SetProgramNumber(std::uint16_t n) {
  program_ = n;
  std::uint8_t rec[0x24] = {};
  rec[0x22] = n & 0xFF;
  rec[0x23] = n >> 8;
  uc_mem_write(impl_->uc, Linear(kArgSeg, 0), rec, sizeof rec);
}

void Kernel::Start() {
  running_ = true;
  startFlag_ = true;
  WriteByte(static_cast<std::uint16_t>(23072 + 2 * program_), 3);
}

ScanResult Kernel::Scan() {
  ScanResult r;
  if (!impl_->loaded || !impl_->uc) {
    r.error = "nothing loaded";
    return r;
  }
  if (!running_) return r;
  r.ran = true;
  uc_engine* uc = impl_->uc;
  impl_->fault.clear();
  // Far call with one far-pointer argument: push segment, offset, then CS:IP of the return.
  std::uint16_t sp = kStackTop;
  std::uint16_t frame[4] = {static_cast<std::uint16_t>(kSentinel), 0, 0, kArgSeg};
  sp = static_cast<std::uint16_t>(sp - sizeof frame);
  uc_mem_write(uc, Linear(kStackSeg, sp), frame, sizeof frame);
  int cs = 0, ss = kStackSeg, spv = sp, ds = 0x0777, es = 0x0888;
  int bp = 0x1234, si = 0x5678, di = 0x9ABC, ax = 0xDEAD, bx = 0xBEEF, cx = 0x1111, dx = 0x2222;
  int eflags = 0x0002;  // direction flag clear
  uc_reg_write(uc, UC_X86_REG_CS, &cs);
  uc_reg_write(uc, UC_X86_REG_SS, &ss);
  uc_reg_write(uc, UC_X86_REG_SP, &spv);
  uc_reg_write(uc, UC_X86_REG_DS, &ds);
  uc_reg_write(uc, UC_X86_REG_ES, &es);
  uc_reg_write(uc, UC_X86_REG_BP, &bp);
  uc_reg_write(uc, UC_X86_REG_SI, &si);
  uc_reg_write(uc, UC_X86_REG_DI, &di);
  uc_reg_write(uc, UC_X86_REG_AX, &ax);
  uc_reg_write(uc, UC_X86_REG_BX, &bx);
  uc_reg_write(uc, UC_X86_REG_CX, &cx);
  uc_reg_write(uc, UC_X86_REG_DX, &dx);
  uc_reg_write(uc, UC_X86_REG_EFLAGS, &eflags);
  uc_err err = uc_emu_start(uc, kModule, kSentinel, kScanTimeoutUs, kScanInstructionLimit);
  startFlag_ = false;
  if (err != UC_ERR_OK) {
    r.error = std::string("emulation stopped: ") + uc_strerror(err);
    return r;
  }
  if (!impl_->fault.empty()) {
    r.error = impl_->fault;
    return r;
  }
  int ip = 0, spAfter = 0, bpA = 0, siA = 0, diA = 0, dsA = 0;
  uc_reg_read(uc, UC_X86_REG_IP, &ip);
  uc_reg_read(uc, UC_X86_REG_SP, &spAfter);
  uc_reg_read(uc, UC_X86_REG_BP, &bpA);
  uc_reg_read(uc, UC_X86_REG_SI, &siA);
  uc_reg_read(uc, UC_X86_REG_DI, &diA);
  uc_reg_read(uc, UC_X86_REG_DS, &dsA);
  if ((ip & 0xFFFF) != kSentinel) {
    r.error = "module did not return (ip " + std::to_string(ip) + ")";
    return r;
  }
  if ((spAfter & 0xFFFF) != kStackTop) {
    r.error = "argument not removed: sp " + std::to_string(spAfter & 0xFFFF);
    return r;
  }
  if ((bpA & 0xFFFF) != bp || (siA & 0xFFFF) != si || (diA & 0xFFFF) != di || (dsA & 0xFFFF) != ds) {
    r.error = "BP, SI, DI or DS not kept";
    return r;
  }
  r.ok = true;
  return r;
}

void Kernel::Service(std::uint16_t slot) {
  uc_engine* uc = impl_->uc;
  int sp = 0, ss = 0, eflags = 0;
  uc_reg_read(uc, UC_X86_REG_SP, &sp);
  uc_reg_read(uc, UC_X86_REG_SS, &ss);
  uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
  int words = 0;
  for (const Slot& s : kSlots)
    if (s.slot == slot) words = s.argWords;
  std::uint16_t raw[4] = {};
  if (words) uc_mem_read(uc, Linear(static_cast<std::uint16_t>(ss), static_cast<std::uint16_t>(sp + 4)), raw,
                         2 * static_cast<std::size_t>(words));
  ServiceRecord rec;
  rec.slot = slot;
  for (int i = words - 1; i >= 0; --i) rec.args.push_back(raw[i]);  // push order
  calls_.push_back(rec);
  auto arg = [&](int i) { return rec.args[static_cast<std::size_t>(i)]; };
  switch (slot) {
    case kStartFlag: {
      std::uint16_t v = startFlag_ ? 1 : 0;
      uc_mem_write(uc, kResultCell, &v, 2);
      break;
    }
    case kReadSpecial: {
      int n = arg(0);
      std::uint16_t v = (n >= 32 && n <= 38) ? special[static_cast<std::size_t>(n - 32)] : 0;
      uc_mem_write(uc, kResultCell, &v, 2);
      break;
    }
    case kWriteSpecial: {
      int n = arg(0);
      if (n >= 32 && n <= 38) special[static_cast<std::size_t>(n - 32)] = arg(1);
      break;
    }
    case kError: WriteWord(25760, arg(0)); break;
    case kProgramStatus: {
      std::uint16_t n = arg(0), status = arg(1);
      if (n < 64) WriteByte(static_cast<std::uint16_t>(23072 + 2 * n), status & 3);
      if (n == program_) {
        bool run = (status & 2) != 0;
        if (run && !running_) startFlag_ = true;
        running_ = run;
      }
      break;
    }
    case kTimer: {
      std::uint16_t mode = arg(0), t = arg(1);
      if (t > 255) break;
      std::uint16_t base = static_cast<std::uint16_t>(23200 + 10 * t);
      if (mode == kTimerReset) {
        timers_[t].active = false;
        WriteByte(base, ReadByte(base) & 0xFC);
        WriteWord(static_cast<std::uint16_t>(base + 4), 0);
        break;
      }
      timers_[t].active = true;
      timers_[t].mode = mode;
      WriteWord(static_cast<std::uint16_t>(base + 4), ReadWord(static_cast<std::uint16_t>(base + 2)));
      if (mode == kTimerStart) WriteByte(base, ReadByte(base) | 1);
      if (ReadWord(static_cast<std::uint16_t>(base + 4)) == 0) Expire(t);
      break;
    }
    default: break;  // start CMP and call CFM are recorded only
  }
  // ZF after the stub: alternating when scrambling, else the module's ZF as it came in
  flagsToggle_ = !flagsToggle_;
  std::uint8_t cell = scrambleFlags ? (flagsToggle_ ? 1 : 0) : ((eflags & 0x40) ? 0 : 1);
  uc_mem_write(uc, kFlagsCell, &cell, 1);
}

void Kernel::Expire(int t) {
  std::uint16_t base = static_cast<std::uint16_t>(23200 + 10 * t);
  timers_[static_cast<std::size_t>(t)].active = false;
  std::uint8_t st = ReadByte(base);
  switch (timers_[static_cast<std::size_t>(t)].mode) {
    case kTimerStart: st &= 0xFE; break;                     // the pulse ends
    case kTimerOnDelay: if (st & 2) st |= 1; break;          // output on while the start mark stands
    case kTimerOffDelay: if (!(st & 2)) st &= 0xFE; break;   // output off unless the input came back
    default: break;
  }
  WriteByte(base, st);
}

void Kernel::AdvanceTime(unsigned hundredths) {
  for (int t = 0; t < 256; ++t) {
    if (!timers_[static_cast<std::size_t>(t)].active) continue;
    std::uint16_t tw = static_cast<std::uint16_t>(23200 + 10 * t + 4);
    unsigned v = ReadWord(tw);
    v = v > hundredths ? v - hundredths : 0;
    WriteWord(tw, static_cast<std::uint16_t>(v));
    if (v == 0) Expire(t);
  }
}

void Kernel::CheckAccess(bool write, std::uint64_t address, int size, std::int64_t value) {
  std::uint32_t off = static_cast<std::uint32_t>(address - Linear(kImageSeg, 0));
  char buf[160];
  if (!write) {
    // A read must start on a byte the map declares (a word read of a program word covers the
    // status byte and its neighbour).
    if (off < useMap_.size() && useMap_[off] == 0) {
      std::snprintf(buf, sizeof buf, "read of %d byte(s) at image offset %u not in the use map", size, off);
      violations_.push_back(buf);
    }
    return;
  }
  for (int i = 0; i < size; ++i) {
    std::uint32_t o = off + static_cast<std::uint32_t>(i);
    if (o >= useMap_.size()) continue;
    std::uint8_t old = 0;
    uc_mem_read(impl_->uc, address + static_cast<std::uint64_t>(i), &old, 1);
    std::uint8_t now = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    std::uint8_t changed = old ^ now;
    if (useMap_[o] == 0 || (changed & ~useMap_[o])) {
      std::snprintf(buf, sizeof buf, "write at image offset %u changes bits %02X, map declares %02X", o, changed,
                    useMap_[o]);
      violations_.push_back(buf);
    }
  }
}

std::uint8_t Kernel::ReadByte(std::uint16_t off) const {
  std::uint8_t v = 0;
  uc_mem_read(impl_->uc, Linear(kImageSeg, off), &v, 1);
  return v;
}
std::uint16_t Kernel::ReadWord(std::uint16_t off) const {
  std::uint8_t v[2] = {};
  uc_mem_read(impl_->uc, Linear(kImageSeg, off), v, 2);
  return static_cast<std::uint16_t>(v[0] | (v[1] << 8));
}
void Kernel::WriteByte(std::uint16_t off, std::uint8_t v) { uc_mem_write(impl_->uc, Linear(kImageSeg, off), &v, 1); }
void Kernel::WriteWord(std::uint16_t off, std::uint16_t v) {
  std::uint8_t b[2] = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
  uc_mem_write(impl_->uc, Linear(kImageSeg, off), b, 2);
}
void Kernel::WriteBit(std::uint16_t off, std::uint8_t mask, bool on) {
  std::uint8_t v = ReadByte(off);
  WriteByte(off, on ? (v | mask) : (v & ~mask));
}

std::uint8_t Kernel::FieldbusInput(int module, int byte) const {
  std::uint8_t v = 0;
  uc_mem_read(impl_->uc, Linear(kFieldbusSeg, static_cast<std::uint16_t>(kFbInData + module * kFbModuleBytes + byte)),
              &v, 1);
  return v;
}
void Kernel::SetFieldbusInput(int module, int byte, std::uint8_t v) {
  uc_mem_write(impl_->uc, Linear(kFieldbusSeg, static_cast<std::uint16_t>(kFbInData + module * kFbModuleBytes + byte)),
               &v, 1);
}
std::uint8_t Kernel::FieldbusOutput(int module, int byte) const {
  std::uint8_t v = 0;
  uc_mem_read(impl_->uc,
              Linear(kFieldbusSeg, static_cast<std::uint16_t>(kFbOutData + module * kFbModuleBytes + byte)), &v, 1);
  return v;
}

std::uint16_t Kernel::HeaderWord(std::uint16_t off) const {
  std::uint8_t v[2] = {};
  uc_mem_read(impl_->uc, kModule + off, v, 2);
  return static_cast<std::uint16_t>(v[0] | (v[1] << 8));
}

}  // namespace kernel
