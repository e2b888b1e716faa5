// The editors' numbered texts; a language library may replace them under the same ids.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace editors::detail {

enum : unsigned {
  kStrAllocTemplate = 130,
  kStrStringsTemplate = 140,
  kStrInvalidOperand = 8800,
  kStrOperandUsed = 8801,
  kStrInvalidSymbol = 8802,
  kStrSymbolUsed = 8803,
  kStrColOperand = 8806,
  kStrColSymbol = 8807,
  kStrColComment = 8808,
  kStrEntries = 8809,
  kStrUnknownInstruction = 8900,
  kStrInvalidFileFormat = 8903,
  kStrLineOf = 8904,
};

std::string EditorString(unsigned id);
// The text up to its first line break (the title part of a template string).
std::string FirstPart(const std::string& s);
// Fills %d, %u and %s in order from args ("%%" is one "%"); a format with other or surplus
// conversions cannot read past its arguments.
std::string Substitute(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace editors::detail
