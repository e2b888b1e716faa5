// Decoding of the input marks a real serial port gives with PARMRK: a break arrives as
// 0xFF 0x00 0x00, a byte with a framing or parity error as 0xFF 0x00 c, a data byte 0xFF as
// 0xFF 0xFF. A mark may be split across reads, so the decoder keeps its state between calls.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat::detail {

class MarkDecoder {
 public:
  // Decodes in place; returns the number of data bytes left at the front of buf.
  std::size_t Decode(std::uint8_t* buf, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t c = buf[i];
      switch (state_) {
        case 0:
          if (c == 0xFF)
            state_ = 1;
          else
            buf[out++] = c;
          break;
        case 1:
          if (c == 0xFF) {
            buf[out++] = 0xFF;
            state_ = 0;
          } else if (c == 0x00) {
            state_ = 2;
          } else {
            // Not a mark the kernel makes (it doubles every data 0xFF); keep the byte. One input
            // byte never gives more than one output byte, so decoding in place is safe.
            buf[out++] = c;
            state_ = 0;
          }
          break;
        default:
          if (c == 0x00)
            ++breaks_;
          else
            buf[out++] = c;  // error-marked byte: the byte itself is what arrived
          state_ = 0;
          break;
      }
    }
    return out;
  }
  void Reset() { state_ = 0; }
  unsigned long Breaks() const { return breaks_; }

 private:
  int state_ = 0;
  unsigned long breaks_ = 0;
};

}  // namespace plat::detail
