/*
 * Turns bitmaps, given either as a whole BMP file or as a packed header, colour table and bits,
 * into opaque 32-bit pixels stored top row first. ParseBmp and ParsePackedDib read the
 * little-endian header, pass it through CheckDibSection before doing any size arithmetic with it,
 * then copy the table and bits into a DibData. DecodeDib runs the same check again, so it also
 * copes with a DibData filled in some other way, and then expands the bits through the table or
 * the channel masks. No state is kept between calls.
 */
#include "plat/dib.h"

#include <algorithm>
#include <bit>

namespace plat {

namespace {

// The caller must have checked that at + 1 is inside s. Going through unsigned char matters: a
// plain signed char 0xFF would widen to -1 and set every higher bit of the result.
std::uint16_t U16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t U32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(U16(s, at)) | (static_cast<std::uint32_t>(U16(s, at + 2)) << 16);
}

// Returns false so that a check can fail and give its reason in one statement; why may be null
// when the caller wants only the verdict.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

bool KnownBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The information header at the start of s, which holds at least its 40 bytes.
BitmapInfoHeader ReadInfoHeader(std::string_view s) {
  BitmapInfoHeader h;
  h.size = U32(s, 0);
  h.width = static_cast<std::int32_t>(U32(s, 4));
  h.height = static_cast<std::int32_t>(U32(s, 8));
  h.planes = U16(s, 12);
  h.bitCount = U16(s, 14);
  h.compression = U32(s, 16);
  h.sizeImage = U32(s, 20);
  h.xPelsPerMeter = static_cast<std::int32_t>(U32(s, 24));
  h.yPelsPerMeter = static_cast<std::int32_t>(U32(s, 28));
  h.clrUsed = U32(s, 32);
  h.clrImportant = U32(s, 36);
  return h;
}

// The colour table of n entries at the start of s, which holds them.
std::vector<RgbQuad> ReadColors(std::string_view s, std::size_t n) {
  std::vector<RgbQuad> colors(n);
  for (std::size_t k = 0; k < n; ++k)
    colors[k] = RgbQuad{static_cast<std::uint8_t>(s[4 * k]), static_cast<std::uint8_t>(s[4 * k + 1]),
                        static_cast<std::uint8_t>(s[4 * k + 2]), static_cast<std::uint8_t>(s[4 * k + 3])};
  return colors;
}

// A mask's shift and the largest value of its field.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
};

Field MakeField(std::uint32_t mask) {
  Field f;
  f.mask = mask;
  // A zero mask keeps max at 0, which Channel takes as "no such channel". Going on would shift by
  // 32, which is undefined for a 32-bit value.
  if (!mask) return f;
  f.shift = std::countr_zero(mask);
  f.max = mask >> f.shift;
  return f;
}

// Scales a field of any width to 0..255, rounding to nearest. For the 5-bit value 16, max is 31
// and (16 * 255 + 15) / 31 gives 132. The product is taken in 64 bits because a wide mask would
// overflow 32.
std::uint32_t Channel(std::uint32_t px, const Field& f) {
  if (!f.max) return 0;
  const std::uint32_t v = (px & f.mask) >> f.shift;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) * 255 + f.max / 2) / f.max);
}

// With bit fields the table holds channel masks, not colours, so an entry's bytes are put back
// together as one number: green 0xF8 with the rest zero is the mask 0xF800.
std::uint32_t MaskOf(const RgbQuad& q) {
  return static_cast<std::uint32_t>(q.blue) | (static_cast<std::uint32_t>(q.green) << 8) |
         (static_cast<std::uint32_t>(q.red) << 16) | (static_cast<std::uint32_t>(q.reserved) << 24);
}

constexpr std::uint32_t Argb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

int DibColorCount(const BitmapInfoHeader& h) {
  int n = 0;
  switch (h.bitCount) {
    case 1: n = 2; break;
    case 4: n = 16; break;
    case 8: n = 256; break;
    case 16:
    case 32: n = h.compression == kBiBitFields ? 3 : 0; break;
    default: n = 0;
  }
  // clrUsed can only shorten the table. At 8 bits, 16 gives 16 entries, while 0 or 300 leaves the
  // full 256.
  if (h.clrUsed != 0 && h.clrUsed <= static_cast<std::uint32_t>(n)) n = static_cast<int>(h.clrUsed);
  return n;
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128,
// so 16 bytes.
std::uint64_t DibRowBytes(std::int64_t width, int bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) & ~std::uint64_t{31}) / 8;
}

std::uint64_t DibImageSize(const BitmapInfoHeader& h) {
  if (h.sizeImage) return h.sizeImage;
  // Widened before the sign is changed, since the lowest 32-bit height has no positive counterpart
  // in 32 bits.
  const std::int64_t rows = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  return DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(rows);
}

bool CheckDibSection(const BitmapInfoHeader& h, std::string* why) {
  // The sign checks come first because the size arithmetic below casts width and height to
  // unsigned.
  if (h.width <= 0 || h.height == 0) return Fail(why, "empty image");
  if (h.height < 0) return Fail(why, "top-down image");
  if (!KnownBitCount(h.bitCount)) return Fail(why, "unknown bit count");
  if (h.compression != kBiRgb && !(h.compression == kBiBitFields && (h.bitCount == 16 || h.bitCount == 32)))
    return Fail(why, "unknown compression");
  const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  // Both the stored bits and the decoded pixels, at 4 bytes each, must stay within the limit. A
  // 1-bit image grows about 32 times when decoded, so the first test alone would not bound
  // DecodeDib's allocation. With positive 32-bit dimensions, neither product overflows 64 bits.
  if (DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(h.height) > kMaxDibBytes ||
      pixels * 4 > kMaxDibBytes)
    return Fail(why, "image too large");
  return true;
}

bool ParseBmp(std::string_view file, DibData& out, std::string* why) {
  // Clears what an earlier call left. The header and bits are set only on success, but the colours
  // may already be filled when a later check fails, so out is meaningful only after true.
  out = DibData{};
  if (file.size() < kBmpFileHeaderSize) return Fail(why, "short file header");
  if (U16(file, 0) != 0x4D42) return Fail(why, "not BM");
  const std::uint32_t fileSize = U32(file, 2);
  const std::uint32_t offBits = U32(file, 10);
  if (file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return Fail(why, "short information header");
  BitmapInfoHeader h = ReadInfoHeader(file.substr(kBmpFileHeaderSize));
  if (h.size != kBmpInfoHeaderSize) return Fail(why, "header size not 40");
  if (!CheckDibSection(h, why)) return false;
  const std::size_t n = static_cast<std::size_t>(DibColorCount(h));
  const std::size_t tableAt = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  if (file.size() < tableAt + 4 * n) return Fail(why, "short colour table");
  out.colors = ReadColors(file.substr(tableAt), n);
  // The file size field bounds the bits; one smaller than the offset is a damaged header.
  if (fileSize < offBits) return Fail(why, "bits offset past the file size");
  const std::uint64_t image = DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(h.height);
  // The bits may be shorter than the image: with a file size of 100, an offset of 62 and an image
  // of 64 bytes, 38 are taken. DecodeDib reads the absent bytes as zero.
  const std::uint64_t length = std::min<std::uint64_t>(fileSize - offBits, image);
  if (static_cast<std::uint64_t>(offBits) + length > file.size()) return Fail(why, "short bits");
  if (h.sizeImage == 0) h.sizeImage = static_cast<std::uint32_t>(image);
  out.header = h;
  out.bits.assign(file.substr(offBits, static_cast<std::size_t>(length)));
  return true;
}

// There is no file header here and so no offset: the bits must directly follow the colour table,
// and unlike in ParseBmp the whole image must be present.
bool ParsePackedDib(std::string_view packed, DibData& out, std::string* why) {
  out = DibData{};
  if (packed.size() < kBmpInfoHeaderSize) return Fail(why, "short information header");
  BitmapInfoHeader h = ReadInfoHeader(packed);
  if (h.size != kBmpInfoHeaderSize) return Fail(why, "header size not 40");
  if (!CheckDibSection(h, why)) return false;
  const std::size_t n = static_cast<std::size_t>(DibColorCount(h));
  const std::uint64_t image = DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(h.height);
  if (packed.size() < kBmpInfoHeaderSize + 4 * n + image) return Fail(why, "short bits");
  out.colors = ReadColors(packed.substr(kBmpInfoHeaderSize), n);
  if (h.sizeImage == 0) h.sizeImage = static_cast<std::uint32_t>(image);
  out.header = h;
  out.bits.assign(packed.substr(kBmpInfoHeaderSize + 4 * n, static_cast<std::size_t>(image)));
  return true;
}

std::vector<std::uint32_t> DecodeDib(const DibData& dib) {
  const BitmapInfoHeader& h = dib.header;
  if (!CheckDibSection(h, nullptr)) return {};
  const std::uint64_t stride = DibRowBytes(h.width, h.bitCount);
  const std::string& bits = dib.bits;
  // Positions past the end read as 0, which lets short bits decode without a bounds check in each
  // case below.
  auto byteAt = [&](std::uint64_t pos) -> std::uint32_t {
    return pos < bits.size() ? static_cast<unsigned char>(bits[static_cast<std::size_t>(pos)]) : 0u;
  };
  auto color = [&](std::uint32_t index) -> std::uint32_t {
    if (index >= dib.colors.size()) return Argb(0, 0, 0);
    const RgbQuad& q = dib.colors[index];
    return Argb(q.red, q.green, q.blue);
  };
  Field r, g, b;
  if (h.bitCount == 16 || h.bitCount == 32) {
    // With fewer than three masks the fixed layouts below apply: 5-5-5 for 16 bits, 8-8-8 for 32.
    if (h.compression == kBiBitFields && dib.colors.size() >= 3) {
      r = MakeField(MaskOf(dib.colors[0]));
      g = MakeField(MaskOf(dib.colors[1]));
      b = MakeField(MaskOf(dib.colors[2]));
    } else if (h.bitCount == 16) {
      r = MakeField(0x7C00);
      g = MakeField(0x03E0);
      b = MakeField(0x001F);
    } else {
      r = MakeField(0xFF0000);
      g = MakeField(0xFF00);
      b = MakeField(0xFF);
    }
  }
  const auto width = static_cast<std::size_t>(h.width);
  std::vector<std::uint32_t> out(width * static_cast<std::size_t>(h.height));
  for (int y = 0; y < h.height; ++y) {
    // Rows are stored bottom-up, so with a height of 3 the top output line, y = 0, comes from
    // stored row 2.
    const std::uint64_t row = static_cast<std::uint64_t>(h.height - 1 - y) * stride;
    std::uint32_t* line = out.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint64_t ux = x;
      std::uint32_t px = 0;
      switch (h.bitCount) {
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 and shifts by 5. The 4-bit
        // case likewise takes the high half first.
        case 1: px = color((byteAt(row + ux / 8) >> (7 - ux % 8)) & 1u); break;
        case 4: px = color((byteAt(row + ux / 2) >> (ux % 2 ? 0 : 4)) & 0xFu); break;
        case 8: px = color(byteAt(row + ux)); break;
        case 16: {
          const std::uint32_t v = byteAt(row + 2 * ux) | (byteAt(row + 2 * ux + 1) << 8);
          px = Argb(Channel(v, r), Channel(v, g), Channel(v, b));
          break;
        }
        // Stored as blue, green, red, hence the descending offsets.
        case 24: px = Argb(byteAt(row + 3 * ux + 2), byteAt(row + 3 * ux + 1), byteAt(row + 3 * ux)); break;
        case 32: {
          const std::uint32_t v = byteAt(row + 4 * ux) | (byteAt(row + 4 * ux + 1) << 8) |
                                  (byteAt(row + 4 * ux + 2) << 16) | (byteAt(row + 4 * ux + 3) << 24);
          // Argb sets the alpha to 0xFF, so a fourth byte outside the masks has no effect on the
          // pixel.
          px = Argb(Channel(v, r), Channel(v, g), Channel(v, b));
          break;
        }
        default: break;
      }
      line[x] = px;
    }
  }
  return out;
}

}  // namespace plat
