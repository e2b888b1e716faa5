// The packed project archive and the conversion of an uploaded old-format project.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <minizip/zip.h>
#include <zlib.h>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "core/backup.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"

namespace core {

namespace {

constexpr int kMaxListEntries = 256;

void ErrorBox(const std::string& text) { App().messageBox(text, kMbOk | kMbIconStop); }
void Out(const std::string& text) { App().messageWindow(text); }

using Lines = std::vector<std::pair<std::string, std::string>>;

// A download list value "sizes,controller-path local-path": the local path and the value with the
// local path cut to its bare name.
struct TransferValue {
  std::string local, packed;
};
std::optional<TransferValue> SplitTransferValue(const std::string& v) {
  const std::size_t blank = v.find(' ');
  if (blank == std::string::npos || blank + 1 >= v.size()) return std::nullopt;
  TransferValue t;
  t.local = v.substr(blank + 1);
  const std::size_t cut = t.local.find_last_of("/\\");
  t.packed = v.substr(0, blank + 1) + (cut == std::string::npos ? t.local : t.local.substr(cut + 1));
  return t;
}

// The values of one section as GetProfileString reads them, looked up without case.
class SectionValues {
 public:
  SectionValues(const std::string& file, std::string_view section) {
    // file-io: SectionValues::SectionValues
    for (auto& [key, value] : plat::GetProfileSectionValues(file, section))
      values_.emplace(Upper(key), std::move(value));
  }
  std::string Get(const std::string& key, const char* def) const {
    const auto it = values_.find(Upper(key));
    return it == values_.end() ? std::string(def) : it->second;
  }

 private:
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::unordered_map<std::string, std::string> values_;
};

// Where a piece of a changing file ends: a hash of the bytes just read, so that bytes put in or
// taken out move no later cut. Pieces of 32 to 128 KiB, about 48 KiB on average: only the bytes
// past the shortest piece are looked at.
constexpr std::size_t kMinPiece = 32768, kMaxPiece = 131072;
constexpr std::uint64_t kCutMask = (1u << 14) - 1;

constexpr std::array<std::uint64_t, 256> kGear = [] {
  std::array<std::uint64_t, 256> t{};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& v : t) {
    x += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    v = z ^ (z >> 31);
  }
  return t;
}();

struct Piece {
  std::string_view bytes;
  std::size_t key;  // the hash at its end and its length: pieces with equal keys are compared
};

std::vector<Piece> CutPieces(std::string_view data) {
  std::vector<Piece> pieces;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t start = 0;
  while (start < data.size()) {
    // The hash holds the last 64 bytes only.
    const std::size_t last = std::min(data.size(), start + kMaxPiece);
    std::size_t i = std::min(last, start + kMinPiece);
    std::uint64_t h = 0;
    for (std::size_t k = i - std::min<std::size_t>(i - start, 64); k < i; ++k) h = (h << 1) + kGear[p[k]];
    while (i < last && (h & kCutMask) != 0) h = (h << 1) + kGear[p[i++]];
    pieces.push_back({data.substr(start, i - start), static_cast<std::size_t>(h ^ (i - start) * 0x9E3779B97F4A7C15ull)});
    start = i;
  }
  return pieces;
}

// One piece as raw deflate blocks that end on a byte (a full flush, not the last block), so the
// pieces of a file can follow one another in any stream.
std::optional<std::string> DeflatePiece(std::string_view piece, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(piece.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<uInt>(piece.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FULL_FLUSH);
  const bool ok = r == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (!ok) return std::nullopt;
  return out;
}

struct DeflatedPiece {
  std::string data, deflated;
  uLong crc = 0;
  int level = 0;
};

// The pieces each changing file had when it was last stored, by the hash of their bytes.
using Pieces = std::unordered_multimap<std::size_t, DeflatedPiece>;
constexpr std::size_t kFilesKept = 8;
std::mutex g_piecesMutex;
std::unordered_map<std::string, Pieces> g_pieces;

}  // namespace

bool OpenArchiveEntry(void* archive, const std::string& entryName, const std::string& path, int level) {
  return OpenArchiveEntry(archive, entryName, path, level, false);
}

bool IsUtf8Text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool OpenArchiveEntry(void* archive, const std::string& entryName, const std::string& path, int level, bool raw) {
  zip_fileinfo info{};
  std::uint32_t dos = 0;
  ZipDateTime zt;
  if (!GetFileDosDateTime(path, dos, &zt)) {
    // A file that is not there goes in empty, dated at the start of the DOS calendar (its day 0
    // is no date).
    zt = ZipDateTime{0, 0, 0, 1, 0, 1980};
    dos = (0u << 25 | 1u << 21 | 1u << 16);
  }
  info.tmz_date.tm_sec = zt.sec;
  info.tmz_date.tm_min = zt.min;
  info.tmz_date.tm_hour = zt.hour;
  info.tmz_date.tm_mday = zt.mday;
  info.tmz_date.tm_mon = zt.mon;
  info.tmz_date.tm_year = zt.year;
  info.dosDate = dos;
  // A zip name is code page 437 unless the entry's general-purpose bit 11 says UTF-8: a name
  // outside ASCII goes in as the file system names it (UTF-8; one made earlier in the code page
  // is converted) with that bit, so that every archive tool shows it as the file system does.
  std::string name = entryName;
  unsigned long flags = 0;
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    if (!IsUtf8Text(name)) name = plat::AnsiToUtf8(name);
    flags = kZipUtf8Name;
  }
  return zipOpenNewFileInZip4(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level,
                              raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                              flags) == ZIP_OK;
}

namespace {

// The box of a file that could not be read or stored: the Part's text, then the file and why.
void StoreFailedBox(const std::string& path, int err, bool read) {
  ErrorBox("ERROR: Could not write Project.ZIP.\r\n" +
           Format(read ? "%s: %s.\r\n" : "%s could not be stored: %s.\r\n", plat::PathText(path).c_str(),
                  plat::SystemErrorText(err ? err : EIO).c_str()));
}

}  // namespace

bool AddFileToArchive(void* archive, const std::string& path, int level) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string entry = cut == std::string::npos ? path : path.substr(cut + 1);
  if (entry.empty()) return false;
  // A file that is not there (a new project's allocation list) goes in empty; one that is there
  // but cannot be read is a failure.
  // file-io: AddFileToArchive
  plat::FileContent c = plat::ReadFileContent(path);
  if (c.Missing()) c.data = std::string();
  errno = 0;
  if (!OpenArchiveEntry(archive, entry, path, level)) {
    StoreFailedBox(path, errno, false);
    return false;
  }
  if (!c.data) {
    zipCloseFileInZip(archive);
    StoreFailedBox(path, c.err, true);
    return false;
  }
  errno = 0;
  const bool written = zipWriteInFileInZip(archive, c.data->data(), static_cast<unsigned>(c.data->size())) == ZIP_OK;
  const bool closed = zipCloseFileInZip(archive) == ZIP_OK;
  if (!written || !closed) {
    StoreFailedBox(path, errno, false);
    return false;
  }
  return true;
}

bool AddChangingFileToArchive(void* archive, const std::string& path, int level) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string entry = cut == std::string::npos ? path : path.substr(cut + 1);
  // A file gone from the download list leaves the archive incomplete without a box; one that is
  // there and cannot be read is said with why.
  // file-io: AddChangingFileToArchive
  plat::FileContent content = entry.empty() ? plat::FileContent{} : plat::ReadFileContent(path);
  if (content.Unreadable() && !entry.empty()) StoreFailedBox(path, content.err, true);
  auto& data = content.data;
  if (entry.empty() || !data) return false;
  std::string raw;
  uLong crc = crc32(0, nullptr, 0);
  {
    std::lock_guard<std::mutex> lock(g_piecesMutex);
    Pieces& last = g_pieces[path];
    Pieces kept;
    for (const auto& [piece, key] : CutPieces(*data)) {
      DeflatedPiece* found = nullptr;
      for (auto [it, end] = last.equal_range(key); it != end && !found; ++it)
        if (it->second.level == level && it->second.data == piece) found = &it->second;
      DeflatedPiece p;
      if (found) {
        p = std::move(*found);  // the old store goes; a piece that comes twice is deflated twice
      } else {
        auto deflated = DeflatePiece(piece, level);
        if (!deflated) return false;
        p.data = std::string(piece);
        p.deflated = std::move(*deflated);
        p.crc = crc32(0, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
        p.level = level;
      }
      raw += p.deflated;
      crc = crc32_combine(crc, p.crc, static_cast<z_off_t>(piece.size()));
      kept.emplace(key, std::move(p));
    }
    // What the file did not use again goes: the store stays the size of the files it serves.
    if (g_pieces.size() > kFilesKept) std::erase_if(g_pieces, [&](const auto& e) { return e.first != path; });
    g_pieces[path] = std::move(kept);
  }
  raw += std::string("\x03\x00", 2);  // the last block: fixed codes, nothing but its end
  errno = 0;
  if (!OpenArchiveEntry(archive, entry, path, level, true)) {
    StoreFailedBox(path, errno, false);
    return false;
  }
  errno = 0;
  const bool written = zipWriteInFileInZip(archive, raw.data(), static_cast<unsigned>(raw.size())) == ZIP_OK;
  const bool closed = zipCloseFileInZipRaw(archive, static_cast<uLong>(data->size()), crc) == ZIP_OK;
  if (!written || !closed) {
    StoreFailedBox(path, errno, false);
    return false;
  }
  return true;
}

bool WritePackedProject(const std::string& projectFile, const std::string& archivePath) {
  // A read-only archive (or a folder in its place) stays as it is, as every file the program writes.
  plat::ClearLastWriteFailure();
  errno = 0;
  zipFile zf = nullptr;
  if (plat::MayReplace(archivePath)) {
    // file-io: WritePackedProject
    ::unlink(archivePath.c_str());
    errno = 0;
    zf = zipOpen(archivePath.c_str(), APPEND_STATUS_CREATE);
  }
  if (!zf) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    const int err = f.err ? f.err : errno ? errno : EIO;
    ErrorBox("ERROR: Could not create Project.ZIP.\r\n" +
             Format("%s: %s.\r\n", plat::PathText(archivePath).c_str(),
                    (f.reason.empty() ? plat::SystemErrorText(err) : f.reason).c_str()));
    return false;
  }
  const std::string folder = plat::DirName(projectFile);
  bool complete = strcasecmp(plat::BaseName(projectFile).c_str(), "Project.ZQ4") == 0;
  if (complete) {
    const std::string ini = plat::JoinPath(folder, "Project.ini");
    // file-io: WritePackedProject
    ::unlink(ini.c_str());
    // Each section is read once: hundreds of keys are asked for, and the file grows with the modules.
    std::map<std::string, SectionValues, std::less<>> sections;
    auto get = [&](const std::string& section, const std::string& key, const char* def = "") {
      auto it = sections.find(section);
      if (it == sections.end()) it = sections.emplace(section, SectionValues(projectFile, section)).first;
      return it->second.Get(key, def);
    };
    Lines project = {{"PACKED", MakeCreationText("???")},
                     {"CREATED", get("PROJECT", "CREATED", "???")},
                     {"TARGET", get("PROJECT", "TARGET")},
                     {"COMMENT", get("PROJECT", "COMMENT")},
                     {"USE_MPRAM_IO", get("PROJECT", "USE_MPRAM_IO")},
                     {"TIMESTAMP", get("PROJECT", "TIMESTAMP")}};
    Lines prefs;
    for (const char* k : {"CI_METHOD", "COM_CI_PORT", "COM_CI_BAUDRATE", "IP_CI_ADDRESS"})
      prefs.emplace_back(k, get("PREFERENCES", k));
    Lines online;
    for (int i = 0; i < 256; ++i) {
      std::string v = get("ONLINE", Format("USER_%d", i));
      if (!v.empty()) online.emplace_back(Format("USER_%d", i), v);
    }
    Lines download;
    for (const char* k : {"TARGET", "CHECKDRIVES", "MAXDOWNLOADSIZE", "BOOT", "AUTOSTART", "USER", "RESCUE", "MAKE"})
      download.emplace_back(k, get("DOWNLOAD", k));
    for (const char* family : {"DELETEFILE_%d", "CHECKFILEEXISTS_%d"})
      for (int i = 0; i < kMaxListEntries; ++i) {
        std::string v = get("DOWNLOAD", Format(family, i));
        if (v.empty()) break;
        download.emplace_back(Format(family, i), v);
      }
    for (const char* family : {"TRANSFERFILE_%d", "TRANSFERFILEMODIFIED_%d", "TRANSFERFILENEWER_%d"})
      for (int i = 0; i < kMaxListEntries; ++i) {
        std::string v = get("DOWNLOAD", Format(family, i));
        if (v.empty()) break;
        auto t = SplitTransferValue(v);
        // The packed project is written after every make: its largest files go in at the fastest
        // level, and what the make left as it was is not deflated again.
        if (!t || !AddChangingFileToArchive(zf, t->local, Z_BEST_SPEED)) {
          complete = false;
          break;
        }
        download.emplace_back(Format(family, i), t->packed);
      }
    const std::string target = project[2].second;
    Lines settings;
    for (const char* k : {"KERNEL_COM_PORT", "DOWNLOAD_STOP_PROGRAMS"}) {
      std::string v = get(target + "_SETTINGS", k);
      if (!v.empty()) settings.emplace_back(k, v);
    }
    // The file is new: each section's text is what writing it alone would give, and the sections
    // follow one another. One write instead of one per section.
    std::vector<std::pair<std::string, const Lines*>> parts = {
        {"PROJECT", &project}, {"PREFERENCES", &prefs}, {"ONLINE", &online}, {"DOWNLOAD", &download}};
    if (!settings.empty() && !target.empty()) parts.emplace_back(target + "_SETTINGS", &settings);
    std::string iniText;
    bool iniOk = true;
    for (const auto& [section, lines] : parts) {
      // file-io: WritePackedProject
      const std::optional<std::string> text = plat::ProfileTextWithSection(ini, section, *lines);
      if (!text) {
        iniOk = false;
        break;
      }
      iniText += *text;
    }
    // A scratch file, removed once it is in the archive: written plainly, not replaced atomically.
    if (iniOk) {
      errno = 0;
      // file-io: WritePackedProject
      std::FILE* f = std::fopen(ini.c_str(), "wb");
      iniOk = f && std::fwrite(iniText.data(), 1, iniText.size(), f) == iniText.size();
      if (f && std::fclose(f) != 0) iniOk = false;
      // Without it the archive is no packed project: said as a file the archive could not take.
      if (!iniOk) StoreFailedBox(ini, errno, false);
    }
    if (!AddFileToArchive(zf, plat::InDir(folder, "C.bel"))) complete = false;
    if (!iniOk || !AddFileToArchive(zf, ini)) complete = false;
    // file-io: WritePackedProject
    ::unlink(ini.c_str());
  }
  const std::string comment = plat::BaseName(folder) + ", " + App().productVersion();
  const bool closed = zipClose(zf, complete ? comment.c_str() : "") == ZIP_OK;
  return complete && closed;
}

int ConvertUploadedV3Project(std::string_view name, const std::string& savFile) {
  if (!IsValidProjectName(name)) {
    Out(Format("Could not create new project %.*s", static_cast<int>(name.size()), name.data()));
    return 0;
  }
  const std::string n(name);
  const std::string temp = plat::JoinPath(GetProjectsDir(), "TEMPZVK3.ZVK");
  const std::string folder = plat::JoinPath(temp, n);
  std::error_code ec;
  // Whatever an earlier conversion left there is ours; a link in its place is removed, not followed.
  // file-io: ConvertUploadedV3Project
  std::filesystem::remove_all(temp, ec);
  auto cleanUp = [&] {
    // file-io: ConvertUploadedV3Project
    std::filesystem::remove_all(folder, ec);
    // file-io: ConvertUploadedV3Project
    std::filesystem::remove_all(temp, ec);
  };
  const std::string sav = plat::JoinPath(folder, n + ".SAV");
  // file-io: ConvertUploadedV3Project
  if (::mkdir(temp.c_str(), 0777) != 0 || ::mkdir(folder.c_str(), 0777) != 0 || !CopyFileKeepTime(sav, savFile)) {
    Out("ERROR: Creating a project failed. (-1)\r\n");
    cleanUp();
    return 0;
  }
  // Both programs are started from the program folder, which is their current folder too; every
  // name goes as one argument, whatever it holds.
  const std::string programDir = App().programDir();
  int code = 0;
  std::string error;
  if (!RunProgramArgs(code, error, {plat::InDir(programDir, "XKJPCK.EXE"), "x", "y", folder, n + ".ZVK", "U"},
                      programDir, true, false, false))
    code = -1;
  Out(Format("XKJPCK ret code %d\r\n", code));
  if (code != 0) {
    Out(Format("ERROR: Creating a project failed. (%d)\r\n", code));
    cleanUp();
    return 0;
  }
  // file-io: ConvertUploadedV3Project
  ::unlink(sav.c_str());
  const std::vector<std::string> made = plat::ListDir(folder, "*.ZVK", false);
  const std::string wanted = plat::JoinPath(folder, n + ".ZVK");
  if (made.empty() || (plat::JoinPath(folder, made.front()) != wanted &&
                       // file-io: ConvertUploadedV3Project
                       ::rename(plat::JoinPath(folder, made.front()).c_str(), wanted.c_str()) != 0)) {
    Out("ERROR: Failed to create project file *.ZVK.");
    cleanUp();
    return 0;
  }
  int result = 0;
  if (RunProgramArgs(code, error, {plat::InDir(programDir, "migrel"), temp, n, "Uploaded from ZVK3", "-"}, programDir,
                     true, false, false)) {
    Out(Format("Migrel ret code %d\r\n", code));
    // 10: the project was made, but Migrel said what it could not carry over.
    result = code == 0 || code == 10 ? 1 : 0;
  } else {
    Out("Could not create new project " + n);
  }
  cleanUp();
  return result;
}

}  // namespace core
