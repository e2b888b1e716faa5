/*
 * Runs RunTessik in throwaway folders and checks the file it leaves behind, its return value and
 * the text in err. A missing file is created, an empty one gets a line end, and one with content
 * stays untouched. Every test makes its own TempDir, which holds the text file and also the
 * ZVK.INI that picks the message language.
 */
#include "display/tessik.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "file_damage.h"
#include "plat/files.h"
#include "tempdir.h"

namespace {

int Tessik(const TempDir& d, const std::string& name, std::string& err) {
  return display::RunTessik({d.path() + "/" + name}, d.path(), err);
}

TEST(Tessik, CreatesTheTwoLinesWhenMissing) {
  TempDir d;
  std::string err;
  EXPECT_EQ(Tessik(d, "Strings", err), 0) << err;
  const std::string content = d.read("Strings.TXT");
  // 33 bytes for the English line and 32 for the German one, CR and LF counted in both.
  EXPECT_EQ(content.size(), 65u);
  EXPECT_EQ(content, "Automatically created text file\r\nAutomatisch erzeugte Textdatei\r\n");
  // No temporary file is left beside it.
  EXPECT_EQ(plat::ListDir(d.path(), "*", true).size(), 1u);
}

TEST(Tessik, CreatedFileHasTheModeOfANewFile) {
  TempDir d;
  std::string err;
  const mode_t mask = ::umask(027);
  // EXPECT rather than ASSERT, so that a failure still reaches the call that restores the
  // process-wide mask.
  EXPECT_EQ(Tessik(d, "M", err), 0) << err;
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(d.file("M.TXT").c_str(), &st), 0);
  // A new file asks for 0666 and the mask takes bits away: 0666 & ~027 = 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Tessik, AnEmptyFileGetsOneEmptyLine) {
  TempDir d;
  d.write("E.TXT", "");
  std::string err;
  EXPECT_EQ(Tessik(d, "E", err), 0);
  EXPECT_EQ(d.read("E.TXT"), "\r\n");
}

TEST(Tessik, AFileWithContentIsLeftExactlyAsItIs) {
  TempDir d;
  d.write("K.TXT", "keep me");
  // A time far in the past gives away a rewrite even when the bytes stay the same.
  ASSERT_TRUE(plat::SetFileMTime(d.file("K.TXT"), 1000000000));
  std::string err;
  EXPECT_EQ(Tessik(d, "K", err), 0);
  EXPECT_EQ(d.read("K.TXT"), "keep me");
  EXPECT_EQ(plat::StatFile(d.file("K.TXT"))->mtime, 1000000000);
}

TEST(Tessik, FailuresShowTheNotFoundText) {
  TempDir d;
  std::string err;
  EXPECT_NE(display::RunTessik({}, d.path(), err), 0);
  EXPECT_EQ(err, "File:\n\nnot found.");
  EXPECT_NE(Tessik(d, "nofolder/name", err), 0);
  std::string shown = d.path() + "/NOFOLDER/NAME.TXT";
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The fixed text, then why.
  EXPECT_EQ(err, "File:\n" + shown + "\nnot found.\nIt could not be created: No such file or directory");
  d.write("ZVK.INI", "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  EXPECT_NE(display::RunTessik({""}, d.path(), err), 0);
  EXPECT_EQ(err, "Datei:\n\nnicht gefunden.");
}

// A file that is there in a folder Tessik may not search, or one it may not create, is not called
// missing without the reason.
TEST(Tessik, AFolderItMayNotSearchOrWriteIsSaidWithTheReason) {
  struct Case {
    mode_t mode;
    const char* why;
  } const cases[] = {
      {0000, "\nnot found.\nIt could not be looked up: Permission denied"},
      {0555, "\nnot found.\nIt could not be created: Permission denied"},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::filesystem::create_directory(d.file("sub"));
    // Written before the mode changes, as a folder with 0000 cannot be entered. With 0555 the
    // lookup works and only creating fails.
    if (c.mode == 0000) d.write("sub/STR.TXT", "there");
    ::chmod(d.file("sub").c_str(), c.mode);
    std::string err;
    int rc;
    {
      zvktest::NoFileOverride asUser;
      rc = display::RunTessik({d.file("sub/STR")}, d.path(), err);
    }
    ::chmod(d.file("sub").c_str(), 0755);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("/SUB/STR.TXT" + std::string(c.why)), std::string::npos) << err;
    if (c.mode == 0000) {
      EXPECT_EQ(d.read("sub/STR.TXT"), "there");
    }
  }
}

}  // namespace
