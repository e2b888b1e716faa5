// A project of 64 statement-list programs (compiled by pass 1 and the back end, linked into a run
// file as the make writes it) runs in the simulated controller's scan.
//   BM_ScansPerSecond: scans back to back; items per second are scans per second.
//   BM_CommandWhileScanning: the scan thread at its 10 ms cycle while a client reads blocks of
//     words over UDP; fails when an answer takes 50 ms or more (counters: mean and worst, ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "backend/backend.h"
#include "sim/controller.h"
#include "sim/scan.h"
#include "stl/pass1.h"
#include "../loopback.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddress = "127.0.0.72";

// Low byte first: 0x0226 becomes 26 02.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Builds type with the top bit set, length, checksum, data. The length counts the two checksum
// bytes as well as the data. Record(4, U16(0x0226)) gives 04 80, 04 00, 28 00, 26 02, since 0x26 +
// 0x02 = 0x28.
std::string Record(unsigned type, const std::string& data) {
  unsigned sum = 0;
  // Summed as unsigned char, because a plain char above 0x7F could count as negative and spoil the
  // checksum.
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}

// One object serves both compile stages, so text holds whatever either reported and Compile can
// put it in its exception. Log lines are dropped.
struct Sink : backend::MessageSink, stl::Pass1Sink {
  std::string text;
  void Print(std::string_view t, bool) override { text += t; }
  void Log(std::string_view) override {}
  void Message(std::string_view t, bool) override { text += t; }
};

// Logic, arithmetic, a counter and a timer on operands of program n's own.
std::string Source(int n) {
  // The E and A byte wraps at 16, so programs 1, 17, 33 and 49 share byte 1, while the M, Z and T
  // numbers run up to 63 without repeating. Words are spaced by four: program 0 uses MW100 and
  // MW101, program 1 uses MW104 and MW105.
  const std::string e = std::to_string(n % 16), m = std::to_string(n), w = std::to_string(100 + 4 * n);
  std::string s;
  for (int rep = 0; rep < 4; ++rep) {
    const std::string b = std::to_string(rep);
    s += "wE" + e + "." + b + "\nuE" + e + ".1\non(M" + m + "." + b + "\nxM" + m + ".5)\ndsA" + e + "." + b + "\nfrA" + e +
         "." + b + "\n";
    s += "wE" + e + ".2\ndlMW" + w + "\n+@3\n*@2\nqMW" + std::to_string(101 + 4 * n) + "\n";
  }
  s += "wE" + e + ".3\ndiZ" + m + "\nwE" + e + ".4\ndsT" + m + "\nm0.5\nwT" + m + "\ndsM" + m + ".2\nfrM" + m + ".2\n";
  return s;
}

// Runs the source through both halves of pass 1, hands the intermediate text to the back end and
// reads the object file it leaves in the folder. A failure at either stage throws with the
// collected messages.
std::vector<std::uint8_t> Compile(const std::string& awl, const std::string& module, const fs::path& folder) {
  Sink sink;
  stl::Pass1Options o;
  o.moduleName = module;
  o.projectFolder = folder.string();
  std::string source = stl::NormalizeLineEnds(awl);
  stl::Pass1 p(source, o, &sink);
  // A nonzero result means failure, and RunB is only reached when RunA returned zero.
  if (p.RunA() || p.RunB()) throw std::runtime_error("pass 1: " + sink.text);
  backend::CompileArgs a;
  a.controllerType = "QXW";
  a.intermediateText = p.Intermediate();
  a.projectFolder = folder.string();
  // Compile writes no file of this name; the program itself travels as intermediate text.
  a.sourcePath = (folder / (module + ".AWL")).string();
  a.moduleFileName = module + ".AWL";
  a.sink = &sink;
  if (backend::CompileIntermediate(a) != 0) throw std::runtime_error("back end: " + sink.text);
  std::ifstream in(folder / (module + ".QXW.OBJ"), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The run file of the 64 programs, made once.
const std::string& RunFile() {
  // The static is initialised by the first call, so both benchmarks share one compile of the 64
  // programs. The process id keeps the folders of parallel runs apart.
  static const std::string run = [] {
    const fs::path folder = fs::temp_directory_path() / ("zvk-scan-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The zero byte is added as a char, because one written inside the literal would be lost in
    // the conversion to std::string.
    std::string r = Record(4, U16(0x0226)) + Record(13, std::string("BENCH") + '\0');
    for (int n = 0; n < 64; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "CZ0P%02dV1", n);
      std::vector<std::uint8_t> object = Compile(Source(n), name, folder);
      // The module's length stands low byte first at 0x18: bytes 34 12 mean 0x1234. Whatever
      // follows that length in the object file is left out of the run file.
      const std::size_t size = object[0x18] | (object[0x19] << 8);
      std::string module(object.begin(), object.begin() + static_cast<std::ptrdiff_t>(size));
      // The number and kind go into the header before Record is called, since its checksum covers
      // these bytes.
      module[0x1E] = static_cast<char>(n), module[0x1F] = 'P';
      r += Record(1, module);
    }
    // The data is 32 zero bytes, built by count because a literal would end at its first zero. The
    // last four zeros stand outside the record, with no header or checksum.
    r += Record(7, U16(0) + std::string(30, '\0')) + std::string(4, '\0');
    fs::remove_all(folder);
    return r;
  }();
  return run;
}

// Starts a simulated controller on its own drives folder, then loads and starts the run file.
// Failures are left in error instead of thrown, so a benchmark has to check that before it uses c.
struct Controller {
  explicit Controller(const std::string& cycle, const std::string& address = {}) {
    drives = fs::temp_directory_path() / ("zvk-scan-bench-drives-" + std::to_string(::getpid()));
    sim::Options o;
    o.udpAddress = address;
    o.tftpPort = 0;
    o.drivesRoot = drives;
    o.extensions["scan.cycle"] = cycle;
    c = std::make_unique<sim::Controller>(o);
    if (!c->Start(&error)) return;
    // ofstream creates no folders and the constructor makes none itself, so B must exist by now;
    // the write therefore follows Start.
    std::ofstream(drives / "B/PROJECT.RUN", std::ios::binary) << RunFile();
    // Load and start must each answer a single blank. The else-if chain stops at the first
    // failure, so error names the step that broke. The last command sets E0.2, the input that
    // heads the arithmetic lines of programs 0, 16, 32 and 48.
    if (c->Execute(sim::Transport::Udp, "LPB:\\PROJECT.RUN").text != " ") error = "the run file did not load";
    else if (c->Execute(sim::Transport::Udp, "R").text != " ") error = "the project did not start";
    else if (c->Execute(sim::Transport::Udp, "ME0.2=1").kind != sim::Reply::Kind::Text) error = "no input";
  }
  ~Controller() {
    // Members are destroyed only after the destructor body, so without this reset the controller
    // would outlive its drives folder.
    c.reset();
    fs::remove_all(drives);
  }
  fs::path drives;
  std::unique_ptr<sim::Controller> c;
  std::string error;
};

void BM_ScansPerSecond(benchmark::State& state) {
  Controller ctl("0");
  if (!ctl.error.empty()) return state.SkipWithError(ctl.error.c_str());
  sim::Scan* scan = sim::Scan::Of(*ctl.c);
  // The first scan translates every module's code.
  const auto t0 = std::chrono::steady_clock::now();
  scan->Step(1);
  // The first scan is reported on its own, so its translation work does not raise the average of
  // the loop below.
  state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (auto _ : state) scan->Step(1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // The reply must match exactly; otherwise the rate would be reported for scans in which a
  // program had stopped working.
  if (ctl.c->Execute(sim::Transport::Udp, "DF").text != "=0,0,0,") state.SkipWithError("a program faulted");
}
BENCHMARK(BM_ScansPerSecond)->Unit(benchmark::kMicrosecond);

void BM_CommandWhileScanning(benchmark::State& state) {
  if (const std::string why = bench::LoopbackUp(); !why.empty()) return state.SkipWithError(why.c_str());
  Controller ctl("10", kAddress);
  if (!ctl.error.empty()) return state.SkipWithError(ctl.error.c_str());
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(992);
  ::inet_pton(AF_INET, kAddress, &to.sin_addr);
  double worst = 0, sum = 0;
  std::int64_t n = 0;
  const std::string command = "DMW100-";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ::sendto(fd, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    char buf[512];
    // poll gives 0 on a timeout and -1 on an error, and both end the run. The next request goes
    // out only after an answer has arrived, so one request at a time is pending and each time
    // belongs to its own command.
    if (::poll(&p, 1, 1000) != 1 || ::recv(fd, buf, sizeof buf, 0) <= 0) {
      state.SkipWithError("no answer within a second");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
    sum += ms;
    ++n;
  }
  ::close(fd);
  // n counts answered requests only and is 0 when the very first one fails, hence the guard
  // against dividing by zero.
  state.counters["mean_ms"] = n ? sum / static_cast<double>(n) : 0;
  state.counters["worst_ms"] = worst;
  state.counters["scans"] = static_cast<double>(sim::Scan::Of(*ctl.c)->Scans());
  if (worst >= 50) state.SkipWithError("an answer took 50 ms or more while the scan ran");
}
// The client spends its time waiting in poll, which CPU time would hardly show, so real time is
// measured.
BENCHMARK(BM_CommandWhileScanning)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

}  // namespace
