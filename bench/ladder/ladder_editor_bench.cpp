// The ladder editor with a program of 10,000 networks: opening it (read and measure every
// network, under 0.5 s), opening it up to its first painted screen (under 0.5 s), painting one
// screen (under 16 ms), scrolling from top to bottom in page steps, whose slowest frame is
// reported (under 16 ms), and one edit undone and redone (each no dearer than the edit).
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
#include "ladder/editor.h"
#include "ladder/list_window.h"
#include "ladder/metrics.h"
#include "ladder/options.h"
#include "program.h"
#include "qt_painter.h"
#include "../checked_run.h"
#include "../offscreen.h"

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
  // As the window lays out with the default options: operand comments shown.
  LayoutContext Context(Painter& dc) const {
    const LadderOptions o;
    return {dc, unit, o.RowsPerContact(), o.contactsWithComments, o.varSize, numberColumn, 1100};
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
    const LayoutContext lc = s.Context(dc);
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
    w.ResetHeights(s.Context(dc));
    w.SetViewportHeight(s.image.height());
  }
  void Paint() {
    QPainter qp(&s.image);
    qp.fillRect(s.image.rect(), Qt::white);
    qp.setFont(s.font);
    ladderview::QtPainter dc(qp);
    w.Paint(s.Context(dc), "<Label>");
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

// From the file to the first painted screen, as a double click opens the window: the document
// read, every network measured at the window's width, the first screen drawn.
void BM_OpenToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    OpenWindow o;
    o.Paint();
    benchmark::DoNotOptimize(o.s.image.pixel(10, 10));
  }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond);

// Negate on a contact in the middle of the list, then Undo and Redo of it, each with the
// repaint that follows a command; the averages and their ratios to the edit.
void BM_UndoRedoOfOneEdit(benchmark::State& state) {
  OpenWindow o;
  EditorClipboard clip;
  LadderEditor editor(o.doc, o.w, clip);
  const int net = kMaxNetworks / 2;
  o.w.Select(net, false);
  o.w.MakeVisible(net);
  using Clock = std::chrono::steady_clock;
  double edit = 0, undo = 0, redo = 0;
  long runs = 0;
  auto timed = [&](int command, double& sum) {
    QPainter qp(&o.s.image);
    qp.setFont(o.s.font);
    ladderview::QtPainter dc(qp);
    const LayoutContext lc = o.s.Context(dc);
    const auto t0 = Clock::now();
    const bool done = editor.Execute(command, lc);
    qp.end();
    o.Paint();
    sum += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return done;
  };
  for (auto _ : state) {
    // The contact of the network's first row, as a click selects it.
    const auto& rung = static_cast<const Rung&>(*o.doc.Working().GetAt(net)->root);
    const Element* contact = static_cast<const Serial&>(*rung.input).children[0].get();
    editor.SelectElement(net, Hit{contact, 0, false, {}, {}, -1});
    if (!timed(kCmdNegate, edit) || !timed(kCmdUndo, undo) || !timed(kCmdRedo, redo)) {
      state.SkipWithError("a command did not run");
      break;
    }
    ++runs;
  }
  if (runs == 0) return;
  state.counters["edit_ms"] = edit / runs;
  state.counters["undo_ms"] = undo / runs;
  state.counters["redo_ms"] = redo / runs;
  state.counters["undo_to_edit"] = edit > 0 ? undo / edit : 0;
  state.counters["redo_to_edit"] = edit > 0 ? redo / edit : 0;
}
BENCHMARK(BM_UndoRedoOfOneEdit)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  const bench::Offscreen offscreen;
  QGuiApplication app(argc, argv);
  const int rc = bench::RunChecked(argc, argv);
  ::unlink(ProgramFile().c_str());
  ::unlink(OutNameFor(ProgramFile()).c_str());
  return rc;
}
