/*
 * Keeps one in-memory copy of a 700-byte configuration file and answers whether an operand lies
 * within a participant it describes. A load fills the table and records how it went. Lookups read
 * only the table, so a load must come first; until one has opened the file they answer no. One
 * mutex guards table, flags and problem text, and the getters return copies.
 */
#include "stl/fieldbus.h"


#include <algorithm>
#include <cstdio>
#include <mutex>

#include <plat/files.h>
#include <plat/text.h>

namespace stl {
namespace {

struct State {
  std::mutex mutex;
  std::array<std::uint8_t, kFieldbusConfigSize> table{};
  bool openFailed = true;
  bool shortRead = false;
  std::string problem;
};

State& St() {
  static State s;
  return s;
}

std::string ConfigPath(const std::string& folder) {
  return plat::InDir(folder, kFieldbusConfigFile);
}

// Size bytes count as signed bytes compared without sign: 0x80 and above admit every number.
std::uint32_t Size(std::uint8_t b) {
  // 5 stays 5; 0x80 becomes -128 and then 4294967168, more than an int operand number can reach.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
}
// Halved while still signed, rounding toward zero: 5 gives 2, 0x80 gives 4294967232, 0xFF gives 0.
std::uint32_t HalfSize(std::uint8_t b) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)) / 2);
}

}  // namespace

bool FieldbusConfigExists(const std::string& projectFolder) {
  // A file that is there but cannot be read is no missing configuration: the load says why.
  return plat::ResolveInDir(projectFolder, kFieldbusConfigFile).has_value();
}

bool LoadFieldbusConfig(const std::string& projectFolder) {
  State& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openFailed = false;
  s.shortRead = false;
  s.problem.clear();
  const std::string path = ConfigPath(projectFolder);
  // file-io: LoadFieldbusConfig
  const plat::FileContent c = plat::ReadFileContent(path);
  // The table keeps its earlier bytes on this path; openFailed is what stops lookups from using
  // them.
  if (!c.data) {
    s.openFailed = true;
    s.problem = "'" + plat::PathText(plat::BaseName(path)) + "' " +
                (c.Missing() ? std::string("is not there") : "cannot be read: " + plat::SystemErrorText(c.err));
    return false;
  }
  // Bytes past 700 are ignored, so a longer file still counts as whole.
  const std::size_t n = std::min(c.data->size(), kFieldbusConfigSize);
  for (std::size_t i = 0; i < n; ++i) s.table[i] = static_cast<std::uint8_t>((*c.data)[i]);
  s.shortRead = n != kFieldbusConfigSize;
  // Said by its name: the compile is of the project in that folder.
  if (s.shortRead)
    s.problem = "'" + plat::PathText(plat::BaseName(path)) + "' ends after " + std::to_string(n) + " of " +
                std::to_string(kFieldbusConfigSize) + " bytes";
  return !s.shortRead;
}

std::string FieldbusConfigProblem() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().problem;
}

bool FieldbusConfigOpenFailed() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().openFailed;
}

bool FieldbusConfigShortReadForTesting() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().shortRead;
}

bool FieldbusModuleConfigured(std::string_view kind, int participant, int second, int third) {
  State& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.openFailed) return false;
  if (participant < 0 || participant >= static_cast<int>(kFieldbusConfigSize / kFieldbusRecordSize))
    return false;
  // Participant 3 starts at byte 21. Within a record, byte 0 is the type, byte 3 the size for E
  // and byte 6 the size for A.
  const std::uint8_t* rec = &s.table[static_cast<std::size_t>(participant) * kFieldbusRecordSize];
  std::uint8_t type = rec[0];
  if (type == 0 || (type & 0x40) != 0) return false;
  if (kind.empty()) return false;
  char k = static_cast<char>(kind[0] & ~0x20);
  std::uint8_t sizeByte;
  if (k == 'E') {
    sizeByte = rec[3];
  } else if (k == 'A') {
    sizeByte = rec[6];
  } else {
    return false;
  }
  bool word = kind.size() > 1 && (kind[1] == 'W' || kind[1] == 'w');
  if (!word && kind.size() > 1) return false;
  // An absent number counts as 0; cast directly, -1 would become 4294967295 and fail nearly every
  // size.
  std::uint32_t n = static_cast<std::uint32_t>(second < 0 ? 0 : second);
  bool bytes = (type & 0x20) != 0;
  // With type bit 0x20 set the size is halved: size 8 admits words 0 to 3, otherwise 0 to 7.
  if (word) return bytes ? n < HalfSize(sizeByte) : n < Size(sizeByte);
  // Here the bit number is not checked.
  if (bytes) return n < HalfSize(sizeByte);
  int bit = third < 0 ? 0 : third;
  return bit <= 7 && n < Size(sizeByte);
}

std::uint8_t FieldbusSaveCounterForTesting() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().table[2];
}

std::array<std::uint8_t, kFieldbusConfigSize> FieldbusConfigTable() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().table;
}

}  // namespace stl
