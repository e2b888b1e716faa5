// The message window's F4 over a long log: one press that walks the whole log, and the presses
// that step through every error line of it. A day of makes gives 20,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "wsframe/message_log.h"

namespace {

bool Known(std::string_view name) { return name.substr(0, 8) == "CZ0P03V1"; }

// Lines as the make writes them; every tenth one an error line when errors is set.
void Fill(ws::MessageLog& log, int lines, bool errors) {
  for (int i = 0; i < lines; ++i) {
    if (errors && i % 10 == 9)
      log.Append("CZ0P03V1.AWL(" + std::to_string(i) + ") Unknown operand\r\n", true);
    else
      log.Append("Compiling CZ0P0" + std::to_string(i % 10) + "V0.AWL ... 0 error(s), " + std::to_string(i) +
                     " line(s)\r\n",
                 false);
  }
}

// One F4 on a log without an error line: the search runs to the end and finds none.
void BM_F4OverTheWholeLog(benchmark::State& state) {
  ws::MessageLog log;
  Fill(log, static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    log.SetCurrentError(-1);
    benchmark::DoNotOptimize(log.NextError(Known));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_F4OverTheWholeLog)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// The worst case of one F4: every line looks like an error line, of a module the project does not
// have, so every line is read and none is one.
void BM_F4OverLinesOfAnUnknownModule(benchmark::State& state) {
  ws::MessageLog log;
  for (int i = 0; i < state.range(0); ++i)
    log.Append("CZ0P09V1.AWL(" + std::to_string(i) + ") Unknown operand\r\n", true);
  for (auto _ : state) {
    log.SetCurrentError(-1);
    benchmark::DoNotOptimize(log.NextError(Known));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_F4OverLinesOfAnUnknownModule)->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// F4 pressed until it beeps: every error line of the log in turn.
void BM_F4StepsThroughAllErrors(benchmark::State& state) {
  ws::MessageLog log;
  Fill(log, static_cast<int>(state.range(0)), true);
  std::size_t found = 0;
  for (auto _ : state) {
    log.SetCurrentError(-1);
    found = 0;
    while (log.NextError(Known)) ++found;
  }
  state.counters["errors"] = static_cast<double>(found);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_F4StepsThroughAllErrors)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
