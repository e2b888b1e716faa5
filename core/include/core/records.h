// Text records of the settings: fonts, window placements and shortcut-bar states.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A font description as the editors and the print engine take it.
struct FontDesc {
  std::string faceName;  // at most 31 characters
  int height = 0;        // device units, negative for a character height; 0 = no font
  int weight = 0;        // 400 normal, 700 bold
  bool italic = false;
  int charSet = 1;       // always the default character set
};

inline constexpr int kScreenResolution = 96;  // vertical dots per inch of the screen

// a * b / c rounded half away from zero, in 64 bits; c 0 gives -1.
int MulDiv(int a, int b, int c);
int PointsToHeight(int points, int resolution);
int HeightToPoints(int height, int resolution);

// "face,points,weight,italic". allowDigits takes digits in the face name (the print font's form).
std::optional<FontDesc> ParseFontRecord(std::string_view text, int resolution, bool allowDigits = false);
std::string FormatFontRecord(const FontDesc& font, int resolution);

// A window placement: flags, show state, minimised and maximised positions, normal rectangle.
struct Placement {
  unsigned flags = 0;
  unsigned showCmd = 0;
  int minX = 0, minY = 0;
  int maxX = 0, maxY = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Placement&) const = default;
};
// Applied only when all ten numbers read.
std::optional<Placement> ParsePlacement(std::string_view text);
std::string FormatPlacement(const Placement& p);

// A shortcut bar's state.
struct BarRecord {
  int shown = 1;           // visible or carrying the temporarily-hidden mark
  int floating = 1;
  unsigned length = 0;     // most recently used floating width
  long left = -1, top = -1;  // floating position in screen coordinates, -1 when docked
  unsigned dockBar = 0;    // dock bar id, 0 when floating
  bool operator==(const BarRecord&) const = default;
};
std::optional<BarRecord> ParseBarRecord(std::string_view text);
std::string FormatBarRecord(const BarRecord& b);

}  // namespace core
