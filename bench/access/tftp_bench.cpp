// Fetching 1 MiB by TFTP from tftpd-hpa on loopback: our client beside the Debian tftp client,
// in the same run against the same server and file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine.h"
#include "plat/messages.h"
#include "plat/udp.h"
#include "../loopback.h"

// POSIX leaves this declaration to the program; Spawn passes it on so that children get this
// process's environment.
extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kSize = 1 << 20;

// Runs the program at the path in args[0], with no shell and no PATH search; -1 when it cannot be
// spawned. args is taken by value because argv needs writable strings that live through the call.
// The caller has to wait for the child.
pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

constexpr const char* kServer = "/usr/sbin/in.tftpd";

// Whether UDP port 69 of addr is taken (by the server, once it is up).
bool PortTaken(const std::string& addr) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(69);
  ::inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
  // Only EADDRINUSE counts as taken; any other failure reads as free, so the constructor goes on
  // polling until its time limit.
  const bool taken = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

// tftpd-hpa serving 1 MiB from a folder of its own; error says why not when it does not.
struct Server {
  Server() {
    // Ports below 1024 are privileged. Each early return from here on leaves pid at -1, so the
    // destructor has no process to stop.
    if (geteuid() != 0) {
      error = "needs root for port 69 (run as root or under unshare --user --map-root-user --net)";
      return;
    }
    if (access(kServer, X_OK) != 0) {
      error = std::string(kServer) + " is not installed (scripts/install-deps.sh)";
      return;
    }
    std::ifstream groups("/proc/self/setgroups");
    std::string state;
    if (groups >> state && state == "deny") {
      error = "tftpd-hpa sets its supplementary groups, which this user namespace forbids; as root it runs";
      return;
    }
    if (error = bench::LoopbackUp(); !error.empty()) return;
    std::error_code ec;
    // mkdtemp writes the final name over the X's, so it needs a writable string. dir is set only
    // once that worked; the destructor deletes nothing while dir is empty.
    std::string tmpl = (fs::temp_directory_path(ec) / "kobalink-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      error = "no temporary folder";
      return;
    }
    dir = tmpl;
    chmod(dir.c_str(), 0777);
    // The fixed seed gives the same bytes in every run, so results stay comparable.
    std::mt19937 rng(1);
    std::string data(kSize, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    // The unnamed stream closes at the end of the statement, so the whole file is written before
    // the server starts.
    std::ofstream(dir / "MIB.BIN", std::ios::binary) << data;
    // The third number runs from 1 to 250, so runs side by side seldom share an address: pid 1234
    // gives 1234 % 250 + 1 = 235, so 127.9.235.1.
    addr = "127.9." + std::to_string(getpid() % 250 + 1) + ".1";
    // -L keeps the server in the foreground, so pid stays the server's own; -s makes dir its root,
    // so clients ask for plain MIB.BIN.
    pid = Spawn({kServer, "-L", "-a", addr + ":69", "-s", dir.string(), "-u", "root"});
    // Up once it holds the port; a server that ends at its start has said why on its output.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (pid > 0 && !PortTaken(addr)) {
      int status = 0;
      // waitpid returns pid only once the child has ended, and reaps it. Setting pid to -1 then
      // keeps the destructor from signalling a number the system may reuse.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        error = "tftpd-hpa ended at its start";
      } else if (std::chrono::steady_clock::now() >= until) {
        // pid is kept here, so the destructor still stops the slow server.
        error = "tftpd-hpa did not take port 69 within 5 s";
      } else {
        plat::Sleep(10ms);
        continue;
      }
      break;
    }
    if (pid <= 0 && error.empty()) error = "tftpd-hpa did not start";
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Waits for the server to be gone before its folder is removed.
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string addr;
  pid_t pid = -1;
  std::string error;
};

Server& TheServer() {
  // Built by the first benchmark that asks and shared after that; a failed start is kept too, so
  // both skip with the same reason.
  static Server s;
  return s;
}

// The size of the file fetched, or 0 where there is none.
std::uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

void BM_TftpFetch1MiB_Kobalink(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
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
      // A reply with wParam 0 does not end the transfer. The 10 s limit holds for each wait for a
      // message, not for the whole transfer.
      if (m.msg != engine.ReplyMessage() || m.wParam == 0) continue;
      done = true;
      if (m.wParam != 1) state.SkipWithError("transfer failed");
      if ((m.wParam & 0xFFFF) >= 0xC000) plat::DeleteAtom(static_cast<plat::Atom>(m.wParam & 0xFFFF));
    }
    if (!done) state.SkipWithError("no end");
  }
  // Checked once after the loop, outside the timing, so it sees the file of the last fetch.
  if (!state.error_occurred() && SizeOf(local) != kSize) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  engine.Disconnect();
}
BENCHMARK(BM_TftpFetch1MiB_Kobalink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_TftpFetch1MiB_DebianClient(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  fs::path local = s.dir / "theirs.bin";
  for (auto _ : state) {
    // octet stops the client from converting line ends, which would change the random bytes. The
    // time includes starting and ending a process for each fetch.
    pid_t pid = Spawn({"/usr/bin/tftp", "-m", "octet", s.addr, "-c", "get", "MIB.BIN", local.string()});
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tftp failed");
  }
  if (!state.error_occurred() && SizeOf(local) != kSize) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
// Real time, because the child's work does not show in this process's CPU time.
BENCHMARK(BM_TftpFetch1MiB_DebianClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
