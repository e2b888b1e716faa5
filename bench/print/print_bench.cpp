// The project printout of 64 statement-list modules (properties, source and log of each, with
// the project's sections: about 200 pages) rendered to PDF.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/print.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "plat/ini.h"
#include "platui/printer.h"
#include "project_print.h"
#include "../checked_run.h"
#include "../offscreen.h"

namespace {

// Everything the benchmark prints lives under one scratch folder: the constructor points the
// application services there, then creates the project and its 64 modules. Each module gets 60
// source lines (30 times two) and 50 log lines, so the page count is the same from run to run.
struct Fixture {
  std::string root, pdf;
  int pages = 0;
  Fixture() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable string, not a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvkprintbenchXXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    const std::string prog = root + "/prog", projects = root + "/projects";
    std::filesystem::create_directories(prog);
    std::filesystem::create_directories(projects);
    // prog is captured by value because these functions are still called after the constructor's
    // local is gone.
    core::App().programDir = [prog] { return prog; };
    core::App().settingsFile = [prog] { return prog + "/ZVK.INI"; };
    core::App().messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    core::SetProjectsDir(projects);
    core::CreateProject("BENCH", "QXW2", "Benchmark");
    core::CProject& p = core::GetProject();
    p.Open("BENCH");
    std::string source;
    for (int i = 0; i < 30; ++i) source += "wM0.1\r\ndsA1.3\r\n";
    std::string log;
    for (int i = 0; i < 50; ++i) log += "CZ0P line " + std::to_string(i) + ": compiled without errors\r\n";
    for (int n = 0; n < 64; ++n) {
      auto e = core::CreateModuleEntry(core::kLangStl, core::kKindProgram, n, 0, "Module " + std::to_string(n));
      e->selected = 1;
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the module joins the project. Both paths are taken from e before the move empties it.
      std::ofstream(p.GetModuleSourcePath(*e), std::ios::binary) << source;
      std::ofstream(p.GetModuleLogPath(*e), std::ios::binary) << log;
      p.AddModule(std::move(e));
    }
    p.SaveModules();
    pdf = root + "/bench.pdf";
  }
  ~Fixture() {
    // The project is closed while its files still exist. The error_code form of remove_all reports
    // a failure without throwing out of the destructor.
    core::GetProject().Close();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void BM_ProjectPrintout200Pages(benchmark::State& state) {
  static Fixture f;
  ws::PrintFlags flags;
  for (int s = 0; s < ws::kSecCount; ++s) flags.on[static_cast<std::size_t>(s)] = s != ws::kSecXref && s != ws::kSecMetric;
  unsigned pages = 0;
  for (auto _ : state) {
    core::PrintSetMargins(200, 80, 80, 80);
    core::PrintInvalidateMetrics();
    ws::PrintProjectJob(flags, platui::OpenPdfPrinterForTesting(f.pdf));
    pages = core::PrintGetPageNumberForTesting() - 1;
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ProjectPrintout200Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const bench::Offscreen offscreen;
  QApplication app(argc, argv);
  const int rc = bench::RunChecked(argc, argv);
  return rc;
}
