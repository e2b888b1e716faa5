// Box pictures are .bmp files next to the program and the modules; their packed bitmaps are
// read and decoded without a window system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plat/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::DibData dib;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (plat::ParsePackedDib(input, dib)) (void)plat::DecodeDib(dib);
  if (plat::ParseBmp(input, dib)) (void)plat::DecodeDib(dib);
  return 0;
}
