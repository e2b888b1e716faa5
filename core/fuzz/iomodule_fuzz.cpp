// IO module definitions and driver controls come from runtime folders a user may fill by hand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/runtime.h"
#include "core/util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  core::ParseIOModuleDefinition(text);
  core::DriverOption option;
  core::ParseDriverControl(text, option);
  std::int32_t value = 0;
  core::ParseNumber(value, text);
  return 0;
}
