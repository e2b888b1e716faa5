// What the listing takes from the controller's answers, and what it refuses.
#include <gtest/gtest.h>

#include "filewindow/replies.h"

namespace fw = filewindow;

// Checks the functions that turn a raw reply into a value, and the rules for names. The drive list
// is bare letters, while folder, free bytes, file info and entries need a leading "=". A reply
// must fit as a whole: one stray character gives no value, not a partial one.
TEST(Replies, DrivesCurrentFolderAndFreeBytes) {
  EXPECT_EQ(fw::ParseDrives("ABcD"), "ABCD");
  EXPECT_EQ(fw::ParseDrives("\r\nAB"), "AB") << "the serial line's CR LF comes first";
  for (const char* bad : {"", "A B", "=AB", "A1", "\r\n"}) EXPECT_FALSE(fw::ParseDrives(bad)) << bad;

  EXPECT_EQ(fw::ParseCurrentFolder("=B:\\"), "B:\\");
  EXPECT_EQ(fw::ParseCurrentFolder("=c:\\DATA\\SUB"), "c:\\DATA\\SUB");
  for (const char* bad : {"B:\\", "=B:", "=1:\\", "=B:/", "=B:\\X\rFD*", ""})
    EXPECT_FALSE(fw::ParseCurrentFolder(bad)) << bad;

  // An empty optional means refused, which keeps "=0" (zero bytes free) apart from "=" (no
  // number). "$" starts a hexadecimal number: $7F is 7 * 16 + 15 = 127.
  struct {
    const char* reply;
    std::optional<std::uint32_t> bytes;
  } free[] = {{"=8388608", 8388608u}, {"=$7F", 127u}, {"=0", 0u}, {"=", {}}, {"=$", {}},
              {"=12 ", {}},           {"12", {}},    {"=1x", {}}, {"=-", {}}};
  for (auto& c : free) EXPECT_EQ(fw::ParseFreeBytes(c.reply), c.bytes) << c.reply;
}

TEST(Replies, FileInfoInItsRanges) {
  const auto f = fw::ParseFileInfo("=1234,07.01.2026,09:05:59");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size, 1234u);
  EXPECT_EQ(std::tuple(f->day, f->month, f->year, f->hour, f->minute, f->second), std::tuple(7u, 1u, 2026u, 9u, 5u, 59u));
  // The largest 32-bit size still passes, and one more is refused below. Single digits are enough
  // for the date and time.
  EXPECT_TRUE(fw::ParseFileInfo("=4294967295,1.1.1980,0:0:0"));
  for (const char* bad : {"=4294967296,1.1.1980,0:0:0", "=1,0.1.1980,0:0:0", "=1,1.13.1980,0:0:0",
                          "=1,1.1.1980,24:0:0", "=1,1.1.1980,0:60:0", "=1,1.1.1980,0:0:0x", "=1,1.1,0:0:0",
                          "1,1.1.1980,0:0:0", "=,1.1.1980,0:0:0", "=-1,1.1.1980,0:0:0", "=1,1.1.1980,0:0:99999999999"})
    EXPECT_FALSE(fw::ParseFileInfo(bad)) << bad;
}

TEST(Replies, EntriesAndNamesThatMayStandInAPcFolder) {
  std::string name;
  EXPECT_EQ(fw::ParseEntry("=.", name), fw::EntryKind::Dot);
  EXPECT_EQ(fw::ParseEntry("=..", name), fw::EntryKind::Dot);
  EXPECT_EQ(fw::ParseEntry("\r\n=DATA.TXT", name), fw::EntryKind::Name);
  EXPECT_EQ(name, "DATA.TXT");
  EXPECT_EQ(fw::ParseEntry("DATA.TXT", name), fw::EntryKind::NotAnEntry);
  EXPECT_EQ(fw::ParseEntry("", name), fw::EntryKind::NotAnEntry);

  for (const char* good : {"DATA.TXT", "a b", ".profile", "x..y"}) EXPECT_TRUE(fw::SafeName(good)) << good;
  // The last two matter because Windows drops a trailing dot or blank, so "x." would name the file
  // "x".
  for (const char* bad : {"", ".", "..", "..\\..\\etc", "a/b", "a\\b", "C:x", "a*", "a?", "a\tb", "a\x7F", "x.", "x "})
    EXPECT_FALSE(fw::SafeName(bad)) << bad;
  EXPECT_FALSE(fw::SafeName(std::string(256, 'a')));
  EXPECT_TRUE(fw::SafeName(std::string(255, 'a')));

  EXPECT_TRUE(fw::SameName("Data.Txt", "DATA.TXT"));
  EXPECT_FALSE(fw::SameName("DATA.TXT", "DATA.TX"));
  // An acknowledgement is a single blank, with or without the CR LF in front.
  EXPECT_TRUE(fw::IsAck(" "));
  EXPECT_TRUE(fw::IsAck("\r\n "));
  EXPECT_FALSE(fw::IsAck("=1"));
}
