// Controller types and their runtime folders: driver scripts (*.dmk), IO module definitions
// (*.iod), editable driver options and the files a driver script installs.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Every list that offers a type uses this order.
inline constexpr std::array<const char*, 6> kControllerTypes = {"QXW2", "QXW", "QXWX", "TQ0Y", "TQ1Y", "TQ2Y"};
std::string GetControllerTypeName(std::string_view type);

struct DriverScript {
  int driverNo = -1;
  std::string name;         // file name without extension, in capitals
  std::string description;
  std::string usedDriver = "-";
};

struct IOModuleDef {
  int iwSize = -1;
  int owSize = -1;
  int inputs = 0;
  int outputs = 0;
  std::array<std::uint32_t, 256> switchTable{};
  int switchCount = 0;  // 0: no table, any position is accepted
  std::string name;     // file name with extension, in capitals
  std::string description;
  // A switch position the module accepts.
  bool AcceptsSwitch(int pos) const;
};

enum DriverOptionType : int {
  kOptYesNo = 0,
  kOptTextLength = 1,
  kOptDec = 2,
  kOptHex = 3,
  kOptText = 4,
  kOptList = 5,
  kOptStatic = 6,
  kOptPlain = 7,  // an unknown type word: shown as plain text
};

struct DriverOption {
  int type = kOptPlain;
  std::string key;
  std::string label;
  std::string defaultValue;
  std::string value;
  std::string limits;
  std::uint16_t controlId = 0;
};

// "<program folder>/RUNTIME.<type>/<file>"; the folder alone for an empty file name.
std::string GetRuntimeDir(std::string_view type);
std::string GetRuntimeFilePath(std::string_view fileName, std::string_view type);
std::string GetDriverScriptPath(std::string_view driverName, std::string_view type);

// A served type occurs in the script's TARGET text, case kept.
bool DriverServesTarget(std::string_view targetText, std::string_view type);

std::unique_ptr<DriverScript> LoadDriverScript(std::string_view fileName, std::string_view type);
void LoadDriverScripts(std::string_view type);
void FreeDriverScripts();
DriverScript* GetDriverScript(int index);
int GetDriverScriptCount();
DriverScript* FindDriverScript(std::string_view name);
std::unique_ptr<DriverOption> LoadDriverOption(std::string_view driverName, std::string_view type, int n);
// Reads the control description of an option ("KEY \"default\" $TYPE[limits]").
void ParseDriverControl(std::string_view ctrl, DriverOption& opt);

struct NeededFile {
  std::string file;
  std::string destination;
  bool end() const { return file.empty(); }
};
NeededFile GetDriverNeededFile(const std::string& scriptPath, int n, std::string_view type);
// type empty: install the needed files and tools only.
bool InstallDriverScript(const std::string& scriptPath, std::string_view type);
// A script may add commands to the Extras menu: when it has tools they are shown ("caption:
// call" each) and the user decides; true to go on with the install.
bool ConfirmDriverScriptTools(const std::string& scriptPath);
bool DeleteDriverScript(std::string_view driverName, std::string_view type);
bool ExportDriverScript(std::string_view driverName, const std::string& destScriptPath, std::string_view type);

std::unique_ptr<IOModuleDef> ParseIOModuleDefinition(std::string_view text);
// Why the bytes of an IO module definition are not a whole text file, empty when they are: every
// line of one ends with its line end, so a last line without it was cut short.
std::string IOModuleDefinitionTextFault(std::string_view text);
std::unique_ptr<IOModuleDef> LoadIOModuleDefinition(std::string_view fileName, std::string_view type);
void LoadIOModuleDefinitions(std::string_view type);
// Why the definition of that name (file name with extension) is not in the list: it could not be
// read when the list was filled (the file and the reason), or no such file is installed.
std::string IOModuleDefinitionMissingReason(std::string_view name, std::string_view type);
void FreeIOModuleDefinitions();
IOModuleDef* GetIOModuleDefinition(int index);
int GetIOModuleDefinitionCount();
IOModuleDef* FindIOModuleDefinition(std::string_view name);
bool InstallIOModuleDefinition(const std::string& sourcePath, std::string_view type);
bool DeleteIOModuleDefinition(std::string_view fileName, std::string_view type);
bool ExportIOModuleDefinition(std::string_view fileName, const std::string& destPath, std::string_view type);

// OEM (code page 850) text to the ANSI code page (1252) and back, one table both ways;
// characters without a match become "?".
std::string OemToAnsi(std::string_view oem);
std::string AnsiToOem(std::string_view ansi);

}  // namespace core
