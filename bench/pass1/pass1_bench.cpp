// Pass 1 of a program of 2,500 sentences, and the same program through pass 1 and the back end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "backend/backend.h"
#include "editors/alloclist.h"
#include "stl/pass1.h"

namespace {

constexpr int kSentences = 2500;

// One object serves as both sinks: pass 1 gets it as Pass1Sink, the back end as MessageSink. It
// writes nothing out.
struct NullSink : stl::Pass1Sink, backend::MessageSink {
  int lines = 0;
  std::string first;  // the first message, to say why a run failed
  void Log(std::string_view) override { ++lines; }
  void Message(std::string_view t, bool) override { Keep(t); }
  void Print(std::string_view t, bool) override { Keep(t); }
  void Keep(std::string_view t) {
    ++lines;
    // The length is tested before appending, so short messages run together until 200 characters
    // are reached, and a long one goes in whole; after that nothing is added, however many runs
    // follow.
    if (first.size() < 200) first += t;
  }
};

// Simple sentences of the kinds a real program holds (bit logic with symbols, a comparison,
// timers, counters), small enough that the module's code stays inside its segment.
std::string Program() {
  std::string s;
  for (int i = 0; i < kSentences; ++i) {
    // b moves on once a has run through 0 to 63, and stays a bit number from 0 to 15. Sentence 100
    // has a = 36 and b = 1 and, by case 0, reads wE36.1, u:SYM0; and dsA36.1.
    std::string a = std::to_string(i % 64), b = std::to_string((i / 64) % 16);
    switch (i % 10) {
      case 0:
        s += "wE" + a + "." + b + "\r\nu:SYM" + std::to_string(i % 50) + ";\r\ndsA" + a + "." + b + "\r\n";
        break;
      case 1:
        s += "wR" + a + "\r\n>@" + std::to_string(i) + "\r\ndsM" + a + ".2\r\n";
        break;
      case 2:
        s += "wE1." + b + "\r\ndsT" + a + "\r\nm2.5\r\n";
        break;
      case 3:
        s += "wnM" + a + ".1\r\ndiZ" + a + "\r\n\"\" count\r\n";
        break;
      case 4:
        s += "wE2." + b + "\r\nonM" + a + ".7\r\ndrA" + a + "." + b + "\r\n";
        break;
      default:
        // Cases 5 to 9 land here, half of all sentences; odd i gives ds, even i gives dr. Ten
        // sentences in a row make 25 lines, so the program has 6,250.
        s += "wE3." + b + "\r\nd" + (i % 2 ? "s" : "r") + "M" + a + "." + b + "\r\n";
        break;
    }
  }
  return stl::NormalizeLineEnds(s);
}

// SYM0 to SYM49 stand for M100.0 to M149.0, clear of the M0 to M63 that Program writes directly.
// The i % 50 there must not exceed the count here. The options hold only a raw pointer, so the
// list must outlive the passes.
std::unique_ptr<editors::CAllocList> Symbols() {
  auto list = std::make_unique<editors::CAllocList>(editors::kEnglish);
  for (int i = 0; i < 50; ++i)
    list->Add(editors::MakeAllocEntry("M" + std::to_string(100 + i) + ".0", "SYM" + std::to_string(i),
                                      "", editors::kEnglish));
  return list;
}

void BM_Pass1(benchmark::State& state) {
  const std::string text = Program();
  auto list = Symbols();
  NullSink sink;
  stl::Pass1Options opt;
  opt.moduleName = "CZ0P01V1";
  opt.allocList = list.get();
  for (auto _ : state) {
    stl::Pass1 p(text, opt, &sink);
    int errors = p.RunA() + p.RunB();
    if (errors != 0) state.SkipWithError("pass 1 reported errors");
    benchmark::DoNotOptimize(p.Intermediate().data());
  }
  state.counters["lines"] = std::count(text.begin(), text.end(), '\n');
}
BENCHMARK(BM_Pass1)->Unit(benchmark::kMillisecond);

void BM_FullCompile(benchmark::State& state) {
  const std::string text = Program();
  auto list = Symbols();
  NullSink sink;
  stl::Pass1Options opt;
  opt.moduleName = "CZ0P01V1";
  opt.allocList = list.get();
  std::string dir = (std::filesystem::temp_directory_path() / "zvk-pass1-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so dir holds the real folder name afterwards.
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  unsigned code = 0;
  for (auto _ : state) {
    stl::Pass1 p(text, opt, &sink);
    int errors = p.RunA() + p.RunB();
    backend::CompileArgs args;
    args.controllerType = "QXW";
    args.intermediateText = p.Intermediate();
    args.projectFolder = dir;
    args.sourcePath = dir + "/CZ0P01V1.AWL";
    args.moduleFileName = "CZ0P01V1.AWL";
    args.sink = &sink;
    backend::CompileStats stats;
    errors += backend::CompileIntermediate(args, &stats);
    if (errors != 0) {
      state.SkipWithError(("the compile reported errors: " + sink.first).c_str());
      // Leaves by break, not return, so that the folder is still removed below.
      break;
    }
    code = stats.codeSize;
  }
  state.counters["code_bytes"] = code;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FullCompile)->Unit(benchmark::kMillisecond);

}  // namespace
