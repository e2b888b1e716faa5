// Device-independent bitmaps without a window system: the headers, the reading of .bmp files and
// of packed bitmaps (information header, colour table, bits) from memory, and the decoding of
// their pixels. The Qt side (platui/dib.h) and the ladder editor's box pictures build on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A colour table entry in file order: blue, green, red, 0.
struct RgbQuad {
  std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

constexpr RgbQuad Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RgbQuad{b, g, r, 0}; }

// The 40-byte information header.
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr std::size_t kBmpFileHeaderSize = 14, kBmpInfoHeaderSize = 40;
// Larger sections are refused: a damaged header must not make us allocate without bound.
constexpr std::uint64_t kMaxDibBytes = 256ull << 20;

// Entries of the colour table: 2, 16 or 256 for 1, 4 and 8 bits, 3 masks for 16 and 32 bits with
// bit fields, else 0; a used-colour count that is not 0 and not larger is taken instead.
int DibColorCount(const BitmapInfoHeader& h);
// Bytes of one pixel row, rows aligned to four bytes.
std::uint64_t DibRowBytes(std::int64_t width, int bitCount);
// The image size: the header's, or rows × height when it gives 0.
std::uint64_t DibImageSize(const BitmapInfoHeader& h);
// Whether a section of this header is one we hold and draw: not empty, bottom-up, a known bit
// count and compression, not larger than kMaxDibBytes. The reason in *why when not.
bool CheckDibSection(const BitmapInfoHeader& h, std::string* why = nullptr);

// A DIB as read: header (size image filled in), colour table and pixel bits (bottom-up rows;
// shorter than the image when the file said so, the rest reads as 0).
struct DibData {
  BitmapInfoHeader header;
  std::vector<RgbQuad> colors;
  std::string bits;
};

// Reads a .bmp file image. false, with the reason in *why when given, for anything but "BM" with
// a 40-byte header, for top-down, empty or oversized images, unknown bit counts or compressions,
// a bits offset past the file size field and every short read.
bool ParseBmp(std::string_view file, DibData& out, std::string* why = nullptr);
// Reads a packed bitmap: the 40-byte information header, its colour table and the pixel bits
// right behind it. false when the data is shorter than the header, or than header, table and
// image together, and for the sections CheckDibSection refuses.
bool ParsePackedDib(std::string_view packed, DibData& out, std::string* why = nullptr);

// The pixels as top-down rows of 0xAARRGGBB values with an opaque alpha: colour-table indices
// looked up (an index past the table is black), masks applied. Empty for a refused section.
std::vector<std::uint32_t> DecodeDib(const DibData& dib);

}  // namespace plat
