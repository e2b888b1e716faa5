/*
 * Runs 16-bit x86 modules in a Unicorn real-mode emulator and plays the host they expect around
 * them. AddModule copies a module into emulated memory with its header pointers patched, and Call
 * enters it through a small trampoline. When the module calls a header pointer it lands on a stub
 * that raises an interrupt; Hooks passes that to Service, CfmEnter or CfmLeave, which answer
 * through memory cells the stub reads. Memory hooks compare accesses with the running module's use
 * map and own areas. The first fault given to Stop ends the emulation, and Call turns it into a
 * ScanResult, on which ScanProgram stops the program.
 */
#include "kernel/kernel.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kernel {
namespace {

// Real-mode layout of the stand-in. Each module sits in a segment of its own with its header at
// offset 0; data lives in segments of their own.
constexpr std::uint32_t kStubs = 0x0100;      // 0000:0100 service stubs
// Stub i starts at 0x100 + 48 * i. The longest one, for kCallCfm, takes 40 bytes, so a longer stub
// needs a larger value here. Eight stubs end at 0x280, well below the trampoline.
constexpr std::uint32_t kStubSize = 48;
constexpr std::uint32_t kTrampoline = 0x0F00;  // call far module:0000, then the return point
// The far call takes five bytes: opcode, offset, segment. Emulation is told to stop at the address
// behind it, so arriving here means the module returned.
constexpr std::uint32_t kReturn = kTrampoline + 5;
constexpr std::uint32_t kNullCfm = 0x0FE0;     // retf 4: a CFM that is not loaded
constexpr std::uint16_t kResultCell = 0x8000;  // 0000:8000, a page apart from the code
constexpr std::uint16_t kFlagsCell = 0x8002;
constexpr std::uint16_t kCfmTarget = 0x8004;   // far pointer the CFM stub calls
constexpr std::uint16_t kCfmArgument = 0x8008;  // far pointer it passes
constexpr std::uint32_t kServiceInt = 0x60;
constexpr std::uint32_t kCfmReturnInt = 0x6F;
constexpr std::uint16_t kImageSeg = 0x2000;   // operand image
// The segment of these records is the same for all 64 programs; the offset tells them apart,
// program 2 having 0x60.
constexpr std::uint16_t kArgSeg = 0x3000;     // argument records, 0x30 bytes a program
constexpr std::uint16_t kArgStride = 0x30;
constexpr std::uint16_t kStackSeg = 0x4000;
constexpr std::uint16_t kFieldbusSeg = 0x5000;
constexpr std::uint16_t kSentenceSeg = 0x6000;
// Leaves 0x90000 bytes for the modules of a project together, each rounded up to 16 bytes.
constexpr std::uint32_t kModules = 0x70000;   // modules, one after the other, up to 1 MiB
constexpr std::uint32_t kMemSize = 0x100000;
constexpr std::uint16_t kStackTop = 0xFFF0;
constexpr std::size_t kMaxCfmDepth = 16;

// Fieldbus tables inside the fieldbus segment.
constexpr std::uint16_t kFbInTable = 0x0000;
constexpr std::uint16_t kFbOutTable = 0x0200;
constexpr std::uint16_t kFbInData = 0x1000;
constexpr std::uint16_t kFbOutData = 0x3000;
// 100 blocks of 64 bytes take 0x1900, so inputs end at 0x2900, before the outputs at 0x3000.
constexpr std::uint16_t kFbModuleBytes = 64;

// The position of an entry in kSlots also gives its interrupt number and its stub address, so the
// three stay in step.
struct Slot {
  std::uint16_t slot;
  int argWords;  // removed by the service with retf
};
// Hooks::Intr expects kCallCfm at index 2 (int 62h). Moving that entry means changing the test
// there too.
constexpr Slot kSlots[] = {{kStartCmp, 1},     {kTimer, 2},     {kCallCfm, 1},       {kReadSpecial, 1},
                           {kWriteSpecial, 2}, {kStartFlag, 0}, {kProgramStatus, 2}, {kError, 1}};
constexpr std::size_t kSlotCount = sizeof kSlots / sizeof kSlots[0];

// Real-mode address arithmetic: segment times 16 plus offset, so 2000:0010 becomes 0x20010.
std::uint32_t Linear(std::uint16_t seg, std::uint16_t off) { return (std::uint32_t(seg) << 4) + off; }
constexpr std::uint32_t kImageBase = std::uint32_t(kImageSeg) << 4;

}  // namespace

// Emulator state kept out of the header, so that users of kernel.h need not include Unicorn.
struct Kernel::Impl {
  uc_engine* uc = nullptr;
  uc_hook readHook = 0, writeHook = 0, intrHook = 0;
  // Call takes a non-empty text as the sign that a hook stopped the run, so a fault without a text
  // would go unnoticed.
  std::string fault;
  bool loaded = false;
  // Index into modules_, or -1 in project form. Scan works only when it is set.
  int single = -1;  // the module of Load
  // What the start flag service answers while a CMP runs: true in the call that follows its start,
  // false in the later ones.
  bool cmpFresh = false;
};

// Static callbacks for Unicorn's C interface. The user pointer is the Kernel that registered them;
// it stays valid because a Kernel can be neither copied nor moved.
struct Hooks {
  static void Read(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* user) {
    static_cast<Kernel*>(user)->CheckAccess(false, address, size, value);
  }
  static void Write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* user) {
    auto* k = static_cast<Kernel*>(user);
    // The start address alone decides which check applies. CheckAccess then skips the bytes of a
    // write that reach past the image's end.
    if (address >= kImageBase && address < kImageBase + kImageSize) k->CheckAccess(true, address, size, value);
    else k->CheckOtherWrite(address, size);
  }
  static void Intr(uc_engine* uc, std::uint32_t intno, void* user) {
    auto* k = static_cast<Kernel*>(user);
    if (intno == kServiceInt + 2) return k->CfmEnter();
    if (intno == kCfmReturnInt) return k->CfmLeave();
    // Interrupt 60h + i belongs to kSlots[i], so 61h is the timer service. Other numbers, apart
    // from the CFM return, are reported as CPU faults below.
    if (intno >= kServiceInt && intno < kServiceInt + kSlotCount) {
      k->Service(kSlots[intno - kServiceInt].slot);
      return;
    }
    k->fault_ = Fault::Cpu;
    k->impl_->fault = "CPU interrupt " + std::to_string(intno) + (intno == 0 ? " (divide error)" : "");
    uc_emu_stop(uc);
  }
};

namespace {

// Appends a word low byte first, as x86 code wants it: 0x8004 becomes 04 80.
void Put16(std::vector<std::uint8_t>& v, std::uint16_t w) {
  v.push_back(static_cast<std::uint8_t>(w & 0xFF));
  v.push_back(static_cast<std::uint8_t>(w >> 8));
}

// Service stubs: int 60h+i lets the host serve the call; results come back through memory
// cells: mov al/ax,cs:[result]; ES:DI are left at 0:0 (a service need not keep them); then
// test byte cs:[flags],1 leaves the flags in a state that changes from call to call, and
// retf N removes the arguments. The CFM stub keeps AX to DX around the far call to the module
// the host chose, which it checks on the way back (int 6Fh).
std::vector<std::uint8_t> Stub(std::size_t i) {
  std::vector<std::uint8_t> s;
  const bool cfm = kSlots[i].slot == kCallCfm;
  // push ax, bx, cx, dx. These eight bytes are part of the distance CfmEnter uses to find the CFM
  // number on the stack.
  if (cfm) s.insert(s.end(), {0x50, 0x53, 0x51, 0x52});
  s.insert(s.end(), {0xCD, static_cast<std::uint8_t>(kServiceInt + i)});
  if (cfm) {
    // Pushes the segment of the argument record, then its offset, then makes a far call through
    // kCfmTarget. CfmEnter fills these cells during the interrupt just before.
    s.insert(s.end(), {0x2E, 0xFF, 0x36}), Put16(s, kCfmArgument + 2);
    s.insert(s.end(), {0x2E, 0xFF, 0x36}), Put16(s, kCfmArgument);
    s.insert(s.end(), {0x2E, 0xFF, 0x1E}), Put16(s, kCfmTarget);
    // The return interrupt comes before the pops, so CfmLeave sees SP as CfmEnter saw it if the
    // CFM removed its argument.
    s.insert(s.end(), {0xCD, static_cast<std::uint8_t>(kCfmReturnInt), 0x5A, 0x59, 0x5B, 0x58});
  }
  // The start flag comes back in AL, a special operand in the whole of AX; the other services
  // leave AX alone.
  if (kSlots[i].slot == kStartFlag) s.insert(s.end(), {0x2E, 0xA0}), Put16(s, kResultCell);
  if (kSlots[i].slot == kReadSpecial) s.insert(s.end(), {0x2E, 0xA1}), Put16(s, kResultCell);
  s.insert(s.end(), {0x31, 0xFF, 0x8E, 0xC7});  // xor di,di; mov es,di: callers reload ES:DI
  // Has to follow the xor, which changes the flags itself. ZF ends up set when bit 0 of the cell
  // is 0.
  s.insert(s.end(), {0x2E, 0xF6, 0x06}), Put16(s, kFlagsCell), s.push_back(0x01);
  // retf with a byte count: two argument words give retf 4. Without arguments a plain retf is
  // enough.
  if (kSlots[i].argWords) s.insert(s.end(), {0xCA, static_cast<std::uint8_t>(kSlots[i].argWords * 2), 0});
  else s.push_back(0xCB);
  return s;
}

}  // namespace

Kernel::Kernel() : impl_(std::make_unique<Impl>()) {
  // Without an engine the object still exists, with uc null; AddModule and Load then refuse with a
  // reason.
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &impl_->uc) != UC_ERR_OK) {
    impl_->uc = nullptr;
    return;
  }
  uc_engine* uc = impl_->uc;
  uc_mem_map(uc, 0, kMemSize, UC_PROT_ALL);
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const auto stub = Stub(i);
    uc_mem_write(uc, kStubs + kStubSize * i, stub.data(), stub.size());
  }
  // The zeros are the far address, offset then segment, which Call and Warm fill in before each
  // run. The last byte is a hlt at kReturn.
  const std::uint8_t trampoline[] = {0x9A, 0, 0, 0, 0, 0xF4};
  uc_mem_write(uc, kTrampoline, trampoline, sizeof trampoline);
  const std::uint8_t nullCfm[] = {0xCA, 0x04, 0x00};
  uc_mem_write(uc, kNullCfm, nullCfm, sizeof nullCfm);
  // Reads are watched after the fact: a plain read hook breaks far returns in unicorn 2.0.
  uc_hook_add(uc, &impl_->readHook, UC_HOOK_MEM_READ_AFTER, reinterpret_cast<void*>(&Hooks::Read), this, kImageBase,
              kImageBase + kImageSize - 1);
  // A begin above the end (1, 0) tells Unicorn to watch the whole address range, which
  // CheckOtherWrite needs to catch stray pointers.
  uc_hook_add(uc, &impl_->writeHook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Hooks::Write), this, 1, 0);
  uc_hook_add(uc, &impl_->intrHook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::Intr), this, 1, 0);
  // Fieldbus tables: far pointers to each module's data.
  for (int m = 0; m < 100; ++m) {
    // Offset first, then segment, as a far pointer lies in memory. Entry 0 is filled too, so the
    // module number is the index: module 2 has its inputs at 0x1080.
    std::uint16_t in[2] = {static_cast<std::uint16_t>(kFbInData + m * kFbModuleBytes), kFieldbusSeg};
    std::uint16_t out[2] = {static_cast<std::uint16_t>(kFbOutData + m * kFbModuleBytes), kFieldbusSeg};
    uc_mem_write(uc, Linear(kFieldbusSeg, kFbInTable + 4 * m), in, 4);
    uc_mem_write(uc, Linear(kFieldbusSeg, kFbOutTable + 4 * m), out, 4);
  }
  // Comes after the memory is mapped, because it writes the argument records into it.
  Clear();
}

Kernel::~Kernel() {
  if (impl_->uc) uc_close(impl_->uc);
}

// Resets the bookkeeping and leaves the image, the fieldbus data and the special operands as they
// are. Old module bytes stay in emulated memory until new modules are written over them.
void Kernel::Clear() {
  modules_.clear();
  nextBase_ = kModules;
  nextSentence_ = 0;
  programs_ = {};
  startFlag_ = {};
  timers_ = {};
  calls_.clear();
  violations_.clear();
  impl_->loaded = false;
  impl_->single = -1;
  // 64 stands for no program: StartProgram ignores it and running() is false.
  program_ = 64;
  if (!impl_->uc) return;
  // Each program's argument record carries its number at 0x22.
  for (std::uint16_t n = 0; n < 64; ++n) {
    std::uint8_t rec[kArgStride] = {};
    rec[0x22] = static_cast<std::uint8_t>(n);
    uc_mem_write(impl_->uc, Linear(kArgSeg, static_cast<std::uint16_t>(n * kArgStride)), rec, sizeof rec);
  }
}

// Makes its checks before it writes or records anything, so a refused module leaves the loaded
// project as it was.
bool Kernel::AddModule(ModuleKind kind, int number, const std::vector<std::uint8_t>& bytes,
                       const std::vector<std::uint8_t>& useMap, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!impl_->uc) return fail("no emulator");
  // EB 7E is a short jump over 0x7E bytes. With its own two bytes it lands at 128, behind the
  // header, so a call to offset 0 reaches the code.
  if (bytes.size() < 128 || bytes[0] != 0xEB || bytes[1] != 0x7E) return fail("no module object");
  if (!useMap.empty() && useMap.size() != kImageSize) return fail("no operand-use map");
  // Programs go up to 63 because the state arrays and argument records have 64 entries.
  if (number < 0 || number > (kind == ModuleKind::Program ? 63 : 99)) return fail("module number out of range");
  if (FindModule(kind, number) >= 0) return fail("module loaded twice");
  if (bytes.size() > 0x10000) return fail("module too large for the stand-in");
  // Rounds up to a multiple of 16, so 200 bytes take 208. The next module then starts on a
  // paragraph and can be addressed as segment:0000.
  const std::uint32_t size = static_cast<std::uint32_t>((bytes.size() + 15) & ~std::size_t{15});
  if (nextBase_ + size > kMemSize) return fail("project too large for the stand-in");
  const std::uint16_t sentenceBytes = static_cast<std::uint16_t>(bytes[0x16] | (bytes[0x17] << 8));
  // Adds in 32 bits so that the sum cannot wrap; what passes fits the 16-bit nextSentence_.
  if (std::uint32_t{nextSentence_} + sentenceBytes > 0xFFFF) return fail("project too large for the stand-in");
  Module m;
  m.kind = kind;
  m.number = number;
  m.base = nextBase_;
  m.size = static_cast<std::uint32_t>(bytes.size());
  m.sentence = nextSentence_;
  m.useMap = useMap;
  // The pointers are patched in a copy, as the caller's bytes are const.
  std::vector<std::uint8_t> head = bytes;
  auto put = [&](std::size_t at, std::uint16_t off, std::uint16_t seg) {
    head[at] = off & 0xFF, head[at + 1] = off >> 8, head[at + 2] = seg & 0xFF, head[at + 3] = seg >> 8;
  };
  put(0x08, 0, kImageSeg);
  put(0x0C, m.sentence, kSentenceSeg);
  // Points each service slot at its stub in segment 0; kTimer, at index 1, gets 0000:0130.
  for (std::size_t i = 0; i < kSlotCount; ++i) put(kSlots[i].slot, static_cast<std::uint16_t>(kStubs + kStubSize * i), 0);
  put(0x68, kFbInTable, kFieldbusSeg);
  put(0x6C, kFbOutTable, kFieldbusSeg);
  // The linker leaves the module identifier at 0x1E; the module finds its resume fields zero.
  std::fill(head.begin() + 0x1C, head.begin() + 0x24, 0);
  uc_mem_write(impl_->uc, m.base, head.data(), head.size());
  // Clears the sentence bits explicitly, since a project loaded before Clear may have left some
  // set at the same place.
  std::vector<std::uint8_t> zero(sentenceBytes, 0);
  if (!zero.empty()) uc_mem_write(impl_->uc, Linear(kSentenceSeg, m.sentence), zero.data(), zero.size());
  nextBase_ += size;
  nextSentence_ = static_cast<std::uint16_t>(nextSentence_ + sentenceBytes);
  modules_.push_back(std::move(m));
  // A CMP or CFM has no state of its own here; it runs within the call of a program.
  if (kind == ModuleKind::Program) programs_[static_cast<std::size_t>(number)].loaded = true;
  impl_->loaded = true;
  return true;
}

// Returns an index into modules_, or -1. Modules are only appended, so an index holds until the
// next Clear.
int Kernel::FindModule(ModuleKind kind, int number) const {
  for (std::size_t i = 0; i < modules_.size(); ++i)
    if (modules_[i].kind == kind && modules_[i].number == number) return static_cast<int>(i);
  return -1;
}

// Splits the object at the offset given in its word at 0x18: header and code before it, the use
// map from there on. AddModule gets the two parts separately.
bool Kernel::Load(const std::vector<std::uint8_t>& object, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // Comes before the checks, so even a refused object leaves nothing loaded.
  Clear();
  if (!impl_->uc) return fail("no emulator");
  if (object.size() < 128 || object[0] != 0xEB || object[1] != 0x7E) return fail("no module object");
  std::size_t mapAt = object[0x18] | (object[0x19] << 8);
  std::size_t mapSize = object[0x1A] | (object[0x1B] << 8);
  if (mapAt < 128 || mapSize != kImageSize || object.size() < mapAt + mapSize) return fail("no operand-use map");
  std::vector<std::uint8_t> head(object.begin(), object.begin() + static_cast<std::ptrdiff_t>(mapAt));
  std::vector<std::uint8_t> map(object.begin() + static_cast<std::ptrdiff_t>(mapAt),
                                object.begin() + static_cast<std::ptrdiff_t>(mapAt + mapSize));
  // The one module stands for whatever kind it is; it is called as the program.
  if (!AddModule(ModuleKind::Cfm, 0, head, map, error)) return false;
  impl_->single = 0;
  ClearImage();
  return true;
}

void Kernel::ClearImage() {
  std::vector<std::uint8_t> zero(kImageSize, 0);
  if (impl_->uc) uc_mem_write(impl_->uc, kImageBase, zero.data(), zero.size());
}

// Belongs after Load, whose Clear puts program_ back to 64, and before Start, which acts on this
// number. Values above 63 become 63.
void Kernel::SetProgramNumberForTesting(std::uint16_t n) { program_ = n < 64 ? n : 63; }

void Kernel::Start() { StartProgram(program_); }

// A start from the beginning: it forgets a CMP the program was waiting for and raises the start
// flag. It does not check that the program is loaded; ScanProgram reports that.
void Kernel::StartProgram(int n) {
  if (n < 0 || n > 63) return;
  programs_[static_cast<std::size_t>(n)].running = true;
  programs_[static_cast<std::size_t>(n)].waitingCmp = -1;
  startFlag_[static_cast<std::size_t>(n)] = true;
  // Sets the low two bits of the status byte; for program 5 that byte is at 23072 + 10 = 23082.
  WriteByte(static_cast<std::uint16_t>(kProgramWords + 2 * n), 3);
}

void Kernel::StopProgram(int n) {
  if (n < 0 || n > 63) return;
  programs_[static_cast<std::size_t>(n)].running = false;
  programs_[static_cast<std::size_t>(n)].waitingCmp = -1;
  WriteByte(static_cast<std::uint16_t>(kProgramWords + 2 * n), 0);
}

// Unlike StopProgram it leaves waitingCmp, the start flag and the program word untouched, which is
// what lets ResumeProgram go on from the same place.
void Kernel::PauseProgram(int n) {
  if (n >= 0 && n < 64) programs_[static_cast<std::size_t>(n)].running = false;
}

void Kernel::ResumeProgram(int n) {
  if (n >= 0 && n < 64 && programs_[static_cast<std::size_t>(n)].loaded) programs_[static_cast<std::size_t>(n)].running = true;
}

void Kernel::Stop(Fault f, std::string why) {
  // Keeps the first fault, as one instruction can lead to several calls, for example one for each
  // byte of a write.
  if (fault_ == Fault::None) {
    fault_ = f;
    impl_->fault = std::move(why);
  }
  uc_emu_stop(impl_->uc);
}

// Calls the module of Load once. A fault is reported without stopping the program, and a CMP start
// is recorded but not followed, in contrast to ScanProgram.
ScanResult Kernel::Scan() {
  ScanResult r;
  if (!impl_->loaded || !impl_->uc || impl_->single < 0) {
    r.error = "nothing loaded";
    return r;
  }
  if (!running()) return r;
  r = Call(impl_->single, program_);
  startFlag_[program_] = false;
  return r;
}

std::array<ScanResult, 64> Kernel::ScanAllForTesting() {
  std::array<ScanResult, 64> results{};
  // The programs share one image, so program 7 sees what program 3 wrote in the same scan.
  for (int n = 0; n < 64; ++n) results[static_cast<std::size_t>(n)] = ScanProgram(n);
  return results;
}

// Calls either the program or the CMP it waits for. If program 3 starts CMP 12, the CMP runs in
// the same scan with a fresh start flag. While its header word 0x1C is not zero, later scans call
// CMP 12 alone; the scan after it reaches zero calls program 3 again.
ScanResult Kernel::ScanProgram(int n) {
  ScanResult r;
  if (n < 0 || n > 63) return r;
  ProgramState& p = programs_[static_cast<std::size_t>(n)];
  if (!p.running) return r;
  auto runCmp = [&](bool fresh) {
    // Finds a module in each case: waitingCmp stays set after a scan only if that CMP is loaded.
    const int cmp = FindModule(ModuleKind::Cmp, p.waitingCmp);
    impl_->cmpFresh = fresh;
    // Replaces the program's own result, so a fault in the CMP stops the program that started it.
    r = Call(cmp, n);
    // A CMP in the middle of its steps keeps its caller waiting.
    if (r.ok && ModuleWord(cmp, 0x1C) == 0) p.waitingCmp = -1;
  };
  if (p.waitingCmp >= 0) {
    runCmp(false);
  } else {
    const int module = FindModule(ModuleKind::Program, n);
    if (module < 0) {
      r.ran = true;
      r.error = "program not loaded";
      r.fault = Fault::MissingModule;
    } else {
      r = Call(module, n);
      // Cleared after the first call whatever its outcome, and before a CMP runs, which is
      // answered from cmpFresh instead.
      startFlag_[static_cast<std::size_t>(n)] = false;
      if (r.ok && startedCmp_ >= 0) {
        p.waitingCmp = startedCmp_;
        if (FindModule(ModuleKind::Cmp, startedCmp_) >= 0) {
          runCmp(true);
        } else if (strict) {
          r.ok = false;
          r.fault = Fault::MissingModule;
          r.error = "CMP " + std::to_string(startedCmp_) + " not loaded";
        } else {
          // Without strict a missing CMP counts as finished, and the program is called again in
          // the next scan.
          p.waitingCmp = -1;
        }
      }
    }
  }
  if (!r.ok) StopProgram(n);
  return r;
}

void Kernel::Warm() {
  if (!impl_->uc) return;
  uc_engine* uc = impl_->uc;
  // Calls the bare retf 4 of the null CFM, so no module code runs and the stack is balanced
  // afterwards.
  const std::uint16_t target[2] = {static_cast<std::uint16_t>(kNullCfm), 0};
  uc_mem_write(uc, kTrampoline + 1, target, sizeof target);
  const std::uint16_t frame[2] = {0, kArgSeg};
  const std::uint16_t sp = static_cast<std::uint16_t>(kStackTop - sizeof frame);
  uc_mem_write(uc, Linear(kStackSeg, sp), frame, sizeof frame);
  int zero = 0, ss = kStackSeg, spv = sp;
  uc_reg_write(uc, UC_X86_REG_CS, &zero);
  uc_reg_write(uc, UC_X86_REG_SS, &ss);
  uc_reg_write(uc, UC_X86_REG_SP, &spv);
  uc_emu_start(uc, kTrampoline, kReturn, 0, 100);
}

// Makes one far call on a fresh stack and judges the outcome in order: a fault from a hook, an
// emulator error, the place where it stopped, the stack pointer, then the registers to keep. The
// module index must be valid.
ScanResult Kernel::Call(int module, int program) {
  ScanResult r;
  r.ran = true;
  uc_engine* uc = impl_->uc;
  impl_->fault.clear();
  fault_ = Fault::None;
  callProgram_ = program;
  // The bottom entry is the called module; CfmEnter and CfmLeave push and pop the nested ones. The
  // top entry decides whose use map and cells apply.
  callStack_.assign(1, module);
  cfmSaved_.clear();
  startedCmp_ = -1;
  const Module& m = modules_[static_cast<std::size_t>(module)];
  // Exact, because AddModule puts each base on a multiple of 16.
  const std::uint16_t target[2] = {0, static_cast<std::uint16_t>(m.base >> 4)};
  uc_mem_write(uc, kTrampoline + 1, target, sizeof target);
  // The argument: the program's record, segment pushed first, then offset.
  std::uint16_t sp = kStackTop;
  const std::uint16_t frame[2] = {static_cast<std::uint16_t>(program * kArgStride), kArgSeg};
  // SP goes from 0xFFF0 to 0xFFEC. The far call takes four more bytes, and the module's retf 4
  // gives back all eight.
  sp = static_cast<std::uint16_t>(sp - sizeof frame);
  uc_mem_write(uc, Linear(kStackSeg, sp), frame, sizeof frame);
  // Distinct values in the registers, so that one the module fails to restore shows up in the
  // comparison after the run.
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
  // Reaching the time or instruction limit also returns UC_ERR_OK, so the check of CS:IP below is
  // what finds a module that did not finish.
  uc_err err = uc_emu_start(uc, kTrampoline, kReturn, timeoutUs, instructionLimit);
  callProgram_ = -1;
  // Looked at before err, because a stop requested by a hook ends the emulation without an error.
  if (!impl_->fault.empty()) {
    r.error = impl_->fault;
    r.fault = fault_;
    return r;
  }
  if (err != UC_ERR_OK) {
    r.error = std::string("emulation stopped: ") + uc_strerror(err);
    r.fault = err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_READ_UNMAPPED || err == UC_ERR_FETCH_UNMAPPED ? Fault::Memory
                                                                                                            : Fault::Cpu;
    return r;
  }
  int ip = 0, cs2 = 0, spAfter = 0, bpA = 0, siA = 0, diA = 0, dsA = 0;
  uc_reg_read(uc, UC_X86_REG_IP, &ip);
  uc_reg_read(uc, UC_X86_REG_CS, &cs2);
  uc_reg_read(uc, UC_X86_REG_SP, &spAfter);
  uc_reg_read(uc, UC_X86_REG_BP, &bpA);
  uc_reg_read(uc, UC_X86_REG_SI, &siA);
  uc_reg_read(uc, UC_X86_REG_DI, &diA);
  uc_reg_read(uc, UC_X86_REG_DS, &dsA);
  if ((ip & 0xFFFF) != kReturn || (cs2 & 0xFFFF) != 0) {
    r.error = "module did not return (ip " + std::to_string(ip) + ")";
    r.fault = Fault::Runaway;
    return r;
  }
  // A module that ends with a plain retf leaves its four argument bytes on the stack and gives
  // 65516 instead of 65520.
  if ((spAfter & 0xFFFF) != kStackTop) {
    r.error = "argument not removed: sp " + std::to_string(spAfter & 0xFFFF);
    r.fault = Fault::Contract;
    return r;
  }
  if ((bpA & 0xFFFF) != bp || (siA & 0xFFFF) != si || (diA & 0xFFFF) != di || (dsA & 0xFFFF) != ds) {
    r.error = "BP, SI, DI or DS not kept";
    r.fault = Fault::Contract;
    return r;
  }
  r.ok = true;
  return r;
}

// Serves int 62h from inside the CFM stub: picks the module, fills the two cells the stub is about
// to use and remembers the registers for CfmLeave.
void Kernel::CfmEnter() {
  uc_engine* uc = impl_->uc;
  int sp = 0, ss = 0, bp = 0, si = 0, di = 0, ds = 0;
  uc_reg_read(uc, UC_X86_REG_SP, &sp);
  uc_reg_read(uc, UC_X86_REG_SS, &ss);
  uc_reg_read(uc, UC_X86_REG_BP, &bp);
  uc_reg_read(uc, UC_X86_REG_SI, &si);
  uc_reg_read(uc, UC_X86_REG_DI, &di);
  uc_reg_read(uc, UC_X86_REG_DS, &ds);
  // Above the four saved registers: the return address into the module, then the number.
  std::uint16_t number = 0;
  // 12 is the eight bytes of the four pushes plus the four of the far return address.
  uc_mem_read(uc, Linear(static_cast<std::uint16_t>(ss), static_cast<std::uint16_t>(sp + 12)), &number, 2);
  if (recordCalls) calls_.push_back({kCallCfm, {number}});
  const int module = FindModule(ModuleKind::Cfm, number);
  std::uint16_t target[2] = {static_cast<std::uint16_t>(kNullCfm), 0};
  // The module of Load is registered as CFM 0 but plays the program, so a call of CFM 0 must not
  // enter it again.
  if (module >= 0 && (impl_->single < 0 || module != impl_->single)) {
    if (cfmSaved_.size() >= kMaxCfmDepth) return Stop(Fault::Contract, "CFM calls nested too deep");
    target[0] = 0;
    target[1] = static_cast<std::uint16_t>(modules_[static_cast<std::size_t>(module)].base >> 4);
  } else if (strict) {
    return Stop(Fault::MissingModule, "CFM " + std::to_string(number) + " not loaded");
  }
  uc_mem_write(uc, kCfmTarget, target, sizeof target);
  // A CFM gets the argument record of the program it works for.
  const std::uint16_t arg[2] = {static_cast<std::uint16_t>(std::max(callProgram_, 0) * kArgStride), kArgSeg};
  uc_mem_write(uc, kCfmArgument, arg, sizeof arg);
  // SP is taken before the stub pushes the argument, so it must have exactly this value again at
  // the return interrupt.
  cfmSaved_.push_back({static_cast<std::uint16_t>(sp), static_cast<std::uint16_t>(bp), static_cast<std::uint16_t>(si),
                       static_cast<std::uint16_t>(di), static_cast<std::uint16_t>(ds)});
  // Loaded modules have segments from 0x7000 up, so segment 0 means the null CFM. Its -1 switches
  // off the use-map check.
  callStack_.push_back(target[1] ? module : -1);
}

void Kernel::CfmLeave() {
  if (cfmSaved_.empty()) return Stop(Fault::Contract, "return from a CFM that was not called");
  uc_engine* uc = impl_->uc;
  int sp = 0, bp = 0, si = 0, di = 0, ds = 0;
  uc_reg_read(uc, UC_X86_REG_SP, &sp);
  uc_reg_read(uc, UC_X86_REG_BP, &bp);
  uc_reg_read(uc, UC_X86_REG_SI, &si);
  uc_reg_read(uc, UC_X86_REG_DI, &di);
  uc_reg_read(uc, UC_X86_REG_DS, &ds);
  // Both stacks are popped before the checks, so they stay paired and the caller is on top again.
  const Saved s = cfmSaved_.back();
  cfmSaved_.pop_back();
  const int module = callStack_.back();
  callStack_.pop_back();
  const std::string who =
      module >= 0 ? "CFM " + std::to_string(modules_[static_cast<std::size_t>(module)].number) + ": " : std::string();
  if ((sp & 0xFFFF) != s.sp) return Stop(Fault::Contract, who + "argument not removed");
  if ((bp & 0xFFFF) != s.bp || (si & 0xFFFF) != s.si || (di & 0xFFFF) != s.di || (ds & 0xFFFF) != s.ds)
    return Stop(Fault::Contract, who + "BP, SI, DI or DS not kept");
}

// Serves one interrupt from a stub: reads the arguments off the module's stack, acts, and leaves
// the result and flag cells for the stub to pick up.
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
  // These stubs push nothing before the interrupt, so just the four-byte return address lies below
  // the arguments.
  if (words) uc_mem_read(uc, Linear(static_cast<std::uint16_t>(ss), static_cast<std::uint16_t>(sp + 4)), raw,
                         2 * static_cast<std::size_t>(words));
  ServiceRecord rec;
  rec.slot = slot;
  // The last word pushed lies lowest. For the timer, raw is {timer, mode} and the reversal makes
  // arg(0) the mode and arg(1) the timer.
  for (int i = words - 1; i >= 0; --i) rec.args.push_back(raw[i]);  // push order
  auto arg = [&](int i) { return rec.args[static_cast<std::size_t>(i)]; };
  const int program = callProgram_ >= 0 ? callProgram_ : program_;
  const int current = callStack_.empty() ? -1 : callStack_.back();
  const bool inCmp = current >= 0 && modules_[static_cast<std::size_t>(current)].kind == ModuleKind::Cmp;
  switch (slot) {
    // Just noted here; ScanProgram runs the CMP once the program has returned. If a call starts
    // several, the last one counts.
    case kStartCmp: startedCmp_ = arg(0); break;
    case kStartFlag: {
      const bool fresh = inCmp ? impl_->cmpFresh : (program >= 0 && program < 64 && startFlag_[static_cast<std::size_t>(program)]);
      std::uint16_t v = fresh ? 1 : 0;
      uc_mem_write(uc, kResultCell, &v, 2);
      break;
    }
    case kReadSpecial: {
      int n = arg(0);
      // O32 to O38 map to entries 0 to 6. Other numbers read as 0, and writes to them are ignored.
      std::uint16_t v = (n >= 32 && n <= 38) ? special[static_cast<std::size_t>(n - 32)] : 0;
      uc_mem_write(uc, kResultCell, &v, 2);
      break;
    }
    case kWriteSpecial: {
      int n = arg(0);
      if (n >= 32 && n <= 38) special[static_cast<std::size_t>(n - 32)] = arg(1);
      break;
    }
    case kError: WriteWord(kErrorWord, arg(0)); break;
    case kProgramStatus: {
      std::uint16_t n = arg(0), status = arg(1);
      if (n >= 64) break;
      WriteByte(static_cast<std::uint16_t>(kProgramWords + 2 * n), status & 3);
      ProgramState& p = programs_[n];
      // Bit 1 decides whether the program runs: status 3 starts it, while status 1 is stored in
      // the image but stops it.
      const bool run = (status & 2) != 0;
      // Changing from stopped to running is a fresh start. A program that already runs keeps its
      // place and its CMP.
      if (run && !p.running) startFlag_[n] = true, p.waitingCmp = -1;
      // A stopped program is not called again; the one of Load counts as loaded.
      if (p.loaded || n == program_) p.running = run;
      break;
    }
    case kTimer: TimerService(arg(0), arg(1)); break;
    default: break;
  }
  // Moves rec away, so it has to come after the last use of arg().
  if (recordCalls) calls_.push_back(std::move(rec));
  // ZF after the stub: alternating when scrambling, else the module's ZF as it came in
  flagsToggle_ = !flagsToggle_;
  // 0x40 is ZF. The stub's test sets ZF for a zero cell, so writing 0 when ZF was set hands the
  // module's own ZF back.
  std::uint8_t cell = scrambleFlags ? (flagsToggle_ ? 1 : 0) : ((eflags & 0x40) ? 0 : 1);
  uc_mem_write(uc, kFlagsCell, &cell, 1);
}

// A timer cell takes 10 bytes: the status byte at 0, the set time at +2, the remaining time at +4.
// Timer 3 is at 23230, and cell 255 ends right at kErrorWord.
void Kernel::TimerService(std::uint16_t mode, int t) {
  if (t < 0 || t > 255) return;
  const std::size_t i = static_cast<std::size_t>(t);
  std::uint16_t base = static_cast<std::uint16_t>(kTimerCells + 10 * t);
  if (mode == kTimerReset) {
    // The mode stays as it was, so TimerModeBits still tells the last start after a reset.
    timers_[i].active = false;
    WriteByte(base, ReadByte(base) & 0xFC);
    WriteWord(static_cast<std::uint16_t>(base + 4), 0);
    return;
  }
  timers_[i].active = true;
  timers_[i].mode = mode;
  // Starting a running timer again reloads its full time.
  WriteWord(static_cast<std::uint16_t>(base + 4), ReadWord(static_cast<std::uint16_t>(base + 2)));
  // A pulse switches its output bit on at once; the delay modes leave the status byte alone until
  // they expire.
  if (mode == kTimerStart) WriteByte(base, ReadByte(base) | 1);
  // A set time of 0 expires at once, since AdvanceTime would otherwise do it only at its next
  // call.
  if (ReadWord(static_cast<std::uint16_t>(base + 4)) == 0) Expire(t);
}

// A pulse start (1) has no bits in 0x0300 and gives 0, as does a timer that was never started.
std::uint16_t Kernel::TimerModeBits(int t) const {
  if (t < 0 || t > 255) return 0;
  // The start modes carry the kind in their high byte (0x0101 on delay, 0x0201 off delay).
  return static_cast<std::uint16_t>(timers_[static_cast<std::size_t>(t)].mode & 0x0300);
}

// Ends the timing and sets the output by the kind of start. Bit 0 of the status byte is the
// output, bit 1 the mark tested by the delay modes.
void Kernel::Expire(int t) {
  std::uint16_t base = static_cast<std::uint16_t>(kTimerCells + 10 * t);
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
    std::uint16_t tw = static_cast<std::uint16_t>(kTimerCells + 10 * t + 4);
    unsigned v = ReadWord(tw);
    // Stops at 0 instead of wrapping: 30 left and 50 passed gives 0, and the timer expires. The
    // rest is not carried over.
    v = v > hundredths ? v - hundredths : 0;
    WriteWord(tw, static_cast<std::uint16_t>(v));
    if (v == 0) Expire(t);
  }
}

// Compares an image access with the map of the module on top of callStack_, where each map byte
// holds the bits allowed in that image byte. Violations are recorded, and with strict they end the
// call.
void Kernel::CheckAccess(bool write, std::uint64_t address, int size, std::int64_t value) {
  if (callStack_.empty() || callStack_.back() < 0) return;  // the kernel's own accesses
  const std::vector<std::uint8_t>& map = modules_[static_cast<std::size_t>(callStack_.back())].useMap;
  if (map.empty()) return;  // a module loaded without its map
  std::uint32_t off = static_cast<std::uint32_t>(address - kImageBase);
  char buf[160];
  if (!write) {
    // A read must start on a byte the map declares (a word read of a program word covers the
    // status byte and its neighbour).
    if (off < map.size() && map[off] == 0) {
      std::snprintf(buf, sizeof buf, "read of %d byte(s) at image offset %u not in the use map", size, off);
      violations_.push_back(buf);
      if (strict) Stop(Fault::UseMap, buf);
    }
    return;
  }
  for (int i = 0; i < size; ++i) {
    std::uint32_t o = off + static_cast<std::uint32_t>(i);
    if (o >= map.size()) continue;
    std::uint8_t old = 0;
    // The write hook runs before the memory changes, so this still reads the old byte.
    uc_mem_read(impl_->uc, address + static_cast<std::uint64_t>(i), &old, 1);
    // Takes byte i of the little-endian value: writing 0x0102 puts 02 at the first offset and 01
    // at the next.
    std::uint8_t now = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    std::uint8_t changed = old ^ now;
    // Only changed bits count: going from 05 to 07 changes 02, which a map of 02 allows. A byte
    // whose map is 0 is refused even if its value stays the same.
    if (map[o] == 0 || (changed & ~map[o])) {
      std::snprintf(buf, sizeof buf, "write at image offset %u changes bits %02X, map declares %02X", o, changed,
                    map[o]);
      violations_.push_back(buf);
      if (strict) Stop(Fault::UseMap, buf);
    }
  }
}

// Outside the image a module may write its stack, the fieldbus output data, its own sentence
// bits and the resume fields of its own header; anything else is a stray pointer.
void Kernel::CheckOtherWrite(std::uint64_t address, int size) {
  if (callStack_.empty()) return;
  const std::uint64_t end = address + static_cast<std::uint64_t>(size);
  // The whole write must lie in the range, whose upper end is exclusive; one that straddles the
  // edge is not accepted.
  auto inside = [&](std::uint64_t from, std::uint64_t to) { return address >= from && end <= to; };
  if (inside(Linear(kStackSeg, 0), Linear(kStackSeg, 0) + 0x10000)) return;
  if (inside(Linear(kFieldbusSeg, kFbOutData), Linear(kFieldbusSeg, kFbOutData) + 100u * kFbModuleBytes)) return;
  const int current = callStack_.back();
  if (current >= 0) {
    const Module& m = modules_[static_cast<std::size_t>(current)];
    if (inside(m.base + 0x1C, m.base + 0x24)) return;
    // The module's own count of sentence bytes, the same header word AddModule used to reserve
    // them.
    const std::uint16_t bytes = static_cast<std::uint16_t>(ModuleWord(current, 0x16));
    if (inside(Linear(kSentenceSeg, m.sentence), Linear(kSentenceSeg, m.sentence) + bytes)) return;
  }
  char buf[120];
  std::snprintf(buf, sizeof buf, "write of %d byte(s) at %05llX outside the image and the module's own cells", size,
                static_cast<unsigned long long>(address));
  // Ends the call with or without strict, unlike a use-map violation.
  Stop(Fault::Memory, buf);
}

// Reads from emulated memory, so it gives what the module has written there since loading, such as
// its step word at 0x1C.
std::uint16_t Kernel::ModuleWord(int module, std::uint16_t off) const {
  std::uint8_t v[2] = {};
  uc_mem_read(impl_->uc, modules_[static_cast<std::size_t>(module)].base + off, v, 2);
  return static_cast<std::uint16_t>(v[0] | (v[1] << 8));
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
// Reads the byte, changes the bits in the mask and writes it back, so neighbouring bits keep their
// values.
void Kernel::WriteBit(std::uint16_t off, std::uint8_t mask, bool on) {
  std::uint8_t v = ReadByte(off);
  WriteByte(off, on ? (v | mask) : (v & ~mask));
}

// Module 5, byte 2 is at 0x1000 + 320 + 2 = 0x1142. The numbers are not checked: a byte above 63
// falls into the next module's block.
void Kernel::SetFieldbusInputForTesting(int module, int byte, std::uint8_t v) {
  uc_mem_write(impl_->uc, Linear(kFieldbusSeg, static_cast<std::uint16_t>(kFbInData + module * kFbModuleBytes + byte)),
               &v, 1);
}
std::uint8_t Kernel::FieldbusOutputForTesting(int module, int byte) const {
  std::uint8_t v = 0;
  uc_mem_read(impl_->uc,
              Linear(kFieldbusSeg, static_cast<std::uint16_t>(kFbOutData + module * kFbModuleBytes + byte)), &v, 1);
  return v;
}

std::uint16_t Kernel::HeaderWordForTesting(std::uint16_t off) const {
  // In project form there is no single module, and the answer is 0.
  return impl_->single >= 0 ? ModuleWord(impl_->single, off) : 0;
}

std::optional<std::uint16_t> Kernel::ModuleHeaderWord(ModuleKind kind, int number, std::uint16_t off) const {
  const int m = FindModule(kind, number);
  // No value means the module is not loaded, which a plain 0 could not tell from a header word
  // that is zero.
  if (m < 0) return std::nullopt;
  return ModuleWord(m, off);
}

}  // namespace kernel
