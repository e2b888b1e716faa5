// Runs the benchmarks as Google Benchmark's own main does, but a run in which a case ended with
// an error or measured nothing (or no case matched the filter) exits 1, with the reason on one
// line: a benchmark that measured nothing must not pass for one that measured.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

class CheckingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      ++cases_;
      if (r.error_occurred) faults_.push_back(r.benchmark_name() + ": " + r.error_message);
      else if (r.iterations == 0) faults_.push_back(r.benchmark_name() + ": no iteration");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  int Cases() const { return cases_; }
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  int cases_ = 0;
  std::vector<std::string> faults_;
};

inline bool ListOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--benchmark_list_tests") == 0 || std::strcmp(a, "--benchmark_list_tests=true") == 0 ||
        std::strcmp(a, "--benchmark_list_tests=1") == 0)
      return true;
  }
  return false;
}

// 0 when every case that ran measured; 1 (after one line on standard error) when not.
inline int RunChecked(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "benchmark";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  const bool listOnly = ListOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CheckingReporter reporter;
  const std::size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (matched == 0) {
    std::fprintf(stderr, "%s: no benchmark matches the filter, nothing was measured\n", name);
    return 1;
  }
  if (listOnly) return 0;
  if (reporter.Faults().empty() && reporter.Cases() > 0) return 0;
  std::string line = std::string(name) + ": " + std::to_string(reporter.Faults().size()) + " of " +
                     std::to_string(reporter.Cases()) + " cases measured nothing";
  const char* sep = " - ";
  for (const std::string& f : reporter.Faults()) {
    line += sep + f;
    sep = "; ";
  }
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

}  // namespace bench
