// The make of a 64- and a 256-module project: from clean (every module compiled) and with one module touched.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <plat/files.h>

#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"
#include "../process_cpu.h"

namespace {

constexpr int kSentences = 500;

struct BenchProject {
  std::string root, folder;
  int modules = 0;
  int lastErrors = 0;
  explicit BenchProject(int count) : modules(count) {
    char tmpl[] = "/tmp/zvk-bench-make-XXXXXX";
    root = ::mkdtemp(tmpl);
    const std::string prog = root + "/prog", projects = root + "/projects", config = root + "/config";
    for (const std::string& d : {prog, projects, config}) std::filesystem::create_directories(d);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    core::App().programDir = [prog] { return prog; };
    core::App().settingsFile = [prog] { return prog + "/ZVK.INI"; };
    core::App().messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    core::SetProjectsDir(projects);
    std::filesystem::create_directories(prog + "/RUNTIME.QXW");
    std::ofstream(prog + "/RUNTIME.QXW/QXW.IOD")
        << ";$NE Digital IO\n;$EA 2 2 16 16 $300 $310\n;$CE\nINPUTMOVEWORDIO <addr> <ew>\n;$CA\n"
           "OUTPUTMOVEWORDIO <addr> <aw>\n";
    make::SetOutputSinkForTesting([](std::string_view, bool) {});
    core::CreateProject("Bench", "QXW", std::to_string(count) + " modules");
    core::GetProject().Open("Bench");
    folder = core::GetProject().GetFolder();
    for (int m = 0; m < count; ++m) {
      // Programs 0-63 and CMPs 0-99, then CFMs: every module links.
      const int kind = m < 64 ? core::kKindProgram : m < 164 ? core::kKindCmp : core::kKindCfm;
      const int number = m < 64 ? m : m < 164 ? m - 64 : m - 164;
      auto e = core::CreateModuleEntry(core::kLangStl, kind, number, 1, "bench");
      e->selected = 1;
      std::string src;
      // Three sentences per network: load, combine, assign.
      for (int s = 0; s + 3 <= kSentences; s += 3) {
        char line[96];
        std::snprintf(line, sizeof line, "wE%d.%d\r\nuE%d.%d\r\ndsA%d.%d\r\n", s % 8, s % 16, (s + 1) % 8,
                      (s + 3) % 16, m % 8, s % 16);
        src += line;
      }
      src += "wE0.0\r\ndsA0.1\r\n\"\" end\r\n";
      std::ofstream(core::GetProject().GetModuleSourcePath(*e), std::ios::binary) << src;
      core::GetProject().AddModule(std::move(e));
    }
    core::GetProject().SaveModules();
  }
  ~BenchProject() {
    core::GetProject().Close();
    std::filesystem::remove_all(root);
  }
  void Make(int build) {
    make::MakeProject(build, 0, 0, 0);
    make::WaitForMake();
    lastErrors = make::GetMakeErrorCount();
  }
};

// One project is open at a time; a benchmark of another size replaces it.
BenchProject& Project(int count) {
  static std::unique_ptr<BenchProject> p;
  if (!p || p->modules != count) {
    p.reset();
    p = std::make_unique<BenchProject>(count);
  }
  return *p;
}

void BM_MakeClean(benchmark::State& state) {
  BenchProject& p = Project(static_cast<int>(state.range(0)));
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::ProcessCpuMs();
    p.Make(1);
    cpu += bench::ProcessCpuMs() - before;
    if (p.lastErrors) state.SkipWithError("the make counted errors");
  }
  state.counters["modules"] = static_cast<double>(p.modules);
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MakeClean)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MakeOneTouched(benchmark::State& state) {
  BenchProject& p = Project(static_cast<int>(state.range(0)));
  p.Make(0);
  const std::string src = p.folder + "/" + core::GetProject().GetModule(17)->fileName;
  // Sources two minutes old, objects one: as after a make, nothing else is touched.
  const std::time_t start = core::GetLocalTimeNow();
  for (int m = 0; m < p.modules; ++m) {
    const core::ModuleEntry& e = *core::GetProject().GetModule(m);
    core::SetFileLocalTime(core::GetProject().GetModuleSourcePath(e), start - 120);
    core::SetFileLocalTime(core::GetProject().GetModuleObjPath(e, "QXW"), start - 60);
  }
  // The make trusts what it knows of an object only once the file has been left alone a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  p.Make(0);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The one source saved again: newer than the object its last compile wrote.
    core::SetFileLocalTime(src, core::GetLocalTimeNow() + 10);
    state.ResumeTiming();
    const double before = bench::ProcessCpuMs();
    p.Make(0);
    cpu += bench::ProcessCpuMs() - before;
    if (p.lastErrors) state.SkipWithError("the make counted errors");
    if (make::GetMakeState().run.Failed()) state.SkipWithError("run file write failed");
  }
  state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MakeOneTouched)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
