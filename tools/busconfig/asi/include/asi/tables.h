// AS-Interface slave tables (96 bytes, as in memory and in a module file) and the selection
// record (11 bytes) of the four master modules.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace asi {

inline constexpr int kSlaveCount = 32;
inline constexpr std::uint8_t kNoSlave = 255;
inline constexpr std::uint8_t kEmptyParameter = 15;
inline constexpr std::uint16_t kNoIOWord = 0x1234;
inline constexpr std::uint16_t kSelectionTailDefault = 0x2001;
inline constexpr int kMaxIOWord = 248;

struct SlaveTable {
  std::array<std::uint8_t, kSlaveCount> io{};
  std::array<std::uint8_t, kSlaveCount> id{};
  std::array<std::uint8_t, kSlaveCount> param{};

  SlaveTable() { Clear(); }
  void Clear();
  void ClearEntry(int address);
  void Set(int address, std::uint8_t ioCode, std::uint8_t idCode, std::uint8_t parameter);
  bool Absent(int address) const { return (io[static_cast<std::size_t>(address)] & 0x80) != 0; }
  // A slave at one of the addresses from..31.
  bool AnySlave(int from = 0) const;

  std::string Bytes() const;  // the 96 bytes
  static SlaveTable FromBytes(std::string_view bytes);  // bytes.size() must be 96
  bool operator==(const SlaveTable&) const = default;
};

// The four I/O letters of an IO code (bits 4, 3, 2, 1), four blanks for 15 and above.
std::string IOLettersOfCode(std::uint8_t code);
std::string IOLettersOfSlave(const SlaveTable& table, int address);
// The code whose letters equal the text, 15 when none; IOCodeOfLetters upper-cases first.
std::uint8_t IOCodeOfText(std::string_view letters);
std::uint8_t IOCodeOfLetters(std::string_view letters);
// Header keys of the slave columns in two rows (address, I/O address, ID, IO code, letters 4..1,
// parameter); the letter digits are literal.
extern const char* const kColumnHeaderKeys[2][9];
inline bool LiteralHeader(int row, int column) { return row == 1 && column >= 4 && column <= 7; }
// The cells of a slave after its addresses: ID code, IO code, the four letters and the parameter.
std::array<std::string, 7> SlaveCodeCells(const SlaveTable& table, int address);
// Both entries empty, or equal IO and ID codes (the parameter is not compared).
bool SlaveMatches(const SlaveTable& nominal, const SlaveTable& actual, int address);
// Word number right-aligned in three, a point, bit number in two: (5, 10) gives " 11.04".
std::string IOAddressText(int address, int ioWord);

struct SelectionRecord {
  std::uint8_t module = 1;  // selected master module, 1..4
  std::array<std::uint16_t, 4> ioWord{kNoIOWord, kNoIOWord, kNoIOWord, kNoIOWord};
  std::uint16_t tail = kSelectionTailDefault;  // kept and written back as read

  bool HasIOWord(int module) const { return ioWord[static_cast<std::size_t>(module - 1)] != kNoIOWord; }
  std::uint16_t IOWord(int module) const { return ioWord[static_cast<std::size_t>(module - 1)]; }
  std::string Bytes() const;  // the 11 bytes
  static SelectionRecord FromBytes(std::string_view bytes);  // bytes.size() must be 11
  bool operator==(const SelectionRecord&) const = default;
};

// The module line of the module dialog and the printout: key text, module number, I/O word or "-?-".
std::string ModuleLine(const std::string& moduleKeyText, const SelectionRecord& record, int module);

}  // namespace asi
