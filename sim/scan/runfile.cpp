/*
 * Splits the bytes of a run file into records and collects project name, run-time mode and
 * modules, refusing the whole input at the first record that does not fit. A record is a type
 * word, a length word and the data, with a checksum word first when the type's top bit is set.
 * Each record's end is checked before its data is read, and the only way to succeed is an all-zero
 * header on the last four bytes.
 */
#include "sim/runfile.h"

namespace sim {
namespace {

// Low byte first. Reads b[at + 1] unchecked, so the caller must have tested the length.
unsigned U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}

unsigned DataSum(const std::string& b, std::size_t from, std::size_t to) {
  unsigned sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<unsigned char>(b[i]);
  return sum & 0xFFFF;
}

}  // namespace

std::optional<RunFile> ParseRunFile(const std::string& b, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<RunFile> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  RunFile run;
  std::size_t pos = 0;
  // One to three leftover bytes also end the loop and fail as a missing end record.
  while (pos + 4 <= b.size()) {
    const unsigned type = U16(b, pos), len = U16(b, pos + 2);
    if (type == 0 && len == 0) {
      if (pos + 4 != b.size()) return fail("bytes after the end record");
      return run;
    }
    const std::size_t end = pos + 4 + len;
    if (end > b.size()) return fail("record at " + std::to_string(pos) + " runs past the end");
    const unsigned kind = type & 0x7FFF;
    if (kind == 20 || kind == 21 || kind == 0) return fail("record type " + std::to_string(kind) + " in a run file");
    std::size_t data = pos + 4;
    if (type & 0x8000) {
      // The length test comes first so that the checksum word lies inside the record; the sum
      // starts after that word.
      if (len < 2 || DataSum(b, pos + 6, end) != U16(b, pos + 4))
        return fail("checksum of the record at " + std::to_string(pos));
      data = pos + 6;
    }
    const std::string body = b.substr(data, end - data);
    if (kind == 13) {
      run.project = body.substr(0, body.find('\0'));
    } else if (kind == 7) {
      if (body.size() < 32) return fail("short run-time mode record");
      for (std::size_t i = 0; i < 16; ++i) run.runMode[i] = static_cast<std::uint16_t>(U16(body, 2 * i));
      run.hasRunMode = true;
    } else if (kind == 1) {
      if (body.size() < 128 || static_cast<unsigned char>(body[0]) != 0xEB || static_cast<unsigned char>(body[1]) != 0x7E)
        return fail("module record at " + std::to_string(pos) + " holds no module object");
      const std::size_t size = U16(body, 0x18);
      // size counts from the start of the header; bytes of the record beyond it are not kept.
      if (size < 128 || size > body.size()) return fail("module record at " + std::to_string(pos) + " is short");
      RunModule m;
      m.number = static_cast<unsigned char>(body[0x1E]);
      m.kind = body[0x1F];
      // -1 refuses an unknown kind, since number is at least 0.
      const int limit = m.kind == 'P' ? 63 : (m.kind == 'B' || m.kind == 'F') ? 99 : -1;
      if (m.number > limit) return fail("module record at " + std::to_string(pos) + " has no valid identifier");
      for (const RunModule& o : run.modules)
        if (o.kind == m.kind && o.number == m.number) return fail("module linked twice");
      m.bytes.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
      run.modules.push_back(std::move(m));
    }
    pos = end;
  }
  return fail("no end record");
}

}  // namespace sim
