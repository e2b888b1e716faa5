// Small text helpers shared by both configurators.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace busconfig {

// Two upper-case hexadecimal digits, high digit first.
std::string HexByteText(std::uint8_t value);
std::string PadRight(std::string text, char fill, std::size_t width);
std::string PadLeft(std::string text, char fill, std::size_t width);
inline std::string PadRightBlanks(std::string text, std::size_t width) { return PadRight(std::move(text), ' ', width); }
inline std::string PadLeftBlanks(std::string text, std::size_t width) { return PadLeft(std::move(text), ' ', width); }
// Appends a backslash unless the path is empty or already ends in a backslash or a colon.
std::string AddBackslash(std::string path);
// 0..15 for a hexadecimal digit of either case, 255 otherwise.
std::uint8_t HexDigitIndex(char c);
std::string UpperCase(std::string_view text);
// The lines of a text: CR, LF and CR LF end a line; a last line without its end counts, an
// empty text has none.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace busconfig
