// A 64-module project (run file, archive, start-up file) downloaded to the simulated controller
// over UDP on loopback: the whole sequence, TFTP for the data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "download/runner.h"
#include "core/settings.h"
#include "onlineaccess/interface_ci.h"
#include "plat/process.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "sim/controller.h"
#include "tftp_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Record(unsigned type, const std::string& data) {
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}

void Write(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

void BM_Download64ModulesUdp(benchmark::State& state) {
  plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
  // Benchmarks live beside the program folder, which holds the library.
  core::SetProgramFolder((fs::path(plat::ProgramDir()).parent_path() / "bin").string());
  char tmpl[] = "/tmp/zvk-dl-bench-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  fs::create_directories(root / "prj");
  std::mt19937 rng(5);
  std::string run = Record(4, U16(0x0226)) + Record(13, std::string("BENCH") + '\0');
  for (int m = 0; m < 64; ++m) {
    std::string module(4096, '\0');
    for (auto& c : module) c = static_cast<char>(rng());
    run += Record(1, module);
  }
  run += std::string(4, '\0');
  std::string zip(128 * 1024, '\0');
  for (auto& c : zip) c = static_cast<char>(rng());
  Write(root / "prj/Project.RUN", run);
  Write(root / "prj/Project.ZIP", zip);
  Write(root / "prj/Startup.BAT", "A:\\ZVKPCR22.EXE B:\\PROJECT.RUN\r\n");

  sim::Options o;
  o.drivesRoot = root / "drives";
  o.tftpFromNewPort = true;
  o.udpAddress = "127.11." + std::to_string(getpid() % 250 + 1) + ".1";
  sim::Controller controller(o);
  std::string error;
  if (!controller.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  bool ended = false;
  plat::HWND window = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) ended = true;
    return 0;
  });
  CInterfaceCI ci(window, "TCPIP " + o.udpAddress);
  if (ci.StartLogin(0, plat::CurrentThreadId(), 1) != 1) {
    state.SkipWithError("login failed");
    return;
  }
  fs::copy_file(root / "prj/Startup.BAT", root / "drives/B/STARTUP.BAT");
  TftpTestEngine engine;
  const std::uint64_t bytes = run.size() + zip.size() + fs::file_size(root / "prj/Startup.BAT");
  for (auto _ : state) {
    // Every round sends everything: the controller's copies are removed first.
    std::error_code ec;
    // The start-up file stays current, so the sequence ends with a reload, not with a reboot
    // (whose success is a 1.5 s time-out).
    for (const char* f : {"PROJECT.RUN", "PROJECT.ZIP"}) fs::remove(root / "drives/B" / f, ec);
    download::SequenceSetup s;
    s.udpLink = true;
    s.platform = ci.RemoteKernelPlatform();
    s.target = s.platform;
    s.platformClass = ci.RemotePlatformClass();
    ci.RemoteKernelVersion(&s.kernelVersion);
    s.checkDrives = "AB";
    s.projectFolder = (root / "prj").string();
    s.controllerRunFile = "B:\\PROJECT.RUN";
    s.list.transferModified = {std::to_string(fs::file_size(root / "prj/Startup.BAT")) + ",B:\\STARTUP.BAT " + (root / "prj/Startup.BAT").string()};
    s.list.transfer = {std::to_string(run.size()) + ",0,B:\\PROJECT.RUN " + (root / "prj/Project.RUN").string(),
                       std::to_string(zip.size()) + ",0,B:\\PROJECT.ZIP " + (root / "prj/Project.ZIP").string()};
    s.downloadSize = static_cast<std::uint32_t>(bytes);
    download::SequenceRunner runner;
    ended = false;
    if (!runner.Start(s, ci, engine, window, plat::RegisterWindowMessage("ZVK4DownloadMsgWhatName"), [t0 = std::chrono::steady_clock::now()](const std::string& t) { if (getenv("DLB_TRACE")) fprintf(stderr, "%6lld %s", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), t.c_str()); })) {
      state.SkipWithError("no worker");
      break;
    }
    auto until = std::chrono::steady_clock::now() + 120s;
    plat::Message m;
    while (!ended && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 5ms)) plat::DispatchMessage(m);
    runner.Join();
    if (runner.Result() != 0) {
      state.SkipWithError(("download failed: " + std::to_string(runner.Result())).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  plat::DestroyWindowTarget(window);
  controller.Stop();
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_Download64ModulesUdp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
