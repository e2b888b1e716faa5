/*
 * Runs a loaded project scan by scan on an emulated kernel and carries out the commands that
 * start, halt and inspect its programs. A load builds a second kernel and swaps it in only when
 * every module was accepted. A scan is BeginScan, then ScanProgram for 0 to 63, then EndScan; Step
 * does this under one hold of the command lock, while the thread takes the lock anew for each
 * part. Since commands can come in between, the thread compares the generation number and the run
 * state before it goes on. Forces, halt marks and the first error live beside the kernel.
 */
#include <algorithm>
#include <cstdio>

#include "scan_internal.h"

namespace sim {

Scan* Scan::Of(Controller& c) {
  // The cast gives null when the model has no runtime or one of another type, so callers have to
  // check.
  return c.WithModel([](Model& m) { return dynamic_cast<Scan*>(m.runtime); });
}

namespace scan {

namespace {

kernel::ModuleKind KindOf(char letter) {
  return letter == 'B' ? kernel::ModuleKind::Cmp : letter == 'F' ? kernel::ModuleKind::Cfm : kernel::ModuleKind::Program;
}

int ErrorNumber(const kernel::ScanResult& r) {
  switch (r.fault) {
    case kernel::Fault::Runaway: return scanerror::kCycleTime;
    case kernel::Fault::UseMap:
    case kernel::Fault::Memory: return scanerror::kOperandAccess;
    case kernel::Fault::Contract: return scanerror::kCallingContract;
    case kernel::Fault::MissingModule: return scanerror::kModuleMissing;
    // The kernel has one fault kind for all processor exceptions; only the message text tells a
    // division error from the rest.
    case kernel::Fault::Cpu: return r.error.find("divide error") != std::string::npos ? scanerror::kDivision : scanerror::kCpu;
    case kernel::Fault::None: break;
  }
  return scanerror::kCpu;
}

// A fresh machine with the controller's bounds: a program that runs longer than this is stopped.
std::unique_ptr<kernel::Kernel> NewKernel() {
  auto k = std::make_unique<kernel::Kernel>();
  k->strict = true;
  k->recordCalls = false;
  k->scrambleFlags = true;
  // A time-out costs a timer thread a call; counting instructions bounds a call as well.
  k->instructionLimit = 2'000'000;
  k->timeoutUs = 0;
  return k;
}

}  // namespace

ScanImpl::ScanImpl(Controller& c) : controller(c), kernel_(NewKernel()) {
  const auto& ext = c.GetOptions().extensions;
  const auto it = ext.find("scan.cycle");
  // Without the option the cycle stays at 10 ms. Text that is no number gives 0, which means no
  // thread: scans then come from Step alone.
  if (it != ext.end()) cycle_ = std::chrono::milliseconds(std::strtoul(it->second.c_str(), nullptr, 10));
}

ScanImpl::~ScanImpl() { StopThread(); }

// Replaces out even when it fails, so callers pass a kernel they can throw away. The error names
// the module first, as in "F3: ...".
bool ScanImpl::Build(const RunFile& run, std::unique_ptr<kernel::Kernel>& out, std::string* error) const {
  out = NewKernel();
  for (const RunModule& m : run.modules) {
    std::string why;
    if (!out->AddModule(KindOf(m.kind), m.number, m.bytes, {}, &why)) {
      if (error) *error = std::string(1, m.kind) + std::to_string(m.number) + ": " + why;
      return false;
    }
  }
  return true;
}

bool ScanImpl::LoadRunFile(const std::string& bytes, std::string* error, bool checkOnly) {
  const auto run = ParseRunFile(bytes, error);
  if (!run) return false;
  std::unique_ptr<kernel::Kernel> next;
  // Everything that can fail happens on next; until the swap below, a refused file leaves the old
  // project running.
  if (!Build(*run, next, error)) return false;
  if (checkOnly) return true;
  next->Warm();
  // The operand image outlives the project, as the controller's memory does.
  for (std::uint16_t off = 0; off < kernel::kImageSize; off += 2) next->WriteWord(off, kernel_->ReadWord(off));
  // The copy also brought along the old project's program words; the low byte of each is cleared
  // before the new programs start.
  for (int n = 0; n < 64; ++n) next->WriteByte(static_cast<std::uint16_t>(image::kPrograms + 2 * n), 0);
  next->special = kernel_->special;
  // Must be read before the state is reset below. A project halted by Break does not count as
  // running, so its successor stays stopped.
  const bool wasRunning = loaded_ && state_ == RunState::Running;
  kernel_ = std::move(next);
  // Tells a thread that is between two programs that its scan belongs to the old kernel.
  ++generation_;
  loaded_ = true;
  autostart_ = run->autostart();
  zeroOutputsAtStop_ = (run->runMode[0] & 8) != 0;
  halted_ = {};
  state_ = RunState::Stopped;
  if (wasRunning) Run(nullptr);
  return true;
}

void ScanImpl::Unload() {
  Stop();
  ++generation_;
  kernel_->Clear();
  loaded_ = false;
  autostart_ = false;
}

bool ScanImpl::Run(std::string* error) {
  if (!loaded_) {
    if (error) *error = "No project loaded";
    return false;
  }
  for (int n = 0; n < 64; ++n) {
    if (!kernel_->Program(n).loaded) continue;
    // A halted program goes on where it stood; one that is not running starts afresh.
    if (halted_[static_cast<std::size_t>(n)]) kernel_->ResumeProgram(n);
    else if (!kernel_->Program(n).running) kernel_->StartProgram(n);
    halted_[static_cast<std::size_t>(n)] = 0;
  }
  state_ = RunState::Running;
  return true;
}

void ScanImpl::Stop() {
  for (int n = 0; n < 64; ++n) kernel_->StopProgram(n);
  // Without the marks the next Run starts each program afresh instead of resuming it.
  halted_ = {};
  state_ = RunState::Stopped;
  if (zeroOutputsAtStop_)
    for (std::uint16_t off = image::kOutputs; off < image::kFlags; off += 2) kernel_->WriteWord(off, 0);
  // Comes after the zeroing, so that forced output bits are set again even at a stop.
  ApplyForces();
}

void ScanImpl::Break() {
  for (int n = 0; n < 64; ++n)
    if (kernel_->Program(n).running) HaltProgram(n, kStopped);
  if (state_ == RunState::Running) state_ = RunState::Break;
}

void ScanImpl::ClearError() {
  // Both places are cleared because ErrorText falls back to the error word when no fault is
  // latched; a zero here also lets Fault record the next one.
  error_ = errorProgram_ = errorStep_ = 0;
  kernel_->WriteWord(image::kErrorWord, 0);
}

void ScanImpl::SetErrorWord(std::uint16_t v) { kernel_->WriteWord(image::kErrorWord, v); }

int ScanImpl::Status(int n) const {
  if (n < 0 || n > 63) return kInactive;
  if (kernel_->Program(n).running) return kActive;
  return halted_[static_cast<std::size_t>(n)];
}

void ScanImpl::StopProgram(int n) {
  kernel_->StopProgram(n);
  halted_[static_cast<std::size_t>(n & 63)] = 0;
}

void ScanImpl::HaltProgram(int n, int status) {
  // An inactive program gets no halt mark, or Run would resume something that was never started.
  if (Status(n) == kInactive) return;
  kernel_->PauseProgram(n);
  halted_[static_cast<std::size_t>(n)] = status;
}

bool ScanImpl::RunProgram(int n) {
  if (!kernel_->Program(n).loaded) return false;
  if (halted_[static_cast<std::size_t>(n)]) kernel_->ResumeProgram(n);
  else if (!kernel_->Program(n).running) kernel_->StartProgram(n);
  halted_[static_cast<std::size_t>(n)] = 0;
  // Starting one program is enough to make scans run again; the others keep their own state.
  if (state_ != RunState::Running) state_ = RunState::Running;
  return true;
}

std::string ScanImpl::ProgramText(int n) const {
  const int step = kernel_->ModuleHeaderWord(kernel::ModuleKind::Program, n, 0x22).value_or(0);
  const int cmp = kernel_->Program(n).waitingCmp;
  const int cmpStep = cmp >= 0 ? kernel_->ModuleHeaderWord(kernel::ModuleKind::Cmp, cmp, 0x22).value_or(0) : 0;
  char buf[64];
  // Number, 0, status, step, then the awaited CMP and its step: "=1,0,3,0,0,0" is program 1 active
  // in step 0, waiting for no CMP.
  std::snprintf(buf, sizeof buf, "=%d,0,%d,%d,%d,%d", n, Status(n), step, cmp >= 0 ? cmp : 0, cmpStep);
  return buf;
}

std::string ScanImpl::ErrorText() const {
  // The error word is signed, as "MF=-1" writes it and the pages read it ("%d").
  const int err = error_ ? error_ : static_cast<std::int16_t>(kernel_->ReadWord(image::kErrorWord));
  char buf[48];
  std::snprintf(buf, sizeof buf, "=%d,%d,%d,", err, error_ ? errorProgram_ : 0, error_ ? errorStep_ : 0);
  return buf;
}

void ScanImpl::Force(std::uint16_t off, std::uint8_t mask, bool on) {
  // The force tables cover the 1024 input and output bytes; offsets beyond them are ignored.
  if (off >= forceMask_.size()) return;
  forceMask_[off] |= mask;
  forceValue_[off] = static_cast<std::uint8_t>(on ? (forceValue_[off] | mask) : (forceValue_[off] & ~mask));
  ApplyForces();
}

void ScanImpl::Release(std::uint16_t off, std::uint8_t mask) {
  // Only the mask goes. The image keeps the last forced value until something writes it.
  if (off < forceMask_.size()) forceMask_[off] &= static_cast<std::uint8_t>(~mask);
}

void ScanImpl::ReleaseAll() { forceMask_ = {}; }

void ScanImpl::ApplyForces() {
  for (std::uint16_t off = 0; off < forceMask_.size(); ++off) {
    if (!forceMask_[off]) continue;
    const std::uint8_t v = kernel_->ReadByte(off);
    // Unforced bits keep the image's value: 0x05 with mask 0x06 and value 0x02 gives 0x01 | 0x02 =
    // 0x03.
    kernel_->WriteByte(off, static_cast<std::uint8_t>((v & ~forceMask_[off]) | (forceValue_[off] & forceMask_[off])));
  }
}

void ScanImpl::Fault(int program, const kernel::ScanResult& r) {
  // The first error stands until it is cleared.
  if (error_) return;
  error_ = ErrorNumber(r);
  errorProgram_ = program;
  errorStep_ = kernel_->ModuleHeaderWord(kernel::ModuleKind::Program, program, 0x22).value_or(0);
}

// Compares each program's step before the scan with its step now, and halts those whose breakpoint
// struck. A call that did not end well leaves its breakpoint waiting.
void ScanImpl::CheckBreakpoints(const std::array<int, 64>& before, const std::array<kernel::ScanResult, 64>& results) {
  bool all = false;
  for (auto it = breakpoints.begin(); it != breakpoints.end();) {
    Breakpoint& b = *it;
    const std::size_t p = static_cast<std::size_t>(b.program);
    if (!results[p].ok) {
      ++it;
      continue;
    }
    const int now = kernel_->ModuleHeaderWord(kernel::ModuleKind::Program, b.program, 0x22).value_or(0);
    const bool enter = b.step > 0 && before[p] != b.step && now == b.step;
    const bool leave = b.step > 0 && before[p] == b.step && now != b.step;
    // 0x0001 and 0x0200 strike after every call, 0x0102 on entering the step, 0x0404 on leaving
    // it. The bits in 0x0700 are the temporary forms.
    const bool hit = (b.flags & 0x0001) || (b.flags & 0x0200) || (enter && (b.flags & 0x0102)) || (leave && (b.flags & 0x0404));
    if (!hit) {
      ++it;
      continue;
    }
    HaltProgram(b.program, kBreakpoint);
    if (b.flags & 0x8000) all = true;
    // A temporary breakpoint is gone once it struck.
    b.flags &= ~0x0700u;
    // 0x8000 only widens a halt and cannot strike by itself. Flags 0x0200 end as 0 and are erased;
    // 0x8001 stays and halts all programs each time.
    if ((b.flags & ~0x8000u) == 0) it = breakpoints.erase(it);
    else ++it;
  }
  if (all)
    for (int n = 0; n < 64; ++n)
      if (kernel_->Program(n).running) HaltProgram(n, kBreakpoint);
}

bool ScanImpl::BeginScan() {
  if (!loaded_ || state_ != RunState::Running) return false;
  // Timers count the scan clock in hundredths.
  clockMs_ += static_cast<std::uint64_t>(cycle_.count() > 0 ? cycle_.count() : 10);
  // The remainder stays in clockMs_, so no time is lost: at a 25 ms cycle the first two scans
  // advance 2 and then 3 hundredths.
  const std::uint64_t due = clockMs_ / 10;
  if (due > advancedHundredths_) {
    kernel_->AdvanceTime(static_cast<unsigned>(due - advancedHundredths_));
    advancedHundredths_ = due;
  }
  // Before the programs, so that they read the forced inputs; EndScan repeats it to override what
  // they wrote to forced outputs.
  ApplyForces();
  results_ = {};
  if (!breakpoints.empty())
    for (int n = 0; n < 64; ++n)
      before_[static_cast<std::size_t>(n)] = kernel_->ModuleHeaderWord(kernel::ModuleKind::Program, n, 0x22).value_or(0);
  return true;
}

void ScanImpl::ScanProgram(int n) {
  const auto& r = results_[static_cast<std::size_t>(n)] = kernel_->ScanProgram(n);
  // A program that did not run is no fault.
  if (r.ran && !r.ok) Fault(n, r);
}

void ScanImpl::EndScan() {
  if (!breakpoints.empty()) CheckBreakpoints(before_, results_);
  ApplyForces();
  ++scans_;
}

void ScanImpl::OneScan() {
  if (!BeginScan()) return;
  for (int n = 0; n < 64; ++n) ScanProgram(n);
  EndScan();
}

void ScanImpl::Step(int n) {
  // One hold of the lock spans all n scans, so no command comes between them.
  controller.WithModel([&](Model&) {
    for (int i = 0; i < n; ++i) OneScan();
  });
}

void ScanImpl::StartThread() {
  if (cycle_.count() <= 0 || thread_.joinable()) return;
  quit_ = false;
  thread_ = std::thread([this] {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      // Deadlines follow from the previous deadline, not from the end of the scan, so scan time
      // does not add to the cycle.
      next += cycle_;
      std::uint64_t generation = 0;
      if (controller.WithModel([&](Model&) {
            generation = generation_;
            return BeginScan();
          })) {
        // A command may come between two programs; one that loads, stops or unloads ends the scan.
        bool whole = true;
        for (int n = 0; n < 64 && whole; ++n)
          controller.WithModel([&](Model&) {
            // Checked under the same lock as the call, since a command may have run after the
            // previous program. A Break ends the scan too.
            whole = generation == generation_ && state_ == RunState::Running;
            if (whole) ScanProgram(n);
          });
        controller.WithModel([&](Model&) {
          // A load may still arrive after the last program; the generation catches it, and that
          // scan is not counted.
          if (whole && generation == generation_) EndScan();
        });
      }
      std::unique_lock<std::mutex> lock(wakeMutex_);
      // A scan that overran its cycle is not made up for: the clock goes on from now.
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;
      // The only place where the thread notices quit_, so a stop waits for the current scan to
      // finish.
      if (wake_.wait_until(lock, next, [this] { return quit_; })) return;
    }
  });
}

void ScanImpl::StopThread() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // Set under the mutex, so the wake-up cannot fall between the thread's test of quit_ and its
    // sleep.
    quit_ = true;
  }
  wake_.notify_all();
  // The caller must not hold the command lock: the thread may need it to finish its scan, and the
  // join would never return.
  if (thread_.joinable()) thread_.join();
}

namespace {

class ScanService : public Service {
 public:
  explicit ScanService(std::shared_ptr<ScanImpl> s) : scan_(std::move(s)) {}
  bool Start(Controller&) override {
    scan_->StartThread();
    return true;
  }
  void Stop() override { scan_->StopThread(); }

 private:
  std::shared_ptr<ScanImpl> scan_;
};

const Extension scanExtension("scan", {"scan.cycle"}, [](Controller& c) {
  auto s = std::make_shared<ScanImpl>(c);
  // The model gets a plain pointer and owns nothing; the service's shared_ptr keeps the scan
  // alive.
  c.WithModel([&s](Model& m) { m.runtime = s.get(); });
  RegisterOperandCommands(c, s);
  c.AddService(std::make_unique<ScanService>(s));
});

}  // namespace
}  // namespace scan
}  // namespace sim
