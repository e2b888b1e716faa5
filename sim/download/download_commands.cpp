// What a download or an update asks of the controller: stopping and unloading the project, the
// CI ports and drives it offers, the file commands (time, delete, exists, free space, current
// folder, flash check, hexadecimal text lines on the open file), loading and starting a run
// file, the reboot and applying Update.RUN. Locked by its password, the controller refuses to
// delete, stamp, write, load, unload or update.
//
// Options (Options::extensions): "download.ports" the CI port digits "LV" reports (default
// those of the platform, CiPortsOf), "download.drives" the letters "FP" reports (default "ABCD"), "download.capacity" bytes
// per drive (default 8 MiB), "download.flash" letters of flash drives (default none).
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "plat/files.h"
#include "sim/controller.h"
#include "sim/runfile.h"
#include "sim/runtime.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

const std::string kAck = " ";

std::string Option(const Request& r, const std::string& key, const std::string& fallback) {
  const auto& ext = r.controller.GetOptions().extensions;
  const auto it = ext.find(key);
  return it == ext.end() ? fallback : it->second;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

char DriveOf(const Request& r, std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return r.model.drives.currentDrive;
}

std::optional<fs::path> ExistingFile(const Request& r, std::string_view name) {
  auto p = r.model.drives.Resolve(Trimmed(name), false);
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) return std::nullopt;
  return p;
}

std::string FileInfo(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  std::tm tm {};
  localtime_r(&st.st_mtime, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "=%llu,%02d.%02d.%04d,%02d:%02d:%02d", static_cast<unsigned long long>(st.st_size),
                tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::optional<std::string> ReadAll(const fs::path& p) {
  // file-io: ReadAll
  return plat::ReadFile(p.string());
}

bool WriteAtomically(const fs::path& p, const std::string& bytes) {
  fs::path tmp = p;
  tmp += ".~lu";
  {
    // file-io: WriteAtomically
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::error_code ec;
      // file-io: WriteAtomically
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  // file-io: WriteAtomically
  fs::rename(tmp, p, ec);
  return !ec;
}

unsigned U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | (std::uint32_t{U16(b, at + 2)} << 16); }

unsigned DataSum(const std::string& b, std::size_t from, std::size_t to) {
  unsigned sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<unsigned char>(b[i]);
  return sum & 0xFFFF;
}

// Walks the records the way the kernel loads them (sim/runfile.h). The project name of record
// 13 comes back in *project.
bool WellFormedRunFile(const std::string& b, std::string* project) {
  const auto run = ParseRunFile(b);
  if (run && project) *project = run->project;
  return run.has_value();
}

// Applies Update.RUN to the run file in memory; false on any record that does not fit.
bool ApplyUpdate(std::string& run, const std::string& update) {
  std::size_t pos = 0;
  while (pos + 4 <= update.size()) {
    const unsigned type = U16(update, pos), len = U16(update, pos + 2);
    if (type == 0 && len == 0) return pos + 4 == update.size();
    if (!(type & 0x8000)) return false;
    const unsigned kind = type & 0x7FFF;
    if (kind == 20 && len == 14 && pos + 18 <= update.size()) {
      if (DataSum(update, pos + 6, pos + 18) != U16(update, pos + 4)) return false;
      const std::uint32_t position = U32(update, pos + 6), count = U32(update, pos + 14);
      const auto delta = static_cast<std::int32_t>(U32(update, pos + 10));
      if (position > run.size() || count > run.size() - position) return false;
      if (delta < 0 && static_cast<std::uint32_t>(-static_cast<std::int64_t>(delta)) > position) return false;
      const std::string tail = run.substr(position, count);
      if (delta > 0) run.resize(run.size() + static_cast<std::size_t>(delta));
      std::memcpy(run.data() + position + delta, tail.data(), tail.size());
      if (delta < 0) run.resize(run.size() - static_cast<std::size_t>(-static_cast<std::int64_t>(delta)));
      pos += 18;
    } else if (kind == 21 && len == 10 && pos + 14 <= update.size()) {
      const std::uint32_t offset = U32(update, pos + 6), size = U32(update, pos + 10);
      if (size > update.size() - pos - 14) return false;
      if (DataSum(update, pos + 6, pos + 14 + size) != U16(update, pos + 4)) return false;
      if (offset > run.size() || size > run.size() - offset) return false;
      std::memcpy(run.data() + offset, update.data() + pos + 14, size);
      pos += 14 + size;
    } else {
      return false;
    }
  }
  return false;
}

// Loads a run file as the kernel does on "LP" and at boot.
Reply LoadRunFile(Request& r, std::string_view name) {
  auto p = ExistingFile(r, name);
  if (!p) return Reply::Fail("File not found");
  auto bytes = ReadAll(*p);
  std::string project;
  if (!bytes || !WellFormedRunFile(*bytes, &project)) return Reply::Fail("Invalid run file");
  // The kernel takes the new project only when it can run it; else the old one stays.
  if (r.model.runtime && !r.model.runtime->LoadRunFile(*bytes, nullptr)) return Reply::Fail("Invalid run file");
  r.model.identity.runFile = Trimmed(name);
  r.model.identity.project = project;
  r.model.runState = RunState::Stopped;
  return Reply::Ok(kAck);
}

Reply SetFileTime(Request& r, std::string_view args) {
  const std::size_t comma = args.find(',');
  auto p = ExistingFile(r, args.substr(0, comma));
  if (!p) return Reply::Fail("File not found");
  unsigned d, mo, y, h, mi, s;
  const std::string rest(args.substr(comma + 1));
  if (std::sscanf(rest.c_str(), "%u.%u.%u,%u:%u:%u", &d, &mo, &y, &h, &mi, &s) != 6) return Reply::Fail("Syntax");
  std::tm tm {};
  tm.tm_mday = static_cast<int>(d);
  tm.tm_mon = static_cast<int>(mo) - 1;
  tm.tm_year = static_cast<int>(y) - 1900;
  tm.tm_hour = static_cast<int>(h);
  tm.tm_min = static_cast<int>(mi);
  tm.tm_sec = static_cast<int>(s);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  if (t == -1 || ::utimensat(AT_FDCWD, p->c_str(), times, 0) != 0) return Reply::Fail("Cannot set time");
  return Reply::Ok(FileInfo(*p));
}

const char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Low 8 bits of the sum of the characters' codes.
unsigned CharSum(std::string_view s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return sum & 0xFF;
}

// "FXW" + two hexadecimal digits a byte + two of the check value (the sum of those digits'
// codes). Bytes land at the open file's position; the empty line "FXW00" ends the file there.
Reply WriteLine(Request& r) {
  const std::string_view a = r.args;
  if (!r.model.openFile.IsOpen()) return Reply::Fail("No file open");
  if (a.size() < 2 || a.size() % 2 != 0) return Reply::Fail("Syntax error");
  for (char ch : a)
    if (HexDigit(ch) < 0) return Reply::Fail("Syntax error");
  const std::string_view hex = a.substr(0, a.size() - 2);
  const unsigned check = static_cast<unsigned>(HexDigit(a[a.size() - 2]) * 16 + HexDigit(a.back()));
  if (CharSum(hex) != check || r.controller.TakeFault(&Faults::spoilNextWrites)) return Reply::Fail("Checksum error");
  std::string data;
  for (std::size_t i = 0; i < hex.size(); i += 2) data += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  OpenFile& f = r.model.openFile;
  if (data.empty()) {
    if (!f.Truncate(f.position)) return Reply::Fail("Write error");
    return Reply::Ok(kAck);
  }
  if (!r.model.RoomForOpenFile(std::max(f.WrittenSize(), f.position + data.size()))) return Reply::Fail("Disk full");
  if (!f.WriteAt(f.position, data.data(), data.size())) return Reply::Fail("Write error");
  f.position += data.size();
  return Reply::Ok(kAck);
}

// Up to 32 bytes from the open file's position as hexadecimal digits with their check value;
// "00" alone at the end.
Reply ReadLine(Request& r) {
  OpenFile& f = r.model.openFile;
  if (!f.IsOpen() || !r.args.empty()) return Reply::Fail("No file open");
  char data[32];
  const long n = f.ReadAt(f.position, data, sizeof data);
  if (n < 0) return Reply::Fail("Read error");
  std::string hex;
  for (long i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  unsigned check = CharSum(hex);
  if (r.controller.GetFaults().badChecksum || r.controller.TakeFault(&Faults::badChecksumNext)) check = (check + 1) & 0xFF;
  f.position += static_cast<std::uint64_t>(n);
  return Reply::Ok(hex + kHex[check >> 4] + kHex[check & 15]);
}

void Register(Controller& c) {
  CommandTable& t = c.Commands();
  // Bytes a drive holds ("download.capacity", default 8 MiB): "FS" reports what is left, and
  // writes past it are refused.
  const std::string capacity = [&c] {
    const auto& ext = c.GetOptions().extensions;
    const auto it = ext.find("download.capacity");
    return it == ext.end() ? std::string() : it->second;
  }();
  c.WithModel([&capacity](Model& m) {
    m.drives.capacity = capacity.empty() ? 8ull << 20 : std::strtoull(capacity.c_str(), nullptr, 10);
  });
  t.Register("S", [](Request& r) {
    if (!r.args.empty()) return Reply::Fail("Unknown command");
    r.model.runState = RunState::Stopped;
    if (r.model.runtime) r.model.runtime->Stop();
    return Reply::Ok(kAck);
  });
  t.Register("LS=3", [](Request&) { return Reply::Ok(kAck); });
  t.Register("Y!", UnlessLocked([](Request& r) {
    r.model.runState = RunState::Stopped;
    if (r.model.runtime) r.model.runtime->Unload();
    r.model.identity.project.clear();
    r.model.identity.runFile.clear();
    return Reply::Ok(kAck);
  }));
  t.Register("MF=0", [](Request& r) {
    if (r.model.runtime) r.model.runtime->ClearError();
    return Reply::Ok(kAck);
  });
  t.Register("LV", [](Request& r) {
    return Reply::Ok("=" + Option(r, "download.ports", CiPortsOf(r.model.identity.platform)));
  });
  t.Register("FP", [](Request& r) { return Reply::Ok(Option(r, "download.drives", "ABCD")); });
  t.Register("FT", [](Request& r) {
    if (r.args.find(',') != std::string_view::npos) {
      if (RefusedWhileLocked(r)) return Reply::Fail(std::string(kLockedText));
      return SetFileTime(r, r.args);
    }
    auto p = ExistingFile(r, r.args);
    if (!p) return Reply::Fail("File not found");
    return Reply::Ok(FileInfo(*p));
  });
  t.Register("FD", UnlessLocked([](Request& r) {
    auto p = ExistingFile(r, r.args);
    std::error_code ec;
    // file-io: Register
    if (!p || !fs::remove(*p, ec)) return Reply::Fail("File not found");
    return Reply::Ok(kAck);
  }));
  // A file or a folder.
  t.Register("FE", [](Request& r) {
    auto p = r.model.drives.Resolve(Trimmed(r.args), false);
    std::error_code ec;
    return Reply::Ok(p && fs::exists(*p, ec) ? "=1" : "=0");
  });
  t.Register("FS", [](Request& r) {
    return Reply::Ok("=" + std::to_string(r.model.drives.FreeBytes(r.model.drives.currentDrive)));
  });
  t.Register("FXW", UnlessLocked(WriteLine));
  t.Register("FXR", ReadLine);
  t.Register("FXS", [](Request& r) {
    const std::string arg = Trimmed(r.args);
    if (!r.model.openFile.IsOpen() || arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos)
      return Reply::Fail("Syntax error");
    r.model.openFile.position = std::strtoull(arg.c_str(), nullptr, 10);
    return Reply::Ok("=" + std::to_string(r.model.openFile.position));
  });
  t.Register("FVG", [](Request& r) {
    return Reply::Ok("=" + std::string(1, r.model.drives.currentDrive) + ":" + r.model.drives.currentFolder);
  });
  t.Register("FVC", [](Request& r) {
    std::string path = Trimmed(r.args);
    const char drive = DriveOf(r, path);
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    if (Drives::kLetters.find(drive) == std::string_view::npos) return Reply::Fail("Invalid drive");
    if (path.empty() || (path[0] != '\\' && path[0] != '/')) path.insert(0, "\\");
    std::string probe = std::string(1, drive) + ":" + path;
    auto host = r.model.drives.Resolve(probe, false);
    std::error_code ec;
    if (!host || !fs::is_directory(*host, ec)) return Reply::Fail("Path not found");
    r.model.drives.currentDrive = drive;
    for (auto& ch : path)
      if (ch == '/') ch = '\\';
    r.model.drives.currentFolder = path;
    return Reply::Ok(kAck);
  });
  t.Register("L_FLASH", [](Request& r) {
    const std::string flash = Option(r, "download.flash", "");
    return Reply::Ok(flash.find(r.model.drives.currentDrive) != std::string::npos ? "=1" : "=0");
  });
  // Runs a program of drive A:; the flash check finds nothing to mend.
  t.Register("LEA:", [](Request&) { return Reply::Long("0", std::chrono::milliseconds(100)); });
  t.Register("LP", UnlessLocked([](Request& r) { return LoadRunFile(r, r.args); }));
  t.Register("R", [](Request& r) {
    if (!r.args.empty()) return Reply::Fail("Unknown command");
    if (r.model.identity.runFile.empty()) return Reply::Fail("No project loaded");
    std::string why;
    if (r.model.runtime && !r.model.runtime->Run(&why)) return Reply::Fail(why);
    r.model.runState = RunState::Running;
    return Reply::Ok(kAck);
  });
  // The controller restarts and answers nothing; it comes back with its run file loaded.
  t.Register("L_BOOT", [](Request& r) {
    std::string run = r.model.identity.runFile.empty() ? RunFileOf(r.model.identity.platform) : r.model.identity.runFile;
    const Reply loaded = LoadRunFile(r, run);
    if (loaded.kind != Reply::Kind::Error && r.model.runtime && r.model.runtime->AutoStart() &&
        r.model.runtime->Run(nullptr))
      r.model.runState = RunState::Running;
    return Reply::None();
  });
  // Applies Update.RUN to the loaded run file; "=1" only when the result loads, else the run
  // file stays as it was.
  t.Register("LU", UnlessLocked([](Request& r) {
    auto up = ExistingFile(r, r.args);
    if (!up) return Reply::Fail("File not found");
    const std::string runName = r.model.identity.runFile.empty() ? RunFileOf(r.model.identity.platform) : r.model.identity.runFile;
    auto runPath = ExistingFile(r, runName);
    if (!runPath) return Reply::Fail("No project loaded");
    auto update = ReadAll(*up);
    auto run = ReadAll(*runPath);
    std::string project;
    if (!update || !run || !ApplyUpdate(*run, *update) || !WellFormedRunFile(*run, &project)) return Reply::Ok("=0");
    if (r.model.runtime && !r.model.runtime->LoadRunFile(*run, nullptr, true)) return Reply::Ok("=0");
    if (!WriteAtomically(*runPath, *run)) return Reply::Ok("=0");
    // The updated project replaces the loaded one; it keeps running when it ran.
    if (r.model.runtime) r.model.runtime->LoadRunFile(*run, nullptr);
    r.model.identity.project = project;
    return Reply::Ok("=1");
  }));
}

const Extension downloadExtension("download",
                                  {"download.ports", "download.drives", "download.capacity", "download.flash"},
                                  [](Controller& c) { Register(c); });

}  // namespace
}  // namespace sim
