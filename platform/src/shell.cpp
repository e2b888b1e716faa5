/*
 * Opens documents, web addresses, mail drafts and help pages by starting desktop helper programs,
 * and reports the outcome as a ShellResult that pairs an error category with the raw code behind
 * it. The two open calls check their argument first; every launch then goes through RunHelper,
 * which waits a limited time. Start failures and helper exit codes have separate translation
 * tables, because the same number means different things in each. The availability checks only
 * search PATH and start nothing.
 */
#include "plat/shell.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "plat/process.h"

namespace plat {

namespace {

// Here ENOENT is read as the helper being absent, so it becomes a missing association and not a
// missing document.
ShellResult FromStartError(int err) {
  switch (err) {
    case ENOENT:
      return {ShellError::kNoAssociation, err};
    case ENOMEM:
    case EAGAIN:
      return {ShellError::kOutOfMemory, err};
    case ENOEXEC:
      return {ShellError::kBadProgramFile, err};
    case EACCES:
    case EPERM:
      return {ShellError::kAccessDenied, err};
    case ELIBBAD:
    case ELIBACC:
      return {ShellError::kLibraryNotFound, err};
    case ETXTBSY:
      return {ShellError::kSharingViolation, err};
    default:
      return {ShellError::kOther, err};
  }
}

// The xdg helpers' exit codes: 1 syntax, 2 file missing, 3 no program for it, 4 the action
// failed, 5 no permission to read the file.
ShellResult FromHelperExit(int status) {
  switch (status) {
    case 0:
      return {};
    case 2:
      return {ShellError::kFileNotFound, status};
    case 3:
      return {ShellError::kNoAssociation, status};
    case 4:
      return {ShellError::kAssociationIncomplete, status};
    case 5:
      return {ShellError::kAccessDenied, status};
    default:
      return {ShellError::kOther, status};
  }
}

ShellResult RunHelper(const std::vector<std::string>& argv, const std::string& workDir) {
  ProcessResult r = RunProcess(argv, false, workDir);
  if (!r.started) return FromStartError(r.error);
  // The steady clock keeps the wait the same length when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShellHelperWaitMs);
  while (!PollProcess(r)) {
    if (std::chrono::steady_clock::now() >= until) {
      // A helper still running at the deadline counts as success, since it may stay up as long as
      // the user keeps the document open.
      ReleaseProcess(r);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Death by a signal is reported the way shells do it: signal 9 gives 137.
  if (!r.exited) return {ShellError::kOther, 128 + r.signal};
  return FromHelperExit(r.exitCode);
}

bool OnPath(const char* program) {
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "";
  std::size_t start = 0;
  // The comparison includes path.size() so that an empty last entry is visited too: "/bin:" yields
  // "/bin" and then the current folder. An unset PATH likewise yields one empty entry.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry is the current folder.
    std::string file = end > start ? path.substr(start, end - start) : std::string(1, '.');
    file.push_back('/');
    file.append(program);
    struct stat st {};
    // The file type is tested as well because folders normally carry execute permission.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

ShellResult ShellOpen(const std::string& path, const std::string& workDir) {
  if (path.empty()) return {ShellError::kFileNotFound, ENOENT};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, since the second stat below may overwrite errno.
    const int err = errno;
    if (err == EACCES) return {ShellError::kAccessDenied, err};
    if (err == ENOMEM) return {ShellError::kOutOfMemory, err};
    if (err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP) return {ShellError::kPathNotFound, err};
    const auto cut = path.find_last_of('/');
    // ENOENT does not tell whether the file or its folder is missing, so the parent is checked:
    // "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".".
    const std::string dir = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return {ShellError::kPathNotFound, err};
    return {ShellError::kFileNotFound, err};
  }
  // The length test comes first, so the pointer to the last eight characters never starts before
  // the string.
  const bool desktopEntry = path.size() >= 8 && strcasecmp(path.c_str() + path.size() - 8, ".desktop") == 0;
  // Folders, devices, desktop entries and files with any execute bit are refused, so opening a
  // document does not turn into running a program.
  if (!S_ISREG(st.st_mode) || desktopEntry || (st.st_mode & 0111) != 0)
    return {ShellError::kAccessDenied, EACCES};
  if (::access(path.c_str(), R_OK) != 0) return {ShellError::kAccessDenied, errno};
  return RunHelper({"xdg-open", path}, workDir);
}

ShellResult ShellOpenUrl(const std::string& url) {
  const auto scheme = [&](const char* s) { return strncasecmp(url.c_str(), s, std::strlen(s)) == 0; };
  const std::size_t rest = scheme("http://") ? 7 : scheme("https://") ? 8 : 0;
  if (rest == 0 || url.size() == rest) return {ShellError::kAccessDenied, EACCES};
  // Read as unsigned so that bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return {ShellError::kAccessDenied, EACCES};
  return RunHelper({"xdg-open", url}, {});
}

bool MailAvailable() { return OnPath("xdg-email"); }

ShellResult SendMailWithAttachment(const std::string& path) {
  return RunHelper({"xdg-email", "--attach", path}, {});
}

bool HelpViewerAvailable() { return OnPath("xchm"); }

ShellResult ShowHelpContext(const std::string& helpFile, int context) {
  return RunHelper({"xchm", "--contextid=" + std::to_string(context), helpFile}, {});
}

}  // namespace plat
