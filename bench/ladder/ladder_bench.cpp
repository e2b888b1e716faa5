// A ladder program of 10,000 networks: read from a file, written with its letter-code text,
// and the letter-code text alone. Each must stay under 200 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "ladder/layout.h"
#include "program.h"

namespace {

using namespace ladder;
using benchprogram::Program;

std::string Scratch(const char* name) {
  return "/tmp/zvk_ladder_bench_" + std::to_string(getpid()) + "_" + name;
}

void BM_ReadKop(benchmark::State& state) {
  std::string path = Scratch("read.KOP");
  {
    FileStream kop(path, FileStream::kCreate);
    MemoryStream out;
    if (!Program().Write(kop, out, DefaultHost())) state.SkipWithError("write failed");
  }
  for (auto _ : state) {
    NetworkList list;
    if (!LoadLadderFile(list, path, DefaultHost()) || list.GetSize() != kMaxNetworks)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(list.GetSize());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_ReadKop)->Unit(benchmark::kMillisecond);

void BM_WriteKop(benchmark::State& state) {
  std::string path = Scratch("write.KOP");
  NetworkList& list = Program();
  for (auto _ : state) {
    FileStream kop(path, FileStream::kCreate);
    if (!list.Write(kop, DefaultHost())) state.SkipWithError("write failed");
  }
  unlink(path.c_str());
  unlink(OutNameFor(path).c_str());
}
BENCHMARK(BM_WriteKop)->Unit(benchmark::kMillisecond);

// The document's save: temporary files, flushed to the disk, renamed.
void BM_SaveKop(benchmark::State& state) {
  std::string path = Scratch("save.KOP");
  NetworkList& list = Program();
  for (auto _ : state)
    if (!SaveLadderFile(list, path, DefaultHost())) state.SkipWithError("save failed");
  unlink(path.c_str());
  unlink(OutNameFor(path).c_str());
}
BENCHMARK(BM_SaveKop)->Unit(benchmark::kMillisecond);

void BM_ExportOut(benchmark::State& state) {
  std::string path = Scratch("export.OUT");
  NetworkList& list = Program();
  for (auto _ : state) {
    MemoryStream text;
    FileStream out(path, FileStream::kCreate);
    if (!list.ExportText(text, DefaultHost()) ||
        out.Write(text.Bytes().data(), static_cast<int32_t>(text.Bytes().size())) !=
            static_cast<int32_t>(text.Bytes().size()))
      state.SkipWithError("export failed");
  }
  unlink(path.c_str());
}
BENCHMARK(BM_ExportOut)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
using namespace ladder;
// The same in memory: what the model costs without the operating system.
void BM_ReadKopMemory(benchmark::State& state) {
  MemoryStream kop, out;
  Program().Write(kop, out, DefaultHost());
  for (auto _ : state) {
    NetworkList list;
    kop.SeekRead(0);
    if (!list.Read(kop, DefaultHost())) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadKopMemory)->Unit(benchmark::kMillisecond);
void BM_WriteKopMemory(benchmark::State& state) {
  for (auto _ : state) {
    MemoryStream kop, out;
    Program().Write(kop, out, DefaultHost());
  }
}
BENCHMARK(BM_WriteKopMemory)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
using namespace ladder;
using benchprogram::Program;
// Measures text like a fixed font and draws nothing: the cost of the layout itself.
class MeasuringPainter : public Painter {
 public:
  int TextWidth(std::string_view text) const override { return static_cast<int>(text.size()) * 7; }
  void SetPen(Colour) override {}
  void Line(Point, Point) override {}
  void Frame(const Rect&) override {}
  void Fill(const Rect&, Colour) override {}
  void Ellipse(const Rect&) override {}
  void Polygon(const std::vector<Point>&) override {}
  void Text(const Rect&, std::string_view, Align, Colour) override {}
};

// The sizes of every network of the program, as the window measures them to scroll. Target:
// 10,000 networks under 100 ms.
void BM_LayoutSizes(benchmark::State& state) {
  NetworkList& list = Program();
  MeasuringPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 1100};
  for (auto _ : state) {
    long total = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
      auto& rung = static_cast<Rung&>(*list.GetAt(i)->root);
      total += RungWidth(rung, lc) + RungHeight(rung, lc);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LayoutSizes)->Unit(benchmark::kMillisecond);

// The same with line breaks on a narrow line, so that long rows are laid out in rows.
void BM_LayoutSizesWrapped(benchmark::State& state) {
  NetworkList& list = Program();
  MeasuringPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 500};
  lc.networkBreaks = true;
  for (auto _ : state) {
    long total = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
      auto& rung = static_cast<Rung&>(*list.GetAt(i)->root);
      total += RungWidth(rung, lc) + RungHeight(rung, lc);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LayoutSizesWrapped)->Unit(benchmark::kMillisecond);

// The full layout: every element placed and its rectangles set, as drawing does.
void BM_LayoutPlaced(benchmark::State& state) {
  NetworkList& list = Program();
  MeasuringPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 1100};
  for (auto _ : state) {
    int top = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
      auto& rung = static_cast<Rung&>(*list.GetAt(i)->root);
      DrawRung(rung, lc, lc.numberColumn + 1 + RungWidth(rung, lc), top);
      top += RungHeight(rung, lc) * lc.unit;
    }
    benchmark::DoNotOptimize(top);
  }
}
BENCHMARK(BM_LayoutPlaced)->Unit(benchmark::kMillisecond);
}  // namespace
