// The make: compiles the selected modules that are out of date, links them with the IO scan
// tables and the driver data into Project.RUN, writes Startup.BAT, the DOWNLOAD section of the
// project file and Project.ZIP. One make at a time, on a worker thread of its own.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <plat/messages.h>

#include "make/runfile.h"

namespace make {

inline constexpr std::size_t kUseMapSize = 27298;
inline constexpr std::size_t kUseMapProgramFlags = 23072;  // 64 u16 flags: program n is started
inline constexpr std::size_t kMaxScanCommands = 1000;
inline constexpr int kMaxDrivers = 10;
inline constexpr int kFieldbusDriverNo = 0;
inline constexpr int kRemoteIoDriverNo = 49;

// Linker error numbers (texts in ErrorLnk.txt).
enum LinkError : int {
  kLinkOk = 0,
  kLinkCannotOpen = 1,
  kLinkWriteFailed = 2,
  kLinkShortObject = 3,
  kLinkBadHeader = 7,
  kLinkProgramTwice = 8,
  kLinkCmpTwice = 9,
  kLinkCfmTwice = 10,
  kLinkModuleTooLarge = 11,  // more than a record's 16-bit length can carry
  kLinkProgramNumber = 20,
  kLinkCmpNumber = 21,
  kLinkCfmNumber = 22,
  kLinkNoFieldbusConfig = 25,
  kLinkFieldbusSlave = 26,  // a slave number outside the 100-entry table
  kLinkUnknownKind = 40,
};

struct ScanCommand {
  std::uint16_t opcode = 0;
  std::uint32_t op1 = 0;
  std::uint16_t op2 = 0;
};

struct DriverEntry {
  std::string name;
  int number = -1;
  std::string uses;
  std::vector<int> usedNumbers;
  std::vector<std::string> startupLines;
  std::vector<std::vector<std::string>> commands;  // argument vectors, macros expanded per word
  std::vector<std::string> commandTexts;           // the commands as the script gives them, expanded
  std::string errorFile;
  std::vector<std::string> linkFiles;
  std::vector<std::string> loadFiles;
};

// The process-wide make state. It belongs to the make thread while a make runs and stays filled
// afterwards.
struct MakeState {
  std::string programDir, projectsDir, projectFolder, projectFile, runFile, projectName, target, runtimeDir;
  std::string startupDrive, projectDrive, kernelDrive;

  int errors = 0;
  int warnings = 0;
  bool buildAll = false;
  bool ioTablePresent = false;
  bool moduleLinked = false;
  bool moduleSelected = false;  // a module was selected for the run file (linked, or its failure said)
  bool program0Linked = false;
  bool fieldbusLoaded = false;
  std::string fieldbusProblem;  // why a configuration that is there was not read
  std::string drives;
  std::uint32_t downloadSize = 0;
  std::time_t makeTime = 0;

  plat::HWND window = 0;
  unsigned message = 0;
  plat::WPARAM wParam = 0;

  std::array<std::uint16_t, 64> programLinked{};
  std::array<std::uint16_t, 100> cmpLinked{};
  std::array<std::uint16_t, 100> cfmLinked{};
  std::vector<std::uint8_t> useMap = std::vector<std::uint8_t>(kUseMapSize);
  std::array<std::uint16_t, 100> cmpCalled{};
  std::array<std::uint16_t, 100> cfmCalled{};
  std::array<std::array<std::uint8_t, 4>, 100> fieldbus{};
  std::vector<ScanCommand> inputScan, outputScan;
  std::vector<DriverEntry> drivers;
  std::array<std::uint16_t, 16> runMode{};
  std::vector<std::string> sideFiles;
  std::string linkWhy;  // the object file of the last link, and why it could not be read
  // DOWNLOAD keys in the order written; flushed to the project file as one section.
  std::vector<std::pair<std::string, std::string>> download;

  RunFileWriter run;

  void Clear();
  void Error(std::string_view text);               // counts one error, posts the text in bold
  void Warning(std::string_view text);             // counts one warning, posts in bold
  void SetDownload(const std::string& key, const std::string& value);
  void AddCheckDrive(std::string_view drive);
  // A name in the project folder, matched without regard to case; the folder is listed once per
  // make, since a large project would otherwise be listed for every file it names.
  std::string InProject(const std::string& name);
};

MakeState& GetMakeState();

// 1 when the make thread was started. With a window, (message, wParam, 0) is posted to it when
// the make has finished its work, provided the window still exists.
int MakeProject(int build, plat::HWND window, unsigned message, plat::WPARAM wParam);
// Nonzero from the start of the thread until its last step.
unsigned long IsMakeRunning();
int GetMakeErrorCount();
// Waits for a running make to finish (for callers that must not race it, and for tests).
void WaitForMake();

// Steps of the make, for the thread and for tests that drive one step on a prepared state.
int LinkModule(const std::string& objectName);
// The same for the object at path (the make has resolved its name already).
int LinkModule(const std::string& objectName, const std::string& path);
// The number range of a module kind letter (P, B, F): 0 or the link error.
int ModuleNumberError(char letter, int number);
// The checks of a module object's header: 0 with its language and size (header and code), or the
// link error.
int CheckObjectHeader(const std::uint8_t* header, unsigned& language, long& moduleSize);
void ReadIOScanScript(int pass, std::string_view module, std::string_view rest);
void BuildIOScanTables();
void ProcessDriverScript(const std::string& name);
void ReadDriverList();
// Replaces the macros in place; false (and one error) when "<<<" or ">>>" is left.
bool ExpandDriverMacros(std::string& text, const std::vector<std::pair<std::string, std::string>>& macros);
void AppendFileRecord(const std::string& path, int driverNo, int slot);

// A controller path prefix: "B" -> "B:\", "B:" -> "B:\" ... a longer text gets a "\".
std::string DrivePrefix(std::string text);
// Parses "%d.%d" of a run/stop input or error output: operand 0-255, bit 0-15.
bool ParseBitOperand(std::string_view text, int& operand, int& bit);

}  // namespace make
