// The single-instance guard: one holder per program name, released when the holder goes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "plat/instance.h"
#include "tempdir.h"

namespace {

// Points XDG_RUNTIME_DIR at a test's own folder for as long as it lives, then puts the earlier
// state back. Declare it after the TempDir, as the tests do, so the variable is restored before
// the folder object goes.
class RuntimeDir {
 public:
  explicit RuntimeDir(const std::string& dir) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  // Keeps "was unset" apart from "was set to an empty text", since old_ is empty in both cases.
  bool had_ = false;
  std::string old_;
};

TEST(SingleInstance, OneHolderPerProgram) {
  TempDir d;
  RuntimeDir runtime(d.path());
  EXPECT_EQ(plat::SingleInstance::LockPath("dorvane"), d.file("dorvane.lock"));
  {
    plat::SingleInstance first, second, other;
    EXPECT_TRUE(first.Claim("dorvane"));
    EXPECT_TRUE(first.Claim("dorvane"));  // claiming again keeps it
    EXPECT_FALSE(second.Claim("dorvane"));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(other.Claim("valkorn"));
  }
  plat::SingleInstance later;
  EXPECT_TRUE(later.Claim("dorvane"));  // the first holder has gone
}

TEST(SingleInstance, AnotherProcessHoldingItKeepsThisOneOut) {
  TempDir d;
  RuntimeDir runtime(d.path());
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::SingleInstance held;
    // The result travels back through the pipe as a letter, because a failed EXPECT in the forked
    // child would be recorded only in the child's copy of the test state.
    const char ok = held.Claim("dorvane") ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried its claim, so the parent's first claim cannot win the race.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  plat::SingleInstance mine;
  EXPECT_FALSE(mine.Claim("dorvane"));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(mine.Claim("dorvane"));  // the kernel dropped the lock with the process
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
