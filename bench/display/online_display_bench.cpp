// The online display against the simulated controller over UDP loopback, through Kobalink:
// one full cycle of the word page (tick, block read, reply parsed into the rows), and the
// longest time one reply or tick kept the UI thread while the window polled its pages.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <chrono>

#include "core/settings.h"
#include "displayui/online_view.h"
#include "fakes.h"
#include "onlinedisplay/ci_display.h"
#include "panelui/views.h"
#include "plat/messages.h"
#include "platui/app.h"
#include "raw_client.h"
#include "timer/delta_timer.h"
#include "../loopback.h"
#include "../offscreen.h"

using namespace std::chrono_literals;

namespace {

// Before the window's application is made; gone when the run ends.
const bench::Offscreen offscreen;

struct Rig {
  Rig() : sim([] {
            sim::Options o;
            o.udpAddress = simtest::Loopback(161);
            return o;
          }()) {
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    DeltaTimerStart();
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    for (int n = 0; n < 10; ++n) sim.controller->Execute(sim::Transport::Udp, "MEW" + std::to_string(n) + "=" + std::to_string(n * 4099));
  }
  ~Rig() {
    plat::DestroyWindowTarget(owner);
    DeltaTimerStop();
  }
  std::string Connection() const { return "TCPIP " + sim.controller->GetOptions().udpAddress; }
  simtest::SimFixture sim;
  plat::HWND owner = 0;
};

template <class Done>
bool Pump(Done done, std::chrono::milliseconds limit = 2000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (!done() && std::chrono::steady_clock::now() < until)
    if (plat::GetMessage(m, 5ms)) plat::DispatchMessage(m);
  return done();
}

void BM_WordPageCycle(benchmark::State& state) {
  if (const std::string why = bench::LoopbackUp(); !why.empty()) return state.SkipWithError(why.c_str());
  Rig rig;
  if (!rig.sim.started) return state.SkipWithError(rig.sim.error.c_str());
  displaytest::Host host;
  displaytest::Dialogs dialogs;
  onlinedisplay::CiDisplay::SetRefreshInterval(60000);  // the benchmark ticks itself
  onlinedisplay::CiDisplay ci(host, dialogs, nullptr, rig.owner, rig.Connection(), 60000);
  if (!ci.Open(0)) return state.SkipWithError("no login");
  onlinedisplay::OnlineDisplay& d = ci.Display();
  if (!Pump([&] { return d.GetState() == onlinedisplay::OnlineDisplay::kIdle; }))
    return state.SkipWithError("first cycle did not end");
  for (auto _ : state) {
    const unsigned n = d.CyclesDoneForTesting();
    d.Tick(false);
    if (!Pump([&] { return d.CyclesDoneForTesting() > n && d.GetState() == onlinedisplay::OnlineDisplay::kIdle; }))
      return state.SkipWithError("cycle did not end");
  }
  if (d.PageAt(0).Rows()[9].cells[0].text != std::to_string(9 * 4099)) state.SkipWithError("rows not filled");
}
BENCHMARK(BM_WordPageCycle)->Unit(benchmark::kMicrosecond);

// The window on the Outputs and Counters pages (ten reads a cycle) polling every 20 ms; the
// counter is the longest reply or tick handled on the UI thread, the window's redraw included.
void BM_WindowLongestStall(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "online_display_bench";
  static char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  if (const std::string why = bench::LoopbackUp(); !why.empty()) return state.SkipWithError(why.c_str());
  Rig rig;
  if (!rig.sim.started) return state.SkipWithError(rig.sim.error.c_str());
  panelui::OnlineContext c;
  c.owner = rig.owner;
  c.connection = [&rig] { return rig.Connection(); };
  panelui::SetOnlineContext(c);
  onlinedisplay::CiDisplay::SetRefreshInterval(20);
  displaytest::Dialogs dialogs;
  long long longest = 0;
  {
    displayui::COnlineView view(&dialogs);
    view.resize(640, 420);
    view.show();
    for (auto _ : state) {
      onlinedisplay::CiDisplay::ResetLongestStepForTesting();
      const auto until = std::chrono::steady_clock::now() + 1s;
      int flip = 0;
      while (std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        plat::PumpPending();
        if (++flip % 50 == 0) view.Sheet()->setCurrentIndex(view.Sheet()->currentIndex() == 1 ? 4 : 1);
      }
      longest = std::max(longest, onlinedisplay::CiDisplay::LongestStepMicrosForTesting());
    }
    state.counters["cycles"] = view.Model()->CyclesDoneForTesting();
  }
  panelui::SetOnlineContext({});
  state.counters["longest_stall_ms"] = static_cast<double>(longest) / 1000.0;
}
BENCHMARK(BM_WindowLongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
