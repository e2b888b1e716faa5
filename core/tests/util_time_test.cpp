#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "file_damage.h"
#include "plat/text.h"
#include "project_sandbox.h"
#include "util_tempdir.h"

namespace {

constexpr char kCet[] = "CET-1CEST,M3.5.0,M10.5.0/3";

void SetZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return ::timegm(&t);
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) oldZone_ = old;
  }
  void TearDown() override {
    if (hadZone_) ::setenv("TZ", oldZone_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    core::SetProgramFolder("");
    core::detail::ResetTimeBiasForTests();
  }
  coretest::TempDir dir;

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

TEST_F(ZoneTest, BiasRulesPerZone) {
  struct Case {
    const char* zone;
    const char* settings;  // nullptr: no settings file
    std::int32_t local, remote;
  };
  const Case cases[] = {
      // Zones without daylight saving keep both at 0 whatever the settings say.
      {"UTC0", "TIMEZONELOCALBIAS=3600\r\nTIMEZONEREMOTEBIAS=-7200\r\n", 0, 0},
      {"JST-9", "TIMEZONELOCALBIAS=3600\r\nTIMEZONEREMOTEBIAS=-7200\r\n", 0, 0},
      {kCet, "TIMEZONELOCALBIAS=3600\r\nTIMEZONEREMOTEBIAS=-7200\r\n", 3600, -7200},
      {"EST5EDT,M3.2.0,M11.1.0", "TIMEZONELOCALBIAS=-60\r\nTIMEZONEREMOTEBIAS=60\r\n", -60, 60},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "TIMEZONELOCALBIAS=5\r\n", 5, 0},
      // 1000000 counts as unset, also with trailing junk as the integer read takes it.
      {kCet, "TIMEZONELOCALBIAS=1000000\r\nTIMEZONEREMOTEBIAS=30\r\n", 0, 30},
      {kCet, "TIMEZONELOCALBIAS=1000000l\r\nTIMEZONEREMOTEBIAS=1000000\r\n", 0, 0},
      {kCet, "", 0, 0},
      {kCet, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    std::string ini = dir.file("case.ini");
    std::remove(ini.c_str());
    if (c.settings) dir.write("case.ini", std::string("[PREFERENCES]\r\n") + c.settings);
    core::TimeBias b = core::ComputeTimeBias(ini);
    EXPECT_EQ(b.local, c.local) << c.zone << " / " << (c.settings ? c.settings : "(no file)");
    EXPECT_EQ(b.remote, c.remote) << c.zone << " / " << (c.settings ? c.settings : "(no file)");
  }
}

// A settings file that is there but cannot be read, holds no settings text or ends inside a
// bias line is not one without the biases: both are 0 and the file and the reason are said. A cut
// line of another key leaves the biases as the whole lines give them.
TEST_F(ZoneTest, ASettingsFileNotReadWholeIsSaidAndGivesNoBias) {
  SetZone(kCet);
  const std::string whole = "[PREFERENCES]\r\nTIMEZONELOCALBIAS=3600\r\nTIMEZONEREMOTEBIAS=-120\r\n";
  struct Case {
    const char* what;
    std::string bytes;  // empty: a folder
    mode_t mode;
    std::int32_t local;
    const char* said;  // empty: nothing to say
  } const cases[] = {
      {"whole", whole, 0644, 3600, ""},
      {"unreadable", whole, 0000, 0, "': it could not be read (Permission denied); the time-zone biases are taken as 0"},
      {"a folder", "", 0755, 0, "': it could not be read (Is a directory)"},
      {"no settings text", whole + std::string("\0\x01", 2), 0644, 0, "': it holds bytes that are not settings text"},
      {"cut inside a bias", "[PREFERENCES]\r\nTIMEZONELOCALBIAS=36", 0644, 0,
       "': it ends inside the line TIMEZONELOCALBIAS=36; the time-zone biases are taken as 0"},
      {"cut inside another line", whole + "LANGUAGE=G", 0644, 3600, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ini = dir.file("case.ini");
    std::remove(ini.c_str());
    ::rmdir(ini.c_str());
    if (c.bytes.empty()) ::mkdir(ini.c_str(), c.mode);
    else dir.write("case.ini", c.bytes);
    ::chmod(ini.c_str(), c.mode);
    core::TimeBias b;
    {
      zvktest::NoFileOverride asUser;
      b = core::ComputeTimeBias(ini);
    }
    ::chmod(ini.c_str(), 0755);
    EXPECT_EQ(b.local, c.local);
    if (*c.said) {
      EXPECT_EQ(b.remote, 0);
      EXPECT_EQ(b.unread.rfind("'" + ini + c.said, 0), 0u) << b.unread;
    } else {
      EXPECT_EQ(b.unread, "");
    }
  }
  ::rmdir(dir.file("case.ini").c_str());
}

class BiasedTest : public ZoneTest {
 protected:
  void SetUp() override {
    ZoneTest::SetUp();
    SetZone(kCet);
    dir.write("ZVK.INI", "[PREFERENCES]\r\nTIMEZONELOCALBIAS=3600\r\nTIMEZONEREMOTEBIAS=-120\r\n");
    core::SetProgramFolder(dir.path());
    core::detail::ResetTimeBiasForTests();
  }
};

TEST_F(BiasedTest, OneTimeInitialisation) {
  core::InitTimeBias();
  EXPECT_EQ(core::CurrentTimeBias().local, 3600);
  EXPECT_EQ(core::CurrentTimeBias().remote, -120);
  // Set once, never changed afterwards: a later change of the file is not seen.
  dir.write("ZVK.INI", "[PREFERENCES]\r\nTIMEZONELOCALBIAS=1\r\n");
  core::InitTimeBias();
  EXPECT_EQ(core::CurrentTimeBias().local, 3600);
}

TEST_F(BiasedTest, FirstCallsFromManyThreadsAgree) {
  std::vector<std::thread> threads;
  std::vector<std::int32_t> seen(8, 0);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = core::CurrentTimeBias().local; });
  for (auto& t : threads) t.join();
  for (std::int32_t v : seen) EXPECT_EQ(v, 3600);
}

TEST_F(BiasedTest, FileTimesWithLocalBias) {
  std::string f = dir.write("file.bin", "12345");
  std::time_t stamp = Utc(2024, 2, 29, 12, 45, 38);
  ASSERT_TRUE(core::SetFileLocalTime(f, stamp));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, stamp - 3600);
  EXPECT_EQ(core::GetFileLocalTime(f), stamp);

  std::uint64_t size = 99;
  std::time_t mtime = 99;
  ASSERT_TRUE(core::GetFileTimes(f, &size, &mtime));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(mtime, stamp - 3600);  // no bias
  EXPECT_TRUE(core::GetFileTimes(f, nullptr, nullptr));

  // Missing files: the bias alone, both outputs 0, and a refused set.
  std::string missing = dir.file("missing.bin");
  EXPECT_EQ(core::GetFileLocalTime(missing), 3600);
  EXPECT_EQ(core::GetFileLocalTime(dir.path()), 3600);  // a folder is no file
  EXPECT_FALSE(core::GetFileTimes(dir.path(), &size, &mtime));
  EXPECT_FALSE(core::GetFileTimes(missing, &size, &mtime));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(mtime, 0);
  EXPECT_FALSE(core::SetFileLocalTime(missing, stamp));
}

TEST_F(BiasedTest, SetTimeKeepsAccessTimeAndMode) {
  std::string f = dir.write("ro.bin", "x");
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  ASSERT_TRUE(core::SetFileLocalTime(f, 1500000000));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_atime, 1000000000);
  EXPECT_EQ(st.st_mtime, 1500000000 - 3600);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(BiasedTest, NowAndRemoteTimes) {
  std::time_t before = std::time(nullptr);
  std::time_t now = core::GetLocalTimeNow();
  std::time_t after = std::time(nullptr);
  EXPECT_GE(now, before + 3600);
  EXPECT_LE(now, after + 3600);

  // Daylight saving is the zone's: summer dates are UTC+2, winter dates UTC+1.
  EXPECT_EQ(core::MakeRemoteTime(2026, 7, 1, 12, 0, 0), Utc(2026, 7, 1, 10, 0, 0) - 120);
  EXPECT_EQ(core::MakeRemoteTime(2026, 1, 15, 12, 0, 0), Utc(2026, 1, 15, 11, 0, 0) - 120);
  EXPECT_EQ(core::MakeRemoteTime(2000, 2, 29, 23, 59, 59), Utc(2000, 2, 29, 22, 59, 59) - 120);
}

TEST_F(ZoneTest, DosDateTimeInLocalTime) {
  SetZone(kCet);
  std::string f = dir.write("dos.bin", "x");
  // 2024-02-29 13:45:38 in Berlin (winter time).
  struct timespec times[2] = {{0, UTIME_OMIT}, {Utc(2024, 2, 29, 12, 45, 38), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  std::uint32_t dos = 0;
  core::ZipDateTime zip;
  ASSERT_TRUE(core::GetFileDosDateTime(f, dos, &zip));
  std::uint32_t date = ((2024 - 1980) << 9) | (2 << 5) | 29;
  std::uint32_t time = (13 << 11) | (45 << 5) | (38 / 2);
  EXPECT_EQ(dos, (date << 16) | time);
  EXPECT_EQ(zip.year, 2024u);
  EXPECT_EQ(zip.mon, 1u);
  EXPECT_EQ(zip.mday, 29u);
  EXPECT_EQ(zip.hour, 13u);
  EXPECT_EQ(zip.min, 45u);
  EXPECT_EQ(zip.sec, 38u);

  EXPECT_FALSE(core::GetFileDosDateTime(dir.file("missing"), dos, &zip));
  EXPECT_EQ(dos, 0u);
  EXPECT_EQ(zip.year, 0u);
}

TEST_F(ZoneTest, DateTextsOfLocalTimes) {
  struct Case {
    const char* zone;
    std::time_t t;
    const char* text;  // 24 characters
    const char* longText;
  };
  const Case cases[] = {
      {"UTC", Utc(2026, 1, 7, 9, 5, 0), "Wed Jan  7 09:05:00 2026", "Wednesday, January 07, 2026, 09:05:00"},
      {"UTC", 1000000000, "Sun Sep  9 01:46:40 2001", "Sunday, September 09, 2001, 01:46:40"},
      {"UTC", 0, "Thu Jan  1 00:00:00 1970", "Thursday, January 01, 1970, 00:00:00"},
      {"UTC", Utc(2024, 12, 31, 23, 59, 59), "Tue Dec 31 23:59:59 2024", "Tuesday, December 31, 2024, 23:59:59"},
      {kCet, Utc(2024, 7, 15, 12, 34, 56), "Mon Jul 15 14:34:56 2024", "Monday, July 15, 2024, 14:34:56"},
      {kCet, Utc(2024, 2, 29, 23, 30, 0), "Fri Mar  1 00:30:00 2024", "Friday, March 01, 2024, 00:30:00"},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    EXPECT_EQ(core::DateText(c.t), c.text);
    EXPECT_EQ(core::DateText(c.t).size(), 24u);
    EXPECT_EQ(core::LongDateText(c.t), c.longText);
  }
}

// A German UTF-8 locale made in dir, for the C library's texts; false when this machine cannot make one.
bool MakeGermanLocale(const coretest::TempDir& dir, std::string* out) {
  // localedef needs the German locale source and the UTF-8 charmap (plain or gzipped) beside the binary.
  if (zvktest::Shell("command -v localedef && test -f /usr/share/i18n/locales/de_DE && "
                     "{ test -f /usr/share/i18n/charmaps/UTF-8 || test -f /usr/share/i18n/charmaps/UTF-8.gz; }",
                     out) != 0)
    return false;
  return zvktest::Shell("localedef -i de_DE -f UTF-8 " + zvktest::Quote(dir.file("de_DE.UTF-8")), out) == 0;
}

// The short form is English in every locale; the long form takes the locale's names, in the code page.
TEST_F(ZoneTest, DateTextsInAnotherLocale) {
  std::string out;
  if (!MakeGermanLocale(dir, &out)) GTEST_SKIP() << "no German locale can be made here: " << out;
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  const std::string saved = std::setlocale(LC_TIME, nullptr);
  const bool german = std::setlocale(LC_TIME, "de_DE.UTF-8") != nullptr;
  SetZone("UTC");
  const std::time_t t = Utc(2026, 3, 4, 9, 5, 0);
  const std::string text = core::DateText(t), longText = core::LongDateText(t);
  std::setlocale(LC_TIME, saved.c_str());
  ::unsetenv("LOCPATH");
  ASSERT_TRUE(german);
  EXPECT_EQ(text, "Wed Mar  4 09:05:00 2026");
  EXPECT_EQ(longText, "Mittwoch, M\xE4rz 04, 2026, 09:05:00");  // in the code page, as printouts take it
}

// The system's reason in a message (a full disk on a German desktop) reaches the window in the code page.
TEST_F(ZoneTest, SystemErrorTextsInAnotherLocale) {
  std::string out;
  if (!MakeGermanLocale(dir, &out)) GTEST_SKIP() << "no German locale can be made here: " << out;
  if (zvktest::Shell("test -f /usr/share/locale/de/LC_MESSAGES/libc.mo", &out) != 0)
    GTEST_SKIP() << "the C library has no German texts here";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr), messages = std::setlocale(LC_MESSAGES, nullptr);
  const bool german = std::setlocale(LC_CTYPE, "de_DE.UTF-8") && std::setlocale(LC_MESSAGES, "de_DE.UTF-8");
  const std::string text = plat::SystemErrorText(ENOSPC);
  const std::string box = core::WriteFailureText({"/p/Project.ZQ4", ENOSPC, {}, false});
  std::setlocale(LC_CTYPE, ctype.c_str());
  std::setlocale(LC_MESSAGES, messages.c_str());
  ::unsetenv("LOCPATH");
  ASSERT_TRUE(german);
  EXPECT_EQ(text, "Auf dem Ger\xE4t ist kein Speicherplatz mehr verf\xFCgbar");
  EXPECT_NE(box.find(text), std::string::npos) << box;
  EXPECT_EQ(plat::SystemErrorText(ENOSPC), "No space left on device") << "back in the program's own locale";
}

}  // namespace
