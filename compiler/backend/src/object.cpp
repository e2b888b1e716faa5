/*
 * Writes a compiled module to one flat byte image and reads it back. A fixed-size header is
 * followed by the code, the use map, two arrays of call words and a counted list of four-byte
 * fieldbus records, with words stored low byte first. SerializeObject and ParseObject must walk
 * these sections in the same order, since the header gives a position for the map alone.
 */
#include "backend/object.h"

#include <cstdio>

namespace backend {
namespace {

void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t w) {
  b[at] = static_cast<std::uint8_t>(w & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(w >> 8);
}
void AppendWord(std::vector<std::uint8_t>& b, std::uint16_t w) {
  b.push_back(static_cast<std::uint8_t>(w & 0xFF));
  b.push_back(static_cast<std::uint8_t>(w >> 8));
}
std::uint16_t GetWord(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> SerializeObject(const ModuleObject& m) {
  std::vector<std::uint8_t> b(header::kSize, 0);
  PutWord(b, 0x00, kObjectMagic);
  PutWord(b, 0x02, m.language);
  PutWord(b, 0x04, kFormatMinor);
  PutWord(b, 0x06, kFormatMajor);
  PutWord(b, header::kSentenceBitCount, m.sentenceBits);
  // Rounds up to whole bytes: 8 bits give 1, 9 bits give (9 + 7) / 8 = 2.
  PutWord(b, header::kSentenceBitBytes, static_cast<std::uint16_t>((m.sentenceBits + 7) / 8));
  PutWord(b, header::kMapOffset, static_cast<std::uint16_t>(header::kSize + m.code.size()));
  PutWord(b, header::kMapSize, static_cast<std::uint16_t>(image::kSize));
  b.insert(b.end(), m.code.begin(), m.code.end());
  b.insert(b.end(), m.useMap.begin(), m.useMap.end());
  for (std::uint16_t w : m.cmpCalls) AppendWord(b, w);
  for (std::uint16_t w : m.cfmCalls) AppendWord(b, w);
  AppendWord(b, static_cast<std::uint16_t>(m.fieldbus.size()));
  for (const FieldbusUse& f : m.fieldbus) {
    b.push_back(f.module);
    b.push_back(f.configByte);
    b.push_back(f.inputBytes);
    b.push_back(f.outputBytes);
  }
  return b;
}

std::optional<ModuleObject> ParseObject(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < header::kSize || GetWord(bytes, 0) != kObjectMagic) return std::nullopt;
  std::size_t mapAt = GetWord(bytes, header::kMapOffset);
  std::size_t mapSize = GetWord(bytes, header::kMapSize);
  // The call words and the fieldbus count are read below without further checks and depend on this
  // length test.
  if (mapAt < header::kSize || mapSize != image::kSize || bytes.size() < mapAt + mapSize + 402) return std::nullopt;
  ModuleObject m;
  m.language = GetWord(bytes, 0x02);
  m.sentenceBits = GetWord(bytes, header::kSentenceBitCount);
  // The code has no stored length: it is what lies between header and map, possibly nothing.
  m.code.assign(bytes.begin() + header::kSize, bytes.begin() + static_cast<std::ptrdiff_t>(mapAt));
  m.useMap.assign(bytes.begin() + static_cast<std::ptrdiff_t>(mapAt),
                  bytes.begin() + static_cast<std::ptrdiff_t>(mapAt + mapSize));
  std::size_t at = mapAt + mapSize;
  for (auto& w : m.cmpCalls) w = GetWord(bytes, at), at += 2;
  for (auto& w : m.cfmCalls) w = GetWord(bytes, at), at += 2;
  std::size_t n = GetWord(bytes, at);
  at += 2;
  // The record count is known only now, hence a second length test. Bytes after the last record
  // are ignored.
  if (bytes.size() < at + 4 * n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i, at += 4)
    m.fieldbus.push_back({bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]});
  return m;
}

std::string FormatVersionTextForTesting(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 8) return {};
  char buf[16];
  // Major is decimal, minor at least two hex digits: words 3 and 10 give "3.0A".
  std::snprintf(buf, sizeof buf, "%d.%02X", GetWord(bytes, 6), GetWord(bytes, 4));
  return buf;
}

}  // namespace backend
