// Starting programs with an argument vector (never a shell) and loading shared libraries.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
  bool started = false;
  int error = 0;         // errno when not started
  bool exited = false;   // false when not waited or killed by a signal
  int exitCode = 0;
  int signal = 0;        // the signal that ended it, when it did not exit
  int pid = -1;          // while started and not yet reaped
};

// argv[0] is the program (searched in PATH when it has no "/"). With wait, returns after it ends.
// workDir empty keeps the current folder. Without wait, the caller polls with PollProcess (or
// blocks in WaitProcess) or hands the child over with ReleaseProcess, so no zombie stays.
ProcessResult RunProcess(const std::vector<std::string>& argv, bool wait, const std::string& workDir = {});
// true once the program has ended (exited/exitCode/signal then filled, pid -1); false while it runs.
bool PollProcess(ProcessResult& r);
void WaitProcess(ProcessResult& r);
// Stops caring about a running program: it is reaped in the background when it ends.
void ReleaseProcess(ProcessResult& r);

// Splits a command line the way a Windows program's command line splits: blanks separate words,
// double quotes group, backslashes before a quote escape it.
std::vector<std::string> SplitCommandLine(const std::string& line);

// A shared library loaded by absolute path only.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  // false (and an error text) when path is not absolute or cannot be loaded.
  bool Load(const std::string& absolutePath);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  template <class F>
  F Get(const char* name) const { return reinterpret_cast<F>(Symbol(name)); }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// Folder of the running program (realpath of /proc/self/exe's folder).
std::string ProgramDir();

}  // namespace plat
