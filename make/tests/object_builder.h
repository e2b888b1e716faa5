// Hand-made module objects for the linker: header, code and the trailing blocks.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "make/make.h"

namespace maketest {

// The defaults give a language 0 module of 128 header bytes and 72 code bytes, followed by
// trailing blocks with no flag set.
struct ObjectSpec {
  unsigned language = 0;
  unsigned minor = 0x26;
  unsigned major = 2;
  unsigned size = 200;  // header field; for language 2 the code is 256 bytes shorter
  int codeShort = 0;    // bytes missing from the code
  bool trailer = true;
  std::vector<int> programsUsed;
  std::vector<int> cmpCalls;
  std::vector<int> cfmCalls;
  std::vector<std::size_t> mapWords;  // byte offsets of further use flags
  std::vector<std::vector<std::uint8_t>> fieldbus;
  bool fieldbusCount = true;
};

inline std::string MakeObject(const ObjectSpec& s) {
  std::vector<std::uint8_t> b(128);
  b[0] = 0xEB;
  b[1] = 0x7E;
  make::PutU16(&b[2], static_cast<std::uint16_t>(s.language));
  make::PutU16(&b[4], static_cast<std::uint16_t>(s.minor));
  make::PutU16(&b[6], static_cast<std::uint16_t>(s.major));
  make::PutU16(&b[0x18], static_cast<std::uint16_t>(s.size));
  // Signed arithmetic lets a small size mean no code: language 2 at size 200 gives -184, so the
  // loop adds nothing.
  long code = static_cast<long>(s.size) - 128 - (s.language == 2 ? 256 : 0) - s.codeShort;
  for (long i = 0; i < code; ++i) b.push_back(static_cast<std::uint8_t>(0x90 + i % 7));
  // A nonzero codeShort or a language above 1 drops the trailing blocks even when trailer is true.
  if (s.trailer && s.codeShort == 0 && s.language <= 1) {
    std::vector<std::uint8_t> map(make::kUseMapSize);
    for (int p : s.programsUsed) map[make::kUseMapProgramFlags + 2 * p] = 1;
    // Sets the second byte of the flag, while program flags set the first.
    for (std::size_t w : s.mapWords) map[w + 1] = 0x80;
    b.insert(b.end(), map.begin(), map.end());
    std::vector<std::uint8_t> calls(400);
    // Two tables of 100 two-byte flags: cmp 3 marks byte 6, cfm 3 marks byte 206. Numbers must
    // stay below 100, as nothing checks them here.
    for (int c : s.cmpCalls) calls[2 * c] = 1;
    for (int c : s.cfmCalls) calls[200 + 2 * c] = 1;
    b.insert(b.end(), calls.begin(), calls.end());
    // Without the count the entries are left out too.
    if (s.fieldbusCount) {
      b.push_back(static_cast<std::uint8_t>(s.fieldbus.size()));
      b.push_back(0);
      for (auto& e : s.fieldbus) b.insert(b.end(), e.begin(), e.end());
    }
  }
  return std::string(b.begin(), b.end());
}

}  // namespace maketest
