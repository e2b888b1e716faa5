#include "display/tessik.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/morvel.h"
#include "tool_files.h"

namespace display {

const char kTessikContent[] = "Automatically created text file\r\nAutomatisch erzeugte Textdatei\r\n";

namespace {

// Writes data to a fresh temporary file beside path and links it in under path only when path
// does not exist yet, so a failed run leaves nothing half-written and never replaces a file.
bool CreateWhole(const std::string& path, const std::string& data) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string tmp = (slash == std::string::npos ? "./" : dir) + ".tessik.XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // link fails with EEXIST when the file appeared meanwhile: then it is left as it is.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0) ok = errno == EEXIST;
  ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

int RunTessik(const std::vector<std::string>& args, const std::string& settingsDir, std::string& err) {
  const bool german = ToolLanguage(settingsDir) == Language::German;
  const char* format = german ? "Datei:\n%s\nnicht gefunden." : "File:\n%s\nnot found.";
  auto fail = [&](const std::string& shown) {
    err = Fill(format, shown);
    return 1;
  };
  if (args.empty() || args[0].empty()) return fail("");
  const std::string path = args[0] + ".TXT";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !CreateWhole(path, kTessikContent)) return fail(UpperToolName(path).shown);
    return 0;
  }
  // An empty file gets one empty line; any other file is left exactly as it is.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return 0;  // cannot be opened: left alone
    const bool ok = ::write(fd, "\r\n", 2) == 2;
    ::close(fd);
    if (!ok) return fail(UpperToolName(path).shown);
  }
  return 0;
}

}  // namespace display
