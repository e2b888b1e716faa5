#include "ladder/bitmap.h"

#include <algorithm>
#include <cctype>

#include "ladder/painter.h"
#include "plat/dib.h"

namespace ladder {

namespace {
// A picture larger than this is no box picture: the read stops before it allocates.
constexpr int32_t kMaxPictureFile = 16 << 20;

BitmapPtr FromDib(const plat::DibData& dib) {
  auto b = std::make_shared<Bitmap>();
  b->pixels = plat::DecodeDib(dib);
  if (b->pixels.empty()) return nullptr;
  b->width = dib.header.width;
  b->height = dib.header.height;
  return b;
}

bool EndsWithBmp(const std::string& name) {
  if (name.size() < 3) return false;
  std::string end = name.substr(name.size() - 3);
  for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return end == "BMP";
}
}  // namespace

BitmapPtr LDCreateDIB(const void* packedDib, size_t size) {
  if (!packedDib) return nullptr;
  plat::DibData dib;
  if (!plat::ParsePackedDib(std::string_view(static_cast<const char*>(packedDib), size), dib))
    return nullptr;
  return FromDib(dib);
}

BitmapPtr LDReadBitmap(Stream& stream) {
  char header[plat::kBmpFileHeaderSize];
  if (stream.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) return nullptr;
  if (header[0] != 'B' || header[1] != 'M') return nullptr;
  const int32_t rest = stream.GetSize() - stream.GetReadPos();
  if (rest <= 0 || rest > kMaxPictureFile) return nullptr;
  std::string packed(static_cast<size_t>(rest), '\0');
  if (stream.Read(packed.data(), rest) != rest) return nullptr;
  return LDCreateDIB(packed.data(), packed.size());
}

bool LDDrawBitmapFile(Painter& dc, const std::string& fileName, int x, int y, int width,
                      int height) {
  if (!EndsWithBmp(fileName) || width <= 0 || height <= 0) return false;
  FileStream file(fileName, FileStream::kRead);
  if (!file.IsOpen()) return false;
  BitmapPtr b = LDReadBitmap(file);
  if (!b) return false;
  auto area = std::make_shared<Bitmap>();
  area->width = std::min(width, b->width);
  area->height = std::min(height, b->height);
  area->pixels.reserve(static_cast<size_t>(area->width) * static_cast<size_t>(area->height));
  for (int row = 0; row < area->height; ++row)
    for (int col = 0; col < area->width; ++col) area->pixels.push_back(b->At(col, row));
  dc.Picture({x, y, x + area->width, y + area->height}, *area);
  return true;
}

}  // namespace ladder
