/*
 * Converts slave tables and the selection record between memory, the bytes of their files and the
 * text shown to the user. Each Bytes and FromBytes pair must keep the same layout, or saved
 * projects no longer load correctly. The readers index without checking the length, so the project
 * code compares file sizes first. IO codes become letters and letters become codes through one
 * shared table.
 */
#include "asi/tables.h"

#include "busconfig/tpstring.h"

namespace asi {

const char* const kColumnHeaderKeys[2][9] = {{"Slave-", "EA-", "ID-", "IO-Code", "", "", "", "", "Para-"},
                                             {"Adr.", "Adr.", "Code", "HEX/", "4", "3", "2", "1", "meter"}};

namespace {
// The index is the IO code. The blank last entry serves codes that have no letters.
constexpr const char* kLetters[16] = {"IIII", "OIII", "BIII", "OOII", "BBII", "OOOI", "BBBI", "BBBB",
                                      "OOOO", "IOOO", "BOOO", "IIOO", "BBOO", "IIIO", "BBBO", "    "};
// Low byte first, as PutU16 writes it: bytes 2C 01 give 300. The unsigned casts keep bytes from
// 0x80 up from turning negative.
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
void PutU16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}
}  // namespace

void SlaveTable::Clear() {
  io.fill(kNoSlave);
  id.fill(0);
  param.fill(kEmptyParameter);
}

void SlaveTable::ClearEntry(int address) { Set(address, kNoSlave, 0, kEmptyParameter); }

void SlaveTable::Set(int address, std::uint8_t ioCode, std::uint8_t idCode, std::uint8_t parameter) {
  const auto a = static_cast<std::size_t>(address);
  io[a] = ioCode;
  id[a] = idCode;
  param[a] = parameter;
}

// Starting at 1 lets the save treat a table with an entry only at address 0 as empty.
bool SlaveTable::AnySlave(int from) const {
  for (int a = from; a < kSlaveCount; ++a)
    if (!Absent(a)) return true;
  return false;
}

// Three blocks of 32 bytes: IO codes, ID codes, parameters.
std::string SlaveTable::Bytes() const {
  std::string b;
  b.reserve(96);
  b.append(io.begin(), io.end());
  b.append(id.begin(), id.end());
  b.append(param.begin(), param.end());
  return b;
}

// Needs at least 96 bytes. Address 5 takes bytes 5, 37 and 69.
SlaveTable SlaveTable::FromBytes(std::string_view b) {
  SlaveTable t;
  for (std::size_t a = 0; a < kSlaveCount; ++a) {
    t.io[a] = static_cast<std::uint8_t>(b[a]);
    t.id[a] = static_cast<std::uint8_t>(b[32 + a]);
    t.param[a] = static_cast<std::uint8_t>(b[64 + a]);
  }
  return t;
}

// Codes from 15 up share the blank entry, so the index stays inside the table.
std::string IOLettersOfCode(std::uint8_t code) { return kLetters[code < 15 ? code : 15]; }

std::string IOLettersOfSlave(const SlaveTable& table, int address) {
  return table.Absent(address) ? std::string(4, ' ') : IOLettersOfCode(table.io[static_cast<std::size_t>(address)]);
}

// Compares exactly, including case; blanks or unknown letters give 15. IOCodeOfLetters accepts
// lower case by converting first.
std::uint8_t IOCodeOfText(std::string_view letters) {
  for (std::uint8_t code = 0; code < 15; ++code)
    if (letters == kLetters[code]) return code;
  return 15;
}

std::uint8_t IOCodeOfLetters(std::string_view letters) { return IOCodeOfText(busconfig::UpperCase(letters)); }

bool SlaveMatches(const SlaveTable& nominal, const SlaveTable& actual, int address) {
  const auto a = static_cast<std::size_t>(address);
  // Two absent slaves match whatever ID codes are left in their entries. Parameters are not
  // compared, since the master's slave list does not supply them.
  if (nominal.Absent(address) && actual.Absent(address)) return true;
  return nominal.io[a] == actual.io[a] && nominal.id[a] == actual.id[a];
}

// Each slave takes four bits, so four slaves share one step of the word. Address 5 with word 64
// gives 64 + 1 and bit 1 * 4, printed as " 65.04".
std::string IOAddressText(int address, int ioWord) {
  return busconfig::PadLeftBlanks(std::to_string(ioWord + address / 4), 3) + "." +
         busconfig::PadLeft(std::to_string((address % 4) * 4), '0', 2);
}

// 1 + 4 * 2 + 2 = 11 bytes, the size ReadSelectionFile insists on.
std::string SelectionRecord::Bytes() const {
  std::string b(1, static_cast<char>(module));
  for (auto w : ioWord) PutU16(b, w);
  PutU16(b, tail);
  return b;
}

SelectionRecord SelectionRecord::FromBytes(std::string_view b) {
  SelectionRecord r;
  r.module = static_cast<std::uint8_t>(b[0]);
  for (std::size_t m = 0; m < 4; ++m) r.ioWord[m] = U16(b, 1 + 2 * m);
  // The tail is only carried along, so that a save writes back what was read.
  r.tail = U16(b, 9);
  return r;
}

std::string ModuleLine(const std::string& moduleKeyText, const SelectionRecord& record, int module) {
  return moduleKeyText + " " + std::to_string(module) + " " +
         (record.HasIOWord(module) ? std::to_string(record.IOWord(module)) : std::string("-?-"));
}

std::array<std::string, 7> SlaveCodeCells(const SlaveTable& table, int address) {
  const auto i = static_cast<std::size_t>(address);
  // Keeps only the last hex digit, so a value of 7 shows as "7" rather than "07".
  auto digit = [](unsigned v) { return busconfig::HexByteText(static_cast<std::uint8_t>(v)).substr(1); };
  // An absent slave also yields four characters, so the cuts below stay within the string.
  const std::string letters = IOLettersOfSlave(table, address);
  return {digit(table.id[i]), digit(table.io[i]), letters.substr(0, 1), letters.substr(1, 1),
          letters.substr(2, 1), letters.substr(3, 1), digit(table.param[i])};
}

}  // namespace asi
