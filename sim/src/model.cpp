#include "sim/model.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

// A name the controller's file system can hold: no control characters, no separators, no
// wildcards.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (unsigned char c : name) {
    if (c < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

}  // namespace

bool Drives::SetRoot(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return false;
  for (char letter : kLetters) {
    fs::create_directories(root / std::string(1, letter), ec);
    if (ec) return false;
  }
  root_ = root;
  return true;
}

fs::path Drives::DriveFolder(char letter) const {
  return root_ / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

std::optional<fs::path> Drives::Resolve(std::string_view ctrlPath, bool forCreate) const {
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
    for (const auto& entry : fs::directory_iterator(host, ec)) {
      if (SameName(entry.path().filename().string(), names[k])) {
        found = entry.path();
        break;
      }
    }
    if (ec) return std::nullopt;
    if (found.empty()) {
      if (!last || !forCreate) return std::nullopt;
      found = host / Upper(names[k]);
    } else if (!last && !fs::is_directory(found, ec)) {
      return std::nullopt;
    }
    host = found;
  }
  return host;
}

bool OpenFile::Open(const fs::path& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  path_ = path;
  position = 0;
  return true;
}

void OpenFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  position = 0;
}

bool OpenFile::WriteAt(std::uint64_t pos, const void* data, std::size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(pos));
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    pos += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool OpenFile::Truncate(std::uint64_t size) {
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

long OpenFile::ReadAt(std::uint64_t pos, void* data, std::size_t n) {
  if (fd_ < 0) return -1;
  std::size_t got = 0;
  char* p = static_cast<char*>(data);
  while (got < n) {
    ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(pos + got));
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long>(got);
}

unsigned Model::ReportedFlags() const {
  unsigned f = identity.flags & ~(flag::kPasswordSet | flag::kUnlocked);
  if (!password.empty()) f |= flag::kPasswordSet;
  if (!locked) f |= flag::kUnlocked;
  return f;
}

std::string Model::KernelVersionText() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "V%d.%02d", identity.kernelMajor, identity.kernelMinor);
  return buf;
}

}  // namespace sim
