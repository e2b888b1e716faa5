/*
 * Re-executes the current gtest test under unshare and judges it by exit code and printed summary.
 * The outer process finds out which unshare flags work, then starts its own binary filtered to the
 * one test. Run starts every external program and puts a marker in its environment; that marker
 * tells the inner copy to go on with the test body instead of starting another copy. Inside, SetUp
 * builds the network with ip commands, also through Run.
 */
#include "netns.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace nstest {

namespace {

constexpr const char* kMarker = "NESKLAR_TEST_NETNS";

// The flags for unshare: as root a plain network namespace, otherwise one inside a user
// namespace of our own. Empty when neither can be made.
std::vector<std::string> UnshareFlags() {
  // The static makes the probing happen once per process; later calls reuse its result, even an
  // empty one.
  static const std::vector<std::string> flags = [] {
    for (std::vector<std::string> f : {std::vector<std::string>{"-n"}, std::vector<std::string>{"-Urn"}}) {
      std::vector<std::string> probe{"unshare"};
      probe.insert(probe.end(), f.begin(), f.end());
      probe.push_back("true");
      if (Run(probe, nullptr, 20) == 0) return f;
    }
    return std::vector<std::string>{};
  }();
  return flags;
}

}  // namespace

bool Inside() { return std::getenv(kMarker) != nullptr; }

// Output and errors share one pipe, which is read until it closes or the deadline passes. A
// timeout or death by signal gives -1.
int Run(const std::vector<std::string>& argv, std::string* output, int timeoutSeconds) {
  std::vector<char*> args;
  // The pointers refer to the caller's strings, which outlive the exec. Both arrays are built
  // before the fork, leaving the child little more than dup2 and exec.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::string marker = std::string(kMarker) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(marker.data());
  env.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execvpe(args[0], args.data(), env.data());
    // _exit keeps the child from running the exit handlers and flushing the buffers it inherited
    // from the test process.
    _exit(127);
  }
  // While the parent held this write end, read would never report the end of the output.
  close(fds[1]);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll returns to the deadline check above.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  // Also reaps a killed child, so no zombie remains.
  waitpid(pid, &status, 0);
  if (timedOut) out += "\n(killed after " + std::to_string(timeoutSeconds) + " s)";
  if (output) *output = out;
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

Outcome RunCurrentTestInNamespace() {
  Outcome o;
  const auto flags = UnshareFlags();
  if (flags.empty()) {
    o.skipped = true;
    o.message = "cannot make a network namespace here (unshare -n and unshare -Urn both fail): "
                "run as root or allow unprivileged user namespaces";
    return o;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv{"unshare"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.push_back("--");
  argv.push_back("/proc/self/exe");
  // /proc/self/exe of the unshare program would be unshare itself: name our own binary.
  char self[4096] = {};
  // readlink adds no terminating zero, hence the length taken from n.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) argv.back() = std::string(self, static_cast<std::size_t>(n));
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  argv.push_back("--gtest_color=no");
  const int code = Run(argv, &o.output, 150);
  // gtest exits with 0 for a skipped test too, so only the summary text tells a skip from a pass.
  if (code == 0 && o.output.find("[  SKIPPED ]") != std::string::npos &&
      o.output.find("[  PASSED  ] 0 tests") != std::string::npos) {
    o.skipped = true;
    o.message = "skipped inside the namespace:\n" + o.output;
    return o;
  }
  // Asking for one passed test rejects a run whose filter matched nothing, which also exits with
  // 0.
  o.passed = code == 0 && o.output.find("[  PASSED  ] 1 test") != std::string::npos;
  o.message = "the test inside its network namespace ended with code " + std::to_string(code);
  return o;
}

bool SetUp(const std::vector<std::string>& addresses, std::string* error) {
  std::vector<std::vector<std::string>> steps{{"ip", "link", "set", "lo", "up"}};
  if (!addresses.empty()) {
    // The pair must exist before nk0 can take addresses, and both ends must be up for the link to
    // carry traffic.
    steps.push_back({"ip", "link", "add", "nk0", "type", "veth", "peer", "name", "nk1"});
    steps.push_back({"ip", "link", "set", "nk0", "address", "02:4e:4b:00:00:01"});
    for (const auto& a : addresses) steps.push_back({"ip", "addr", "add", a + "/24", "dev", "nk0"});
    steps.push_back({"ip", "link", "set", "nk1", "up"});
    steps.push_back({"ip", "link", "set", "nk0", "up"});
  }
  steps.push_back({"ip", "route", "add", "255.255.255.255/32", "dev", "lo"});
  // Steps build on earlier ones, so the first failure ends the setup.
  for (const auto& s : steps) {
    std::string out;
    if (Run(s, &out) != 0) {
      std::string cmd;
      for (const auto& w : s) cmd += w + " ";
      if (error) *error = cmd + "failed: " + out;
      return false;
    }
  }
  return true;
}

}  // namespace nstest
