// The ladder editor's options in the program's settings file and the arithmetic of its
// drawing units.
#pragma once
#include <string>
#include <string_view>

namespace ladder {

inline constexpr const char* kOptionSection = "KOP";

// "Yes" in any case gives 1, any other value 0, a missing key the default. A null section is KOP.
int LDReadYesNo(const std::string& iniPath, std::string_view key, int def);
bool LDWriteYesNo(const std::string& iniPath, const char* section, std::string_view key,
                  int value);
// The value scanned as IEC tokens: an optional sign and an integer; anything else gives 0.
long LDReadInt(const std::string& iniPath, const char* section, std::string_view key, long def);
bool LDWriteInt(const std::string& iniPath, const char* section, std::string_view key,
                long value);
// The same scan on a text, as the option readers use it.
long LDScanInt(std::string_view text);

// The editor font's character height rounded up to an even number of pixels.
int LDBaseUnitFor(int fontHeight);
// The zoom that lands the grid unit (base + 1 scaled) on whole pixels, from the percentage the
// font allows; a result of 0 keeps the old zoom.
int LDRoundZoom(int baseUnit, int percent, int oldZoom);

}  // namespace ladder
