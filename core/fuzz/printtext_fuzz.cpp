// Documentation files and compiler logs are printed with word wrap: any text must end in pages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/print.h"
#include "recording_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto printer = std::make_unique<zvktest::RecordingPrinter>();
  // Narrow and wide characters, so that a character wider than the line comes up too.
  printer->charWidth = 1 + data[0] % 64;
  printer->height = 5 + data[1] % 40;
  if (!core::PrintStartJob(std::move(printer))) return 0;
  core::PrintSetTitle("Documentation");
  core::PrintText(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  core::PrintEndJob();
  return 0;
}
