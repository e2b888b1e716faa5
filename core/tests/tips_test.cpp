// Tip of the Day: the tips in a row across dialogs, comment and empty lines, the restart when
// the file changes, the start-up choice per language, and files without tips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/tips.h"
#include "file_damage.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "util_tempdir.h"

namespace {

using coretest::TempDir;

TEST(TipsText, CommentsBlanksAndEmptyLinesAreNoTipsAndTheEndWrapsAround) {
  const std::string data = "; tips\r\none\r\n\r\n indented\r\n\ttabbed\r\ntwo\r\nthree";
  std::size_t pos = 0;
  const char* want[] = {"one\r\n", "two\r\n", "three", "one\r\n"};
  for (const char* w : want) EXPECT_EQ(core::NextTipIn(data, pos), w);
  // Files without a tip, and positions past the end.
  struct Case {
    const char* data;
    std::size_t pos;
    const char* tip;
  } const cases[] = {{"", 0, ""}, {"; only\r\n\r\n  x\r\n", 0, ""}, {"a\nb\n", 1000, "a\n"},
                     // Read from the position as a seek would: the rest of a line is a line.
                     {"a\nb\n", 1, "b\n"}, {"; only\r\n", 3, "nly\r\n"}};
  for (const Case& c : cases) {
    std::size_t p = c.pos;
    EXPECT_EQ(core::NextTipIn(c.data, p), std::string(c.tip)) << c.data << " at " << c.pos;
  }
  // A line is read in pieces of 999 bytes; the second piece of a long line counts on its own.
  const std::string longLine = std::string(999, 'x') + "y\r\n";
  pos = 0;
  EXPECT_EQ(core::NextTipIn(longLine, pos).size(), 999u);
  EXPECT_EQ(core::NextTipIn(longLine, pos), "y\r\n");
}

TEST(TipsText, TimeTextHasTheFixedForm) {
  const std::string t = core::TipTimeText(1009937035);
  EXPECT_EQ(t.size(), 24u) << t;
  EXPECT_EQ(t.substr(t.size() - 4), "2002");
}

class TipOfDayTest : public ::testing::Test {
 protected:
  std::vector<std::string> Where() const { return core::CTipOfDay::Candidates(dir.path(), "GB"); }
  std::string ini() const { return dir.file("ZVK.INI"); }
  TempDir dir;
};

TEST_F(TipOfDayTest, EachDialogShowsTheNextTipAndAChangedFileStartsAgain) {
  const std::string tips = dir.write("GB/tips.txt", "; comment\r\nTip 1\r\nTip 2\r\n\r\nTip 3\r\n");
  const char* want[] = {"Tip 1\r\n", "Tip 2\r\n", "Tip 3\r\n", "Tip 1\r\n"};
  for (const char* w : want) {
    core::CTipOfDay t(ini(), "GB", Where());
    ASSERT_TRUE(t.HasFile());
    EXPECT_EQ(t.Tip(), w);
  }
  {
    core::CTipOfDay t(ini(), "GB", Where());
    EXPECT_EQ(t.Tip(), "Tip 2\r\n");
    t.Next();
    EXPECT_EQ(t.Tip(), "Tip 3\r\n");
  }
  // A new modification time: the first tip again.
  ASSERT_TRUE(plat::SetFileMTime(tips, 1000000000));
  core::CTipOfDay again(ini(), "GB", Where());
  EXPECT_EQ(again.Tip(), "Tip 1\r\n");
  EXPECT_EQ(plat::GetProfileString(ini(), "TipGB", "TimeStamp"), core::TipTimeText(1000000000));
}

TEST_F(TipOfDayTest, StartUpChoiceIsKeptPerLanguage) {
  dir.write("tips.txt", "Only\r\n");
  {
    core::CTipOfDay t(ini(), "GB", Where());
    EXPECT_TRUE(t.StartUp());
    EXPECT_EQ(t.Tip(), "Only\r\n") << "the current folder's file when the language has none";
    t.Close(false);
  }
  EXPECT_EQ(plat::GetProfileString(ini(), "TipGB", "StartUp"), "1");
  EXPECT_FALSE(core::CTipOfDay(ini(), "GB", Where()).StartUp());
  EXPECT_TRUE(core::CTipOfDay(ini(), "DE", core::CTipOfDay::Candidates(dir.path(), "DE")).StartUp());
}

// A tips file that is there is never said not to exist: one that cannot be read is named with why.
TEST_F(TipOfDayTest, ATipsFileThereButUnreadableIsNamed) {
  const std::string tips = dir.write("tips.txt", "A\r\n");
  {
    zvktest::FileDamage damage(zvktest::Damage::kMode000, tips);
    core::CTipOfDay t(ini(), "GB", Where());
    EXPECT_FALSE(t.HasFile());
    EXPECT_EQ(t.Tip(), "The tips file '" + tips + "' cannot be read: Permission denied");
  }
  std::filesystem::remove(tips);
  std::filesystem::create_directory(tips);
  core::CTipOfDay t(ini(), "GB", Where());
  EXPECT_EQ(t.Tip(), "The tips file '" + tips + "' cannot be read: Is a directory");
}

TEST_F(TipOfDayTest, MissingFileAndABadPositionShowNoTip) {
  {
    core::CTipOfDay t(ini(), "GB", Where());
    EXPECT_FALSE(t.HasFile());
    EXPECT_EQ(t.Tip(), "Tips file does not exist in the prescribed directory");
    t.Next();
    EXPECT_EQ(t.Tip(), "Tips file does not exist in the prescribed directory");
  }
  EXPECT_EQ(plat::GetProfileString(ini(), "TipGB", "FilePos", "none"), "none") << "no file, no position";
  const std::string tips = dir.write("tips.txt", "A\r\n");
  { core::CTipOfDay first(ini(), "GB", Where()); }
  plat::WriteProfileString(ini(), "TipGB", "FilePos", "-5");
  core::CTipOfDay t(ini(), "GB", Where());
  EXPECT_TRUE(t.ReadTrouble());
  EXPECT_EQ(t.Tip(), "");
}

}  // namespace
