#include "stl/fieldbus.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include <plat/files.h>

namespace stl {
namespace {

struct State {
  std::mutex mutex;
  std::array<std::uint8_t, kFieldbusConfigSize> table{};
  bool openFailed = true;
  bool shortRead = false;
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
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
}
std::uint32_t HalfSize(std::uint8_t b) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)) / 2);
}

}  // namespace

bool FieldbusConfigExists(const std::string& projectFolder) {
  auto p = plat::ResolveInDir(projectFolder, kFieldbusConfigFile);
  if (!p) return false;
  auto info = plat::StatFile(*p);
  return info && !info->isDir && ::access(p->c_str(), R_OK) == 0;
}

bool LoadFieldbusConfig(const std::string& projectFolder) {
  State& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.openFailed = false;
  s.shortRead = false;
  std::FILE* f = std::fopen(ConfigPath(projectFolder).c_str(), "rb");
  if (!f) {
    s.openFailed = true;
    return false;
  }
  std::array<std::uint8_t, kFieldbusConfigSize> buf{};
  std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  for (std::size_t i = 0; i < n; ++i) s.table[i] = buf[i];
  s.shortRead = n != kFieldbusConfigSize;
  return !s.shortRead;
}

bool FieldbusConfigOpenFailed() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().openFailed;
}

bool FieldbusConfigShortRead() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().shortRead;
}

bool FieldbusModuleConfigured(std::string_view kind, int participant, int second, int third) {
  State& s = St();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.openFailed) return false;
  if (participant < 0 || participant >= static_cast<int>(kFieldbusConfigSize / kFieldbusRecordSize))
    return false;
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
  std::uint32_t n = static_cast<std::uint32_t>(second < 0 ? 0 : second);
  bool bytes = (type & 0x20) != 0;
  if (word) return bytes ? n < HalfSize(sizeByte) : n < Size(sizeByte);
  if (bytes) return n < HalfSize(sizeByte);
  int bit = third < 0 ? 0 : third;
  return bit <= 7 && n < Size(sizeByte);
}

std::uint8_t FieldbusSaveCounter() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().table[2];
}

std::array<std::uint8_t, kFieldbusConfigSize> FieldbusConfigTable() {
  std::lock_guard<std::mutex> lock(St().mutex);
  return St().table;
}

}  // namespace stl
