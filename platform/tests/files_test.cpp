/*
 * Drives the plat file functions against actual files in a temporary folder per test and checks
 * what is left on disk as well as what the calls return. The first tests cover time conversion,
 * names and folder lookup, which mostly compare a result with an expected path. The later ones
 * cover replacing files, locks and held files, where the order of calls matters: a hold or lock
 * taken by one step decides whether the next write or lock succeeds. Held files and the last write
 * failure are process-wide state, so tests clear the failure before the write they look at and
 * release holds they no longer need. Child processes are forked where a lock has to be seen from
 * outside or has to outlive its holder's code.
 */
#include "plat/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tempdir.h"

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTz {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid once the variable changes. The tzset call makes the C library's local time
  // functions take up the new zone.
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // An empty old_ stands for a variable that was not set before, so TZ is removed instead of being
  // set to an empty string. The second tzset is needed or later tests would still convert in the
  // test's zone.
  ~ScopedTz() {
    if (old_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string old_;
};

TEST(FileTimes, FileTimeAndUnix) {
  // Unix second 0 gives the offset between the two counts. One second is 10,000,000 file time
  // ticks, so adding 9,999,999 to a whole second must still convert back to that same second.
  EXPECT_EQ(plat::FileTimeFromUnixForTesting(0), 116444736000000000ULL);
  EXPECT_EQ(plat::UnixFromFileTimeForTesting(116444736000000000ULL), 0);
  EXPECT_EQ(plat::UnixFromFileTimeForTesting(plat::FileTimeFromUnixForTesting(1700000000)), 1700000000);
  EXPECT_EQ(plat::UnixFromFileTimeForTesting(plat::FileTimeFromUnixForTesting(1700000000) + 9999999), 1700000000) << "sub-second part dropped";
}

TEST(FileTimes, DosDateTimeInLocalTime) {
  // The rule is spelled out in POSIX form, one hour ahead of UTC with summer time from the last
  // Sunday in March to the last in October, so the result does not depend on the machine's zone or
  // its zone database.
  ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-07-15 12:34:56 UTC is 14:34:56 summer time in Berlin.
  std::time_t t = 1721046896;
  plat::DosDateTime d = plat::DosFromUnix(t);
  // The date packs the years since 1980 above bit 9, the month above bit 5 and the day below: 44,
  // 7 and 15 give 22767. The time packs hours, minutes and half seconds the same way: 14, 34 and
  // 28 give 29788.
  EXPECT_EQ(d.date, ((2024 - 1980) << 9) | (7 << 5) | 15);
  EXPECT_EQ(d.time, (14 << 11) | (34 << 5) | (56 / 2));
  // The round trip is exact here because 56 is an even second; the format has no bit for an odd
  // one.
  EXPECT_EQ(plat::UnixFromDos(d), t);
  // Odd seconds round down to the two-second step.
  EXPECT_EQ(plat::UnixFromDos(plat::DosFromUnix(t + 1)), t);
  // Winter time.
  plat::DosDateTime w = plat::DosFromUnix(1704067200);  // 2024-01-01 00:00 UTC = 01:00 CET
  EXPECT_EQ(w.time, 1 << 11);
  // Before 1980 clamps to the first DOS day.
  plat::DosDateTime early = plat::DosFromUnix(0);
  // Year field 0 is 1980, so month 1 and day 1 give 33. Unix second 0 is 01:00 in this zone, yet
  // the expected time is 0: the clamp resets the time of day along with the date.
  EXPECT_EQ(early.date, (1 << 5) | 1);
  EXPECT_EQ(early.time, 0);
}

TEST(Files, StatAndMTime) {
  TempDir dir;
  dir.write("a.txt", "hello");
  auto fi = plat::StatFile(dir.file("a.txt"));
  ASSERT_TRUE(fi);
  EXPECT_EQ(fi->size, 5u);
  EXPECT_FALSE(fi->isDir);
  EXPECT_FALSE(fi->readOnly);
  // A time far in the past cannot be mistaken for the one the file got when it was written a
  // moment ago.
  ASSERT_TRUE(plat::SetFileMTime(dir.file("a.txt"), 1000000000));
  EXPECT_EQ(plat::StatFile(dir.file("a.txt"))->mtime, 1000000000);
  ::chmod(dir.file("a.txt").c_str(), 0444);
  // The flag is expected from mode 0444 whoever runs the test, root included, although root could
  // still write to the file.
  EXPECT_TRUE(plat::StatFile(dir.file("a.txt"))->readOnly);
  EXPECT_TRUE(plat::StatFile(dir.path())->isDir);
  EXPECT_FALSE(plat::StatFile(dir.file("none")));
  EXPECT_FALSE(plat::SetFileMTime(dir.file("none"), 1));
}

TEST(Files, CaseInsensitiveResolver) {
  TempDir dir;
  dir.write("C.bel", "x");
  ::mkdir(dir.file("Sub").c_str(), 0755);
  dir.write("Sub/P001V1.awl", "y");
  // The result carries the spelling found on disk, not the one asked for, so a caller can open it
  // on a file system that tells case apart.
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "C.BEL"), dir.file("C.bel"));
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "C.bel"), dir.file("C.bel"));
  EXPECT_FALSE(plat::ResolveInDir(dir.path(), "D.BEL"));
  EXPECT_FALSE(plat::ResolveInDir(dir.path(), "sub/P001V1.AWL")) << "only a single name";
  // The parent entry exists in any folder, but it is refused like a name with a slash: a lookup
  // does not lead out of the folder it was given.
  EXPECT_FALSE(plat::ResolveInDir(dir.path(), ".."));
  // Here each part below the temporary folder is matched in turn, so SUB becomes Sub before the
  // file name is looked up inside it.
  EXPECT_EQ(plat::ResolvePathCase(dir.path() + "/SUB/p001v1.AWL"), dir.file("Sub/P001V1.awl"));
  // A missing last part keeps its spelling, so it can be created there.
  EXPECT_EQ(plat::ResolvePathCase(dir.path() + "/sub/New.TXT"), dir.file("Sub/New.TXT"));
  // Once a folder on the way is missing there is nothing to match against, and the rest of the
  // path is returned as it was spelled.
  EXPECT_EQ(plat::ResolvePathCase(dir.path() + "/none/x"), dir.file("none/x"));
}

TEST(Files, ScopedFolderIsListedOnce) {
  TempDir dir;
  dir.write("C.bel", "x");
  dir.write("b.TXT", "1");
  dir.write("B.txt", "2");
  {
    // While a scope is alive, names in other letters are matched against one listing of the folder
    // instead of a fresh read per lookup. The steps below change the folder behind that listing to
    // show what still follows the disk.
    plat::FolderNamesScope scope(dir.path());
    EXPECT_EQ(plat::ResolveInDir(dir.path(), "C.BEL"), dir.file("C.bel"));
    // No file is spelled b.txt exactly, so both b.TXT and B.txt qualify. Capital B is 0x42 and
    // small b is 0x62, which puts B.txt first and makes the choice independent of the order in
    // which the folder is read.
    EXPECT_EQ(plat::ResolveInDir(dir.path(), "b.txt"), dir.file("B.txt")) << "first by byte order";
    // Added in other letters after the listing: not seen; under its exact name: found.
    dir.write("new.awl", "y");
    EXPECT_FALSE(plat::ResolveInDir(dir.path(), "NEW.AWL"));
    // The exact spelling is found although the listing predates the file, so a miss in the listing
    // does not settle the matter for a name given as it is on disk.
    EXPECT_EQ(plat::ResolveInDir(dir.path(), "new.awl"), dir.file("new.awl"));
    // Gone since the listing: not found.
    ::unlink(dir.file("C.bel").c_str());
    // The listing still holds C.bel, so a match in it has to be confirmed on disk before it is
    // returned.
    EXPECT_FALSE(plat::ResolveInDir(dir.path(), "C.BEL"));
    {
      plat::FolderNamesScope inner(dir.path());
      EXPECT_FALSE(plat::ResolveInDir(dir.path(), "NEW.AWL")) << "a nested scope keeps the listing";
    }
    // The end of the inner scope must neither drop nor renew the outer listing; otherwise NEW.AWL
    // would be found here.
    EXPECT_FALSE(plat::ResolveInDir(dir.path(), "NEW.AWL"));
    EXPECT_FALSE(plat::ResolveInDir(dir.path(), "sub/x")) << "only a single name";
  }
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "NEW.AWL"), dir.file("new.awl")) << "after the scope the folder is read";
}

TEST(Files, ExactMatchWinsOverOtherCase) {
  TempDir dir;
  dir.write("a.TXT", "1");
  dir.write("A.txt", "2");
  // An exact spelling is taken before byte order is considered: by byte order alone A.txt would
  // win this lookup as well, since capital A is 0x41 and small a is 0x61.
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "a.TXT"), dir.file("a.TXT"));
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "A.txt"), dir.file("A.txt"));
  EXPECT_EQ(plat::ResolveInDir(dir.path(), "a.txt"), dir.file("A.txt")) << "first by byte order";
}

TEST(Files, EntryInFolder) {
  TempDir d;
  d.write("Project.RUN", "x");
  ::mkdir(d.file("Sub").c_str(), 0755);
  struct Case {
    const char* name;
    std::string expect;
  };
  const Case cases[] = {
      {"Project.RUN", d.file("Project.RUN")},
      {"PROJECT.run", d.file("Project.RUN")},
      {"sub", d.file("Sub")},
      {"Missing.TXT", d.file("Missing.TXT")},
      {"Sub/Project.RUN", d.file("Sub/Project.RUN")},
      {"..", d.file("..")},
  };
  // InDir always has a path to give for these cases: the spelling on disk where there is a match,
  // and otherwise folder and name joined unchanged. Names that ResolveInDir refuses, such as the
  // parent entry or one with a slash, are joined too, so a result does not mean that the file
  // exists.
  for (const Case& c : cases) EXPECT_EQ(plat::InDir(d.path(), c.name), c.expect) << c.name;
}

TEST(Files, AbsolutePathAndFolderExists) {
  TempDir d;
  d.write("file", "x");
  ::mkdir(d.file("dir").c_str(), 0755);
  ASSERT_EQ(::symlink(d.file("dir").c_str(), d.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(d.file("none").c_str(), d.file("dangling").c_str()), 0);
  EXPECT_TRUE(plat::DirExists(d.path()));
  EXPECT_TRUE(plat::DirExists(d.file("dir")));
  EXPECT_TRUE(plat::DirExists(d.file("link"))) << "a link to a folder counts";
  EXPECT_FALSE(plat::DirExists(d.file("file")));
  EXPECT_FALSE(plat::DirExists(d.file("dangling")));
  EXPECT_FALSE(plat::DirExists(d.file("none")));
  EXPECT_FALSE(plat::DirExists(""));

  char saved[4096];
  // The current folder belongs to the whole process, so it is remembered here and restored at the
  // end for the tests that follow.
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(d.file("dir").c_str()), 0);
  char here[4096];
  // The expected prefix is read back from the system and not taken from the temporary path,
  // because getcwd returns the path with links resolved and the two spellings may differ.
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  const std::string cwd = here;
  EXPECT_EQ(plat::AbsolutePath("/etc/x"), "/etc/x");
  EXPECT_EQ(plat::AbsolutePath("/"), "/");
  EXPECT_EQ(plat::AbsolutePath("a/b"), cwd + "/a/b");
  EXPECT_EQ(plat::AbsolutePath("../file"), cwd + "/../file") << "joined, not normalised";
  EXPECT_EQ(plat::AbsolutePath(""), cwd);
  // A current folder that is gone cannot be read: the path stays as given.
  EXPECT_EQ(::rmdir(d.file("dir").c_str()), 0);
  // With its folder removed the process still has a current folder, but getcwd fails for it, so
  // there is no prefix to put in front.
  EXPECT_EQ(plat::AbsolutePath("a/b"), "a/b");
  ASSERT_EQ(::chdir(saved), 0);
}

TEST(Files, PlainNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"Project.ZQ4", true}, {"P001V1.AWL", true}, {"with blank.txt", true}, {"", false},
      {".", false},          {"..", false},        {"a/b", false},           {"a\\b", false},
      {"C:x", false},        {"..\\up", false},    {"a\tb", false},          {"\x7f", false},
  };
  // A plain name has to be usable on both kinds of system: backslash and colon are refused
  // although Linux allows them in names, and so are control characters such as tab and 0x7f. A
  // blank inside the name is accepted.
  for (const auto& c : cases) EXPECT_EQ(plat::IsPlainName(c.name), c.plain) << c.name;
}

TEST(Files, StoredAndLocalPaths) {
  EXPECT_EQ(plat::StoredToLocalPath("RUNTIME.QXW\\Drivers\\x.dmk"), "RUNTIME.QXW/Drivers/x.dmk");
  // The empty string is the refusal, so a caller has to test for it before joining the result to a
  // folder: JoinPath with an empty second part returns just the folder.
  EXPECT_EQ(plat::StoredToLocalPath("C:\\ZVK\\Projects"), "") << "drive prefixes are refused";
  EXPECT_EQ(plat::StoredToLocalPath("a:"), "");
  EXPECT_EQ(plat::StoredToLocalPath("plain"), "plain");
  EXPECT_EQ(plat::LocalToStoredPath("RUNTIME.QXW/Drivers/x.dmk"), "RUNTIME.QXW\\Drivers\\x.dmk");
  // Joining leaves exactly one slash between the parts, whether the first ends with one or the
  // second starts with one. An empty part adds no slash, so the other part comes back unchanged.
  EXPECT_EQ(plat::JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(plat::JoinPath("/a", "/b"), "/a/b");
  EXPECT_EQ(plat::JoinPath("", "b"), "b");
  EXPECT_EQ(plat::JoinPath("a", ""), "a");
  EXPECT_EQ(plat::DirName("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(plat::DirName("/c.txt"), "/");
  EXPECT_EQ(plat::DirName("c.txt"), ".");
  EXPECT_EQ(plat::BaseName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(plat::BaseName("/a/b/"), "b");
}

TEST(Files, ListDirPatterns) {
  TempDir dir;
  for (const char* n : {"b.DMK", "a.dmk", "c.iod", "noext", "x.dmk.bak"}) dir.write(n, "");
  ::mkdir(dir.file("Folder.dmk").c_str(), 0755);
  // Matching folds case and covers the whole name, so x.dmk.bak is left out. Folder.dmk matches as
  // well but is skipped, because folders are listed only on request.
  EXPECT_EQ(plat::ListDir(dir.path(), "*.dmk"), (std::vector<std::string>{"a.dmk", "b.DMK"}));
  // The order is by byte and not by folded letters: F is 0x46 and a is 0x61, so the folder comes
  // before a.dmk.
  EXPECT_EQ(plat::ListDir(dir.path(), "*.DMK", true), (std::vector<std::string>{"Folder.dmk", "a.dmk", "b.DMK"}));
  EXPECT_EQ(plat::ListDir(dir.path(), "*.*").size(), 5u) << "*.* matches names without a dot too";
  EXPECT_EQ(plat::ListDir(dir.path(), "?.iod"), (std::vector<std::string>{"c.iod"}));
  EXPECT_TRUE(plat::ListDir(dir.file("none"), "*").empty());
}

TEST(Files, ReadAndAtomicWrite) {
  TempDir dir;
  EXPECT_FALSE(plat::ReadFile(dir.file("none")));
  EXPECT_FALSE(plat::ReadFile(dir.path())) << "a folder is no file";
  // The length is given because the text holds a NUL; without it the string would end after the
  // first letter and the test would miss a reader or writer that stops there.
  std::string data("a\0b\r\n", 5);
  ASSERT_TRUE(plat::WriteFileAtomic(dir.file("f.bin"), data));
  EXPECT_EQ(plat::ReadFile(dir.file("f.bin")), data);
  // The mode of an existing file is kept; a link stays a link.
  ::chmod(dir.file("f.bin").c_str(), 0640);
  ASSERT_EQ(::symlink("f.bin", dir.file("link").c_str()), 0);
  // Renaming a new file onto the link would replace the link itself, so the write has to go to the
  // file it points to. The lstat below looks at the link and the later stat at its target.
  ASSERT_TRUE(plat::WriteFileAtomic(dir.file("link"), "new"));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(plat::ReadFile(dir.file("f.bin")), "new");
  ASSERT_EQ(::stat(dir.file("f.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(plat::ListDir(dir.path(), "*"), (std::vector<std::string>{"f.bin", "link"})) << "no temp file left";
}

// The shared write-beside-then-replace: the new file takes the old one's mode, or the mode of a
// plain new file under the umask; a discarded or refused write leaves the old file alone.
TEST(Files, ReplacementFileKeepsModesAndOldFiles) {
  // In a row, commit false ends with Discard, and createOnly picks CommitNew over Commit. The last
  // two fields are what must be on disk afterwards. A new file starts from 0666 less the umask:
  // 027 leaves 0640. The row with umask 077 would give 0600 if the old mode 0644 were not carried
  // over.
  struct Case {
    const char* name;
    int oldMode;  // -1: no old file
    mode_t umask;
    bool commit, createOnly;
    bool written;
    int mode;
  } cases[] = {
      {"new file, umask 022", -1, 022, true, false, true, 0644},
      {"new file, umask 027", -1, 027, true, false, true, 0640},
      {"old 0644 kept", 0644, 077, true, false, true, 0644},
      {"old 0604 kept", 0604, 022, true, false, true, 0604},
      {"discarded", 0644, 022, false, false, false, 0644},
      {"create-only over an old file", 0640, 022, true, true, false, 0640},
      {"create-only, new", -1, 022, true, true, true, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (c.oldMode >= 0) {
      d.write("t.bin", "old");
      ASSERT_EQ(::chmod(d.file("t.bin").c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    // The umask is process-wide and is put back before any assertion can leave the test. As it is
    // in force only during Open, the mode of a new file has to be settled there and not at the
    // commit.
    const mode_t before = ::umask(c.umask);
    plat::ReplacementFile f;
    const bool opened = f.Open(d.file("t.bin"));
    ::umask(before);
    ASSERT_TRUE(opened);
    ASSERT_GE(std::fputs("new", f.Stream()), 0);
    if (c.commit) {
      // CommitNew must fail with EEXIST when the name is taken, even though the new content is
      // complete by then. errno is checked straight after, before other calls can change it.
      EXPECT_EQ(c.createOnly ? f.CommitNew() : f.Commit(), c.written);
      if (!c.written) {
        EXPECT_EQ(errno, EEXIST);
      }
    } else {
      f.Discard();
    }
    EXPECT_EQ(d.read("t.bin"), c.written ? "new" : "old");
    struct stat st {};
    ASSERT_EQ(::stat(d.file("t.bin").c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so a stray special bit would fail
    // the test and not just a wrong permission.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
    EXPECT_EQ(plat::ListDir(d.path(), "*", true).size(), 1u) << "no temporary left";
  }
  // Nothing to write beside: a folder, a folder that does not exist.
  TempDir d;
  ASSERT_EQ(::mkdir(d.file("dir").c_str(), 0755), 0);
  plat::ReplacementFile f;
  EXPECT_FALSE(f.Open(d.file("dir")));
  EXPECT_FALSE(f.Open(d.file("missing/t.bin")));
}

TEST(Files, FileLockExcludesOtherHoldersAndDiesWithTheProcess) {
  TempDir dir;
  std::string lock = dir.file("Project._PA");
  plat::FileLock a;
  ASSERT_TRUE(a.TryLock(lock));
  EXPECT_TRUE(a.Held());
  plat::FileLock b;
  // POSIX record locks belong to the process and would let b in here, so the lock has to be tied
  // to the single holder instead.
  EXPECT_FALSE(b.TryLock(lock)) << "a second holder in the same process is refused";
  // Another process is refused too.
  pid_t pid = ::fork();
  // The child reports through its exit code, 1 if it got the lock. It leaves with _exit so that
  // the destructors of the copied test objects do not run and remove the folder the parent is
  // still using.
  if (pid == 0) {
    plat::FileLock c;
    ::_exit(c.TryLock(lock) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Ownership of the lock goes to the new object and the old one no longer counts as holding it,
  // so the single Unlock on moved is enough to let b in.
  plat::FileLock moved = std::move(a);
  EXPECT_FALSE(a.Held());
  EXPECT_TRUE(moved.Held());
  moved.Unlock();
  EXPECT_TRUE(b.TryLock(lock));
  // A holder that dies frees the lock.
  b.Unlock();
  pid = ::fork();
  if (pid == 0) {
    plat::FileLock c;
    c.TryLock(lock);
    ::_exit(0);  // no Unlock
  }
  ::waitpid(pid, &status, 0);
  // waitpid has returned, so the child is gone and its descriptors are closed. _exit skipped the
  // destructor of c, which leaves the end of the process as the one thing that freed the lock.
  EXPECT_TRUE(b.TryLock(lock));
}

}  // namespace

// A file that is there but cannot be read is not a missing one; a held file refuses every write
// with its reason until it is released; its bytes are kept under a name of their own.
TEST(FileIntegrity, ReadHoldKeepAndRelease) {
  TempDir d;
  EXPECT_TRUE(plat::ReadFileContent(d.file("none")).Missing());
  EXPECT_TRUE(plat::ReadFileContent(d.file("none/deeper")).Missing());
  ::mkdir(d.file("folder").c_str(), 0755);
  // A folder can be opened for reading on Linux and fails at the read with EISDIR. It must count
  // as there but unreadable, or a caller would take the name for free and start with defaults.
  const plat::FileContent folder = plat::ReadFileContent(d.file("folder"));
  EXPECT_FALSE(folder.Missing());
  EXPECT_TRUE(folder.Unreadable());
  EXPECT_EQ(folder.err, EISDIR);

  d.write("C.bel", "old bytes");
  plat::HoldFile(d.file("C.bel"), "it was not read whole");
  // Every spelling of the file is the file.
  EXPECT_EQ(plat::HeldReason(d.path() + "/./C.bel").value_or(""), "it was not read whole");
  // The last failure stays until it is cleared, so this makes sure that path and reason below come
  // from the write that follows.
  plat::ClearLastWriteFailure();
  EXPECT_FALSE(plat::WriteFileAtomic(d.file("C.bel"), "new"));
  EXPECT_EQ(plat::LastWriteFailure().path, d.file("C.bel"));
  EXPECT_EQ(plat::LastWriteFailure().reason, "it was not read whole");
  EXPECT_EQ(d.read("C.bel"), "old bytes");

  // KeptName just tells which name is free next, while KeepOriginal uses it. The original stays in
  // place, so a second call keeps the same bytes again under the next number: .kept, then .kept2.
  EXPECT_EQ(plat::KeptName(d.file("C.bel")), d.file("C.bel.kept"));
  EXPECT_EQ(plat::KeepOriginal(d.file("C.bel")), d.file("C.bel.kept"));
  EXPECT_EQ(plat::KeptName(d.file("C.bel")), d.file("C.bel.kept2"));
  EXPECT_EQ(plat::KeepOriginal(d.file("C.bel")), d.file("C.bel.kept2"));
  plat::ReleaseFile(d.file("C.bel"));
  EXPECT_FALSE(plat::HeldReason(d.file("C.bel")));
  ASSERT_TRUE(plat::WriteFileAtomic(d.file("C.bel"), "new"));
  EXPECT_EQ(d.read("C.bel"), "new");
  EXPECT_EQ(d.read("C.bel.kept"), "old bytes");
  EXPECT_EQ(d.read("C.bel.kept2"), "old bytes");

  // A file put in the place of a held one by someone else is a new file.
  d.write("P.awl", "a");
  plat::HoldFile(d.file("P.awl"), "held");
  ::unlink(d.file("P.awl").c_str());
  d.write("P.awl", "b");
  // The hold belongs to the file itself and not to its name. An inode number alone would not be
  // enough to tell the two apart, since a file system may give the new file the number of the
  // deleted one.
  EXPECT_FALSE(plat::HeldReason(d.file("P.awl")));
  EXPECT_EQ(plat::KeepOriginal(d.file("gone")), "");

  // A folder in a file's place is kept whole under the name KeptName gave, and the name is free.
  std::filesystem::create_directory(d.file("ZVK.INI"));
  d.write("ZVK.INI/inside", "mine");
  d.write("ZVK.INI.kept", "older");
  EXPECT_EQ(plat::KeptName(d.file("ZVK.INI")), d.file("ZVK.INI.kept2"));
  // A folder is moved and not copied, unlike the file above. That frees the name ZVK.INI, and the
  // write below can create a file there.
  EXPECT_EQ(plat::KeepOriginal(d.file("ZVK.INI")), d.file("ZVK.INI.kept2"));
  EXPECT_EQ(d.read("ZVK.INI.kept2/inside"), "mine");
  EXPECT_EQ(d.read("ZVK.INI.kept"), "older");
  EXPECT_TRUE(plat::WriteFileAtomic(d.file("ZVK.INI"), "new"));
  EXPECT_EQ(d.read("ZVK.INI"), "new");
}

namespace {

// The count includes the descriptor that the iterator itself has open on the folder. It is there
// in each call, so two counts can be compared, but a single one is one too high.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

// A long run holds and lets go of many files: deleted, replaced by someone else, released or still
// there. What is gone leaves the table, and the descriptors stay few whatever the count.
TEST(FileIntegrity, HoldingManyFilesKeepsTheDescriptorsFew) {
  TempDir d;
  const std::size_t before = OpenDescriptors();
  constexpr int kRounds = 3000;
  for (int i = 0; i < kRounds; ++i) {
    // Seven names against three outcomes share no factor, so within 21 rounds each name meets each
    // outcome and a hold left over from an earlier round would show up under the same name.
    const std::string name = "C" + std::to_string(i % 7) + ".bel";
    d.write(name, "cut record " + std::to_string(i));
    plat::HoldFile(d.file(name), "it was not read whole");
    ASSERT_TRUE(plat::HeldReason(d.file(name))) << i;
    switch (i % 3) {
      case 0:  // deleted
        ::unlink(d.file(name).c_str());
        break;
      case 1: {  // replaced by a new file under the same name
        // The new file is created while the held one still exists, so the two are certain to have
        // different inodes when the rename swaps them.
        d.write("next", "another file");
        ASSERT_EQ(::rename(d.file("next").c_str(), d.file(name).c_str()), 0);
        EXPECT_FALSE(plat::HeldReason(d.file(name))) << i;
        break;
      }
      default:
        plat::ReleaseFile(d.file(name));
        break;
    }
    // One entry is tolerated, since a deleted file may stay in the table until a later call finds
    // it gone. Entries from earlier rounds must not add up.
    ASSERT_LE(plat::HeldFileCountForTesting(), 1u) << i;
  }
  // Round 2999 leaves remainder 2 and ends in a release, so no hold is open here and the count has
  // to match exactly.
  EXPECT_EQ(OpenDescriptors(), before);

  // Many held at once, all still there: each stays held, a new file in the place of any of them is
  // not, and the descriptors stay bounded.
  constexpr int kHeld = 300;
  for (int i = 0; i < kHeld; ++i) {
    d.write("h" + std::to_string(i), "x");
    plat::HoldFile(d.file("h" + std::to_string(i)), "held " + std::to_string(i));
  }
  EXPECT_EQ(plat::HeldFileCountForTesting(), static_cast<std::size_t>(kHeld));
  // With 300 files held, a bound of 64 rules out one open descriptor per file. The reasons checked
  // next must therefore survive for files whose descriptor is not kept open; they differ by number
  // so that a mix-up shows.
  EXPECT_LE(OpenDescriptors(), before + 64);
  for (int i = 0; i < kHeld; ++i)
    EXPECT_EQ(plat::HeldReason(d.file("h" + std::to_string(i))).value_or(""), "held " + std::to_string(i));
  for (int i = 0; i < kHeld; i += 2) {
    const std::string name = "h" + std::to_string(i);
    ::unlink(d.file(name).c_str());
    d.write(name, "new file");
    EXPECT_FALSE(plat::HeldReason(d.file(name))) << name;
    plat::ClearLastWriteFailure();
    EXPECT_TRUE(plat::WriteFileAtomic(d.file(name), "written")) << name;
  }
  // The 150 even files were replaced and have left the table, and the odd ones must still be
  // refused below with their content unchanged.
  EXPECT_EQ(plat::HeldFileCountForTesting(), static_cast<std::size_t>(kHeld / 2));
  for (int i = 1; i < kHeld; i += 2) {
    const std::string name = "h" + std::to_string(i);
    EXPECT_FALSE(plat::WriteFileAtomic(d.file(name), "over")) << name;
    EXPECT_EQ(d.read(name), "x");
    plat::ReleaseFile(d.file(name));
  }
  EXPECT_EQ(plat::HeldFileCountForTesting(), 0u);
  EXPECT_EQ(OpenDescriptors(), before);
}

// A file without a write bit stays as it is, also for root.
TEST(FileIntegrity, ReadOnlyFileIsNotReplaced) {
  TempDir d;
  d.write("Project.ZQ4", "[PROJECT]\r\n");
  ::chmod(d.file("Project.ZQ4").c_str(), 0444);
  plat::ClearLastWriteFailure();
  // Replacing by rename needs write permission on the folder and not on the file, and root passes
  // permission checks anyway. The refusal thus has to come from a look at the mode, reported as
  // EACCES.
  EXPECT_FALSE(plat::WriteFileAtomic(d.file("Project.ZQ4"), "x"));
  EXPECT_EQ(plat::LastWriteFailure().err, EACCES);
  EXPECT_EQ(d.read("Project.ZQ4"), "[PROJECT]\r\n");
}

TEST(FileIntegrity, NamesOfKeptAndTemporaryFiles) {
  struct Case {
    const char* name;
    bool kept, temporary;
  } cases[] = {
      {"C.bel.kept", true, false},        {"P0001V1.KOP.kept12", true, false}, {"x.keptx", false, false},
      {".kept", false, false},            {".C.bel.tmp123_4", false, true},     {".P.KOP.tmp9_0", false, true},
      {"C.bel.tmp123_4", false, false},   {".C.bel.tmp_4", false, false},       {".C.bel.tmp12_", false, false},
      {"Project.ZQ4", false, false},
  };
  // A kept name needs something before .kept and nothing but digits after it, so .kept alone and
  // x.keptx fail. A temporary name needs a leading dot and digits on both sides of the underscore:
  // .C.bel.tmp123_4 passes, while .C.bel.tmp_4 and .C.bel.tmp12_ do not.
  for (const Case& c : cases) {
    EXPECT_EQ(plat::IsKeptName(c.name), c.kept) << c.name;
    EXPECT_EQ(plat::IsTemporaryName(c.name), c.temporary) << c.name;
  }
}

// A file read piece by piece tells missing from there-but-unreadable as a whole read does, and
// gives every byte.
TEST(FileIntegrity, AFileReadByPiecesTellsMissingFromUnreadable) {
  TempDir d;
  ::mkdir(d.file("folder").c_str(), 0755);
  // The 100,003 bytes take 24 full buffers of 4096 and a last piece of 1699, and the different
  // ending makes a lost or repeated tail visible.
  d.write("data", std::string(100000, 'x') + "end");
  d.write("locked", "secret");
  ::chmod(d.file("locked").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads a file of mode 000
  struct Case {
    const char* name;
    bool opens;
    bool missing;
    int err;
  };
  // A path that leads through a file, data/deeper, fails with ENOTDIR and still counts as missing.
  // A folder has to be refused by Open itself, since the system would let it be opened.
  const Case cases[] = {
      {"none", false, true, ENOENT},
      {"none/deeper", false, true, ENOENT},
      {"data/deeper", false, true, ENOTDIR},
      {"folder", false, false, EISDIR},
      {"locked", root, false, root ? 0 : EACCES},
      {"data", true, false, 0},
  };
  for (const Case& c : cases) {
    plat::ReadingFile f;
    EXPECT_EQ(f.Open(d.file(c.name)), c.opens) << c.name;
    EXPECT_EQ(f.Missing(), c.missing) << c.name;
    EXPECT_EQ(f.Error(), c.err) << c.name;
    EXPECT_EQ(f.Stream() != nullptr, c.opens) << c.name;
  }
  plat::ReadingFile f;
  ASSERT_TRUE(f.Open(d.file("data")));
  std::string all;
  char buf[4096];
  // Read returns 0 both at the end and on an error, so the loop alone does not prove a complete
  // read; the Error check after it does.
  for (std::size_t n; (n = f.Read(buf, sizeof buf)) > 0;) all.append(buf, n);
  EXPECT_EQ(f.Error(), 0);
  EXPECT_EQ(all, d.read("data"));
  f.Close();
  // After Close a read also gives 0, but with EBADF, which keeps a closed file apart from one that
  // was read to its end.
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(f.Error(), EBADF);
}
