// The Controller Settings sheet without its window: the values of the open project's controller
// settings, the five pages' rules (Run Mode, Drives, Options, Password, Download), the page-leave
// check and the write-back after OK with the project's change mark.
#pragma once
#include <string>
#include <vector>

#include "core/file_guard.h"

namespace core {
class CProject;
}

namespace ws {

struct ControllerSettings {
  int errorProgram = 0;
  int stopProgram = 0;
  int runMode = 12;
  std::string errorOutput = "0.0";
  std::string runStopInput = "0.0";
  std::string projectDrive = "C";
  std::string startupDrive = "C";
  std::string kernelDrive = "A";
  std::string kernelComPort = "1";
  std::string kernelParams;
  std::string password;
  bool downloadSources = false;
  bool downloadNewDrivers = true;
  bool stopPrograms = false;
  bool deleteProject = false;
  // Keys of the section that were not read whole, and how the file was read: said when read, and
  // written over only after the user agreed (the project file then kept beside it).
  std::vector<std::string> unread;
  core::FileGuard guard;
};

ControllerSettings ReadControllerSettings(const core::CProject& project);
// Writes what differs from before (texts without regard to case, the password exactly) and then
// the change mark now; true when anything was written. A key not read whole is written only after
// the user agreed; with No it stays as it is and the other changes are written.
bool WriteControllerSettings(core::CProject& project, const ControllerSettings& before,
                             const ControllerSettings& after, unsigned long now);

// "byte.bit": byte 0 to 255, bit 0 to 15; what follows the two numbers is not looked at.
bool IsAbsoluteOperand(const std::string& text);

// Run mode bits of the pages.
inline constexpr int kRunAutostart = 1, kRunStartStop = 2, kRunResetPrograms = 4, kRunResetOutputs = 8,
                     kRunErrorOutput = 16;

class RunModePage {
 public:
  void Start(const ControllerSettings& s, const std::string& type);
  // The controls: check boxes and the texts of the four edits.
  bool startStop = false, resetPrograms = false, resetOutputs = false, errorOutput = false;
  std::string errorProgramText, stopProgramText, runStopInputText, errorOutputText;
  bool ResetOutputsEnabled() const { return !qxwx_; }
  bool RunStopInputEnabled() const { return startStop; }
  bool ErrorOutputEnabled() const { return errorOutput; }

  // Taking over the values: false keeps the page (the message was shown); Focus() names the edit.
  bool Leave();
  int Focus() const { return focus_; }
  // The run mode without bit 0 and the texts taken over.
  int runMode = 0;
  int errorProgram = 0, stopProgram = 0;
  std::string runStopInput, errorOutputOperand;

 private:
  bool qxwx_ = false;
  int focus_ = 0;
};

struct DrivesPage {
  static const std::vector<std::string>& Letters();
  bool enabled = true;
  std::string project, startup, kernel;
  void Start(const ControllerSettings& s, const std::string& type);
};

struct OptionsPage {
  std::vector<std::string> ports;
  bool portEnabled = true;
  std::string port, params;
  void Start(const ControllerSettings& s, const std::string& type);
};

struct DownloadPage {
  bool autostart = false, stopPrograms = false, deleteProject = false, sources = false, newDrivers = true;
  bool deleteEnabled = true;
  bool autostartEnabled = true;
  bool shown = false;
  // ciMethod 0 is the serial link: only then may the project be deleted before a download.
  void Start(const ControllerSettings& s, int ciMethod);
  void SetStopPrograms(bool on);
  void SetDeleteProject(bool on);
  // Each activation and the OK after one: Start/Stop Input on the Run Mode page rules out autostart.
  void Activate(bool runModeStartStop);
};

// The sheet: Run Mode, Drives, Options, Password, Download.
class ControllerSettingsSheet {
 public:
  enum Page { kRunMode, kDrives, kOptions, kPassword, kDownload, kPages };
  static const char* PageTitle(int page);

  ControllerSettingsSheet(const ControllerSettings& values, const std::string& type, int ciMethod);

  int Active() const { return active_; }
  // false when the page left refuses (its value stays on it).
  bool SetActive(int page);
  // OK: the active page is taken over first; false keeps the sheet open. Result() is then valid.
  bool Ok();
  const ControllerSettings& Result() const { return result_; }

  RunModePage runMode;
  DrivesPage drives;
  OptionsPage options;
  std::string password;
  DownloadPage download;

 private:
  ControllerSettings start_;
  ControllerSettings result_;
  int active_ = kRunMode;
  bool runModeTaken_ = false;
};

}  // namespace ws
