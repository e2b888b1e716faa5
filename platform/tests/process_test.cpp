/*
 * Starts real programs and checks what comes back, then covers command line splitting, library
 * loading and the program's own folder. Children report through files in a temporary folder or
 * through the fields of the result that RunProcess returns. With true as its second argument the
 * exit fields are filled in on return; with false the caller goes on to PollProcess or
 * ReleaseProcess. The shell is used only as a handy child program, started from a list of words.
 */
#include "plat/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "plat/files.h"
#include "plat/sync.h"
#include "tempdir.h"

using namespace std::chrono_literals;

namespace {

TEST(Process, ArgumentsArriveUnchanged) {
  TempDir dir;
  std::string out = dir.file("args.txt");
  const std::vector<std::string> words = {"with blanks  inside", "quo\"tes 'and' \\back\\", "", "$HOME;*"};
  // The program writes each argument on its own line, NUL-free; a shell would have mangled them.
  std::vector<std::string> argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out};
  // After a -c script the shell takes the next word as $0, here the output path, and the rest as
  // "$@". So only these words are printed, and the empty one must give an empty line.
  argv.insert(argv.end(), words.begin(), words.end());
  auto r = plat::RunProcess(argv, true);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  std::string expect;
  for (const auto& w : words) expect += w + "\n";
  EXPECT_EQ(plat::ReadFile(out), expect);
}

TEST(Process, ExactExitCodeAndWorkDir) {
  TempDir dir;
  auto r = plat::RunProcess({"sh", "-c", "pwd > here.txt; exit 259"}, true, dir.path());
  ASSERT_TRUE(r.started);
  // 259 is 0x103, so the low 8 bits leave 3.
  EXPECT_EQ(r.exitCode, 259 & 0xFF);  // exit status is 8 bits on Linux
  r = plat::RunProcess({"sh", "-c", "exit 42"}, true);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 42);
  char real[4096];
  // The temporary path may contain symbolic links, so it is resolved before it is compared with
  // what pwd wrote.
  ASSERT_TRUE(::realpath(dir.path().c_str(), real));
  EXPECT_EQ(plat::ReadFile(dir.file("here.txt")), std::string(real) + "\n");
}

TEST(Process, StartFailuresGiveErrno) {
  TempDir dir;
  // The file exists but gets no execute permission below, so its start must fail with EACCES and
  // not ENOENT.
  dir.write("data.txt", "not a program");
  ::chmod(dir.file("data.txt").c_str(), 0644);
  struct Case {
    std::vector<std::string> argv;
    std::string dir;
    int error;
  };
  // In the fourth case the program can be found and only the work folder is missing, so a failed
  // folder change must also count as a failed start. An empty argument list gives EINVAL.
  const Case cases[] = {
      {{"/nonexistent/program"}, "", ENOENT},
      {{"zvk-no-such-program-anywhere"}, "", ENOENT},
      {{dir.file("data.txt")}, "", EACCES},
      {{"sh", "-c", "true"}, "/nonexistent/dir", ENOENT},
      {{}, "", EINVAL},
  };
  // A search of the PATH that meets a folder it may not enter reports EACCES, not ENOENT (as
  // su leaves root's PATH to another user): search only folders every user may read.
  const char* oldPath = std::getenv("PATH");
  // Copied because the setenv below may invalidate the text that getenv returned. Afterwards
  // oldPath serves only to tell whether PATH was set.
  const std::string kept = oldPath != nullptr ? oldPath : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  for (const auto& c : cases) {
    auto r = plat::RunProcess(c.argv, true, c.dir);
    EXPECT_FALSE(r.started) << (c.argv.empty() ? "(empty)" : c.argv[0]);
    EXPECT_EQ(r.error, c.error) << (c.argv.empty() ? "(empty)" : c.argv[0]);
  }
  if (oldPath != nullptr)
    ::setenv("PATH", kept.c_str(), 1);
  else
    ::unsetenv("PATH");
}

TEST(Process, PollWithoutWaitingAndSignals) {
  auto r = plat::RunProcess({"sh", "-c", "sleep 1; exit 3"}, false);
  ASSERT_TRUE(r.started);
  EXPECT_GT(r.pid, 0);
  EXPECT_FALSE(plat::PollProcess(r)) << "still running";
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!plat::PollProcess(r) && std::chrono::steady_clock::now() < deadline) plat::Sleep(10ms);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 3);
  // Once the end of the child has been collected, pid is -1, so the result no longer names a
  // process.
  EXPECT_EQ(r.pid, -1);

  // The shell kills itself, so there is no exit code: exited stays false and signal holds the 9.
  r = plat::RunProcess({"sh", "-c", "kill -9 $$"}, true);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, 9);

  r = plat::RunProcess({"sh", "-c", "exit 0"}, false);
  plat::ReleaseProcess(r);
  EXPECT_EQ(r.pid, -1);
}

TEST(Process, SplitCommandLineLikeThePc) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Quotes may open and close inside a word: ab"c d"e f gives "abc de" and "f", because the quoted
  // blank does not split. An empty line gives no words at all, while a pair of quotes gives one
  // empty word.
  const Case cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"  lead\ttab ", {"lead", "tab"}},
      {"\"C:\\Program Files\\x.exe\" -p", {"C:\\Program Files\\x.exe", "-p"}},
      {"a\\\\b", {"a\\\\b"}},                 // backslashes not before a quote stay
      {"\"a\\\"b\"", {"a\"b"}},              // \" is a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},         // \\" is one backslash, then the quote closes
      {"\"\"", {""}},                        // an empty quoted word
      {"x\"\"y", {"xy"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},  // "" inside quotes is one quote
      {"ab\"c d\"e f", {"abc de", "f"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.words) << c.line;
}

TEST(DynamicLibrary, RefusesRelativePathsAndLoadsByAbsolutePath) {
  plat::DynamicLibrary lib;
  EXPECT_FALSE(lib.Load("libplat.so"));
  EXPECT_FALSE(lib.Loaded());
  // The message must name the reason, which shows that the path was refused for its form and not
  // because the library was missing.
  EXPECT_NE(lib.Error().find("absolute"), std::string::npos);
  EXPECT_FALSE(lib.Load("./libplat.so"));
  EXPECT_FALSE(lib.Load(std::string(ZVK_PROGRAM_DIR) + "/libzvk-none.so"));
  EXPECT_FALSE(lib.Error().empty());
  // With nothing loaded, a lookup gives null even for a name that is looked up in no library.
  EXPECT_EQ(lib.Symbol("AddAtom"), nullptr);

  // The same object can load after failed attempts.
  ASSERT_TRUE(lib.Load(std::string(ZVK_PROGRAM_DIR) + "/libplat.so")) << lib.Error();
  EXPECT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Symbol("zvk_no_such_symbol"), nullptr);
  lib.Unload();
  EXPECT_FALSE(lib.Loaded());
}

TEST(ProgramDir, IsTheFolderOfThisProgram) {
  std::string dir = plat::ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  char real[4096];
  // ProgramDir gives a path with links resolved, so the folder from the build is resolved too
  // before comparing.
  ASSERT_TRUE(::realpath(ZVK_PROGRAM_DIR, real));
  EXPECT_EQ(dir, real);
}

}  // namespace
