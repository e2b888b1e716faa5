/*
 * Converts fonts, window placements and bar states to and from comma-separated text records. Each
 * parser returns nothing unless every field was converted, and its formatter writes the fields in
 * the same order, so a change to one needs the same change in the other. Font sizes are points in
 * the text but heights in memory, converted through MulDiv.
 */
#include "core/records.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace core {

// Computes a * b / c with a 64-bit product, rounding halves away from zero: 7 * 1 / 2 gives (7 +
// 1) / 2 = 4, and -7 gives -4. A zero divisor returns -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t half = (c < 0 ? -static_cast<std::int64_t>(c) : c) / 2;
  bool negative = (p < 0) != (c < 0);
  std::int64_t r = ((p < 0 ? -p : p) + half) / (c < 0 ? -static_cast<std::int64_t>(c) : c);
  return static_cast<int>(negative ? -r : r);
}

// Heights are negative for positive sizes: 10 points at 96 give (960 + 36) / 72 = 13, so -13,
// which HeightToPoints turns back into 10.
int PointsToHeight(int points, int resolution) { return -MulDiv(points, resolution, 72); }
int HeightToPoints(int height, int resolution) { return MulDiv(-height, 72, resolution); }

std::optional<FontDesc> ParseFontRecord(std::string_view text, int resolution, bool allowDigits) {
  std::string s(text);
  char face[256] = {};
  int points = 0, weight = 0, italic = 0;
  // The name ends at the first character outside the set, which must be the comma. An empty name
  // fails, and 255 leaves room for the terminator.
  const char* pattern = allowDigits ? "%255[a-zA-Z0-9 ],%d,%d,%d" : "%255[a-zA-Z ],%d,%d,%d";
  if (std::sscanf(s.c_str(), pattern, face, &points, &weight, &italic) != 4) return std::nullopt;
  FontDesc f;
  f.faceName.assign(face);
  if (f.faceName.size() > 31) f.faceName.resize(31);
  f.height = PointsToHeight(points, resolution);
  f.weight = weight;
  f.italic = italic != 0;
  return f;
}

std::string FormatFontRecord(const FontDesc& font, int resolution) {
  return font.faceName + "," + std::to_string(HeightToPoints(font.height, resolution)) + "," +
         std::to_string(font.weight) + "," + (font.italic ? "1" : "0");
}

std::optional<Placement> ParsePlacement(std::string_view text) {
  std::string s(text);
  Placement p;
  // Text after the tenth number is ignored.
  if (std::sscanf(s.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &p.flags, &p.showCmd, &p.minX, &p.minY, &p.maxX,
                  &p.maxY, &p.left, &p.top, &p.right, &p.bottom) != 10)
    return std::nullopt;
  return p;
}

std::string FormatPlacement(const Placement& p) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX, p.minY, p.maxX,
                p.maxY, p.left, p.top, p.right, p.bottom);
  return buf;
}

std::optional<BarRecord> ParseBarRecord(std::string_view text) {
  std::string s(text);
  BarRecord b;
  if (std::sscanf(s.c_str(), "%d,%d,%u,%ld,%ld,%u", &b.shown, &b.floating, &b.length, &b.left, &b.top,
                  &b.dockBar) != 6)
    return std::nullopt;
  return b;
}

std::string FormatBarRecord(const BarRecord& b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d,%d,%u,%ld,%ld,%u", b.shown, b.floating, b.length, b.left, b.top, b.dockBar);
  return buf;
}

}  // namespace core
