// Full compile of a 2,500-sentence statement-list program: pass 1 (both sweeps) on the .AWL text,
// then the back end writing the module object.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "backend/backend.h"
#include "stl/pass1.h"
#include "../process_cpu.h"

namespace {

// Drops all that pass 1 reports, so no output is timed; a failure still shows in the return values
// of RunA and RunB.
struct NullSink : stl::Pass1Sink {
  void Log(std::string_view) override {}
  void Message(std::string_view, bool) override {}
};

// The same sentence mix as the back-end benchmark, in the internal notation of the .AWL file.
std::string Program(int sentences) {
  std::string s;
  for (int i = 0; i < sentences; ++i) {
    std::string w = std::to_string(i % 200), n = std::to_string(i);
    // One operation a line and no spaces, unlike the intermediate text: i = 6 gives "wM6.0" and
    // then "diMW6".
    switch (i % 4) {
      case 0: s += "wE" + w + "." + std::to_string(i % 16) + "\ndsA" + w + ".0\n"; break;
      case 1: s += "wE" + w + ".1\nunM" + n + ".3\ndrA" + w + ".1\n"; break;
      case 2: s += "wM" + n + ".0\ndiMW" + n + "\n"; break;
      default: s += "wT" + std::to_string(i % 256) + "\ndlMW" + n + "\nqR" + std::to_string(i % 256) + "\n";
    }
  }
  return s;
}

void BM_FullCompile2500Sentences(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::string source = Program(2500);
  NullSink sink;
  stl::Pass1Options o;
  o.moduleName = "CZ0P01V1";
  o.projectFolder = dir;
  backend::CompileArgs args;
  args.controllerType = "QXW";
  args.sourcePath = dir + "/CZ0P01V1.AWL";
  args.moduleFileName = "CZ0P01V1.AWL";
  args.projectFolder = dir;
  backend::CompileStats stats;
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::ProcessCpuMs();
    // Made anew in each iteration, so its construction is part of the measured compile.
    stl::Pass1 p(source, o, &sink);
    // Nonzero means failure. RunB runs only after RunA returned zero, and Intermediate is read
    // only after both succeeded.
    if (p.RunA() || p.RunB()) {
      state.SkipWithError("pass 1 failed");
      break;
    }
    // The one argument that changes in the loop; the others are set once above.
    args.intermediateText = p.Intermediate();
    if (backend::CompileIntermediate(args, &stats)) {
      state.SkipWithError("back end failed");
      break;
    }
    // A failed compile leaves the loop before this line, so the sum holds only complete ones.
    cpu += bench::ProcessCpuMs() - before;
  }
  // kAvgIterations divides the sum by the iterations: 120 ms over 40 compiles shows as 3.
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["code_bytes"] = stats.codeSize;
  state.counters["sentences"] = 2500;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FullCompile2500Sentences)->Unit(benchmark::kMillisecond);

}  // namespace
