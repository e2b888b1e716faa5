// The checks of the small online dialogs before they end with OK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/settings.h"
#include "panel/small_dialogs.h"

namespace fs = std::filesystem;

namespace {

// Both ends of the range are accepted: 10 and 10000 pass, 9 and 10001 do not.
TEST(UpdateSpeed, TheRangeIsTenToTenThousandAndOnlyTheCheckedBoxWritesTheDefault) {
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array and not a string literal.
  char tmpl[] = "/tmp/zvk-speed-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path ini = dir / "ZVK.INI";
  core::ProgramSettings settings(ini.string());
  struct Case {
    int ms;
    bool accepted;
  } cases[] = {{9, false}, {10, true}, {500, true}, {10000, true}, {10001, false}, {-5, false}};
  for (const Case& c : cases) {
    // The start value 77 differs from every accepted case, so a refused number that still changed
    // the interval would show.
    int interval = 77;
    EXPECT_EQ(panel::AcceptUpdateInterval(c.ms, false, &settings, interval), c.accepted) << c.ms;
    EXPECT_EQ(interval, c.accepted ? c.ms : 77) << c.ms;
  }
  EXPECT_FALSE(fs::exists(ini)) << "unchecked, nothing is written";
  int interval = 0;
  ASSERT_TRUE(panel::AcceptUpdateInterval(250, true, &settings, interval));
  // The value is read back through the settings to show that the checked box stored 250.
  int stored = 0;
  settings.GetOnlineRefreshInterval(stored);
  EXPECT_EQ(stored, 250);
  // The box is checked here too, so this shows that the range is tested before anything is stored.
  EXPECT_FALSE(panel::AcceptUpdateInterval(10001, true, &settings, interval));
  settings.GetOnlineRefreshInterval(stored);
  EXPECT_EQ(stored, 250) << "a refused value is not saved";
  fs::remove_all(dir);
}

// The bounds belong to the range. A refused number comes back as an empty optional, which keeps it
// apart from the valid number 0.
TEST(Goto, TheNumberMustLieInTheRangeAndScrollsNoFurtherThanTheLastScreen) {
  EXPECT_EQ(panel::AcceptGotoNumber(0, 0, 9999), 0);
  EXPECT_EQ(panel::AcceptGotoNumber(9999, 0, 9999), 9999);
  EXPECT_EQ(panel::AcceptGotoNumber(10000, 0, 9999), std::nullopt);
  EXPECT_EQ(panel::AcceptGotoNumber(-1, 0, 9999), std::nullopt);
}

// The limit is 40 characters. Comma, CR, NUL and tab are refused, while a space and the bytes
// above 0x7F in the last row pass.
TEST(Passwords, LengthCharactersAndTheExactRepeat) {
  struct Case {
    std::string pw;
    panel::PasswordCheck check;
  } cases[] = {
      {"", panel::PasswordCheck::Ok},
      {std::string(40, 'a'), panel::PasswordCheck::Ok},
      {std::string(41, 'a'), panel::PasswordCheck::TooLong},
      {"a,b", panel::PasswordCheck::BadCharacters},
      {"ab\r", panel::PasswordCheck::BadCharacters},
      {std::string("a\0b", 3), panel::PasswordCheck::BadCharacters},
      {"tab\there", panel::PasswordCheck::BadCharacters},
      {"Gr\xC3\xBCn 7!", panel::PasswordCheck::Ok},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::CheckPassword(c.pw), c.check) << c.pw;

  using C = panel::PasswordChangeCheck;
  EXPECT_EQ(panel::CheckPasswordChange("", "Secret", "Secret"), C::Ok);
  EXPECT_EQ(panel::CheckPasswordChange("", "Secret", "secret"), C::Differ) << "compared exactly";
  EXPECT_EQ(panel::CheckPasswordChange("", "Secret", "Secret "), C::Differ);
  EXPECT_EQ(panel::CheckPasswordChange("", "a,b", "a,b"), C::BadCharacters);
  // The old password goes through the character test too, even when the new one and its repeat are
  // fine.
  EXPECT_EQ(panel::CheckPasswordChange("o,ld", "new", "new"), C::BadCharacters);
  EXPECT_EQ(panel::CheckPasswordChange("old", "", ""), C::Ok) << "an empty one removes the password";
}

}  // namespace
