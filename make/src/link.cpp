// The module linker: one module object into the run file, its trailing blocks into the tables.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include <plat/files.h>
#include <plat/text.h>

#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/util.h"

namespace make {
namespace {

struct File {
  plat::ReadingFile in;
  std::FILE* f = nullptr;
  bool Read(void* p, std::size_t n) { return std::fread(p, 1, n, f) == n; }
};

// What the linker takes from one object file, read once. Each make links every module, and
// most objects are the same as at the last make; those are taken from here, not read again.
struct ObjectImage {
  int headerError = 0;
  std::uint8_t header[kModuleHeaderSize] = {};
  unsigned language = 0;
  long moduleSize = 0;
  std::vector<std::uint8_t> code;
  bool shortCode = false;
  // Use map and call table: the use map is kept as its nonzero words (most of it is zero).
  bool tablesShort = false;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> useMap;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> useMapTail;
  std::uint16_t cmpCalls[100] = {}, cfmCalls[100] = {};
  unsigned fieldbusCount = 0;
  std::vector<std::array<std::uint8_t, 4>> fieldbus;  // as far as they could be read
  bool fieldbusShort = false;
};

void ParseObject(File& obj, ObjectImage& o) {
  if (!obj.Read(o.header, sizeof o.header)) {
    o.headerError = kLinkBadHeader;
    return;
  }
  if ((o.headerError = CheckObjectHeader(o.header, o.language, o.moduleSize))) return;
  // The record's length word counts the checksum too.
  if (o.moduleSize + 2 > 0xFFFF) {
    o.headerError = kLinkModuleTooLarge;
    return;
  }
  o.code.assign(static_cast<std::size_t>(o.moduleSize) - kModuleHeaderSize, 0);
  const std::size_t got = std::fread(o.code.data(), 1, o.code.size(), obj.f);
  o.shortCode = got + 1 < o.code.size();
  if (o.shortCode || o.language > 1) return;
  std::vector<std::uint8_t> map(kUseMapSize);
  std::uint8_t calls[400];
  if (!obj.Read(map.data(), map.size()) || !obj.Read(calls, sizeof calls)) {
    o.tablesShort = true;
    return;
  }
  std::size_t i = 0;
  for (; i + 8 <= map.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, map.data() + i, 8);
    if (w) o.useMap.emplace_back(static_cast<std::uint32_t>(i), w);
  }
  for (; i < map.size(); ++i)
    if (map[i]) o.useMapTail.emplace_back(static_cast<std::uint32_t>(i), map[i]);
  for (int k = 0; k < 100; ++k) {
    o.cmpCalls[k] = GetU16(calls + 2 * k);
    o.cfmCalls[k] = GetU16(calls + 200 + 2 * k);
  }
  std::uint8_t countBytes[2];
  if (!obj.Read(countBytes, 2)) return;
  o.fieldbusCount = GetU16(countBytes);
  for (unsigned k = 0; k < o.fieldbusCount; ++k) {
    std::array<std::uint8_t, 4> e;
    if (!obj.Read(e.data(), 4)) {
      o.fieldbusShort = true;
      return;
    }
    o.fieldbus.push_back(e);
  }
}

// Objects by path, each with the identity of the file it was read from. A file written again
// has another change time (or another inode when it was replaced) - unless it was written within
// the clock tick, or the file system's time step, of the first write. So an object is reused only
// when it had been changed well before it was read.
constexpr std::int64_t kSettledNs = 2'000'000'000;

std::int64_t Ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

struct CachedObject {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool known = false;  // false: taken while its identity could not be read, or not settled
  ObjectImage image;
  bool Same(const struct stat& st) const {
    return known && dev == st.st_dev && ino == st.st_ino && size == st.st_size && mtime.tv_sec == st.st_mtim.tv_sec &&
           mtime.tv_nsec == st.st_mtim.tv_nsec && ctime.tv_sec == st.st_ctim.tv_sec &&
           ctime.tv_nsec == st.st_ctim.tv_nsec;
  }
};

// Only the make thread links; the objects of one project folder are kept.
std::unordered_map<std::string, CachedObject> g_objects;
std::string g_objectsFolder;

// The object at path, and its modification time. An object known from an earlier make costs one
// look at the file.
const ObjectImage* ReadObject(const std::string& path, std::time_t& mtime, int& err) {
  MakeState& s = GetMakeState();
  if (g_objectsFolder != s.projectFolder) {
    g_objects.clear();
    g_objectsFolder = s.projectFolder;
  }
  struct stat st {};
  auto it = g_objects.find(path);
  if (it != g_objects.end() && ::stat(path.c_str(), &st) == 0 && it->second.Same(st)) {
    mtime = st.st_mtime;
    return &it->second.image;
  }
  File obj;
  // file-io: ReadObject
  obj.f = obj.in.Open(path) ? obj.in.Stream() : nullptr;
  // A folder is no object file, and no object with a bad header.
  err = obj.in.Error();
  CachedObject c;
  c.known = obj.f && ::fstat(::fileno(obj.f), &st) == 0;
  if (!err) {
    ParseObject(obj, c.image);
    if (std::ferror(obj.f)) err = errno ? errno : EIO;
  }
  if (err) {
    if (it != g_objects.end()) g_objects.erase(it);
    return nullptr;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  c.known = c.known && Ns(st.st_ctim) + kSettledNs < Ns(now) && Ns(st.st_mtim) + kSettledNs < Ns(now);
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
  c.ctime = st.st_ctim;
  mtime = st.st_mtime;
  CachedObject& slot = g_objects[path];
  slot = std::move(c);
  return &slot.image;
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

int LinkModule(const std::string& objectName) { return LinkModule(objectName, GetMakeState().InProject(objectName)); }

int LinkModule(const std::string& objectName, const std::string& path) {
  MakeState& s = GetMakeState();
  Print("linking  " + objectName + "\r\n");
  s.linkWhy = plat::PathText(path);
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

  std::time_t mtime = 0;
  int err = 0;
  const ObjectImage* image = ReadObject(path, mtime, err);
  if (!image) {
    s.linkWhy = plat::PathText(path) + ": " + plat::SystemErrorText(err ? err : EIO);
    return kLinkCannotOpen;
  }
  const ObjectImage& o = *image;
  const std::time_t objTime = mtime + core::CurrentTimeBias().local;

  if (o.headerError) return o.headerError;
  std::uint8_t header[kModuleHeaderSize];
  std::memcpy(header, o.header, sizeof header);
  PutU16(header + 0x1E, static_cast<std::uint16_t>(letter * 256 + number));

  std::string text = objectName + ", " + DateText(objTime);
  if (s.run.WriteTextRecord(kRecText, text)) return kLinkWriteFailed;
  if (o.shortCode) return kLinkShortObject;
  // One missing last byte reads as 0 (the vector is zero-filled).
  RunFileWriter& w = s.run;
  if (w.WriteRunWord(kRecModule | kRunChecksumBit) || w.WriteRunWord(static_cast<std::uint16_t>(o.moduleSize + 2)) ||
      w.BeginRunChecksum() || w.WriteRunBytes(header, sizeof header) || w.WriteRunBytes(o.code.data(), o.code.size()) ||
      w.EndRunChecksum())
    return kLinkWriteFailed;

  if (o.language <= 1) {
    if (o.tablesShort) return kLinkShortObject;
    for (const auto& [offset, word] : o.useMap) {
      std::uint64_t a;
      std::memcpy(&a, s.useMap.data() + offset, 8);
      a |= word;
      std::memcpy(s.useMap.data() + offset, &a, 8);
    }
    for (const auto& [offset, byte] : o.useMapTail) s.useMap[offset] |= byte;
    for (int i = 0; i < 100; ++i) {
      s.cmpCalled[i] |= o.cmpCalls[i];
      s.cfmCalled[i] |= o.cfmCalls[i];
    }
    if (o.fieldbusCount > 0 && !s.fieldbusLoaded) {
      // A configuration that is there but was not read: the file and why, after the object.
      if (!s.fieldbusProblem.empty()) s.linkWhy += "; " + s.fieldbusProblem;
      return kLinkNoFieldbusConfig;
    }
    for (const auto& e : o.fieldbus) {
      // The table has 100 slaves; never index past it.
      if (e[0] >= s.fieldbus.size()) return kLinkFieldbusSlave;
      auto& slot = s.fieldbus[e[0]];
      slot[0] = e[0];
      slot[1] = e[1];
      slot[2] = std::max(slot[2], e[2]);
      slot[3] = std::max(slot[3], e[3]);
    }
    if (o.fieldbusShort) return kLinkShortObject;
  }
  if (letter == 'P' && number == 0) s.program0Linked = true;
  s.moduleLinked = true;
  return kLinkOk;
}

}  // namespace make
