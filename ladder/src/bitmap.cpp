/*
 * Turns packed DIB bytes or a bitmap stream into a shared Bitmap: the stream path strips the file
 * header and hands the rest to the memory path, and input that cannot be used gives null.
 */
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
  // An empty decode ends as null, so no Bitmap without pixels is handed out.
  if (b->pixels.empty()) return nullptr;
  b->width = dib.header.width;
  b->height = dib.header.height;
  return b;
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
  // Refuses both a header with nothing after it and a remainder above 16 MiB; exactly 16 MiB still
  // passes.
  if (rest <= 0 || rest > kMaxPictureFile) return nullptr;
  std::string packed(static_cast<size_t>(rest), '\0');
  if (stream.Read(packed.data(), rest) != rest) return nullptr;
  return LDCreateDIB(packed.data(), packed.size());
}

}  // namespace ladder
