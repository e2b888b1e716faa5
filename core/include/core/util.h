// Free helpers shared by every part of ZVK and by the access and search libraries: the number
// parser, cut texts, error texts beside the program, date texts, file times with the user's
// time-zone corrections, external programs, file comparison and copying, serial ports, byte sums
// and file versions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// ---- Numbers -------------------------------------------------------------------------------

// "$" and hexadecimal digits, or an optional "-" and decimal digits. No blanks skipped, no "+",
// 32-bit arithmetic that wraps. Without digits the value is 0. Returns the position behind the
// number ("$" alone: behind the "$"; "-" alone: behind the "-"; a letter: at the letter).
const char* ParseNumber(std::int32_t& value, const char* text);
// The same over a view; returns the index behind the number.
std::size_t ParseNumber(std::int32_t& value, std::string_view text);

// ---- Controller replies ------------------------------------------------------------------

// A reply's value: a serial line delivers the reply behind the CR LF that follows the echo,
// a network link without it; every reader of values starts here so both links read alike.
inline std::string_view ReplyValue(std::string_view reply) {
  while (!reply.empty() && (reply.front() == '\r' || reply.front() == '\n')) reply.remove_prefix(1);
  return reply;
}

// Sum of the bytes taken as signed 8-bit values.
std::int32_t ByteSum(const void* buffer, std::size_t length);

// ---- Texts ---------------------------------------------------------------------------------

// The first n bytes of s (all of it when shorter), as fixed-size fields keep a value.
inline std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// ---- Error texts ---------------------------------------------------------------------------

// Looks up "<number>:<text>" in <name>.txt: first in the language folder named by RESOURCE_DLL
// inside the program folder, then in the program folder itself. Leaves text unchanged when the
// number is not found.
bool LookupErrorText(std::string_view name, std::uint32_t number, std::string& text);
// source 0: controller kernel errors (ErrorXKJ), 1: linker errors (ErrorLnk). Another source
// gives false and the "no error descriptions" text.
bool LookupLinkerOrKernelError(int source, std::uint32_t number, std::string& text);

// ---- Time corrections and file times -------------------------------------------------------

struct TimeBias {
  std::int32_t local = 0;   // seconds added to PC file times
  std::int32_t remote = 0;  // seconds added to controller times
  std::string unread;       // the settings file and why it was not read; the biases are then 0
};
// The biases as the settings file at settingsPath and the current time zone give them: both 0
// unless the zone has daylight saving; a setting of 1000000 counts as unset. A settings file
// that is there but cannot be read, or holds no settings text, leaves both 0 and says so.
TimeBias ComputeTimeBias(const std::string& settingsPath);

// One-time initialisation from the program settings; every helper below calls it first.
void InitTimeBias();
TimeBias CurrentTimeBias();

// Last-write time plus the local bias; a file that cannot be read gives the bias alone.
std::time_t GetFileLocalTime(const std::string& path);
// Sets the last-write time to t minus the local bias (the access time and the mode stay).
// False when the file is missing or cannot be touched.
bool SetFileLocalTime(const std::string& path, std::time_t t);
std::time_t GetLocalTimeNow();
// The local time of that calendar date (daylight saving decided by the zone) plus the remote bias.
std::time_t MakeRemoteTime(int year, int month, int day, int hour, int minute, int second);
// Size and last-write time without bias; false and both 0 when the file cannot be read.
bool GetFileTimes(const std::string& path, std::uint64_t* size, std::time_t* mtime);

// Local time t in the English form of 24 characters, the day of the month three wide after the
// month, whatever the locale: "Wed Jan  7 09:05:00 2026".
std::string DateText(std::time_t t);
// Local time t in the long form with the locale's names: "Wednesday, January 07, 2026, 09:05:00".
std::string LongDateText(std::time_t t);

namespace detail {
// Forgets the one-time initialisation, so a test can start over with another zone or settings file.
void ResetTimeBiasForTests();
}  // namespace detail

// The fields of a zip entry's date (month 0-11, full year).
struct ZipDateTime {
  unsigned sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0;
};
// The file's last-write time in local time as DOS date (high 16 bits) and time (low 16 bits);
// false and 0 when the file is missing.
bool GetFileDosDateTime(const std::string& path, std::uint32_t& dosDateTime, ZipDateTime* zip = nullptr);

// ---- Files ---------------------------------------------------------------------------------

// Same length and same bytes; false when either cannot be read.
bool FilesEqual(const std::string& a, const std::string& b);
// Copies in blocks, then gives the copy the source's times and mode. What was written stays on failure.
bool CopyFileKeepTime(const std::string& destination, const std::string& source);
// Creates the folder and every missing parent; failures are not reported.
void CreateDirectoryPath(const std::string& path);
// The canonical absolute form of an existing path; false and empty out otherwise.
bool GetShellPath(const std::string& path, std::string& out);
// The information text of a compiled module file (language and version from its header).
bool GetModuleFileInfo(const std::string& path, std::string& out);
// The product version our programs and libraries carry, "UNKNOWN" for any other file.
std::string GetFileProductVersion(const std::string& path);

// ---- Ports ---------------------------------------------------------------------------------

// Numbers 1-15 of the COM ports whose device exists, ascending.
void ListComPorts(std::vector<int>& ports);
// The names of the telephony line devices (modems), found at the first call and kept.
void ListModems(std::vector<std::string>& modems);

// ---- External programs ---------------------------------------------------------------------

// What RunProgram needs of the application around a wait: the open project and the main window.
class RunProgramHost {
 public:
  virtual ~RunProgramHost() = default;
  virtual bool IsProjectOpen() = 0;
  virtual std::string ProjectName() = 0;
  // False when the user refuses the close.
  virtual bool CloseProject() = 0;
  virtual void OpenProject(const std::string& name) = 0;
  virtual void MinimiseMainWindow() {}
  virtual void RestoreMainWindow() {}
};
// The application installs its host once; without one no project is open.
void SetRunProgramHost(RunProgramHost* host);

inline constexpr int kStillActive = 259;        // exit code reported when not waiting
inline constexpr int kCloseRefused = 1003;      // the project close for the wait was refused

// The text of a start failure: "Cannot execute Command:", the program and parameters, the code.
std::string CannotExecuteText(const std::string& program, const std::string& parameters, int code);

// Starts program (or, without one, the first word of parameters) with the parameters split into
// an argument vector; no shell. Not waiting: exit code 259. Waiting: keeps the calling thread's
// events pumped (plat::PumpEvents) until the program ends, then gives its exit code; a project
// closed for the wait is reopened unless another was opened meanwhile. False with a user text
// when the program cannot be started or the project close was refused.
bool RunProgram(int& exitCode, std::string& errorText, const char* program, const char* parameters,
                bool wait, bool reopen, int showCommand, bool minimise);
// The same with the argument vector as given and the program's working folder (empty: the current one).
bool RunProgramArgs(int& exitCode, std::string& errorText, const std::vector<std::string>& argv,
                    const std::string& workDir, bool wait, bool reopen, bool minimise);

}  // namespace core
