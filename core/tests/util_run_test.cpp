/*
 * Runs real child processes through core::RunProgram and core::RunProgramArgs and checks exit
 * codes, error texts and the calls made back to the application; a last test covers the list of
 * serial ports. FakeHost stands for the application: the fixture registers it before each test,
 * and RunProgram asks it to close and reopen the project and to minimise and restore the window.
 * Tests that need to know whether a child ran, or let it end at a chosen moment, use marker files
 * in the fixture's scratch folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/util.h"
#include "plat/messages.h"
#include "plat/serial.h"
#include "util_tempdir.h"

namespace {

using coretest::ReadWhole;
using coretest::TempDir;

// The application's side of a wait: one open project and a message loop that records what ran.
class FakeHost : public core::RunProgramHost {
 public:
  bool IsProjectOpen() override { return !project.empty(); }
  std::string ProjectName() override { return project; }
  bool CloseProject() override {
    // Refused attempts count too, so closes tells how often the host was asked, not how often a
    // project was closed.
    ++closes;
    if (refuseClose) return false;
    project.clear();
    return true;
  }
  void OpenProject(const std::string& name) override {
    opened.push_back(name);
    project = name;
  }
  // Both window calls append to one string, so a test can check their order as well as their
  // number.
  void MinimiseMainWindow() override { events += "min;"; }
  void RestoreMainWindow() override { events += "restore;"; }
  std::string project;
  bool refuseClose = false;
  int closes = 0;
  std::vector<std::string> opened;
  std::string events;
};

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetRunProgramHost(&host); }
  // The registered pointer refers to a member of this fixture, so it is taken back before the
  // fixture is destroyed.
  void TearDown() override { core::SetRunProgramHost(nullptr); }
  FakeHost host;
  TempDir dir;
};

TEST_F(RunProgramTest, NotWaitingReportsStillActive) {
  int code = 0;
  // The old text shows that a successful start clears the error.
  std::string error = "old";
  EXPECT_TRUE(core::RunProgram(code, error, "/bin/true", nullptr, false, false, 1, false));
  EXPECT_EQ(code, core::kStillActive);
  EXPECT_EQ(error, "");
  EXPECT_EQ(host.closes, 0);
}

TEST_F(RunProgramTest, WaitingGivesTheExitCode) {
  struct Case {
    const char* program;
    const char* parameters;
    int exitCode;
  };
  // With no program given, the first word of the parameters is the program to run. No row expects
  // -5, the starting value of code, so a call that leaves it unset fails the check.
  const Case cases[] = {
      {"/bin/sh", "-c \"exit 7\"", 7},
      {nullptr, "/bin/sh -c \"exit 3\"", 3},
      {"/bin/true", nullptr, 0},
      {"sh", "-c \"exit 255\"", 255},  // found in PATH
  };
  for (const Case& c : cases) {
    int code = -5;
    std::string error;
    EXPECT_TRUE(core::RunProgram(code, error, c.program, c.parameters, true, false, 1, false)) << c.parameters;
    EXPECT_EQ(code, c.exitCode) << (c.parameters ? c.parameters : "");
    EXPECT_EQ(error, "");
  }
}

TEST_F(RunProgramTest, ArgumentsNeverPassAShell) {
  // The script takes its first argument as the output file and writes each remaining one on a line
  // of its own, which shows how the parameter string was split.
  std::string script = dir.write("args.sh",
                                 "#!/bin/sh\nout=$1; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  std::string out = dir.file("args.txt");
  // Double quotes only group words, so "a b" arrives as one argument without them. Everything else
  // must arrive literally; a shell would expand $IFS, run the part after the semicolon and create
  // the file pwned.
  std::string params = out + " \"a b\" c;touch$IFS" + dir.file("pwned") + " $(id) * `id` |x";
  int code = -1;
  std::string error;
  ASSERT_TRUE(core::RunProgram(code, error, script.c_str(), params.c_str(), true, false, 1, false)) << error;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWhole(out), "a b\nc;touch$IFS" + dir.file("pwned") + "\n$(id)\n*\n`id`\n|x\n");
  EXPECT_NE(::access(dir.file("pwned").c_str(), F_OK), 0);
}

TEST_F(RunProgramTest, ArgumentVectorRunsInItsWorkingFolderWordForWord) {
  const std::string sub = dir.file("work");
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  // The script writes its working folder first and then each argument in brackets, so that an
  // empty argument shows up as [].
  std::string script = dir.write("work/args.sh", "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > out.txt\n"
                                                 "exit 4\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  struct Case {
    std::string program;  // relative names are looked up in the working folder
    bool starts;
  } const cases[] = {{script, true}, {"./args.sh", true}, {"./missing.sh", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ::unlink((sub + "/out.txt").c_str());
    int code = 0;
    std::string error;
    // Here the arguments come as a list and are not split: inner quotes stay in place and the
    // empty string remains an argument of its own.
    EXPECT_EQ(core::RunProgramArgs(code, error, {c.program, "a \"b\" c", "", "$(id)"}, sub, true, false, false), c.starts);
    if (c.starts) {
      EXPECT_EQ(code, 4);
      EXPECT_EQ(ReadWhole(sub + "/out.txt"), sub + "\n[a \"b\" c]\n[]\n[$(id)]\n");
    } else {
      EXPECT_EQ(code, ENOENT);
      // The error text joins the words with single spaces, so the empty argument leaves two spaces
      // before $(id).
      EXPECT_NE(error.find("./missing.sh a \"b\" c  $(id)"), std::string::npos) << error;
    }
  }
}

TEST_F(RunProgramTest, StartFailureText) {
  int code = 0;
  std::string error;
  EXPECT_FALSE(core::RunProgram(code, error, "/no/such/program", "-x 1", true, false, 1, false));
  EXPECT_EQ(code, ENOENT);
  EXPECT_EQ(error, "Cannot execute Command:  \"/no/such/program -x 1\", Error " + std::to_string(ENOENT));
  EXPECT_FALSE(core::RunProgram(code, error, "/no/such/program", nullptr, false, false, 1, false));
  // Without parameters the space after the program name still stands in the text.
  EXPECT_EQ(error, "Cannot execute Command:  \"/no/such/program \", Error " + std::to_string(ENOENT));
  // A folder and a file without the execute right do not start either.
  EXPECT_FALSE(core::RunProgram(code, error, dir.path().c_str(), nullptr, true, false, 1, false));
  std::string plain = dir.write("plain", "#!/bin/sh\n");
  EXPECT_FALSE(core::RunProgram(code, error, plain.c_str(), nullptr, true, false, 1, false));
  EXPECT_EQ(code, EACCES);
  // With neither a program nor parameters there is nothing to start, and the call fails.
  EXPECT_FALSE(core::RunProgram(code, error, nullptr, nullptr, true, false, 1, false));
  EXPECT_EQ(host.events, "");  // the main window was never minimised for a start that failed
}

TEST_F(RunProgramTest, WaitClosesAndReopensTheProject) {
  host.project = "PROJ1";
  int code = -1;
  std::string error;
  // The two flags after the parameters are wait and reopen. The sleep keeps the child running for
  // a while, so the project is closed and the window minimised around a real wait.
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/sh", "-c \"sleep 0.2; exit 4\"", true, true, 1, true));
  EXPECT_EQ(code, 4);
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.opened, std::vector<std::string>{"PROJ1"});
  EXPECT_EQ(host.events, "min;restore;");
}

// A child that ends only once a marker file exists (or after ten seconds).
std::string WaitForMarker(const std::string& marker) {
  // The loop makes at most 500 rounds of 0.02 seconds. The final test sets the exit code: 0 if the
  // marker exists, 1 if the time ran out first.
  return "-c \"i=0; while [ ! -e " + marker + " ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; " +
         "[ -e " + marker + " ]\"";
}

TEST_F(RunProgramTest, TheWaitKeepsTheThreadsMessagesFlowing) {
  // The window's message is handled during the wait: it lets the program end.
  std::string marker = dir.file("marker");
  int handled = 0;
  // The handler captures marker and handled by reference, so the window must be destroyed before
  // they go out of scope.
  plat::HWND window = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == plat::WM_USER + 1) {
      ++handled;
      coretest::TempDir::Touch(marker);
    }
    return 0;
  });
  // Posted before the program starts, the message stays queued until the wait handles it. If the
  // wait blocked the thread, the marker would never appear and the child would end with 1.
  ASSERT_TRUE(plat::PostMessage(window, plat::WM_USER + 1, 0, 0));
  int code = -1;
  std::string error;
  std::string params = WaitForMarker(marker);
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/sh", params.c_str(), true, false, 1, false));
  EXPECT_EQ(code, 0);  // the marker came in time
  EXPECT_EQ(handled, 1);
  plat::DestroyWindowTarget(window);
}

TEST_F(RunProgramTest, ReopenOnlyWhenAskedAndWaiting) {
  host.project = "PROJ1";
  int code = -1;
  std::string error;
  // Waiting without the reopen flag, and then the reopen flag without waiting, must both leave the
  // project alone.
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/true", nullptr, true, false, 1, false));
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/true", nullptr, false, true, 1, false));
  EXPECT_EQ(host.closes, 0);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(host.project, "PROJ1");
}

TEST_F(RunProgramTest, RefusedCloseStartsNothing) {
  host.project = "PROJ1";
  host.refuseClose = true;
  std::string marker = dir.file("ran");
  // The child would create the marker, so its absence proves that nothing was started.
  std::string params = "-c \"touch " + marker + "\"";
  int code = 0;
  std::string error;
  EXPECT_FALSE(core::RunProgram(code, error, "/bin/sh", params.c_str(), true, true, 1, false));
  EXPECT_EQ(code, core::kCloseRefused);
  // A refused close uses the same text as a failed start, with 1003 where an errno value would
  // stand.
  EXPECT_EQ(error, "Cannot execute Command:  \"/bin/sh " + params + "\", Error 1003");
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
  EXPECT_EQ(host.project, "PROJ1");
}

TEST_F(RunProgramTest, FailedStartAfterCloseLeavesProjectClosed) {
  host.project = "PROJ1";
  int code = 0;
  std::string error;
  // The project is closed before the start is tried, and a failed start does not open it again.
  EXPECT_FALSE(core::RunProgram(code, error, "/no/such/program", nullptr, true, true, 1, true));
  EXPECT_EQ(host.closes, 1);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(host.project, "");
}

TEST_F(RunProgramTest, ProjectOpenedDuringTheWaitIsKept) {
  // A command handled during the wait opens another project; reopening the old one over it
  // would leave two projects half open.
  host.project = "PROJ1";
  std::string marker = dir.file("marker");
  // By the end of the wait the host reports an open project again, so PROJ1 must not be opened
  // over it.
  plat::HWND window = plat::CreateWindowTarget([&](const plat::Message&) -> plat::LRESULT {
    host.project = "OTHER";
    coretest::TempDir::Touch(marker);
    return 0;
  });
  ASSERT_TRUE(plat::PostMessage(window, plat::WM_USER + 2, 0, 0));
  int code = -1;
  std::string error;
  std::string params = WaitForMarker(marker);
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/sh", params.c_str(), true, true, 1, false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.closes, 1);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(host.project, "OTHER");
  plat::DestroyWindowTarget(window);
}

TEST(RunProgramWithoutHost, WaitsWithoutAMessageLoop) {
  core::SetRunProgramHost(nullptr);
  int code = -1;
  std::string error;
  // Reopen is asked for with no host to serve it; the call must still wait and deliver the exit
  // code.
  ASSERT_TRUE(core::RunProgram(code, error, "/bin/sh", "-c \"exit 9\"", true, true, 1, true));
  EXPECT_EQ(code, 9);
}

TEST(ListComPorts, OnlyExistingPortsUpToFifteen) {
  // All sixteen names first point at paths that do not exist, so the machine's own ports cannot
  // affect the result. Four are then given a device that exists, out of order; COM16 must be left
  // out and the rest come back sorted.
  for (int n = 1; n <= 16; ++n) plat::SetComDeviceForTesting("COM" + std::to_string(n), "/nonexistent/ttyZVK" + std::to_string(n));
  for (int n : {15, 2, 7, 16}) plat::SetComDeviceForTesting("COM" + std::to_string(n), "/dev/null");
  // The 99 shows that old entries are dropped.
  std::vector<int> ports = {99};
  core::ListComPorts(ports);
  EXPECT_EQ(ports, (std::vector<int>{2, 7, 15}));
}

}  // namespace
