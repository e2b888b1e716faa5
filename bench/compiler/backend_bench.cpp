// Back end of a 2,500-sentence statement-list program: intermediate text in, object file out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "backend/backend.h"

namespace {

// Sentences of the size pass 1 writes for ordinary programs; the code stays below the 65000-byte cap.
std::string Program(int sentences) {
  std::string s;
  for (int i = 0; i < sentences; ++i) {
    // b matters only in case 0, where i is a multiple of 4, so the bits used are 0, 4, 8 and 12.
    int w = i % 200, b = i % 16;
    // The four shapes take turns, so 2500 sentences hold 625 of each. For i = 5 the line is "w
    // E5.1 u n M5.3 d r A5.1".
    switch (i % 4) {
      case 0: s += "w E" + std::to_string(w) + "." + std::to_string(b) + " d s A" + std::to_string(w) + ".0\n"; break;
      case 1:
        s += "w E" + std::to_string(w) + ".1 u n M" + std::to_string(i) + ".3 d r A" + std::to_string(w) + ".1\n";
        break;
      case 2: s += "w M" + std::to_string(i) + ".0 d i MW" + std::to_string(i) + "\n"; break;
      default: s += "w T" + std::to_string(i % 256) + " d l MW" + std::to_string(i) + " q R" + std::to_string(i % 256) + "\n";
    }
  }
  return s;
}

void BM_Backend2500Sentences(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  backend::CompileArgs args;
  args.controllerType = "QXW";
  // Built once before the loop, so the timing covers the back end alone. Nothing here writes a
  // file at sourcePath; the program reaches the back end as this text.
  args.intermediateText = Program(2500);
  args.sourcePath = dir + "/CZ0P01V1.AWL";
  args.moduleFileName = "CZ0P01V1.AWL";
  backend::CompileStats stats;
  for (auto _ : state) {
    int errors = backend::CompileIntermediate(args, &stats);
    if (errors) state.SkipWithError("compile failed");
  }
  state.counters["code_bytes"] = stats.codeSize;
  state.counters["sentences"] = 2500;
  // Comes after the loop, so clearing the folder is not timed.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Backend2500Sentences)->Unit(benchmark::kMillisecond);

}  // namespace
