// A copy of the program folder runs on its own libraries: the run paths are relative to the
// files, never the build folder's absolute path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_folder.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "zvkmoved.XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Runs argv with a clean library search path, output to a file; returns the child's pid.
pid_t Start(const std::vector<std::string>& argv, const fs::path& out) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("LD_LIBRARY_PATH");
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
      ::dup2(::fileno(f), 1);
      ::dup2(::fileno(f), 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The /proc folder of a child. In a process namespace whose /proc is the outer one's (in a chroot,
// where the test gets no mount namespace) the child's number there differs from its own: a pidfd
// of it says which number /proc knows it by.
fs::path ProcOf(pid_t child) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (fd < 0) return "/proc/" + std::to_string(child);
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string pid = std::to_string(child);
  for (std::string line; std::getline(info, line);)
    if (line.rfind("Pid:", 0) == 0) pid = line.substr(line.find_first_not_of(" \t", 4));
  ::close(fd);
  return "/proc/" + pid;
}

}  // namespace

TEST(ProgramFolder, ACopiedFolderLoadsItsOwnLibraries) {
  const fs::path original = ZVK_PROGRAM_DIR;
  Scratch scratch;
  const fs::path bin = scratch.dir / "elsewhere" / "bin";
  housetest::CopyProgramFolder(original, bin);

  // A program that loads Kobalink and Nesklar by absolute path, as ZVK does.
  const fs::path probeOut = scratch.dir / "probe.txt";
  pid_t probe = Start({(bin / "zvk-loadprobe").string(), (bin / "Kobalink.so").string(), "StartLogin",
                       (bin / "Nesklar.so").string(), "SearchStart"},
                      probeOut);
  int status = 0;
  ASSERT_EQ(::waitpid(probe, &status, 0), probe);
  std::string said = Slurp(probeOut);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("PLAT " + (bin / "libplat.so").string()), std::string::npos) << said;

  // The simulated controller, on ports of its own so that it needs no privilege.
  const fs::path simOut = scratch.dir / "zvksim.txt";
  fs::create_directories(scratch.dir / "drives");
  pid_t sim = Start({(bin / "zvksim").string(), "--udp", "127.0.0.61", "--ci-port", "47992", "--tftp-port", "0",
                     "--drives", (scratch.dir / "drives").string()},
                    simOut);
  std::string simSaid;
  std::string maps;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    simSaid = Slurp(simOut);
    if (simSaid.find("READY") != std::string::npos) {
      maps = Slurp(ProcOf(sim) / "maps");
      break;
    }
    if (::waitpid(sim, &status, WNOHANG) == sim) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(sim, SIGTERM);
  ::waitpid(sim, &status, 0);
  ASSERT_NE(simSaid.find("READY"), std::string::npos) << simSaid;
  EXPECT_NE(maps.find((bin / "libzvksim.so").string()), std::string::npos) << maps;
  EXPECT_NE(maps.find((bin / "libplat.so").string()), std::string::npos) << maps;
  EXPECT_EQ(maps.find((original / "libplat.so").string()), std::string::npos) << maps;
}
