/*
 * Writes small error text files into a scratch program folder and checks which text a lookup by
 * file name and number brings back. A lookup tries the folder of the language set in ZVK.INI
 * first, then the program folder, and reads the file as lines of number, colon and text. The
 * program folder is a setting of the whole process, so it is set before a lookup and cleared after
 * each test. The last test reads the program's own files instead of written ones.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/settings.h"
#include "core/util.h"
#include "util_tempdir.h"

namespace {

class ErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetProgramFolder(program.path()); }
  // Without this the next test in the process would start with the folder of this one.
  void TearDown() override { core::SetProgramFolder(""); }
  void SetLanguage(const std::string& suffix) {
    program.write("ZVK.INI", "[PREFERENCES]\r\nRESOURCE_DLL=" + suffix + "\r\n");
  }
  coretest::TempDir program;
};

// A number may be decimal or, after a dollar sign, hexadecimal: $7B is 7 * 16 + 11 = 123, so that
// line wins over the later 123 line and gives " x", its blank kept. The text starts after the
// first colon, so 7 gives "a:b".
TEST_F(ErrorTextTest, LineForms) {
  program.write("ErrorLnk.txt",
                "; 5:a comment is never used\r\n"
                ";5:nor is this\r\n"
                "\r\n"
                "10 a line without a colon is skipped\r\n"
                "10:ten\r\n"
                "$7B: x\r\n"
                "123:the first line with the number wins\r\n"
                "7:a:b\r\n"
                "8:\r\n"
                "9:  leading blanks stay\n");
  struct Case {
    std::uint32_t number;
    bool found;
    const char* text;
  };
  // An empty text still counts as found (8), so the result and not the text tells a hit. A miss
  // (5, 99) leaves the caller's string as it was.
  const Case cases[] = {
      {5, false, "unchanged"},  {10, true, "ten"}, {123, true, " x"}, {7, true, "a:b"},
      {8, true, ""},           {9, true, "  leading blanks stay"}, {99, false, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(core::LookupErrorText("ErrorLnk", c.number, text), c.found) << c.number;
    EXPECT_EQ(text, c.text) << c.number;
  }
}

TEST_F(ErrorTextTest, LongLineIsCutNotSplit) {
  // The line is longer than the limit; its tail looks like a line of its own but is not one.
  std::string longLine = "1:" + std::string(997, 'y') + "2:tail";
  // "1:" and 997 letters make 999 bytes, the most that is kept of a line. The rest is dropped up
  // to the line end, so number 2 is not found while 3 on the next line is.
  program.write("ErrorDld.txt", longLine + "\r\n3:after\r\n");
  std::string text;
  ASSERT_TRUE(core::LookupErrorText("ErrorDld", 1, text));
  EXPECT_EQ(text, std::string(997, 'y'));
  EXPECT_FALSE(core::LookupErrorText("ErrorDld", 2, text));
  ASSERT_TRUE(core::LookupErrorText("ErrorDld", 3, text));
  EXPECT_EQ(text, "after");
}

TEST_F(ErrorTextTest, MissingOrEmptyFile) {
  std::string text = "keep";
  EXPECT_FALSE(core::LookupErrorText("ErrorLnk", 1, text));
  program.write("ErrorLnk.txt", "");
  // An empty file has no entry for 0 either: nothing read is not taken as number zero.
  EXPECT_FALSE(core::LookupErrorText("ErrorLnk", 0, text));
  program.write("ErrorLnk.txt", "1:no line end at the end of the file");
  EXPECT_TRUE(core::LookupErrorText("ErrorLnk", 1, text));
  EXPECT_EQ(text, "no line end at the end of the file");
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(ErrorTextTest, FileNameCaseDoesNotMatter) {
  program.write("errorlnk.TXT", "4:found\r\n");
  std::string text;
  EXPECT_TRUE(core::LookupErrorText("ErrorLnk", 4, text));
  EXPECT_EQ(text, "found");
}

TEST_F(ErrorTextTest, LanguageFolderComesFirst) {
  SetLanguage("DEU");
  program.write("ErrorLnk.txt", "1:english\r\n2:only english\r\n");
  program.write("DEU/ErrorLnk.txt", "1:deutsch\r\n");
  std::string text;
  ASSERT_TRUE(core::LookupErrorText("ErrorLnk", 1, text));
  EXPECT_EQ(text, "deutsch");
  // The file that opened is the one searched: no second look in the program folder.
  EXPECT_FALSE(core::LookupErrorText("ErrorLnk", 2, text));
  // A file missing in the language folder is taken from the program folder.
  program.write("ErrorXKJ.txt", "3:kernel\r\n");
  ASSERT_TRUE(core::LookupErrorText("ErrorXKJ", 3, text));
  EXPECT_EQ(text, "kernel");
}

TEST_F(ErrorTextTest, NeverOutsideTheProgramFolder) {
  program.write("ErrorLnk.txt", "1:program folder\r\n");
  coretest::TempDir elsewhere;
  elsewhere.write("ErrorLnk.txt", "1:current folder\r\n");
  elsewhere.write("lang/ErrorLnk.txt", "1:outside language folder\r\n");

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The working folder now holds a file of the same name, so a name resolved against it would give
  // "current folder".
  ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  // Neither an empty suffix (the drive root form) nor a suffix that names a path leaves the folder.
  const std::string suffixes[] = {"", elsewhere.path() + "/lang", "../" + std::string(), "/"};
  for (const std::string& suffix : suffixes) {
    SetLanguage(suffix);
    std::string text;
    // EXPECT rather than ASSERT, so that a failure still reaches the chdir back below.
    EXPECT_TRUE(core::LookupErrorText("ErrorLnk", 1, text)) << suffix;
    EXPECT_EQ(text, "program folder") << suffix;
  }
  std::string text;
  EXPECT_FALSE(core::LookupErrorText("../ErrorLnk", 1, text));
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(ErrorTextTest, LinkerOrKernelSources) {
  program.write("ErrorXKJ.txt", "6:kernel six\r\n");
  program.write("ErrorLnk.txt", "6:linker six\r\n");
  std::string text;
  ASSERT_TRUE(core::LookupLinkerOrKernelError(0, 6, text));
  EXPECT_EQ(text, "kernel six");
  ASSERT_TRUE(core::LookupLinkerOrKernelError(1, 6, text));
  EXPECT_EQ(text, "linker six");
  EXPECT_FALSE(core::LookupLinkerOrKernelError(1, 7, text));
  // Source 0 reads ErrorXKJ and 1 reads ErrorLnk. With any other number tried here the result is
  // false, yet the text is replaced by a message, unlike a plain miss.
  EXPECT_FALSE(core::LookupLinkerOrKernelError(2, 5, text));
  EXPECT_EQ(text, "ERROR: No error descriptions for Error 5, error file number 2");
  EXPECT_FALSE(core::LookupLinkerOrKernelError(-1, 5, text));
  EXPECT_EQ(text, "ERROR: No error descriptions for Error 5, error file number -1");
}

TEST(ShippedErrorTexts, LieInTheProgramFolder) {
  // No fixture here, so the test sets and clears the folder itself.
  core::SetProgramFolder(ZVK_PROGRAM_DIR);
  std::string text;
  EXPECT_TRUE(core::LookupLinkerOrKernelError(1, 20, text));
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(core::LookupErrorText("ErrorDld", 55, text));
  EXPECT_FALSE(text.empty());
  // The kernel file exists but holds no texts: the callers show the bare number.
  text = "none";
  EXPECT_FALSE(core::LookupLinkerOrKernelError(0, 1, text));
  EXPECT_EQ(text, "none");
  core::SetProgramFolder("");
}

}  // namespace
