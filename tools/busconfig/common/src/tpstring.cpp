/*
 * Small text helpers without shared state: hex digits, padding to a width, path endings, upper
 * case and the splitting of a file's text into lines.
 */
#include "busconfig/tpstring.h"

#include "plat/text.h"

namespace busconfig {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string HexByteText(std::uint8_t value) { return {kDigits[value >> 4], kDigits[value & 0x0F]}; }


// A text already at or over the width comes back uncut.
std::string PadRight(std::string text, char fill, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), fill);
  return text;
}

std::string PadLeft(std::string text, char fill, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text;
}

std::string AddBackslash(std::string path) {
  if (path.empty() || path.back() == '\\' || path.back() == ':') return path;
  path.push_back('\\');
  return path;
}

// Folding first lets 'a' and 'A' both give 10; 255 marks a character that is no hex digit.
std::uint8_t HexDigitIndex(char c) {
  const char u = plat::FoldCase(c);
  if (u >= '0' && u <= '9') return static_cast<std::uint8_t>(u - '0');
  if (u >= 'A' && u <= 'F') return static_cast<std::uint8_t>(u - 'A' + 10);
  return 255;
}


std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = plat::FoldCase(c);
  return out;
}

// CR, LF and CR LF each end one line: "a\r\n\nb" gives "a", "" and "b". A break at the very end
// adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace busconfig
