// Device-independent bitmaps with their own colour table and palette (.bmp files and bitmap
// resources), and screen bitmaps rendered from any picture file the image readers know.
// The reading and palette rules are plain functions, so they are checked without a screen.
#pragma once
#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plat/dib.h"

class QPainter;

namespace platui {

// The headers and readers without a window system live in the platform library.
using plat::BitmapInfoHeader;
using plat::DibColorCount;
using plat::DibData;
using plat::DibImageSize;
using plat::DibRowBytes;
using plat::kBiBitFields;
using plat::kBiRgb;
using plat::kBmpFileHeaderSize;
using plat::kBmpInfoHeaderSize;
using plat::kMaxDibBytes;
using plat::ParseBmp;
using plat::Rgb;
using plat::RgbQuad;

// The fixed 256-colour table: the twenty static colours at 0-9 and 246-255, a colour cube at
// 10-222 and a grey ramp at 223-245.
const std::array<RgbQuad, 256>& DefaultColors256();
// The default palette for a number of colours, rounded up to 2, 16 or 256 (0 and more than 256
// count as 256).
std::vector<RgbQuad> DefaultPalette(int colors);

// The palette a DIB gets: its colour table when it indexes its pixels by one, else the default
// palette for its number of colours (256 when it has none).
std::vector<RgbQuad> DibPalette(const BitmapInfoHeader& h, const std::vector<RgbQuad>& colors);

// The load flag's mapping of the three grey shades of a colour table to the system's
// three-dimensional colours: 0x808080 to shadow, 0xC0C0C0 to face, 0xDFDFDF to light.
void Map3DColors(std::vector<RgbQuad>& table, RgbQuad shadow, RgbQuad face, RgbQuad light);

// The pixels of a DIB as a top-down image (colour-table indices looked up, masks applied).
QImage RenderDib(const DibData& dib);

// The framework's resource exception: a section that cannot be made.
class ResourceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A DIB with its own colour table and palette. Copying is not supported.
class CDib {
 public:
  CDib() = default;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  // Bitmap resources are .bmp files in the Qt resource tree, ":/bitmaps/<id>.bmp".
  bool LoadResource(unsigned id);
  bool LoadFile(const std::string& path);
  // Copies header, colour table and bits; throws ResourceException when no section can be made.
  void Create(const BitmapInfoHeader& header, const std::vector<RgbQuad>& colors, std::string_view bits);
  // Copies the pixels of any image into a new DIB of its size and depth (1, 8, 16 with bit fields,
  // 24, else 32 bits; pixels are taken in the little-endian order of the section); an optional
  // palette becomes its palette. false, and empty, when it cannot.
  bool CreateFromImageForTesting(const QImage& image, const std::vector<RgbQuad>* palette = nullptr);
  void Clear();

  // Draw unscaled at (x, y), or stretched into the rectangle without smoothing; false when empty.
  bool Draw(QPainter& painter, int x, int y) const;
  bool StretchDraw(QPainter& painter, int x, int y, int width, int height) const;

  // The palette from another one (at most 256 entries); the colour table takes it over too.
  void SetPaletteForTesting(const std::vector<RgbQuad>& entries);
  // Colour-table entries from first on, at most up to the DIB's number of colours.
  void SetColorTable(int first, const std::vector<RgbQuad>& entries);

  bool IsEmpty() const { return image_.isNull(); }
  int Width() const { return dib_.header.width; }
  int Height() const { return dib_.header.height; }
  int ColorCountForTesting() const { return static_cast<int>(dib_.colors.size()); }
  const BitmapInfoHeader& HeaderForTesting() const { return dib_.header; }
  const std::vector<RgbQuad>& ColorTable() const { return dib_.colors; }
  const std::vector<RgbQuad>& Palette() const { return palette_; }
  const QImage& Image() const { return image_; }

 private:
  DibData dib_;
  std::vector<RgbQuad> palette_;
  QImage image_;
};

// A Windows colour value (red in the low byte) and back.
QRgb ColorRefToRgb(std::uint32_t colorRef);
std::uint32_t RgbToColorRef(QRgb rgb);

// A screen bitmap rendered from a picture file; empty until loaded.
class CPictureBitmap {
 public:
  // background: a colour value to fill under the picture, or -1 for none. false when a bitmap is
  // held already or the file is not a picture.
  bool LoadFile(const std::string& path, long background = -1);
  bool IsEmpty() const { return bitmap_.isNull(); }
  const QImage& Bitmap() const { return bitmap_; }
  // Hands the bitmap over; the object is empty afterwards.
  QImage Take();

 private:
  QImage bitmap_;
};

}  // namespace platui
