/*
 * Reads, sets and formats file times, shifting some of them by a local or remote bias in seconds
 * that comes from the program settings. The bias is computed once, on first need, and kept behind
 * a mutex; Bias() starts that computation and returns a copy for the functions that shift.
 * GetFileTimes and GetFileDosDateTime report the file's own time without the bias. DateText and
 * LongDateText add no bias either, but convert through the system's time zone.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/settings.h"
#include "core/util.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace core {

namespace {

// Default for the settings reads, so that a missing key can be told from a stored 0.
constexpr long kUnsetBias = 1000000;

// Guards both g_biasDone and the value inside BiasStore().
std::mutex g_biasMutex;
bool g_biasDone = false;
// Made on first use: times are asked for from other files' static initialisers too.
TimeBias& BiasStore() {
  static TimeBias bias;
  return bias;
}

// A zone observes daylight saving when midwinter and midsummer of this year differ.
bool ZoneHasDaylightSaving() {
  // localtime_r need not look at the TZ setting itself, so it is loaded first.
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm t{};
  if (localtime_r(&now, &t) == nullptr) return false;
  int year = t.tm_year;
  std::tm jan{};
  jan.tm_year = year;
  jan.tm_mon = 0;
  jan.tm_mday = 15;
  jan.tm_hour = 12;
  // -1 lets mktime decide whether daylight saving applies; a fixed 0 or 1 would shift the result.
  jan.tm_isdst = -1;
  std::tm jul = jan;
  jul.tm_mon = 6;
  std::time_t a = std::mktime(&jan);
  std::time_t b = std::mktime(&jul);
  if (a == static_cast<std::time_t>(-1) || b == static_cast<std::time_t>(-1)) return false;
  std::tm ja{}, ju{};
  localtime_r(&a, &ja);
  localtime_r(&b, &ju);
  // Only a difference counts, not which half of the year has the flag, so southern zones work as
  // well.
  return ja.tm_isdst != ju.tm_isdst || ja.tm_gmtoff != ju.tm_gmtoff;
}

// InitTimeBias must have released the mutex before it is taken here, because std::mutex cannot be
// locked twice by one thread.
TimeBias Bias() {
  InitTimeBias();
  std::lock_guard<std::mutex> lock(g_biasMutex);
  return BiasStore();
}

}  // namespace

// In a zone without daylight saving the settings are not even read and the default bias is
// returned. A file that exists but cannot be relied on also gives the default, with the reason in
// unread.
TimeBias ComputeTimeBias(const std::string& settingsPath) {
  TimeBias b;
  if (!ZoneHasDaylightSaving()) return b;
  // The profile reads take a file they cannot read for one without the keys.
  // file-io: ComputeTimeBias
  const plat::FileContent c = plat::ReadFileContent(settingsPath);
  std::string why;
  // A missing file is no error: why stays empty and the reads below fall back to their default.
  if (c.Missing()) {
  } else if (!c.data) {
    why = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
  } else if (!plat::IsProfileText(*c.data)) {
    why = "it holds bytes that are not settings text";
  } else if (!plat::EndsWithLineEnd(*c.data)) {
    // A bias on the cut line would be read as another number.
    const std::string_view text(*c.data);
    // Takes what follows the last line feed, or the whole text if there is none: "A=1\nB=-36"
    // gives "B=-36", where the number may have lost digits.
    std::string last(text.substr(text.find_last_of('\n') == std::string_view::npos ? 0 : text.find_last_of('\n') + 1));
    std::string key = last.substr(0, last.find('='));
    // If the key is all blanks, this erases everything, and in the next line npos + 1 wraps to 0,
    // which is valid on an empty string.
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t\r") + 1);
    if (plat::EqualNoCase(key, pref::kTimeZoneLocalBias) || plat::EqualNoCase(key, pref::kTimeZoneRemoteBias))
      why = "it ends inside the line " + last;
  }
  if (!why.empty()) {
    b.unread = "'" + plat::PathText(settingsPath) + "': " + why + "; the time-zone biases are taken as 0";
    return b;
  }
  // file-io: ComputeTimeBias
  long local = plat::GetProfileInt(settingsPath, kPreferences, pref::kTimeZoneLocalBias, kUnsetBias);
  // file-io: ComputeTimeBias
  long remote = plat::GetProfileInt(settingsPath, kPreferences, pref::kTimeZoneRemoteBias, kUnsetBias);
  if (local != kUnsetBias) b.local = static_cast<std::int32_t>(local);
  if (remote != kUnsetBias) b.remote = static_cast<std::int32_t>(remote);
  return b;
}

void InitTimeBias() {
  // Held while the settings are read, so threads arriving together wait for one computation
  // instead of each starting their own.
  std::lock_guard<std::mutex> lock(g_biasMutex);
  if (g_biasDone) return;
  BiasStore() = ComputeTimeBias(ProgramSettingsPath());
  g_biasDone = true;
}

TimeBias CurrentTimeBias() { return Bias(); }

// A missing file or a directory counts as time 0, so the result is then the bias alone.
std::time_t GetFileLocalTime(const std::string& path) {
  TimeBias b = Bias();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return b.local;
  return st.st_mtime + b.local;
}

// The inverse of GetFileLocalTime: with a local bias of 3600, t = 10000 is stored as 6400 and read
// back as 10000.
bool SetFileLocalTime(const std::string& path, std::time_t t) {
  TimeBias b = Bias();
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = t - b.local;
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::time_t GetLocalTimeNow() { return std::time(nullptr) + Bias().local; }

// Takes a full year and a month from 1 to 12, read as system local time. mktime normalises days
// that do not exist, so 31 April becomes 1 May.
std::time_t MakeRemoteTime(int year, int month, int day, int hour, int minute, int second) {
  TimeBias b = Bias();
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t) + b.remote;
}

// Either pointer may be null. On failure, which includes a directory, the requested values are set
// to 0.
bool GetFileTimes(const std::string& path, std::uint64_t* size, std::time_t* mtime) {
  InitTimeBias();
  struct stat st {};
  bool ok = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  if (size) *size = ok ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (mtime) *mtime = ok ? st.st_mtime : 0;
  return ok;
}

std::string DateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  // The names are fixed English whatever the locale, and the day is padded to two places: "Fri Jan
  // 5 09:03:07 2024".
  std::snprintf(buf, sizeof buf, "%s %s%3d %02d:%02d:%02d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return buf;
}

std::string LongDateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  std::strftime(buf, sizeof buf, "%A, %B %d, %Y, %H:%M:%S", &tm);
  // The locale's names come in the desktop's UTF-8; the program's texts are code-page bytes.
  return plat::Utf8ToAnsi(buf);
}

// Accepts directories too, unlike GetFileTimes. Both outputs are reset before the stat, so a
// failure leaves no old values behind.
bool GetFileDosDateTime(const std::string& path, std::uint32_t& dosDateTime, ZipDateTime* zip) {
  dosDateTime = 0;
  if (zip) *zip = ZipDateTime{};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  plat::DosDateTime d = plat::DosFromUnix(st.st_mtime);
  // The date goes in the high half, so packed values order by time: date 0x5821 and time 0x4800
  // give 0x58214800.
  dosDateTime = (static_cast<std::uint32_t>(d.date) << 16) | d.time;
  if (zip) {
    std::tm t{};
    std::time_t m = st.st_mtime;
    localtime_r(&m, &t);
    zip->sec = static_cast<unsigned>(t.tm_sec);
    zip->min = static_cast<unsigned>(t.tm_min);
    zip->hour = static_cast<unsigned>(t.tm_hour);
    zip->mday = static_cast<unsigned>(t.tm_mday);
    // The month stays zero-based (January is 0), while the year below is the full one.
    zip->mon = static_cast<unsigned>(t.tm_mon);
    zip->year = static_cast<unsigned>(t.tm_year + 1900);
  }
  return true;
}

namespace detail {
// Lets tests start over with another zone or settings file.
void ResetTimeBiasForTests() {
  // Clearing the flag makes the next InitTimeBias read the settings again.
  std::lock_guard<std::mutex> lock(g_biasMutex);
  g_biasDone = false;
  BiasStore() = TimeBias{};
}
}  // namespace detail

}  // namespace core
