// A scratch program folder with a runtime folder, a projects folder with one open project, and
// the build side's lines collected in memory.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/sound.h>

#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/util.h"
#include "editors/alloclist.h"
#include "jobs/jobs.h"
#include "project_sandbox.h"

namespace maketest {

using zvktest::Quote;
using zvktest::Shell;
using zvktest::Slurp;
using zvktest::Spit;

inline std::string Python() {
  const char* p = std::getenv("ZVK_PYTHON");
  return p && *p ? p : "python3";
}
inline std::string FixtureDir() { return std::string(ZVK_TEST_SOURCE_DIR) + "/tests/fixtures"; }
// The independent run-file reader; its listing of records, or "FAIL ..." text.
inline std::string CheckRunFile(const std::string& path) {
  std::string out;
  Shell(Python() + " " + Quote(FixtureDir() + "/runcheck.py") + " check " + Quote(path), &out);
  return out;
}

// Sets a file's modification time relative to now.
inline void SetAge(const std::string& path, long secondsFromNow) {
  core::SetFileLocalTime(path, core::GetLocalTimeNow() + secondsFromNow);
}

// Records the sounds of a make instead of playing them, from the current folder of the test.
class SoundRecorder {
 public:
  explicit SoundRecorder(const std::string& folder) {
    char here[4096];
    old_ = ::getcwd(here, sizeof here) ? here : "/";
    EXPECT_EQ(::chdir(folder.c_str()), 0);
    previous_ = plat::SetSoundSink({[this](const std::string& path) { Add(path); }, [this](plat::Beep kind) {
                                      Add(kind == plat::Beep::kCriticalStop ? "<error beep>" : "<beep>");
                                    }});
  }
  ~SoundRecorder() {
    plat::SetSoundSink(previous_);
    EXPECT_EQ(::chdir(old_.c_str()), 0);
  }
  // What sounded since the last call.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sounds_, {});
  }

 private:
  void Add(std::string s) {
    std::lock_guard lock(mutex_);
    sounds_.push_back(std::move(s));
  }
  std::string old_;
  plat::SoundSink previous_;
  std::mutex mutex_;
  std::vector<std::string> sounds_;
};

class MakeTest : public ::testing::Test, protected zvktest::ProjectSandbox {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Create("zvk-make"));
    core::AppServices& a = core::App();
    a.messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    a.messageWindow = [](std::string_view) {};
    core::SetProgramFolder(prog);
    Spit(prog + "/ErrorLnk.txt", Slurp(std::string(ZVK_PROGRAM_DIR) + "/ErrorLnk.txt"));
    runtime = prog + "/RUNTIME.QXW";
    Spit(runtime + "/ZVKPCR22.EXE", "kernel");
    Spit(runtime + "/QXW.IOD", Slurp(FixtureDir() + "/QXW.IOD"));
    make::SetOutputSinkForTesting([this](std::string_view t, bool bold) {
      std::lock_guard lock(mutex_);
      transcript += (bold && t != "\r\n" ? "*" : "") + std::string(t);
    });
    jobs::SetMessageWindowTarget(0);
    ASSERT_TRUE(core::CreateProject("Demo", "QXW", "Sample"));
    ASSERT_TRUE(core::GetProject().Open("Demo"));
    folder = core::GetProject().GetFolder();
  }
  void TearDown() override {
    make::WaitForMake();
    make::SetOutputSinkForTesting({});
    Remove();
    core::SetProgramFolder("");
  }

  core::CProject& Project() { return core::GetProject(); }

  // Adds a selected module with its source.
  void AddModule(int kind, int number, const std::string& source, int language = core::kLangStl) {
    auto e = core::CreateModuleEntry(language, kind, number, 1, "m");
    e->selected = 1;
    const std::string path = Project().GetModuleSourcePath(*e);
    Project().AddModule(std::move(e));
    Project().SaveModules();
    Spit(path, source);
  }

  // Runs a make (or a build) to its end.
  int Make(int build = 0) {
    {
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    int started = make::MakeProject(build, 0, 0, 0);
    make::WaitForMake();
    EXPECT_EQ(make::IsMakeRunning(), 0u);
    return started;
  }
  std::string Transcript() {
    std::lock_guard lock(mutex_);
    return transcript;
  }
  std::string Download(const std::string& key) { return Project().GetString("DOWNLOAD", key); }
  std::string Path(const std::string& name) { return folder + "/" + name; }
  bool Has(const std::string& name) { return ::access(Path(name).c_str(), F_OK) == 0; }

  std::string runtime, folder;
  std::mutex mutex_;
  std::string transcript;
};

inline const char* kProgram = "wE0.0\r\nuE0.1\r\ndsA0.0\r\n\"\" end\r\n";

// The bytes of an allocation list C.BEL with the symbols the tests' programs use.
inline std::string AllocListBytes() {
  editors::CAllocList list(editors::kEnglish);
  list.Add(editors::MakeAllocEntry("E0.1", "STARTBTN", "start button", list.Notation()));
  list.Add(editors::MakeAllocEntry("A0.0", "LAMP", "lamp", list.Notation()));
  return list.SerializeRecords();
}

}  // namespace maketest
