// Reading a file in binary blocks over a pty paced at 115,200 baud by the simulated controller;
// the counter "line" is the share of the line rate (10 bit times a byte) the data used.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine.h"
#include "plat/messages.h"
#include "plat/serial.h"
#include "sim/controller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFile = 32 * 1024;
constexpr unsigned kBaud = 115200;

bool Wait(unsigned msg, plat::WPARAM& wParam) {
  plat::Message m;
  while (plat::GetMessage(m, 10s)) {
    if (m.msg != msg) continue;
    wParam = m.wParam;
    if ((m.wParam & 0xFFFF) >= 0xC000) plat::DeleteAtom(static_cast<plat::Atom>(m.wParam & 0xFFFF));
    return true;
  }
  return false;
}

// Reads binary blocks of the open file until the short last one; the bytes they carried.
std::size_t ReadBlocks(benchmark::State& state, kobalink::Engine& engine, plat::ThreadId self, unsigned msg) {
  const unsigned char rd[] = {'%', 'R'};
  std::size_t got = 0;
  for (;;) {
    plat::WPARAM w = 0;
    engine.BinaryCommand(0, self, 2, rd, 2, 3000, nullptr, 0);
    if (!Wait(msg, w) || w != 1) {
      state.SkipWithError("read block failed");
      break;
    }
    unsigned char buf[256];
    int len = 0;
    std::uint16_t value = 0;
    engine.GetBinaryReceiveBuffer(buf, &len, &value);
    got += static_cast<std::size_t>(len);
    if (len < 256) break;
  }
  return got;
}

// Times the block reads of every iteration; `before` (false: stop) and `after` frame each read
// outside the time.
template <typename Before, typename After>
void TimeBlockReads(benchmark::State& state, kobalink::Engine& engine, Before before, After after) {
  auto self = plat::CurrentThreadId();
  auto msg = engine.ReplyMessage();
  std::size_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (!before(self, msg)) break;
    auto t0 = std::chrono::steady_clock::now();
    total += ReadBlocks(state, engine, self, msg);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    after(self, msg);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  state.counters["line"] = seconds > 0 ? (static_cast<double>(total) / seconds) / (kBaud / 10.0) : 0;
}

void BM_BinaryBlockDownload115200(benchmark::State& state) {
  char tmpl[] = "/tmp/kobalink-blocks-XXXXXX";
  fs::path drives = mkdtemp(tmpl);
  sim::Options o;
  o.pty = true;
  o.baud = kBaud;
  o.pace = state.range(0) != 0;
  o.drivesRoot = drives;
  sim::Controller controller(o);
  std::string error;
  if (!controller.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  fs::create_directories(drives / "B");
  {
    std::ofstream f(drives / "B" / "DATA.BIN", std::ios::binary);
    for (std::size_t i = 0; i < kFile; ++i) f.put(static_cast<char>(i * 13));
  }
  plat::SetComDeviceForTesting("COM8", controller.PtySlavePath());
  kobalink::Engine engine;
  if (engine.Connect(1, "COM8 115200") != 0 || engine.StartLogin(0, 0, 1 | 4) != 1) {
    state.SkipWithError("no login");
    return;
  }
  TimeBlockReads(
      state, engine,
      [&](plat::ThreadId self, unsigned msg) {
        plat::WPARAM w = 0;
        engine.Command(0, self, 1, "FOB:\\DATA.BIN", 3000, nullptr);
        if (Wait(msg, w) && (w >> 16) == 0) return true;
        state.SkipWithError("FO failed");
        return false;
      },
      [&](plat::ThreadId self, unsigned msg) {
        plat::WPARAM w = 0;
        engine.Command(0, self, 3, "FC", 3000, nullptr);
        Wait(msg, w);
      });
  engine.Disconnect();
  plat::SetComDeviceForTesting("COM8", "");
  std::error_code ec;
  fs::remove_all(drives, ec);
}
// Arg 1: paced like the line (the figure that counts); arg 0: unpaced, the turnaround of the road.
BENCHMARK(BM_BinaryBlockDownload115200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {

// The same download against a line that carries bytes at exactly 115,200 baud and never idles
// while bytes wait (like a UART with its FIFO): the PC side's own share of the loss.
void BM_BinaryBlockDownloadExactLine115200(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto byteTime = std::chrono::nanoseconds(1000000000ll * 10 / kBaud);
  plat::PtyPair pair;
  if (!plat::OpenPtyPair(pair)) {
    state.SkipWithError("no pty");
    return;
  }
  plat::SerialPort line;
  line.OpenPtyMaster(pair.masterFd);
  std::atomic<bool> run{true};
  std::atomic<unsigned> block{0};
  std::thread controller([&] {
    std::string pending;
    char buf[64];
    Clock::time_point lineFree = Clock::now();
    while (run) {
      long n = line.Read(buf, sizeof buf, std::chrono::milliseconds(50));
      if (n <= 0) continue;
      pending.append(buf, static_cast<std::size_t>(n));
      while (pending.size() >= 3) {
        if (pending.compare(0, 3, "%R\r") != 0) {
          pending.erase(0, 1);
          continue;
        }
        pending.erase(0, 3);
        // The request took its three byte times on the way in.
        std::this_thread::sleep_until(Clock::now() + 3 * byteTime);
        unsigned b = block++;
        std::string out;
        std::size_t count = (b + 1) * 256 <= kFile ? 256 : 0;
        out = count == 256 ? std::string("%W") : std::string("%L") + char(0);
        out += char(b & 0xFF);
        out += char((b >> 8) & 0xFF);
        for (std::size_t i = 0; i < count; ++i) out += char((b * 256 + i) * 13);
        unsigned sum = 0;
        for (unsigned char c : out) sum += c;
        out += char(sum & 0xFF);
        out += '\x11';
        lineFree = std::max(lineFree, Clock::now());
        for (std::size_t at = 0; at < out.size(); at += 16) {
          std::size_t k = std::min<std::size_t>(16, out.size() - at);
          line.Write(out.data() + at, k);
          lineFree += byteTime * static_cast<long>(k);
          std::this_thread::sleep_until(lineFree);
        }
      }
    }
  });
  plat::SetComDeviceForTesting("COM9", pair.slavePath);
  kobalink::Engine engine;
  if (engine.Connect(1, "COM9 115200") != 0) {
    state.SkipWithError("connect");
    run = false;
    controller.join();
    return;
  }
  TimeBlockReads(
      state, engine,
      [&](plat::ThreadId, unsigned) {
        block = 0;
        return true;
      },
      [](plat::ThreadId, unsigned) {});
  engine.Disconnect();
  run = false;
  controller.join();
  line.Close();
  plat::ClosePtyPair(pair);
  plat::SetComDeviceForTesting("COM9", "");
}
BENCHMARK(BM_BinaryBlockDownloadExactLine115200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
