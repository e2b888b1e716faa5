// Fetching 1 MiB by TFTP from tftpd-hpa on loopback: our client beside the Debian tftp client,
// in the same run against the same server and file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine.h"
#include "plat/messages.h"
#include "plat/udp.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kSize = 1 << 20;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

struct Server {
  Server() {
    char tmpl[] = "/tmp/kobalink-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    chmod(dir.c_str(), 0777);
    std::mt19937 rng(1);
    std::string data(kSize, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(dir / "MIB.BIN", std::ios::binary) << data;
    addr = "127.9." + std::to_string(getpid() % 250 + 1) + ".1";
    pid = Spawn({"/usr/sbin/in.tftpd", "-L", "-a", addr + ":69", "-s", dir.string(), "-u", "root"});
    plat::Sleep(300ms);
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string addr;
  pid_t pid = -1;
};

Server& TheServer() {
  static Server s;
  return s;
}

void BM_TftpFetch1MiB_Kobalink(benchmark::State& state) {
  if (geteuid() != 0) {
    state.SkipWithError("needs root for port 69");
    return;
  }
  Server& s = TheServer();
  kobalink::Engine engine;
  if (engine.Connect(1, ("TCPIP " + s.addr).c_str()) != 0) {
    state.SkipWithError("connect");
    return;
  }
  fs::path local = s.dir / "ours.bin";
  for (auto _ : state) {
    if (engine.FileTransferStart(plat::CurrentThreadId(), local.c_str(), "MIB.BIN", 1) != 0) {
      state.SkipWithError("start");
      break;
    }
    plat::Message m;
    bool done = false;
    while (!done && plat::GetMessage(m, 10s)) {
      if (m.msg != engine.ReplyMessage() || m.wParam == 0) continue;
      done = true;
      if (m.wParam != 1) state.SkipWithError("transfer failed");
      if ((m.wParam & 0xFFFF) >= 0xC000) plat::DeleteAtom(static_cast<plat::Atom>(m.wParam & 0xFFFF));
    }
    if (!done) state.SkipWithError("no end");
  }
  if (fs::file_size(local) != kSize) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  engine.Disconnect();
}
BENCHMARK(BM_TftpFetch1MiB_Kobalink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_TftpFetch1MiB_DebianClient(benchmark::State& state) {
  if (geteuid() != 0) {
    state.SkipWithError("needs root for port 69");
    return;
  }
  Server& s = TheServer();
  fs::path local = s.dir / "theirs.bin";
  for (auto _ : state) {
    pid_t pid = Spawn({"/usr/bin/tftp", "-m", "octet", s.addr, "-c", "get", "MIB.BIN", local.string()});
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tftp failed");
  }
  if (fs::file_size(local) != kSize) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_TftpFetch1MiB_DebianClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
