// The fieldbus files of a project folder may come from anywhere: they are loaded, saved and
// loaded again, and what was loaded must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fieldbus/config.h"
#include "fuzz_support.h"

namespace {
void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::remove(path.c_str());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = fuzzsupport::ScratchDir();
  // Two bytes give the length of CR.TYP, which follows; then up to 700 bytes of CR.CFG, the rest
  // is CC.CFG.
  if (size < 2) return 0;
  std::size_t typSize = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;
  auto take = [&](std::size_t n) {
    const std::size_t k = n < size ? n : size;
    const std::uint8_t* at = data;
    data += k;
    size -= k;
    return std::pair{at, k};
  };
  const auto [typ, typLen] = take(typSize);
  Put(dir + "/CR.TYP", typ, typLen);
  const auto [cfg, cfgLen] = take(fieldbus::kConfigSize);
  Put(dir + "/CR.CFG", cfg, cfgLen);
  Put(dir + "/CC.CFG", data, size);
  std::remove((dir + "/CWARN.CFG").c_str());

  fuzzsupport::Silent silent;
  busconfig::TextList texts;
  busconfig::Messages messages{silent, texts};
  fieldbus::Configuration first(dir, messages, [] { return std::uint8_t{5}; });
  first.LoadProjectFiles();
  if (first.saveCounter == 0 || first.nominal[2] != 0 || first.types.size() > fieldbus::kTypeListMax) std::abort();
  for (const auto& c : first.comments)
    if (c.size() > fieldbus::kCommentMax) std::abort();
  for (int p = 1; p < fieldbus::kNumbers; ++p) {
    first.TypeName(p);
    first.EwText(p);
    first.AwText(p);
  }
  fieldbus::CycleTimeMicros(first.nominal);
  if (!first.SaveProject()) return 0;

  fieldbus::Configuration second(dir, messages, [] { return std::uint8_t{9}; });
  second.LoadProjectFiles();
  if (first.CountParticipants() > 0) {
    // Record 0 keeps only the counter, which has grown by one.
    auto expected = first.nominal;
    if (second.saveCounter != first.saveCounter || second.nominal != expected) std::abort();
  }
  std::size_t kept = 0;
  while (kept < first.types.size() && kept < fieldbus::kTypeListWritten && first.types[kept].code != 0) ++kept;
  if (second.types.size() != kept) std::abort();
  return 0;
}
