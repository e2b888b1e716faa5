/*
 * Maps the controller's drives onto host folders, handles its open file and works out a few
 * reported values. Drives keeps one folder per drive letter below root_, so SetRoot must succeed
 * before Resolve can find anything. OpenFile works on a host path: given a shadow folder, the
 * first write or truncation copies the file, later reads and writes use the copy, and Truncate
 * renames it over the original. Model joins the two when it asks Drives whether the open file's
 * size fits.
 */
#include "sim/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <system_error>

#include "plat/files.h"
#include "plat/text.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// A name the controller's file system can hold: no control characters, no separators, no
// wildcards.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  // Bytes are taken unsigned so that those above 127 pass; as signed chars they would be negative
  // and fail the test below 32.
  for (unsigned char c : name) {
    if (c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (SameName(word, w)) return true;
  return false;
}

}  // namespace

std::string CiPortsOf(std::string_view platform) {
  return OneOf(platform, {"QXW", "QXW2", "QXWX", "TQ0Y"}) ? "01" : "12";
}

// The list differs from the other two by TQ1Y: that platform has its kernel on A but its run file
// on C, and its ports are "12".
char KernelDriveOf(std::string_view platform) {
  return OneOf(platform, {"QXW", "QXW2", "QXWX", "TQ0Y", "TQ1Y"}) ? 'A' : 'C';
}

std::string RunFileOf(std::string_view platform) {
  return std::string(OneOf(platform, {"QXW", "QXW2", "QXWX", "TQ0Y"}) ? "B" : "C") + ":\\PROJECT.RUN";
}

std::vector<std::pair<std::string, std::string>> DeliveredFiles(std::string_view platform,
                                                                std::string_view kernelVersion) {
  const std::string kernel = "XKJ run-time kernel " + std::string(kernelVersion) + " for " + std::string(platform) +
                             " (stand-in of the simulated controller)\r\n";
  return {{std::string(1, KernelDriveOf(platform)) + ":\\ZVKPCR22.EXE", kernel}};
}

// Leaves files that already exist untouched and stops at the first failure; files written before
// it stay. The first Resolve only looks, the second yields a host path to create.
bool Drives::AddMissing(const std::vector<std::pair<std::string, std::string>>& files, std::string* why) {
  auto fail = [why](const std::string& name, const std::string& text) {
    if (why) *why = name + ": " + text;
    return false;
  };
  for (const auto& [name, bytes] : files) {
    // A folder that cannot be searched may hold the file: it is not missing.
    std::error_code lookup;
    if (Resolve(name, false, &lookup)) continue;
    if (lookup) return fail(name, "its folder could not be searched (" + plat::SystemErrorText(lookup.value()) + ")");
    const auto host = Resolve(name, true);
    if (!host) return fail(name, "its folder is not there");
    plat::ClearLastWriteFailure();
    // file-io: Drives::AddMissing
    if (!plat::WriteFileAtomic(host->string(), bytes)) {
      const plat::WriteFailure& f = plat::LastWriteFailure();
      return fail(name, "it could not be written (" + (f.reason.empty() ? plat::SystemErrorText(f.err) : f.reason) + ")");
    }
  }
  return true;
}

bool Drives::SetRoot(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return false;
  for (char letter : kLetters) {
    fs::create_directories(root / std::string(1, letter), ec);
    if (ec) return false;
  }
  // Set last, so a failure above leaves the former root in force.
  root_ = root;
  return true;
}

void Drives::ClearIncoming() const {
  // Without a root the folder's path would not lie below the drives.
  if (root_.empty()) return;
  std::error_code ec;
  // file-io: Drives::ClearIncoming
  for (const auto& e : fs::directory_iterator(IncomingFolder(), ec)) {
    std::error_code each;
    // file-io: Drives::ClearIncoming
    fs::remove_all(e.path(), each);
  }
}

fs::path Drives::DriveFolder(char letter) const {
  return root_ / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

// Matches each name against the real folder entries without regard to case, so the host's own
// spelling is returned. With forCreate a missing last name is allowed and gets upper case: if C is
// a drive and holds no such file, "c:\x\..\a.txt" gives root_/C/A.TXT. Missing parent folders are
// never made.
std::optional<fs::path> Drives::Resolve(std::string_view ctrlPath, bool forCreate, std::error_code* lookup) const {
  if (root_.empty()) return std::nullopt;
  char drive = currentDrive;
  std::string_view rest = ctrlPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.remove_prefix(2);
  }
  if (kLetters.find(drive) == std::string_view::npos) return std::nullopt;

  // Names from the root of the drive: an absolute path starts there, a relative one in the
  // current folder (which only applies to the current drive).
  std::vector<std::string> names;
  // Appends to names, so the current folder and then the given path build one list, and ".." in
  // the path can climb out of the current folder. Empty parts from doubled or trailing separators
  // are skipped.
  auto split = [&names](std::string_view p) -> bool {
    std::size_t i = 0;
    while (i <= p.size()) {
      std::size_t j = p.find_first_of("\\/", i);
      if (j == std::string_view::npos) j = p.size();
      std::string_view part = p.substr(i, j - i);
      if (part.empty() || part == ".") {
      } else if (part == "..") {
        if (names.empty()) return false;  // never above the drive
        names.pop_back();
      } else if (!PlainName(part)) {
        return false;
      } else {
        names.emplace_back(part);
      }
      i = j + 1;
    }
    return true;
  };
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!absolute && drive == currentDrive && !split(currentFolder)) return std::nullopt;
  if (!split(rest)) return std::nullopt;

  fs::path host = DriveFolder(drive);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const bool last = k + 1 == names.size();
    std::error_code ec;
    fs::path found;
    // file-io: Drives::Resolve
    for (const auto& entry : fs::directory_iterator(host, ec)) {
      if (SameName(entry.path().filename().string(), names[k])) {
        found = entry.path();
        break;
      }
    }
    if (ec) {
      // Set when a search fails but not when a name is simply absent; AddMissing relies on that
      // difference.
      if (lookup) *lookup = ec;
      return std::nullopt;
    }
    if (found.empty()) {
      if (!last || !forCreate) return std::nullopt;
      found = host / Upper(names[k]);
    } else if (!last && !fs::is_directory(found, ec)) {
      if (ec && lookup) *lookup = ec;
      return std::nullopt;
    }
    host = found;
  }
  return host;
}

// Sums regular files at any depth. An error ends the walk and the sum so far is returned, so a
// missing folder counts as 0.
std::uint64_t Drives::UsedBytes(char letter) const {
  std::uint64_t used = 0;
  std::error_code ec;
  // file-io: Drives::UsedBytes
  for (auto it = fs::recursive_directory_iterator(DriveFolder(letter), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) used += it->file_size(e2);
  }
  return used;
}

std::uint64_t Drives::FreeBytes(char letter) const {
  // A capacity of 0 means no limit, yet a number must be reported: 2 GiB.
  if (capacity == 0) return 2ull << 30;
  const std::uint64_t used = UsedBytes(letter);
  // The test keeps the unsigned subtraction from wrapping when the drive holds more than its
  // capacity.
  return used >= capacity ? 0 : capacity - used;
}

// Compares paths as text, without touching the disk. Below root_, "C/A.TXT" gives 'C' if that is a
// drive letter; ".incoming/x" gives 0, as does a path outside root_.
char Drives::DriveOfHost(const fs::path& host) const {
  const fs::path rel = host.lexically_relative(root_);
  if (rel.empty() || *rel.begin() == "..") return 0;
  const std::string first = rel.begin()->string();
  if (first.size() != 1 || kLetters.find(first[0]) == std::string_view::npos) return 0;
  return first[0];
}

// An exact fit counts: with capacity 1000 and 900 used, 100 more fits and 101 does not.
bool Drives::Fits(char letter, std::uint64_t extra) const {
  return capacity == 0 || UsedBytes(letter) + extra <= capacity;
}

void TakeModeOf(const fs::path& replaced, int fd) {
  struct stat st {};
  // The mask keeps the permission bits and drops the file type. If there is no file to replace, fd
  // keeps the mode it was created with.
  if (::stat(replaced.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
}

bool OpenFile::Open(const fs::path& path, const fs::path& shadowFolder) {
  Close();
  // file-io: OpenFile::Open
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  path_ = path;
  shadowFolder_ = shadowFolder;
  position = 0;
  return true;
}

// Drops an unfinished shadow, so writes made to it since the last successful Truncate are lost and
// the original stays as it was. Calling it again does no harm.
void OpenFile::Close() {
  if (shadowFd_ >= 0) {
    ::close(shadowFd_);
    // file-io: OpenFile::Close
    ::unlink(shadowPath_.c_str());
  }
  shadowFd_ = -1;
  shadowPath_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  position = 0;
}

// The copy starts as the file is, so blocks land where they would in the file itself.
bool OpenFile::MakeShadow() {
  if (shadowFd_ >= 0) return true;
  std::error_code ec;
  fs::create_directories(shadowFolder_, ec);
  std::string name = (shadowFolder_ / "open.XXXXXX").string();
  // file-io: OpenFile::MakeShadow
  shadowFd_ = ::mkstemp(name.data());
  if (shadowFd_ < 0) return false;
  shadowPath_ = name;
  // mkstemp creates the file with mode 0600, which would otherwise stick to the original's name
  // after the rename.
  TakeModeOf(path_, shadowFd_);
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0) return false;
    if (n == 0) break;
    if (::pwrite(shadowFd_, buf, static_cast<std::size_t>(n), at) != n) return false;
    at += n;
  }
  return true;
}

bool OpenFile::WriteAt(std::uint64_t pos, const void* data, std::size_t n) {
  if (fd_ < 0) return false;
  if (!shadowFolder_.empty() && !MakeShadow()) return false;
  const int fd = shadowFd_ >= 0 ? shadowFd_ : fd_;
  const char* p = static_cast<const char*>(data);
  // pwrite may take fewer bytes than asked: if 4 of 10 go out, the next round writes 6 at pos + 4.
  // After a failure the earlier pieces remain written.
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(pos));
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    pos += static_cast<std::uint64_t>(w);
  }
  return true;
}

// With a shadow folder this is also the commit: the copy is cut to size and synced before the
// rename, so the name never points to data not yet flushed.
bool OpenFile::Truncate(std::uint64_t size) {
  if (fd_ < 0) return false;
  if (shadowFolder_.empty()) return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  if (!MakeShadow() || ::ftruncate(shadowFd_, static_cast<off_t>(size)) != 0 || ::fsync(shadowFd_) != 0) return false;
  // The whole file is here: it takes the old one's place.
  std::error_code ec;
  // file-io: OpenFile::Truncate
  fs::rename(shadowPath_, path_, ec);
  if (ec) return false;
  ::close(fd_);
  // The shadow's descriptor now refers to the file under path_, so it becomes the main one. The
  // next write starts a fresh copy.
  fd_ = shadowFd_;
  shadowFd_ = -1;
  shadowPath_.clear();
  return true;
}

// Reads the shadow if there is one, so a caller sees its own uncommitted writes. Returns fewer
// than n bytes at the end of the file, 0 beyond it and -1 on error.
long OpenFile::ReadAt(std::uint64_t pos, void* data, std::size_t n) {
  if (fd_ < 0) return -1;
  const int fd = shadowFd_ >= 0 ? shadowFd_ : fd_;
  std::size_t got = 0;
  char* p = static_cast<char*>(data);
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

std::uint64_t OpenFile::WrittenSize() const {
  struct stat st {};
  const int fd = shadowFd_ >= 0 ? shadowFd_ : fd_;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool Model::RoomForOpenFile(std::uint64_t size) const {
  const char drive = drives.DriveOfHost(openFile.Path());
  // Size is added to what the drive already holds, the old file included. A file outside the drive
  // folders has no limit.
  return drive == 0 || drives.Fits(drive, size);
}

unsigned Model::ReportedFlags() const {
  // Both bits are cleared first, so the current password and lock state decide them, whatever
  // identity.flags holds.
  unsigned f = identity.flags & ~(flag::kPasswordSet | flag::kUnlocked);
  if (!password.empty()) f |= flag::kPasswordSet;
  if (!locked) f |= flag::kUnlocked;
  return f;
}

std::string Model::KernelVersionText() const {
  char buf[16];
  // The minor number is padded to two digits: 3 and 5 give "V3.05".
  std::snprintf(buf, sizeof buf, "V%d.%02d", identity.kernelMajor, identity.kernelMinor);
  return buf;
}

}  // namespace sim
