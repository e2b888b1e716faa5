// The ladder editor with a program of 10,000 networks: opening it (read and measure every
// network, under 0.5 s), painting one screen (under 16 ms) and scrolling from top to bottom
// in page steps, whose slowest frame is reported (under 16 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>

#include "ladder/document.h"
#include "ladder/list_window.h"
#include "ladder/metrics.h"
#include "program.h"
#include "qt_painter.h"

namespace {

using namespace ladder;

struct Screen {
  QImage image{1200, 800, QImage::Format_RGB32};
  QFont font;
  int unit = 0, numberColumn = 0;
  Screen() {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    ladderview::QtFontMetrics metrics(font);
    LDInitMetrics(metrics);
    numberColumn = LibraryMetrics().numberColumn;
    unit = LDSetScale(LibraryMetrics().baseUnit, 100);
  }
};

const std::string& ProgramFile() {
  static const std::string path = [] {
    std::string p = "/tmp/zvk_ladder_editor_bench_" + std::to_string(getpid()) + ".KOP";
    SaveLadderFile(benchprogram::Program(), p, DefaultHost());
    return p;
  }();
  return path;
}

void BM_OpenProgram(benchmark::State& state) {
  Screen s;
  const std::string& path = ProgramFile();
  for (auto _ : state) {
    LadderDocument doc;
    doc.Open(path);
    QPainter qp(&s.image);
    qp.setFont(s.font);
    ladderview::QtPainter dc(qp);
    LayoutContext lc{dc, s.unit, 1, false, 1, s.numberColumn, 1100};
    NetworkListWindow w(&doc.Working());
    w.ResetHeights(lc);
    if (w.Count() != kMaxNetworks) state.SkipWithError("not every network read");
    benchmark::DoNotOptimize(w.TotalHeight());
  }
}
BENCHMARK(BM_OpenProgram)->Unit(benchmark::kMillisecond);

// Its parts: the document alone (read and the editor's copy), and measuring.
void BM_OpenDocument(benchmark::State& state) {
  const std::string& path = ProgramFile();
  for (auto _ : state) {
    LadderDocument doc;
    doc.Open(path);
    benchmark::DoNotOptimize(doc.Working().GetSize());
  }
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

struct OpenWindow {
  Screen s;
  LadderDocument doc;
  NetworkListWindow w;
  OpenWindow() {
    doc.Open(ProgramFile());
    w.SetList(&doc.Working());
    QPainter qp(&s.image);
    qp.setFont(s.font);
    ladderview::QtPainter dc(qp);
    w.ResetHeights({dc, s.unit, 1, false, 1, s.numberColumn, 1100});
    w.SetViewportHeight(s.image.height());
  }
  void Paint() {
    QPainter qp(&s.image);
    qp.fillRect(s.image.rect(), Qt::white);
    qp.setFont(s.font);
    ladderview::QtPainter dc(qp);
    w.Paint({dc, s.unit, 1, false, 1, s.numberColumn, 1100}, "<Label>");
  }
};

void BM_PaintOneScreen(benchmark::State& state) {
  OpenWindow o;
  o.w.ScrollTo(o.w.TotalHeight() / 2);
  for (auto _ : state) o.Paint();
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollTopToBottom(benchmark::State& state) {
  OpenWindow o;
  double slowest = 0;
  int frames = 0, over = 0;
  for (auto _ : state) {
    o.w.ScrollTo(0);
    do {
      const auto t0 = std::chrono::steady_clock::now();
      o.Paint();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      slowest = std::max(slowest, ms);
      over += ms > 16;
      ++frames;
      if (o.w.ScrollY() == o.w.MaxScroll()) break;
      o.w.ScrollTo(o.w.ScrollY() + o.w.ViewportHeight());
    } while (true);
  }
  state.counters["slowest_frame_ms"] = slowest;
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
  state.counters["frames_over_16ms"] = over;
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::unlink(ProgramFile().c_str());
  ::unlink(OutNameFor(ProgramFile()).c_str());
  return 0;
}
