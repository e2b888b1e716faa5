// A 64-module project (run file, archive, start-up file) downloaded to the simulated controller
// by the whole sequence and the file transfer engine: over UDP on loopback (TFTP for the data),
// and over a pty paced like a 115,200 baud line (binary blocks). The counter "line" is the share
// of the line rate (10 bit times a byte) the file data used.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/settings.h"
#include "download/ftp_engine.h"
#include "download/runner.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "plat/process.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "sim/controller.h"
#include "../process_cpu.h"
#include "../loopback.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kBaud = 115200;

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Record(unsigned type, const std::string& data) {
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}

void Write(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

// The project's files in root/prj, the controller's drives in root/drives.
struct Bench {
  Bench() {
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
    // Benchmarks live beside the program folder, which holds the library.
    core::SetProgramFolder((fs::path(plat::ProgramDir()).parent_path() / "bin").string());
    char tmpl[] = "/tmp/zvk-dl-bench-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "prj");
    std::mt19937 rng(5);
    std::string run = Record(4, U16(0x0226)) + Record(13, std::string("BENCH") + '\0');
    for (int m = 0; m < 64; ++m) {
      std::string module(4096, '\0');
      for (auto& c : module) c = static_cast<char>(rng());
      // What the controller checks of a module object: jump, size, no sentence bits, identifier.
      module[0] = static_cast<char>(0xEB), module[1] = 0x7E, module[0x16] = 0, module[0x17] = 0;
      module[0x18] = 0, module[0x19] = 0x10, module[0x1E] = static_cast<char>(m), module[0x1F] = 'P';
      run += Record(1, module);
    }
    run += std::string(4, '\0');
    std::string zip(128 * 1024, '\0');
    for (auto& c : zip) c = static_cast<char>(rng());
    Write(root / "prj/Project.RUN", run);
    Write(root / "prj/Project.ZIP", zip);
    Write(root / "prj/Startup.BAT", "A:\\ZVKPCR22.EXE B:\\PROJECT.RUN\r\n");
    bytes = run.size() + zip.size() + fs::file_size(root / "prj/Startup.BAT");
    window = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
      if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) ended = true;
      return 0;
    });
  }
  ~Bench() {
    plat::DestroyWindowTarget(window);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Downloads everything once (the controller's copies are removed first); false with the
  // reason in state.
  bool Download(benchmark::State& state, CInterfaceCI& ci) {
    std::error_code ec;
    // The start-up file stays current, so the sequence ends with a reload, not with a reboot
    // (whose success is a 1.5 s time-out).
    for (const char* f : {"PROJECT.RUN", "PROJECT.ZIP"}) fs::remove(root / "drives/B" / f, ec);
    if (!fs::exists(root / "drives/B/STARTUP.BAT")) fs::copy_file(root / "prj/Startup.BAT", root / "drives/B/STARTUP.BAT");
    download::SequenceSetup s;
    s.udpLink = ci.UsedCommPlatform() == 2;
    s.platform = ci.RemoteKernelPlatform();
    s.target = s.platform;
    s.platformClass = ci.RemotePlatformClass();
    ci.RemoteKernelVersion(&s.kernelVersion);
    s.checkDrives = "AB";
    s.projectFolder = (root / "prj").string();
    s.controllerRunFile = "B:\\PROJECT.RUN";
    const auto prj = [this](const char* name) { return (root / "prj" / name).string(); };
    s.list.transferModified = {std::to_string(fs::file_size(prj("Startup.BAT"))) + ",B:\\STARTUP.BAT " + prj("Startup.BAT")};
    s.list.transfer = {std::to_string(fs::file_size(prj("Project.RUN"))) + ",0,B:\\PROJECT.RUN " + prj("Project.RUN"),
                       std::to_string(fs::file_size(prj("Project.ZIP"))) + ",0,B:\\PROJECT.ZIP " + prj("Project.ZIP")};
    s.downloadSize = static_cast<std::uint32_t>(bytes);
    download::SequenceRunner runner;
    ended = false;
    if (!runner.Start(s, ci, download::FileTransferEngine(), window,
                      plat::RegisterWindowMessage("ZVK4DownloadMsgWhatName"), {})) {
      state.SkipWithError("no worker");
      return false;
    }
    const auto until = std::chrono::steady_clock::now() + 600s;
    plat::Message m;
    while (!ended && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 5ms)) plat::DispatchMessage(m);
    runner.Join();
    if (runner.Result() != 0) {
      state.SkipWithError(("download failed: " + std::to_string(runner.Result())).c_str());
      return false;
    }
    return true;
  }

  fs::path root;
  std::uint64_t bytes = 0;
  plat::HWND window = 0;
  bool ended = false;
};

void BM_Download64ModulesUdp(benchmark::State& state) {
  if (const std::string why = bench::LoopbackUp(); !why.empty()) return state.SkipWithError(why.c_str());
  Bench b;
  sim::Options o;
  o.drivesRoot = b.root / "drives";
  o.tftpFromNewPort = true;
  o.udpAddress = "127.11." + std::to_string(getpid() % 250 + 1) + ".1";
  sim::Controller controller(o);
  std::string error;
  if (!controller.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CInterfaceCI ci(b.window, "TCPIP " + o.udpAddress);
  if (ci.StartLogin(0, plat::CurrentThreadId(), 1) != 1) {
    state.SkipWithError("login failed");
    return;
  }
  const double cpu0 = bench::ProcessCpuMs();
  for (auto _ : state)
    if (!b.Download(state, ci)) break;
  state.counters["process_cpu_ms"] =
      benchmark::Counter(bench::ProcessCpuMs() - cpu0, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
  state.counters["bytes"] = static_cast<double>(b.bytes);
  controller.Stop();
}
BENCHMARK(BM_Download64ModulesUdp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Download64ModulesSerial115200(benchmark::State& state) {
  Bench b;
  sim::Options o;
  o.drivesRoot = b.root / "drives";
  o.pty = true;
  o.baud = kBaud;
  o.pace = true;  // bytes take their time at the line rate, both ways
  sim::Controller controller(o);
  std::string error;
  if (!controller.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  plat::SetComDeviceForTesting("COM7", controller.PtySlavePath());
  {
    CInterfaceCI ci(b.window, "COM7 115200");
    if (ci.StartLogin(0, plat::CurrentThreadId(), 1) != 1 || !ci.MayUseBinaryFileCommands()) {
      state.SkipWithError("login failed");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = bench::ProcessCpuMs();
    for (auto _ : state)
      if (!b.Download(state, ci)) break;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The simulated controller runs in this process too: its share is in the figure.
    state.counters["process_cpu_ms"] =
        benchmark::Counter(bench::ProcessCpuMs() - cpu0, benchmark::Counter::kAvgIterations);
    const double lineSeconds = static_cast<double>(b.bytes) * 10.0 / kBaud * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
    state.counters["bytes"] = static_cast<double>(b.bytes);
    state.counters["line"] = seconds > 0 ? lineSeconds / seconds : 0;
  }
  plat::SetComDeviceForTesting("COM7", "");
  controller.Stop();
}
BENCHMARK(BM_Download64ModulesSerial115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
