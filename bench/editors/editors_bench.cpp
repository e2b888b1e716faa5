// Decode and encode of a 10,000-line statement-list program and symbol lookups in a
// 4,000-entry allocation list.
#include <benchmark/benchmark.h>

#include <string>

#include "editors/stl_notation.h"

namespace {

using namespace editors;

// 4,000 entries: flags with symbols S0..S3999 and comments.
CAllocList& BigList() {
  // The list is built on the first call and not destroyed at exit. The benchmarks share it, so an
  // entry changed by one stays changed for those that run later.
  static CAllocList* list = [] {
    auto* l = new CAllocList(kEnglish);
    for (int i = 0; i < 4000; ++i) {
      // The number i is part of both the operand and the symbol, so no two entries share either:
      // entry 17 is M17.1 with Sym17.
      l->Add(MakeAllocEntry("M" + std::to_string(i) + "." + std::to_string(i % 16),
                            "Sym" + std::to_string(i), "Comment of entry " + std::to_string(i),
                            kEnglish));
    }
    return l;
  }();
  return *list;
}

// 10,000 internal lines of every kind, symbols spread over the whole list.
const std::string& Program() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 10000; ++i) {
      switch (i % 10) {
        case 0: t += "w:Sym" + std::to_string((i * 7) % 4000) + ";"; break;
        case 1: t += "uE" + std::to_string(i % 256) + "." + std::to_string(i % 16); break;
        case 2: t += "o(M" + std::to_string(i % 4000) + "." + std::to_string(i % 16); break;
        case 3: t += "u:Sym" + std::to_string((i * 13) % 4000) + ";)"; break;
        case 4: t += "dsA" + std::to_string(i % 256) + ".3\"comment " + std::to_string(i); break;
        case 5: t += "l@" + std::to_string(i % 30000); break;
        case 6: t += "qMW" + std::to_string(i % 9999); break;
        case 7: t += "fl2.5"; break;
        case 8: t += "g" + std::to_string(i % 100); break;
        default: t += "\"\"separator " + std::to_string(i); break;
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

StlOptions Options() {
  StlOptions o;
  o.notation = kEnglish;
  o.autoHwComment = true;
  o.allocList = &BigList();
  return o;
}

// One untimed decode fills bad, which must stay empty. The text and the options are made before
// the loop too, so it times decoding alone.
void BM_DecodeStl10000Lines(benchmark::State& state) {
  const std::string& awl = Program();
  const StlOptions o = Options();
  std::vector<std::size_t> bad;
  DecodeStlText(awl, "\r\n", o, &bad);
  if (!bad.empty()) state.SkipWithError("program does not decode");
  for (auto _ : state) {
    std::string display = DecodeStlText(awl, "\r\n", o);
    benchmark::DoNotOptimize(display);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DecodeStl10000Lines)->Unit(benchmark::kMillisecond);

void BM_EncodeStl10000Lines(benchmark::State& state) {
  const StlOptions o = Options();
  const std::string display = DecodeStlText(Program(), "\r\n", o);
  std::string check;
  // The encoder must give back Program() byte for byte, whatever decoding put into the display
  // text; check is compared only when the encode reports success.
  if (!EncodeStlText(display, check, nullptr, o) || check != Program())
    state.SkipWithError("round trip differs");
  for (auto _ : state) {
    // A fresh string each time, so that no run reuses the capacity the last one grew.
    std::string internal;
    EncodeStlText(display, internal, nullptr, o);
    benchmark::DoNotOptimize(internal);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EncodeStl10000Lines)->Unit(benchmark::kMillisecond);

// Every symbol and every operand of the 4,000-entry list looked up once.
void BM_Lookup4000EntriesEach(benchmark::State& state) {
  CAllocList& list = BigList();
  std::vector<std::string> symbols, operands;
  for (int i = 0; i < 4000; ++i) {
    symbols.push_back("sym" + std::to_string(i));  // other case than stored
    operands.push_back(list.GetAt(i)->operand);
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (int i = 0; i < 4000; ++i) {
      found += list.FindSymbol(symbols[static_cast<std::size_t>(i)]) != nullptr;
      found += list.FindOperand(operands[static_cast<std::size_t>(i)]) != nullptr;
    }
    // 4,000 symbols and 4,000 operands: a single miss leaves 7,999 and fails the run.
    if (found != 8000) state.SkipWithError("lookup missed");
  }
  state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_Lookup4000EntriesEach)->Unit(benchmark::kMillisecond);

// The first lookup after a change rebuilds the index.
void BM_LookupAfterChange(benchmark::State& state) {
  CAllocList& list = BigList();
  const AllocEntry* e = list.GetAt(1234);
  for (auto _ : state) {
    // The entry gets its own values back, which counts as a change yet leaves the shared list with
    // the same data after each run. e is fetched once, so the loop needs Update to leave the entry
    // at its address.
    list.Update(e, e->operand, e->symbol, e->comment);
    benchmark::DoNotOptimize(list.FindSymbol("Sym3999"));
  }
}
BENCHMARK(BM_LookupAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace
