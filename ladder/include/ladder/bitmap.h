// Box pictures: bitmaps made from packed bitmaps in memory or from bitmap files, and the drawing
// of a bitmap file's area into a rectangle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ladder/stream.h"

namespace ladder {

class Painter;

// Top-down rows of 0xAARRGGBB pixels, alpha opaque.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};
using BitmapPtr = std::shared_ptr<const Bitmap>;

// A bitmap from a packed bitmap (information header, colour table, bits); none when size is
// smaller than the header, or than header, colour table and image together.
BitmapPtr LDCreateDIB(const void* packedDib, size_t size);
// A bitmap file read from the stream's read position: the 14-byte file header must carry "BM";
// the rest of the stream is the packed bitmap. None for another type.
BitmapPtr LDReadBitmap(Stream& stream);

}  // namespace ladder
