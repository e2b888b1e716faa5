// Compile of a ladder module of 1,000 networks: pass 1 over its letter-code text (both sweeps),
// then the ladder back end writing the module object. Target: under 100 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "stl/pass1.h"

namespace {

struct NullSink : stl::Pass1Sink {
  void Log(std::string_view) override {}
  void Message(std::string_view, bool) override {}
};

// Networks as the ladder editor writes them: header line, contacts, coils; every fourth one
// with a rising-edge action. starts: the 0-based first line of each network.
std::string Networks(int count, std::vector<int>& starts) {
  std::string s;
  int line = 0;
  auto put = [&](const std::string& l) {
    s += l + "\n";
    ++line;
  };
  for (int i = 0; i < count; ++i) {
    starts.push_back(line);
    std::string w = std::to_string(i % 200), n = std::to_string(i);
    char header[32];
    std::snprintf(header, sizeof header, "\"\"*** %04d ***", i + 1);
    put("");
    put(header);
    switch (i % 4) {
      case 0: put("w( E" + w + ".0"); put("u E" + w + ".1"); put(")"); put("q A" + w + ".0"); break;
      case 1: put("w(( E" + w + ".2"); put("o M" + n + ".1"); put(")"); put("un E" + w + ".3"); put(")"); put("qn A" + w + ".1"); break;
      case 2: put("w M" + n + ".0"); put("s M" + n + ".2"); put("q A" + w + ".2"); break;
      default: put("w E" + w + ".4"); put("l(MW" + n + "+@1 qMW" + n + ")"); break;
    }
  }
  return s;
}

void BM_LadderCompile1000Networks(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "zvkbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::vector<int> starts;
  std::string source = Networks(1000, starts);
  NullSink sink;
  stl::Pass1Options o;
  o.moduleName = "CZ0P01V1";
  o.projectFolder = dir;
  o.ladder = true;
  o.networkOfLine = [&starts](int line) {
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), line) - starts.begin()) - 1;
  };
  backend::CompileArgs args;
  args.controllerType = "QXW";
  args.sourcePath = dir + "/CZ0P01V1.OUT";
  args.moduleFileName = "CZ0P01V1.OUT";
  args.projectFolder = dir;
  backend::CompileStats stats;
  for (auto _ : state) {
    stl::Pass1 p(source, o, &sink);
    if (p.RunA() || p.RunB()) {
      state.SkipWithError("pass 1 failed");
      break;
    }
    args.intermediateText = p.Intermediate();
    if (backend::CompileLadderIntermediate(args, &stats)) {
      state.SkipWithError("back end failed");
      break;
    }
  }
  state.counters["code_bytes"] = stats.codeSize;
  state.counters["networks"] = 1000;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LadderCompile1000Networks)->Unit(benchmark::kMillisecond);

}  // namespace
