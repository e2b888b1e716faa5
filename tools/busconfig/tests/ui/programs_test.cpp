// The two programs as started from ZVK: a second copy for the same user ends at once while the
// first holds the guard, and starts when it is free.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plat/instance.h"
#include "plat/process.h"
#include "recorder.h"

namespace {

bool EndsWithin(plat::ProcessResult& r, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!plat::PollProcess(r)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Programs, OneCopyAtATime) {
  bctest::ScratchDir runtime, project;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* program : {"dorvane", "valkorn"}) {
    const std::vector<std::string> argv{std::string(ZVK_PROGRAM_DIR) + "/" + program, "1", "2", project.Path(), "4",
                                        "COM1/9600/9000"};
    {
      plat::SingleInstance first;
      ASSERT_TRUE(first.Claim(program));
      plat::ProcessResult second = plat::RunProcess(argv, false);
      ASSERT_TRUE(second.started) << program;
      ASSERT_TRUE(EndsWithin(second, std::chrono::seconds(10))) << program;
      EXPECT_TRUE(second.exited) << program;
      EXPECT_EQ(second.exitCode, 0) << program;
    }
    // Free again: the program starts and keeps running until it is told to end.
    plat::ProcessResult run = plat::RunProcess(argv, false);
    ASSERT_TRUE(run.started) << program;
    EXPECT_FALSE(EndsWithin(run, std::chrono::milliseconds(1500))) << program << " ended " << run.exitCode;
    if (run.pid > 0) ::kill(run.pid, SIGTERM);
    plat::WaitProcess(run);
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
