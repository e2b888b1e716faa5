// The module linker: one module object into the run file, its trailing blocks into the tables.
#include <cctype>
#include <cstdio>
#include <cstring>

#include <plat/files.h>

#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/util.h"

namespace make {
namespace {

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
  bool Read(void* p, std::size_t n) { return std::fread(p, 1, n, f) == n; }
};

// dst |= src, eight bytes at a time.
void OrInto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, dst + i, 8);
    std::memcpy(&b, src + i, 8);
    a |= b;
    std::memcpy(dst + i, &a, 8);
  }
  for (; i < n; ++i) dst[i] |= src[i];
}

}  // namespace

int ModuleNumberError(char letter, int number) {
  switch (letter) {
    case 'P':
      return number >= 64 ? kLinkProgramNumber : kLinkOk;
    case 'B':
      return number >= 100 ? kLinkCmpNumber : kLinkOk;
    case 'F':
      return number >= 100 ? kLinkCfmNumber : kLinkOk;
    default:
      return kLinkUnknownKind;
  }
}

int CheckObjectHeader(const std::uint8_t* header, unsigned& language, long& moduleSize) {
  language = GetU16(header + 2);
  const unsigned minor = GetU16(header + 4), major = GetU16(header + 6);
  if (header[1] != 0x7E || major != 2 || minor < 0x10 || minor > 0x99 || language > 2) return kLinkBadHeader;
  moduleSize = GetU16(header + 0x18);
  if (language == 2) moduleSize -= 256;
  if (moduleSize < static_cast<long>(kModuleHeaderSize)) return kLinkBadHeader;
  return kLinkOk;
}

int LinkModule(const std::string& objectName) {
  MakeState& s = GetMakeState();
  Print("linking  " + objectName + "\r\n");
  // Kind and number as the name gives them, padded (CZ0P07V2) or not (CZ0P7V2).
  const std::optional<core::ModuleFileId> id = core::ParseModuleFileName(objectName, true);
  if (!id) return kLinkUnknownKind;
  const char letter = "PBF"[id->kind];
  const int number = id->number;
  if (int e = ModuleNumberError(letter, number)) return e;
  switch (letter) {
    case 'P':
      if (s.programLinked[number]) return kLinkProgramTwice;
      s.programLinked[number] = 1;
      break;
    case 'B':
      if (s.cmpLinked[number]) return kLinkCmpTwice;
      s.cmpLinked[number] = 1;
      break;
    default:
      if (s.cfmLinked[number]) return kLinkCfmTwice;
      s.cfmLinked[number] = 1;
      break;
  }

  const std::string path = s.InProject(objectName);
  File obj{std::fopen(path.c_str(), "rb")};
  if (!obj.f) return kLinkCannotOpen;
  const std::time_t objTime = core::GetFileLocalTime(path);

  std::uint8_t header[kModuleHeaderSize];
  if (!obj.Read(header, sizeof header)) return kLinkBadHeader;
  unsigned language = 0;
  long moduleSize = 0;
  if (int e = CheckObjectHeader(header, language, moduleSize)) return e;
  // The record's length word counts the checksum too.
  if (moduleSize + 2 > 0xFFFF) return kLinkModuleTooLarge;
  PutU16(header + 0x1E, static_cast<std::uint16_t>(letter * 256 + number));

  std::vector<std::uint8_t> code(static_cast<std::size_t>(moduleSize) - kModuleHeaderSize);
  const std::size_t got = std::fread(code.data(), 1, code.size(), obj.f);
  const bool shortCode = got + 1 < code.size();

  std::string text = objectName + ", " + DateText(objTime);
  if (s.run.WriteTextRecord(kRecText, text)) return kLinkWriteFailed;
  if (shortCode) return kLinkShortObject;
  // One missing last byte reads as 0 (the vector is zero-filled).
  RunFileWriter& w = s.run;
  if (w.WriteRunWord(kRecModule | kRunChecksumBit) || w.WriteRunWord(static_cast<std::uint16_t>(moduleSize + 2)) ||
      w.BeginRunChecksum() || w.WriteRunBytes(header, sizeof header) || w.WriteRunBytes(code.data(), code.size()) ||
      w.EndRunChecksum())
    return kLinkWriteFailed;

  if (language <= 1) {
    std::vector<std::uint8_t> map(kUseMapSize);
    std::uint8_t calls[400];
    if (!obj.Read(map.data(), map.size()) || !obj.Read(calls, sizeof calls)) return kLinkShortObject;
    OrInto(s.useMap.data(), map.data(), kUseMapSize);
    for (int i = 0; i < 100; ++i) {
      s.cmpCalled[i] |= GetU16(calls + 2 * i);
      s.cfmCalled[i] |= GetU16(calls + 200 + 2 * i);
    }
    std::uint8_t countBytes[2];
    if (obj.Read(countBytes, 2)) {
      const unsigned count = GetU16(countBytes);
      if (count > 0 && !s.fieldbusLoaded) return kLinkNoFieldbusConfig;
      for (unsigned i = 0; i < count; ++i) {
        std::uint8_t e[4];
        if (!obj.Read(e, 4)) return kLinkShortObject;
        // The table has 100 slaves; never index past it.
        if (e[0] >= s.fieldbus.size()) return kLinkFieldbusSlave;
        auto& slot = s.fieldbus[e[0]];
        slot[0] = e[0];
        slot[1] = e[1];
        slot[2] = std::max(slot[2], e[2]);
        slot[3] = std::max(slot[3], e[3]);
      }
    }
  }
  if (letter == 'P' && number == 0) s.program0Linked = true;
  s.moduleLinked = true;
  return kLinkOk;
}

}  // namespace make
