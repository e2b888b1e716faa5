#include "display/tessik.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/morvel.h"
#include "plat/files.h"
#include "plat/text.h"
#include "tool_files.h"

namespace display {

const char kTessikContent[] = "Automatically created text file\r\nAutomatisch erzeugte Textdatei\r\n";

namespace {

// Writes data to a fresh temporary file beside path and links it in under path only when path
// does not exist yet, so a failed run leaves nothing half-written and never replaces a file.
bool CreateWhole(const std::string& path, const std::string& data) {
  // file-io: CreateWhole
  plat::ReplacementFile f;
  if (!f.Open(path)) return false;
  if (std::fwrite(data.data(), 1, data.size(), f.Stream()) != data.size()) return false;
  // A file that appeared meanwhile is left as it is.
  errno = 0;
  return f.CommitNew() || errno == EEXIST;
}

}  // namespace

int RunTessik(const std::vector<std::string>& args, const std::string& settingsDir, std::string& err) {
  const bool german = ToolLanguage(settingsDir) == Language::German;
  const char* format = german ? "Datei:\n%s\nnicht gefunden." : "File:\n%s\nnot found.";
  // The fixed text, then why (what was tried, and the system's reason).
  auto fail = [&](const std::string& shown, const char* english = nullptr, const char* deutsch = nullptr, int why = 0) {
    err = Fill(format, shown);
    if (english) err += std::string("\n") + (german ? deutsch : english) + plat::SystemErrorText(why);
    return 1;
  };
  if (args.empty() || args[0].empty()) return fail("");
  const std::string path = args[0] + ".TXT";
  const std::string shown = UpperToolName(path).shown;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(shown, "It could not be looked up: ", "Sie konnte nicht gesucht werden: ", errno);
    if (!CreateWhole(path, kTessikContent))
      return fail(shown, "It could not be created: ", "Sie konnte nicht erstellt werden: ", errno);
    return 0;
  }
  // An empty file gets one empty line; any other file is left exactly as it is.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    // file-io: RunTessik
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) return 0;  // cannot be opened: left alone
    const bool ok = ::write(fd, "\r\n", 2) == 2;
    const int why = errno;
    ::close(fd);
    if (!ok) return fail(shown, "Its empty line could not be written: ", "Ihre leere Zeile konnte nicht geschrieben werden: ", why);
  }
  return 0;
}

}  // namespace display
