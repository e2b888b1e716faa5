#include "display/tessik.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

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
  EXPECT_EQ(content.size(), 65u);
  EXPECT_EQ(content, "Automatically created text file\r\nAutomatisch erzeugte Textdatei\r\n");
  // No temporary file is left beside it.
  EXPECT_EQ(plat::ListDir(d.path(), "*", true).size(), 1u);
}

TEST(Tessik, CreatedFileHasTheModeOfANewFile) {
  TempDir d;
  std::string err;
  const mode_t mask = ::umask(027);
  EXPECT_EQ(Tessik(d, "M", err), 0) << err;
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(d.file("M.TXT").c_str(), &st), 0);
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
  EXPECT_EQ(err, "File:\n" + shown + "\nnot found.");
  d.write("ZVK.INI", "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  EXPECT_NE(display::RunTessik({""}, d.path(), err), 0);
  EXPECT_EQ(err, "Datei:\n\nnicht gefunden.");
}

}  // namespace
