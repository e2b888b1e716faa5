#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/util.h"
#include "corestrings.h"
#include "plat/messages.h"
#include "plat/process.h"

namespace core {

namespace {

std::atomic<RunProgramHost*> g_host{nullptr};

std::string CannotExecute(const std::string& program, const std::string& parameters, int code) {
  return CannotExecuteText(program, parameters, code);
}

// errno of a start that cannot work, found before the main window is minimised; 0 when the
// program is there to run.
int CheckStartable(const std::string& program, const std::string& workDir) {
  if (program.empty()) return ENOENT;
  auto check = [](const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EACCES;
    return ::access(path.c_str(), X_OK) == 0 ? 0 : errno;
  };
  if (program.find('/') != std::string::npos)
    return check(program[0] == '/' || workDir.empty() ? program : workDir + "/" + program);
  const char* pathEnv = std::getenv("PATH");
  std::string dirs = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  int first = ENOENT;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string candidate = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    candidate.append(candidate.empty() ? "./" : "/").append(program);
    int e = check(candidate);
    if (e == 0) return 0;
    if (e != ENOENT && first == ENOENT) first = e;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return first;
}

// prog and params are the texts a start failure names.
bool Run(int& exitCode, std::string& errorText, const std::vector<std::string>& argv, const std::string& workDir,
         bool wait, bool reopen, bool minimise, const std::string& prog, const std::string& params) {
  exitCode = 0;
  errorText.clear();
  RunProgramHost* host = g_host.load();
  std::string closedProject;
  if (wait && reopen && host && host->IsProjectOpen()) {
    std::string name = host->ProjectName();
    if (!host->CloseProject()) {
      exitCode = kCloseRefused;
      errorText = CannotExecute(prog, params, kCloseRefused);
      return false;
    }
    closedProject = name;
  }

  int startError = argv.empty() ? ENOENT : CheckStartable(argv[0], workDir);
  if (startError != 0) {
    exitCode = startError;
    errorText = CannotExecute(prog, params, startError);
    return false;  // a project closed for the wait stays closed
  }

  if (!wait) {
    plat::ProcessResult r = plat::RunProcess(argv, false, workDir);
    if (!r.started) {
      exitCode = r.error;
      errorText = CannotExecute(prog, params, r.error);
      return false;
    }
    exitCode = kStillActive;
    return true;
  }

  // The child is waited for on a helper thread, so this thread keeps dispatching its messages
  // and learns the exact exit code even when the program ends with 259.
  std::atomic<bool> done{false};
  plat::ProcessResult result;
  std::thread waiter([&] {
    result = plat::RunProcess(argv, true, workDir);
    done.store(true, std::memory_order_release);
  });
  if (minimise && host) host->MinimiseMainWindow();
  while (!done.load(std::memory_order_acquire)) {
    plat::PumpEvents();
    if (done.load(std::memory_order_acquire)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  waiter.join();
  if (minimise && host) host->RestoreMainWindow();

  if (!result.started) {
    exitCode = result.error;
    errorText = CannotExecute(prog, params, result.error);
    return false;
  }
  // A project opened by a command during the wait is kept; reopening over it would leave two.
  if (!closedProject.empty() && host && !host->IsProjectOpen()) host->OpenProject(closedProject);
  exitCode = result.exited ? result.exitCode : -1;
  return true;
}

}  // namespace

std::string CannotExecuteText(const std::string& program, const std::string& parameters, int code) {
  return detail::FormatText(detail::CoreString(detail::kStrCannotExecute),
                            {program, parameters, std::to_string(code)});
}

void SetRunProgramHost(RunProgramHost* host) { g_host.store(host); }

bool RunProgram(int& exitCode, std::string& errorText, const char* program, const char* parameters, bool wait,
                bool reopen, int showCommand, bool minimise) {
  (void)showCommand;  // programs here have no window of their own to show
  std::string prog = program ? program : "";
  std::string params = parameters ? parameters : "";
  // An argument vector, never a shell: the parameters are split into words as a command line is.
  std::vector<std::string> argv;
  if (!prog.empty()) argv.push_back(prog);
  for (std::string& word : plat::SplitCommandLine(params)) argv.push_back(std::move(word));
  return Run(exitCode, errorText, argv, {}, wait, reopen, minimise, prog, params);
}

bool RunProgramArgs(int& exitCode, std::string& errorText, const std::vector<std::string>& argv,
                    const std::string& workDir, bool wait, bool reopen, bool minimise) {
  std::string params;
  for (std::size_t i = 1; i < argv.size(); ++i) params += (i > 1 ? " " : "") + argv[i];
  return Run(exitCode, errorText, argv, workDir, wait, reopen, minimise, argv.empty() ? std::string() : argv[0],
             params);
}

}  // namespace core
