/*
 * Exercises the file helpers of core/util.h on real files: comparing, copying with times and mode,
 * creating folder chains, resolving paths, and reading module headers and version marks. Each test
 * makes its own TempDir, writes its inputs through it, and then checks the return value together
 * with what is left on disk or in the output string. Because no state passes from one test to the
 * next, they can run in any order.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/util.h"
#include "core/version.h"
#include "file_damage.h"
#include "util_tempdir.h"

namespace {

using coretest::ReadWhole;
using coretest::TempDir;

TEST(FilesEqual, LengthAndBytes) {
  TempDir d;
  struct Case {
    std::string a, b;
    bool equal;
  };
  // The 10000-byte pair differs only in its last byte, so comparing sizes or just the first part
  // would wrongly call it equal. The strings with a leading NUL need the explicit length 3, since
  // a plain literal would end at the NUL and give an empty string.
  const std::vector<Case> cases = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {std::string(10000, 'z') + "1", std::string(10000, 'z') + "2", false},
      {std::string("\0\1\2", 3), std::string("\0\1\2", 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::FilesEqual(d.write("a", c.a), d.write("b", c.b)), c.equal) << c.a.size() << "/" << c.b.size();
  }
  d.write("x", "same");
  EXPECT_FALSE(core::FilesEqual(d.file("x"), d.file("missing")));
  // A missing file equals nothing, not even itself, so identical paths must not be answered with
  // true before the files are opened.
  EXPECT_FALSE(core::FilesEqual(d.file("missing"), d.file("missing")));
  EXPECT_FALSE(core::FilesEqual(d.path(), d.path()));  // a folder is no file
}

TEST(CopyFileKeepTime, BytesTimesAndMode) {
  TempDir d;
  std::string data;
  // Gives 12305 bytes, 17 more than three blocks of 4096, so a copy in such blocks ends on a
  // partial one. As 7 is odd, i * 7 runs through all 256 byte values, NUL included, before it
  // repeats.
  for (int i = 0; i < 3 * 4096 + 17; ++i) data += static_cast<char>(i * 7);
  std::string src = d.write("src.bin", data);
  // The first entry is the access time, the second the modification time. They are set after the
  // write, which would otherwise move the modification time to now.
  struct timespec times[2] = {{1111111111, 0}, {1222222222, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);

  // An existing longer destination is truncated.
  std::string dst = d.write("dst.bin", std::string(20000, 'q'));
  ASSERT_TRUE(core::CopyFileKeepTime(dst, src));
  EXPECT_EQ(ReadWhole(dst), data);
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1222222222);
  struct stat srcSt {};
  ASSERT_EQ(::stat(src.c_str(), &srcSt), 0);
  // Compared with what the source shows after the copy, not with 1111111111, because reading the
  // source can itself move its access time.
  EXPECT_EQ(st.st_atime, srcSt.st_atime);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(core::FilesEqual(dst, src));
}

TEST(CopyFileKeepTime, Failures) {
  TempDir d;
  std::string src = d.write("src", "x");
  EXPECT_FALSE(core::CopyFileKeepTime(d.file("out"), d.file("missing")));
  // The copy does not create missing parent folders for its destination.
  EXPECT_FALSE(core::CopyFileKeepTime(d.file("no/such/folder/out"), src));
  EXPECT_FALSE(core::CopyFileKeepTime(d.file("out"), d.path()));
}

TEST(CreateDirectoryPath, MakesEveryMissingParent) {
  TempDir d;
  std::string deep = d.file("a/b/c/d");
  core::CreateDirectoryPath(deep);
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  core::CreateDirectoryPath(deep);  // existing: nothing
  // A trailing slash still makes the last folder, u.
  core::CreateDirectoryPath(d.file("t/u/"));
  EXPECT_EQ(::stat(d.file("t/u").c_str(), &st), 0);
  // A file in the way: the folder cannot be made, and nothing is reported or broken.
  d.write("f", "x");
  core::CreateDirectoryPath(d.file("f/g"));
  EXPECT_EQ(ReadWhole(d.file("f")), "x");
}

TEST(GetShellPath, CanonicalFormOfExistingPaths) {
  TempDir d;
  core::CreateDirectoryPath(d.file("sub"));
  d.write("sub/file", "x");
  std::string canonical;
  // The temporary folder may itself lie behind a symbolic link, so the expected paths are built on
  // its resolved form and not on d.path().
  ASSERT_TRUE(core::GetShellPath(d.path(), canonical));
  std::string out;
  ASSERT_TRUE(core::GetShellPath(d.file("sub/../sub/./file"), out));
  EXPECT_EQ(out, canonical + "/sub/file");
  ASSERT_EQ(::symlink(d.file("sub").c_str(), d.file("link").c_str()), 0);
  ASSERT_TRUE(core::GetShellPath(d.file("link/file"), out));
  EXPECT_EQ(out, canonical + "/sub/file");
  // Old content shows that a failed call empties the output.
  out = "stale";
  EXPECT_FALSE(core::GetShellPath(d.file("nothing/here"), out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(core::GetShellPath("", out));
}

// Copies by iterators, so zero bytes inside the header are kept.
std::string Header(std::vector<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(GetModuleFileInfo, HeaderForms) {
  TempDir d;
  // Builds a 128-byte header: the two mark bytes, then three 16-bit numbers with the low byte
  // first. Language 0x103 is stored as 0x03, 0x01.
  auto module = [](unsigned language, unsigned minor, unsigned major) {
    std::vector<unsigned char> h(128, 0);
    h[0] = 0xEB;
    h[1] = 0x7E;
    h[2] = static_cast<unsigned char>(language);
    h[3] = static_cast<unsigned char>(language >> 8);
    h[4] = static_cast<unsigned char>(minor);
    h[5] = static_cast<unsigned char>(minor >> 8);
    h[6] = static_cast<unsigned char>(major);
    h[7] = static_cast<unsigned char>(major >> 8);
    return Header(h);
  };
  struct Case {
    std::string content;
    bool ok;
    std::string text;
  };
  // The minor number prints as two hexadecimal digits and the major as decimal: 0x5 with 3 gives
  // 3.05, and 0xAB with 12 gives 12.AB.
  const std::vector<Case> cases = {
      {module(0, 0x26, 2), true, "Language: \tSTL (compiled)\r\nVersion: \t2.26\r\n"},
      {module(1, 0x10, 2), true, "Language: \tLadder (compiled)\r\nVersion: \t2.10\r\n"},
      {module(2, 0x5, 3), true, "Language: \tC (compiled)\r\nVersion: \t3.05\r\n"},
      {module(0x103, 0xAB, 12), true, "Language: \tunknown\r\nVersion: \t12.AB\r\n"},
      // Shorter than a header: the missing bytes count as zero.
      {Header({0xEB, 0x7E, 0x01}), true, "Language: \tLadder (compiled)\r\nVersion: \t0.00\r\n"},
  };
  for (const Case& c : cases) {
    std::string path = d.write("CZ0P01V1.QXW2.OBJ", c.content);
    std::string out;
    EXPECT_EQ(core::GetModuleFileInfo(path, out), c.ok);
    EXPECT_EQ(out, c.text);
  }
  std::string notModule = d.write("text.obj", "MZ not a module");
  std::string out;
  EXPECT_FALSE(core::GetModuleFileInfo(notModule, out));
  // The line ends here differ from those of the NOT FOUND text below, and both are compared byte
  // for byte.
  EXPECT_EQ(out, "File: \t\t" + notModule + "\r\n\r\r\n\n\tNOT A ZVK MODULE\r\n");
  // Missing bytes count as zero, so an empty file lacks the mark and is refused, while the
  // three-byte header above passes.
  EXPECT_FALSE(core::GetModuleFileInfo(d.write("empty.obj", ""), out));
  EXPECT_FALSE(core::GetModuleFileInfo(d.file("missing.obj"), out));
  EXPECT_EQ(out, "File: \t\t" + d.file("missing.obj") + "\r\n\r\n\r\n\t NOT FOUND\r\n");
}

// An object that is there is never "not found": one that cannot be read says why.
TEST(GetModuleFileInfo, AnObjectThereButUnreadableIsNotNotFound) {
  TempDir d;
  const std::string locked = d.write("CZ0P02V1.QXW2.OBJ", std::string(128, '\0'));
  const std::string folder = d.file("CZ0P03V1.QXW2.OBJ");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string out;
  {
    zvktest::FileDamage damage(zvktest::Damage::kMode000, locked);
    EXPECT_FALSE(core::GetModuleFileInfo(locked, out));
  }
  EXPECT_EQ(out, "File: \t\t" + locked + "\r\n\r\n\r\n\t CANNOT BE READ: Permission denied\r\n");
  EXPECT_FALSE(core::GetModuleFileInfo(folder, out));
  EXPECT_EQ(out, "File: \t\t" + folder + "\r\n\r\n\r\n\t CANNOT BE READ: Is a directory\r\n");
}

TEST(GetFileProductVersion, OursCarryTheBuildVersion) {
  // This test program links the utilities and so carries the version mark.
  char self[4096];
  // readlink writes no terminating NUL, so one byte is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  EXPECT_EQ(core::GetFileProductVersion(self), core::ProductVersion());
  EXPECT_STRNE(core::ProductVersion(), "");

  TempDir d;
  EXPECT_EQ(core::GetFileProductVersion(d.write("plain.txt", "no version here")), "UNKNOWN");
  EXPECT_EQ(core::GetFileProductVersion(d.file("missing")), "UNKNOWN");
  EXPECT_EQ(core::GetFileProductVersion("/bin/sh"), "UNKNOWN");
}

}  // namespace
