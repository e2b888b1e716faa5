// An X display of the test's own with a window manager on it (Xvfb and openbox), for tests that
// look at windows as a user sees them: framed, placed and stacked by a window manager. The X
// tools (xdotool, xprop, xwininfo, import) run on it through Tool().
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace housetest {

class OwnDesktop {
 public:
  explicit OwnDesktop(int width = 1600, int height = 1000) {
    for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/xwininfo",
                                "/usr/bin/xprop", "/usr/bin/import", "/usr/bin/timeout"}) {
      if (!std::filesystem::exists(program)) {
        why_ = std::string(program) + " is missing (scripts/install-deps.sh installs it)";
        return;
      }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      why_ = "no pipe";
      return;
    }
    // Xvfb picks a free display and names it on the descriptor.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, fds[1], 3,
                    Environment(""));
    ::close(fds[1]);
    const std::string number = ReadLine(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not come up";
      return;
    }
    name_ = ":" + number;
    // openbox runs its start-up command once it manages the screen; its output comes here.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      why_ = "no pipe";
      name_.clear();
      return;
    }
    manager_ = Spawn({"/usr/bin/openbox", "--startup", "echo window-manager-ready"}, fds[1], 1, Environment(name_));
    ::close(fds[1]);
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line != "window-manager-ready" && std::chrono::steady_clock::now() < until)
      line = ReadLine(fds[0], std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now()));
    ::close(fds[0]);
    if (line != "window-manager-ready") {
      why_ = "openbox did not come up on " + name_;
      name_.clear();
    }
  }
  ~OwnDesktop() {
    for (pid_t pid : {manager_, server_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  OwnDesktop(const OwnDesktop&) = delete;
  OwnDesktop& operator=(const OwnDesktop&) = delete;

  // ":N" while the display and its window manager run; empty otherwise, and Why() says why.
  const std::string& Name() const { return name_; }
  const std::string& Why() const { return why_; }

  // Runs an X tool on the display, ended after the limit, and returns what it printed; exitCode
  // gets its exit code (124 when the limit ended it).
  std::string Tool(const std::vector<std::string>& argv, int* exitCode = nullptr, int limitSeconds = 30) const {
    std::vector<std::string> bounded{"/usr/bin/timeout", std::to_string(limitSeconds)};
    bounded.insert(bounded.end(), argv.begin(), argv.end());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = Spawn(bounded, fds[1], 1, Environment(name_));
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    if (exitCode) *exitCode = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  // The first visible window that `xdotool search` finds with these criteria, waiting at most the
  // limit. A search walks every window, and one that goes away meanwhile ends it with an X error,
  // so it is tried again until the deadline; empty when none came.
  std::string FindWindow(const std::vector<std::string>& criteria, int limitSeconds = 30) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      std::vector<std::string> argv{"xdotool", "search", "--sync", "--onlyvisible"};
      argv.insert(argv.end(), criteria.begin(), criteria.end());
      const std::string found = Tool(argv, nullptr, static_cast<int>(left.count()));
      const std::string id = found.substr(0, found.find('\n'));
      if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) return id;
    }
  }

  // Activates the window and presses the keys until the program ends, a bounded number of times: on
  // a busy machine a window can be mapped before it takes the keyboard, and a key that came too
  // early is lost. True once it ended, with its wait status.
  bool PressUntilEnd(const std::string& id, const std::string& keys, pid_t pid, int* status = nullptr,
                     int tries = 20) const {
    for (int i = 0; i < tries; ++i) {
      Tool({"xdotool", "windowactivate", "--sync", id}, nullptr, 5);
      Tool({"xdotool", "key", "--clearmodifiers", keys}, nullptr, 5);
      if (WaitEnd(pid, std::chrono::seconds(1), status)) return true;
    }
    return false;
  }

  // Runs the test that is running now again in a program of its own on the display, with
  // `marker`=1 in its environment so that it knows it is there; true when it passed. Its output
  // goes to *out.
  bool RunCurrentTest(const char* marker, std::string* out, int limitSeconds = 120) const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> env = Environment(name_);
    env.push_back(std::string(marker) + "=1");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = Spawn({"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                            fds[1], 1, env, true);
    ::close(fds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
        *out += "\n(no end within " + std::to_string(limitSeconds) + " s)";
        ::kill(pid, SIGKILL);
        break;
      }
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && out->find("[  PASSED  ] 1 test") != std::string::npos;
  }

  // The environment of a program on the display: the test's own with DISPLAY set and the Qt
  // platform that draws on it.
  static std::vector<std::string> Environment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    if (!display.empty()) {
      env.push_back("DISPLAY=" + display);
      env.push_back("QT_QPA_PLATFORM=xcb");
    }
    return env;
  }

  // Starts a program with its output on fd (as descriptor target; with alsoErrors its standard
  // error too) and the given environment.
  static pid_t Spawn(const std::vector<std::string>& argv, int fd, int target, const std::vector<std::string>& env,
                     bool alsoErrors = false) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (fd == target) ::fcntl(fd, F_SETFD, 0);
      else if (fd >= 0) ::dup2(fd, target);  // dup2 clears close-on-exec on the target
      if (alsoErrors && fd >= 0) ::dup2(fd, 2);
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, 0);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits for the program's end, at most the limit; true with its wait status once it ended.
  static bool WaitEnd(pid_t pid, std::chrono::seconds limit, int* status = nullptr) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      int n;
      do n = ::poll(&p, 1, static_cast<int>(limit.count() * 1000));
      while (n < 0 && errno == EINTR);
      ::close(fd);
      if (n <= 0) return false;
    }
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid) return false;
    if (status) *status = st;
    return true;
  }

 private:
  // One line from fd, waiting at most the limit; empty on time-out or end.
  static std::string ReadLine(int fd, std::chrono::seconds limit) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char c = 0;
      const ssize_t n = ::read(fd, &c, 1);
      if (n <= 0) return {};
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t server_ = -1, manager_ = -1;
  std::string name_, why_;
};

}  // namespace housetest
