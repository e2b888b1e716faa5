// The files of an old project come from anyone's disk: every record reader takes any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/oldformat.h"

// Feeds the same bytes to one reader after another, so a single input exercises them all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  for (const auto& r : migrel::ParseIoRecords(in)) total += r.number.size() + r.position.size();
  for (const auto& t : migrel::ParseRunModeRecords(in)) total += t.size();
  for (const auto& d : migrel::ParseDriverList(in)) total += d.size();
  for (const auto& m : migrel::ParseModuleRecords(in)) total += m.name.size() + m.extension.size() + m.comment.size();
  for (const auto& p : migrel::ParseProjectList(in)) total += p.name.size() + p.comment.size();
  if (auto k = migrel::ParseKonfigFolder(in)) total += k->size();
  const std::string bel = migrel::ConvertBelRecords(in);
  // The result must be whole 64-byte records and no longer than the input: 130 bytes may give 128
  // at most.
  if (bel.size() % 64 != 0 || bel.size() > size) __builtin_trap();
  if (migrel::ConvertText(in).size() > size + 1) __builtin_trap();
  total += migrel::FirstLine(in).size();
  if (auto nr = migrel::IodNumber(in)) total += nr->size();
  // Offsets stay inside the input: two bytes try only 0 and 1.
  for (std::size_t off = 0; off < 4 && off < size; ++off) total += migrel::FieldText(in, off, 40).size();
  // Using the sum keeps the calls from being dropped as unused.
  return total == static_cast<std::size_t>(-1);
}
