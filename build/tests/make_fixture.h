// A scratch program folder with a runtime folder, a projects folder with one open project, and
// the build side's lines collected in memory.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <map>
#include <vector>

#include <plat/files.h>
#include <plat/ini.h>

#include "build/make.h"
#include "build/output.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/util.h"
#include "jobs/jobs.h"

namespace buildtest {

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty string,
// not an error.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Makes the parent folders and replaces existing content. The stream closes on return, so the data
// can be read by the next statement.
inline void Spit(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Inside single quotes the shell treats nothing as special except the quote itself, so that one is
// closed, escaped and reopened: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Returns the exit code, or -1 when the pipe cannot be opened or the shell does not exit normally.
// In the first case out is left unchanged.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // The output is read to its end before pclose, because a command still writing to a full pipe
  // would otherwise never finish.
  int st = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline std::string Python() {
  const char* p = std::getenv("ZVK_PYTHON");
  // A variable that is set but empty counts as not set.
  return p && *p ? p : "python3";
}
inline std::string FixtureDir() { return std::string(ZVK_TEST_SOURCE_DIR) + "/tests/fixtures"; }
// The independent run-file reader; its listing of records, or "FAIL ..." text.
inline std::string CheckRunFile(const std::string& path) {
  std::string out;
  // The exit code is ignored. Shell merges the error output into the text, so a script that cannot
  // run shows up there as well.
  Shell(Python() + " " + Quote(FixtureDir() + "/runcheck.py") + " check " + Quote(path), &out);
  return out;
}

// Sets a file's modification time relative to now.
inline void SetAge(const std::string& path, long secondsFromNow) {
  // A negative value makes the file older: -60 dates it a minute back.
  core::SetFileLocalTime(path, core::GetLocalTimeNow() + secondsFromNow);
}

// Gives each test its own program folder, projects folder and open project, and gathers the build
// output in transcript. The make delivers its lines from another thread, so transcript is read and
// written under mutex_.
class MakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvk-make-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    prog = root + "/prog";
    projects = root + "/projects";
    config = root + "/config";
    for (const std::string& d : {prog, projects, config}) ::mkdir(d.c_str(), 0755);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Starts from default services, so nothing set by an earlier test remains. The functions set
    // below capture this, which is why TearDown resets the services again before the fixture goes
    // away.
    core::ResetAppServices();
    core::AppServices& a = core::App();
    a.programDir = [this] { return prog; };
    a.settingsFile = [this] { return prog + "/ZVK.INI"; };
    a.productVersion = [] { return std::string("4.0.0"); };
    a.userName = [] { return std::string("tester"); };
    a.messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    a.messageWindow = [](std::string_view) {};
    core::SetProjectsDir(projects);
    core::SetProgramFolder(prog);
    Spit(prog + "/ErrorLnk.txt", Slurp(std::string(ZVK_PROGRAM_DIR) + "/ErrorLnk.txt"));
    runtime = prog + "/RUNTIME.QXW";
    Spit(runtime + "/ZVKPCR22.EXE", "kernel");
    Spit(runtime + "/QXW.IOD", Slurp(FixtureDir() + "/QXW.IOD"));
    // Bold text is marked with a star so that tests can tell it apart: bold "Done" is stored as
    // "*Done". A bare line end stays unmarked.
    build::SetOutputSink([this](std::string_view t, bool bold) {
      std::lock_guard lock(mutex_);
      transcript += (bold && t != "\r\n" ? "*" : "") + std::string(t);
    });
    jobs::SetMessageWindowTarget(0);
    ASSERT_TRUE(core::CreateProject("Demo", "QXW", "Sample"));
    ASSERT_TRUE(core::GetProject().Open("Demo"));
    folder = core::GetProject().GetFolder();
  }
  void TearDown() override {
    // Comes first, because a make still running would use the project, the sink and the folder
    // that the next lines take away.
    build::WaitForMake();
    core::GetProject().Close();
    build::SetOutputSink({});
    core::ResetAppServices();
    core::SetProgramFolder("");
    std::filesystem::remove_all(root);
  }

  core::CProject& Project() { return core::GetProject(); }

  // Adds a selected module with its source.
  void AddModule(int kind, int number, const std::string& source, int language = core::kLangStl) {
    auto e = core::CreateModuleEntry(language, kind, number, 1, "m");
    e->selected = 1;
    // The path is taken before the move, after which e no longer points to the module.
    const std::string path = Project().GetModuleSourcePath(*e);
    Project().AddModule(std::move(e));
    Project().SaveModules();
    Spit(path, source);
  }

  // Runs a make (or a build) to its end.
  int Make(int build = 0) {
    {
      // The lock ends with this block. The output sink takes the same mutex, so holding it while
      // waiting for the make would block both sides for good.
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    // This result only tells how the start went; what the make did has to be read from Transcript
    // or the files.
    int started = build::MakeProject(build, 0, 0, 0);
    build::WaitForMake();
    EXPECT_EQ(build::IsMakeRunning(), 0u);
    return started;
  }
  std::string Transcript() {
    // The copy is made under the lock, so the caller gets text that later output cannot change.
    std::lock_guard lock(mutex_);
    return transcript;
  }
  std::string Download(const std::string& key) { return Project().GetString("DOWNLOAD", key); }
  std::string Path(const std::string& name) { return folder + "/" + name; }
  bool Has(const std::string& name) { return ::access(Path(name).c_str(), F_OK) == 0; }

  std::string root, prog, projects, config, runtime, folder;
  std::mutex mutex_;
  std::string transcript;
};

inline const char* kProgram = "wE0.0\r\nuE0.1\r\ndsA0.0\r\n\"\" end\r\n";

}  // namespace buildtest
