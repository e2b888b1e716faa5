/*
 * Prints the content of a project run file record by record, and holds the scan mnemonics that the
 * script parser shares. The file is read whole into memory and walked with a cursor that refuses
 * to pass its end. Each record is a type word, a length word, a checksum word if the type's flag
 * bit is set, and then the data. The walk ends at the end record, or with a message as soon as
 * something does not fit.
 */
#include "make/listing.h"

#include <cstdio>
#include <string>

#include <plat/files.h>

#include "make/output.h"
#include "make/runfile.h"
#include "core/project.h"
#include "core/projects.h"
#include "plat/text.h"

namespace make {
namespace {

// The index is the opcode, both when scripts are parsed and when tables are listed, so entries
// must not be moved or removed. A name that begins with another name has to stand before the
// shorter one, since ParseScanLine takes the first match.
const char* const kMnemonics[kScanMnemonicCount] = {
    "ENDOFTABLE", "INPUTMOVEBYTEIO", "INPUTMOVEBYTEMEMORY", "INPUTMOVEWORDIO", "INPUTMOVEWORDMEMORY",
    "OUTPUTMOVEBYTEIO", "OUTPUTMOVEBYTEMEMORY", "OUTPUTMOVEWORDIO", "OUTPUTMOVEWORDMEMORY", "POP", "PUSH",
    "ENTERVALUE", "NOT", "AND", "OR", "XOR", "GETBYTEIO", "GETBYTEMEMORY", "GETWORDIO", "GETWORDMEMORY",
    "PUTBYTEIO", "PUTBYTEMEMORY", "PUTWORDIO", "PUTWORDMEMORY", "JUMPONZERO", "JUMPONNONZERO",
    "INPUTENTERBYTE", "INPUTENTERWORD", "OUTPUTENTERBYTE", "OUTPUTENTERWORD", "?SHL?", "?SHR?", "?SAR?", "ADD",
    "?SUB?", "?MUL?", "?DIV?", "NOP", "XCHG", "CHS", "BYTESWAP", "WORDSWAP", "WAITFORBITIO", "WAITFORBITMEMORY",
    "JUMPONNOTFIRSTSCAN", "?SIGNEXTENDBYTE?", "?SIGNEXTENDWORD?", "?PCALL?", "SETFW", "INPUTSTOREBYTE",
    "INPUTSTOREWORD", "OUTPUTSTOREBYTE", "OUTPUTSTOREWORD", "?CLI?", "?STI?", "EQ", "NE", "XKJCHECK", "JUMP",
    "XKJ6CHECK", "?DEBUGCOPY?", "DIRECTSETFW", "XKJOUTBYTEIO", "XKJINBYTEIO", "XKJINPUTBYTEINTR",
    "XKJOUTPUTBYTEINTR", "XKJINPUTWORDINTR", "XKJOUTPUTWORDINTR", "LOADINPUTMEM", "SAVEINPUTMEM",
    "LOADOUTPUTMEM", "SAVEOUTPUTMEM", "XKJNOSTATUSOUTBYTEIO", "XKJNOSTATUSINBYTEIO", "CPUVERIFY"};

// A cursor over the file's bytes that fails like a short read.
struct Cursor {
  // Only refers to the bytes, so the vector must outlive the cursor.
  const std::vector<std::uint8_t>& d;
  std::size_t pos = 0;
  bool Take(std::size_t n, const std::uint8_t*& p) {
    // The position never passes the size, so the subtraction cannot wrap, whereas adding a large n
    // to the position could. A refused read leaves the position where it was.
    if (d.size() - pos < n) return false;
    p = d.data() + pos;
    pos += n;
    return true;
  }
  bool Word(std::uint16_t& v) {
    const std::uint8_t* p;
    if (!Take(2, p)) return false;
    v = GetU16(p);
    return true;
  }
};

// Gives the index of the one bit set, so 0x0008 gives 3. Zero, or a mask with several bits, gives
// 16.
int BitNumber(unsigned mask) {
  for (int n = 0; n < 16; ++n)
    if (mask == (1u << n)) return n;
  return 16;
}

// Ends at the first zero byte or after n bytes, so the field in the file needs no terminator.
std::string Text(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

void Broken(bool bold) { Print("\r\nCannot read project run file\r\n", bold); }

void ListScan(const char* title, const std::uint8_t* p, std::size_t length) {
  // The title is itself the format string and must hold exactly one %u, for the number of
  // commands.
  PrintF(false, title, static_cast<unsigned>(length / 8));
  // Works in whole commands of 8 bytes; a shorter rest at the end of the record is not shown.
  for (std::size_t i = 0; i < length / 8; ++i) {
    const std::uint8_t* c = p + 8 * i;
    unsigned op = GetU16(c);
    unsigned long op1 = GetU32(c + 2);
    unsigned op2 = GetU16(c + 6);
    // The opcode comes from the file, so it is checked before it indexes the table; an unknown one
    // is printed as its number.
    if (op < kScanMnemonicCount)
      PrintF(false, "%2d: %s, %lu(%lXh), %u(%Xh)\r\n", static_cast<int>(i), kMnemonics[op], op1, op1, op2, op2);
    else
      PrintF(false, "%2d: unknown (%u), %lu(%lXh), %u(%Xh)\r\n", static_cast<int>(i), op, op1, op1, op2, op2);
  }
}

void ListRunMode(const std::uint8_t* p, std::size_t length) {
  std::uint16_t w[16] = {};
  // Takes a word only when both of its bytes are inside the record: a length of 5 fills words 0
  // and 1. Words beyond the record stay 0.
  for (std::size_t i = 0; i < 16 && 2 * i + 1 < length; ++i) w[i] = GetU16(p + 2 * i);
  std::string s = "Run-time Mode: ";
  char buf[64];
  if (w[0] & 1) s += " Auto Start,";
  if (w[0] & 2) {
    // Word 1 is printed as it stands and word 2 is a bit mask, so 2 and 0x0010 print as "2.4". The
    // error output below uses words 4 and 5 in the same way.
    std::snprintf(buf, sizeof buf, " Run/Stop Input %d.%d,", w[1], BitNumber(w[2]));
    s += buf;
  }
  if (w[0] & 4) s += " Reset Programs,";
  if (w[0] & 8) s += " Zero Outputs,";
  if (w[0] & 0x10) {
    std::snprintf(buf, sizeof buf, " Error Output %d.%d,", w[4], BitNumber(w[5]));
    s += buf;
  }
  // 0xFFFF stands for no error program. This setting has no flag in word 0, unlike the others.
  if (w[3] != 0xFFFF) {
    std::snprintf(buf, sizeof buf, " Error Program %u,", w[3]);
    s += buf;
  }
  if (w[0] & 0x20) s += " Tarvo Fieldbus,";
  if (w[0] & 0x80) s += " Tarvo Fieldbus Soft Errors,";
  if (w[0] & 0x40) s += " PROFIBUS,";
  s += "\r\n";
  Print(s);
}

}  // namespace

// Gives null outside the table, so callers must stay below kScanMnemonicCount or test the result.
const char* ScanMnemonic(int opcode) {
  return opcode >= 0 && opcode < kScanMnemonicCount ? kMnemonics[opcode] : nullptr;
}

void ListRunFile() {
  Print("\r\nZVK Project Run File Content\r\n\r\n");
  core::CProject& project = core::GetProject();
  if (!project.IsOpen()) {
    Print("No project open\r\n", true);
    return;
  }
  ListRunFileAt(plat::JoinPath(project.GetFolder(), "Project.RUN"));
}

// Works on any path and needs no open project; ListRunFile above only supplies the path of the
// current one.
void ListRunFileAt(const std::string& path) {
  Print(plat::PathText(path) + "\r\n");
  std::string why;
  auto file = ReadWholeFile(path, &why);
  if (!file) {
    Print("Cannot open project run file" + why + "\r\n", true);
    return;
  }
  Cursor in{*file};
  std::uint16_t word;
  // The loop expects the type word of the next record to be read already: this read supplies the
  // first one, and the read at the bottom of the loop supplies the rest.
  if (!in.Word(word)) return Broken(true);
  while (true) {
    // The type word is already behind the cursor, so the record began 2 bytes earlier.
    std::size_t recordPos = in.pos - 2;
    std::uint16_t lengthWord;
    if (!in.Word(lengthWord)) return Broken(false);
    std::size_t length = lengthWord;
    unsigned type = word & 0x7FFF;
    if (word & kRunChecksumBit) {
      std::uint16_t checksum;
      if (!in.Word(checksum) || length < 2) return Broken(true);
      // The stored length counts the checksum word, which has just been read; from here on the
      // length covers the data alone. The test for at least 2 keeps the subtraction from wrapping.
      length -= 2;
    }
    const std::uint8_t* p = nullptr;
    switch (type) {
      case kRecEnd:
        // The end record's type and length words take 4 bytes, and they count towards the total.
        PrintF(false, "Total Size  %lu Bytes\r\n", static_cast<unsigned long>(recordPos + 4));
        return;
      case kRecModule: {
        // The length is tested against the header size first, because the code size is found
        // further down by subtracting that size.
        if (length < kModuleHeaderSize || !in.Take(kModuleHeaderSize, p)) return Broken(true);
        // LinkModule stores the kind letter in the high byte and the number in the low byte, so
        // 0x5003 is letter P with number 3 and prints as "Program 03".
        unsigned id = GetU16(p + 0x1E);
        char letter = static_cast<char>(id >> 8);
        const char* kind = letter == 'P' ? "Program" : letter == 'B' ? "CMP" : letter == 'F' ? "CFM" : "invalid type";
        unsigned lang = GetU16(p + 2);
        const char* language = lang == 0 ? "STL" : lang == 1 ? "Ladder Diagram" : lang == 2 ? "C"
                                                                                    : "unknown programming language";
        PrintF(false, "%s %02u, %s, Version Number: %X.%02X\r\n", kind, id & 0xFFu, language, GetU16(p + 6),
               GetU16(p + 4));
        if (!in.Take(length - kModuleHeaderSize, p)) return Broken(true);
        break;
      }
      case kRecInputScan:
      case kRecOutputScan:
        if (!in.Take(length, p)) return Broken(true);
        ListScan(type == kRecInputScan ? "Input Scan Table  (%u Commands)\r\n" : "Output Scan Table  (%u Commands)\r\n",
                 p, length);
        break;
      case kRecVersion: {
        if (length < 2 || !in.Take(length, p)) return Broken(true);
        unsigned v = GetU16(p);
        // The high byte is the major number and the low byte the minor, both printed in
        // hexadecimal: 0x0312 gives "3.12".
        PrintF(false, "Version Number: %X.%02X\r\n", v >> 8, v & 0xFF);
        break;
      }
      case kRecText:
        if (!in.Take(length, p)) return Broken(true);
        Print(Text(p, length) + "\r\n");
        break;
      case kRecRunMode:
        if (!in.Take(length, p)) return Broken(true);
        ListRunMode(p, length);
        break;
      case kRecFieldbus: {
        PrintF(false, "Tarvo Fieldbus, %u bytes\r\n", static_cast<unsigned>(length));
        std::uint16_t count;
        if (!in.Word(count)) return Broken(false);
        // The count word belongs to the record's data, so the end is measured from before it. With
        // length 20 and 3 slaves, the count and entries take 14 bytes and the remaining 6 are
        // skipped below.
        std::size_t end = in.pos - 2 + length;
        for (unsigned i = 0; i < count; ++i) {
          if (!in.Take(4, p)) return Broken(false);
          PrintF(false, "Slave: %u, Type: %u, Inputs: %u, Outputs: %u\r\n", p[0], p[1], p[2], p[3]);
        }
        if (in.pos < end && !in.Take(end - in.pos, p)) return Broken(true);
        break;
      }
      case kRecDriverData1:
      case kRecDriverData2:
      case kRecDriverData3: {
        std::uint16_t driver;
        // The driver number is the first word of the data, so the length must cover it before 2 is
        // subtracted for the printed size.
        if (length < 2 || !in.Word(driver)) return Broken(true);
        PrintF(false, "Driver Data %u for Driver %u, %u Bytes\r\n", type - 9, driver,
               static_cast<unsigned>(length - 2));
        if (!in.Take(length - 2, p)) return Broken(true);
        break;
      }
      case kRecProjectName:
        if (!in.Take(length, p)) return Broken(false);
        Print("Project Name: " + Text(p, length) + "\r\n");
        break;
      case kRecPassword:
        if (!in.Take(length, p)) return Broken(true);
        // The data is stepped over and a fixed text printed, so neither the content nor the length
        // of the password reaches the output.
        Print("Password: ********\r\n");
        break;
      case kRecMarker:
        if (!in.Take(length, p)) return Broken(true);
        break;
      default:
        PrintF(false, "Unknown record type %u\r\n", type);
        // The length word is enough to step over a record of unknown type, so the listing
        // continues with the next one.
        if (!in.Take(length, p)) return Broken(true);
        break;
    }
    // A file that stops here has no end record, so it is reported as unreadable even though the
    // records before it were listed.
    if (!in.Word(word)) return Broken(true);
  }
}

}  // namespace make
