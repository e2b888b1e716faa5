// The module object file: header, code, operand-use map, call flags, fieldbus records.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// Offsets of the controller's operand image, which module code addresses through DS:SI.
namespace image {
inline constexpr std::uint16_t kInputs = 0;
inline constexpr std::uint16_t kOutputs = 512;
inline constexpr std::uint16_t kFlags = 1024;
inline constexpr std::uint16_t kRegisters = 21024;
inline constexpr std::uint16_t kCounters = 21536;  // 6 bytes: status, ZV at +2, ZW at +4
inline constexpr std::uint16_t kPrograms = 23072;  // 2 bytes: bit 0 PS, bit 1 P
inline constexpr std::uint16_t kTimers = 23200;    // 10 bytes: status, TV at +2, TW at +4
inline constexpr std::uint16_t kErrorWord = 25760;
inline constexpr std::uint16_t kWords = 25762;     // O words
inline constexpr std::size_t kSize = 27298;
}  // namespace image

// Run-time fields and service pointers of the loaded header.
namespace header {
inline constexpr std::uint16_t kImagePointer = 0x08;
inline constexpr std::uint16_t kSentenceBits = 0x0C;
inline constexpr std::uint16_t kSentenceBitCount = 0x14;
inline constexpr std::uint16_t kSentenceBitBytes = 0x16;
inline constexpr std::uint16_t kMapOffset = 0x18;
inline constexpr std::uint16_t kMapSize = 0x1A;
inline constexpr std::uint16_t kResume = 0x1C;
inline constexpr std::uint16_t kSavedResume = 0x1E;
inline constexpr std::uint16_t kCondition = 0x20;
inline constexpr std::uint16_t kStep = 0x22;
inline constexpr std::uint16_t kStartCmp = 0x24;
inline constexpr std::uint16_t kTimer = 0x28;
inline constexpr std::uint16_t kCallCfm = 0x2C;
inline constexpr std::uint16_t kReadSpecial = 0x34;
inline constexpr std::uint16_t kWriteSpecial = 0x38;
inline constexpr std::uint16_t kStartFlag = 0x3C;
inline constexpr std::uint16_t kProgramStatus = 0x40;
inline constexpr std::uint16_t kError = 0x44;
inline constexpr std::uint16_t kFieldbusInputs = 0x68;
inline constexpr std::uint16_t kFieldbusOutputs = 0x6C;
inline constexpr std::size_t kSize = 128;
}  // namespace header

inline constexpr std::uint16_t kObjectMagic = 0x7EEB;
inline constexpr std::uint16_t kFormatMinor = 0x26;
inline constexpr std::uint16_t kFormatMajor = 2;
inline constexpr std::size_t kMaxCode = 65000;

struct FieldbusUse {
  std::uint8_t module = 0;
  std::uint8_t configByte = 0;  // first byte of the module's record in CR.CFG
  std::uint8_t inputBytes = 0;
  std::uint8_t outputBytes = 0;
};

struct ModuleObject {
  std::uint16_t language = 0;  // 0 statement list, 1 ladder
  std::uint16_t sentenceBits = 0;
  std::vector<std::uint8_t> code;
  std::vector<std::uint8_t> useMap = std::vector<std::uint8_t>(image::kSize);
  std::array<std::uint16_t, 100> cmpCalls{};
  std::array<std::uint16_t, 100> cfmCalls{};
  std::vector<FieldbusUse> fieldbus;  // ascending module order, used modules only
};

std::vector<std::uint8_t> SerializeObject(const ModuleObject& m);
// nullopt when the bytes are no module object (first word other than 0x7EEB, or too short).
std::optional<ModuleObject> ParseObject(const std::vector<std::uint8_t>& bytes);
// "2.26" from the header's version words.
std::string FormatVersionTextForTesting(const std::vector<std::uint8_t>& bytes);

}  // namespace backend
