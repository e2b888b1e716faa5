// Pieces shared by the transports of the simulated controller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

constexpr char kBel = 7;
constexpr char kXon = 17;
constexpr unsigned char kProbe = 0x14;

// Length of the binary frame that begins head ("%W", "%L", "%P", "%R"): 0 while more bytes are
// needed to tell, npos when head is no binary frame.
std::size_t BinaryFrameLength(std::string_view head);
bool IsBinaryFrameStart(std::string_view head);

// Low 8 bits of the sum of the bytes.
std::uint8_t ByteSum(std::string_view bytes);

// "XKJ V2.25"
std::string Banner(int major, int minor);

}  // namespace sim
