/*
 * Compares and copies files, creates directory paths, resolves real paths and describes module
 * files. Comparing and copying work on raw descriptors through ReadAll and WriteAll, which carry
 * on after short transfers and interrupted calls. Failures come back as false, except in
 * CreateDirectoryPath, which reports nothing. GetModuleFileInfo also puts a readable explanation
 * in its output text when it fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/util.h"
#include "plat/files.h"
#include "plat/text.h"

namespace core {

namespace {

// Owns one descriptor and closes it on every way out. Copying is forbidden because two owners
// would close the same number twice; release() gives the descriptor up without closing it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Succeeds only if the file holds exactly size bytes; an earlier end counts as failure.
bool ReadAll(int fd, std::vector<char>& data, std::size_t size) {
  data.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // The file must not have grown since its length was taken.
  char extra;
  ssize_t n = ::read(fd, &extra, 1);
  return n == 0;
}

// write may accept fewer bytes than asked, so the pointer and the count move on by what was taken.
bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// True only when both files were read completely and match; false can mean different or not
// comparable.
bool FilesEqual(const std::string& a, const std::string& b) {
  // file-io: FilesEqual
  plat::ReadingFile ra, rb;
  // file-io: FilesEqual
  if (!ra.Open(a) || !rb.Open(b)) return false;
  const int fa = ::fileno(ra.Stream()), fb = ::fileno(rb.Stream());
  struct stat sa {}, sb {};
  if (::fstat(fa, &sa) != 0 || ::fstat(fb, &sb) != 0) return false;
  // For pipes and devices st_size does not give the amount of data, so only regular files are
  // compared.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return false;
  if (sa.st_size != sb.st_size) return false;
  std::vector<char> da, db;
  // Both files are held in memory whole; one too large for that counts as not equal.
  try {
    if (!ReadAll(fa, da, static_cast<std::size_t>(sa.st_size))) return false;
    if (!ReadAll(fb, db, static_cast<std::size_t>(sb.st_size))) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return da == db;
}

bool CopyFileKeepTime(const std::string& destination, const std::string& sourcePath) {
  // file-io: CopyFileKeepTime
  plat::ReadingFile source;
  // file-io: CopyFileKeepTime
  if (!source.Open(sourcePath)) {
    // The reader keeps its own error code, which is copied so that the caller finds the reason in
    // errno.
    errno = source.Error();
    return false;
  }
  const int in = ::fileno(source.Stream());
  struct stat st {};
  if (::fstat(in, &st) != 0) return false;
  // file-io: CopyFileKeepTime
  Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.ok()) return false;
  char block[4096];
  for (;;) {
    ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(out.get(), block, static_cast<std::size_t>(n))) return false;
  }
  // The source's status as it is now (the copy has just read it). There is no creation time here;
  // access and last-write times and the mode travel.
  if (::fstat(in, &st) != 0) return false;
  // Set only after the last write, since each write would move the modification time again.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) return false;
  // The mask drops the file type and keeps the permission, set-id and sticky bits. Unlike the mode
  // given to open, fchmod is not reduced by the umask.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return false;
  // Released first so that the destructor does not close it again. The result counts because a
  // delayed write error may only show up on close.
  return ::close(out.release()) == 0;
}

// Creates the parents first by recursion: "a/b/" is trimmed to "a/b", "a" is created, then "a/b".
// It stops at a path that exists or has no parent left to cut off.
void CreateDirectoryPath(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.find_last_of('/');
  // A slash at position 0 is the root, which needs no creating.
  if (slash != std::string::npos && slash > 0) CreateDirectoryPath(p.substr(0, slash));
  ::mkdir(p.c_str(), 0777);
}

bool GetShellPath(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return false;
  // With a null buffer realpath allocates the result, which must be freed here. It fails if the
  // path does not exist.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  out = real;
  std::free(real);
  return true;
}

bool GetModuleFileInfo(const std::string& path, std::string& out) {
  std::string fileLine = "File: \t\t" + path + "\r\n";
  // Only a name that leads to no file is not found; an object that is there and cannot be read
  // says why.
  // file-io: GetModuleFileInfo
  const plat::FileContent content = plat::ReadFileContent(path);
  if (!content.data) {
    out = fileLine + (content.Missing() ? "\r\n\r\n\t NOT FOUND\r\n"
                                        : "\r\n\r\n\t CANNOT BE READ: " + plat::SystemErrorText(content.err) + "\r\n");
    return false;
  }
  unsigned char header[128] = {};  // a short file reads as far as it goes, the rest counts as zero
  std::memcpy(header, content.data->data(), std::min(content.data->size(), sizeof header));
  // Joins two bytes with the low one first: EB 7E in the file reads as 0x7EEB.
  auto word = [&](int at) { return static_cast<unsigned>(header[at] | (header[at + 1] << 8)); };
  if (word(0) != 0x7EEB) {
    out = fileLine + "\r\r\n\n\tNOT A ZVK MODULE\r\n";
    return false;
  }
  out = "Language: \t";
  switch (word(2)) {
    case 0: out += "STL (compiled)\r\n"; break;
    case 1: out += "Ladder (compiled)\r\n"; break;
    case 2: out += "C (compiled)\r\n"; break;
    default: out += "unknown\r\n"; break;
  }
  char version[64];
  // The first part is decimal, the second hexadecimal with at least two digits: 3 and 0x0A print
  // as "3.0A".
  std::snprintf(version, sizeof version, "Version: \t%d.%02X\r\n", static_cast<int>(word(6)), word(4));
  out += version;
  return true;
}

}  // namespace core
