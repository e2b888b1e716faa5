/*
 * Starts programs without a shell, collects how they ended, splits command lines into words and
 * loads shared libraries. A ProcessResult goes from RunProcess to PollProcess, WaitProcess or
 * ReleaseProcess, and its pid carries the state: above zero means a child still to be waited for,
 * -1 means there is none. Fill turns the raw waitpid status into an exit code or a signal for both
 * polling and blocking waits. DynamicLibrary owns one dlopen handle at a time.
 */
#include "plat/process.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "plat/files.h"
#include "plat/sync.h"

extern char** environ;

namespace plat {

namespace {

// The pid is cleared because waitpid has reaped the child, and the kernel may give that number to
// another process.
void Fill(ProcessResult& r, int status) {
  r.pid = -1;
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.exited = false;
    r.signal = WTERMSIG(status);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, bool wait, const std::string& workDir) {
  ProcessResult r;
  if (argv.empty() || argv[0].empty()) {
    r.error = EINVAL;
    return r;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = -1;
  // No shell: the words reach the program exactly as given.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) {
    r.error = rc;
    return r;
  }
  r.started = true;
  r.pid = pid;
  if (wait) WaitProcess(r);
  return r;
}

// True means there is nothing left to wait for, also when no child was started; false means it
// still runs.
bool PollProcess(ProcessResult& r) {
  if (r.pid <= 0) return true;
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(r.pid, &status, WNOHANG);
  } while (w < 0 && errno == EINTR);
  if (w == 0) return false;
  if (w < 0) {
    r.pid = -1;  // somebody else reaped it; its exit code is gone
    return true;
  }
  Fill(r, status);
  return true;
}

void WaitProcess(ProcessResult& r) {
  if (r.pid <= 0) return;
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(r.pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) {
    r.pid = -1;
    return;
  }
  Fill(r, status);
}

void ReleaseProcess(ProcessResult& r) {
  if (r.pid <= 0) return;
  // The thread gets its own copy of the pid, as r may be gone before the child ends.
  pid_t pid = r.pid;
  r.pid = -1;
  // Without a thread to wait, the finished program stays a zombie until we exit.
  StartDetachedThread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
}

// Quotes may open in the middle of a word: a\\"b c" d gives the words a\b c and d, and "" alone
// gives an empty word. An unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0, n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          // 2n backslashes and a quote: n backslashes, the quote groups; 2n+1: n and a literal quote.
          word.append(slashes / 2, '\\');
          // An even count leaves i on the quote, so the next pass handles it as grouping.
          if (slashes % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(slashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"';  // "" inside quotes is one literal quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += line[i++];
    }
    out.push_back(std::move(word));
  }
  return out;
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

bool DynamicLibrary::Load(const std::string& absolutePath) {
  Unload();
  error_.clear();
  // Never through the search path: only the library the caller named by its full path.
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error_ = "not an absolute path: " + absolutePath;
    return false;
  }
  // Clears an older error, so the text read below belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved function fail the load here, not at a later call; RTLD_LOCAL
  // keeps the library's symbols out of the lookups of libraries loaded later.
  handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : ("cannot load " + absolutePath);
    return false;
  }
  return true;
}

// Pointers obtained through Symbol must not be used after this.
void DynamicLibrary::Unload() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

std::string ProgramDir() {
  char buf[PATH_MAX];
  char* real = ::realpath("/proc/self/exe", buf);
  if (!real) return ".";
  return DirName(real);
}

}  // namespace plat
