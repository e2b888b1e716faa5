#include "controller_settings_model.h"

#include <cstdio>
#include <cstdlib>

#include "core/project.h"
#include "core/write_failure.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {

namespace {

bool IsOneOf(const std::string& type, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (plat::EqualNoCase(type, w)) return true;
  return false;
}

void Refuse(const std::string& text) { DoMessageBox(text, plat::MB_OK | plat::MB_ICONEXCLAMATION); }

// A program number of the page: an integer from 0 to 63.
bool TakeProgram(const std::string& text, int& out) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p) {
    Refuse("Please enter an integer.");
    return false;
  }
  while (*end == ' ') ++end;
  if (*end != '\0') {
    Refuse("Please enter an integer.");
    return false;
  }
  if (v < 0 || v > 63) {
    Refuse("Please enter an integer between 0 and 63.");
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

}  // namespace

ControllerSettings ReadControllerSettings(const core::CProject& p) {
  ControllerSettings s;
  s.errorProgram = p.GetErrorProgram();
  s.stopProgram = p.GetStopProgram();
  s.runMode = p.GetRunMode();
  s.errorOutput = p.GetErrorOutput();
  s.runStopInput = p.GetRunStopInput();
  s.projectDrive = p.GetProjectDrive();
  s.startupDrive = p.GetStartupDrive();
  s.kernelDrive = p.GetKernelDrive();
  s.kernelComPort = p.GetKernelComPort();
  s.kernelParams = p.GetKernelParams();
  s.password = p.GetPassword();
  s.downloadSources = p.GetDownloadSources();
  s.downloadNewDrivers = p.GetDownloadNewDrivers();
  s.stopPrograms = p.IsStopProgramsDuringDownload();
  s.deleteProject = p.IsDeleteProjectBeforeDownload();
  return s;
}

bool WriteControllerSettings(core::CProject& p, const ControllerSettings& a, const ControllerSettings& b,
                             unsigned long now) {
  // A project file that takes none of the keys says so once.
  core::WriteFailureScope oneReport;
  bool wrote = false;
  auto text = [&](const std::string& x, const std::string& y, void (core::CProject::*set)(std::string_view)) {
    if (plat::EqualNoCase(x, y)) return;
    (p.*set)(y);
    wrote = true;
  };
  auto number = [&](int x, int y, void (core::CProject::*set)(int)) {
    if (x == y) return;
    (p.*set)(y);
    wrote = true;
  };
  auto flag = [&](bool x, bool y, void (core::CProject::*set)(bool)) {
    if (x == y) return;
    (p.*set)(y);
    wrote = true;
  };
  number(a.runMode, b.runMode, &core::CProject::SetRunMode);
  number(a.errorProgram, b.errorProgram, &core::CProject::SetErrorProgram);
  number(a.stopProgram, b.stopProgram, &core::CProject::SetStopProgram);
  text(a.errorOutput, b.errorOutput, &core::CProject::SetErrorOutput);
  text(a.runStopInput, b.runStopInput, &core::CProject::SetRunStopInput);
  text(a.projectDrive, b.projectDrive, &core::CProject::SetProjectDrive);
  text(a.startupDrive, b.startupDrive, &core::CProject::SetStartupDrive);
  text(a.kernelDrive, b.kernelDrive, &core::CProject::SetKernelDrive);
  text(a.kernelComPort, b.kernelComPort, &core::CProject::SetKernelComPort);
  text(a.kernelParams, b.kernelParams, &core::CProject::SetKernelParams);
  if (a.password != b.password) {
    p.SetPassword(b.password);
    wrote = true;
  }
  flag(a.downloadSources, b.downloadSources, &core::CProject::SetDownloadSources);
  flag(a.downloadNewDrivers, b.downloadNewDrivers, &core::CProject::SetDownloadNewDrivers);
  if (a.stopPrograms != b.stopPrograms || a.deleteProject != b.deleteProject) {
    p.SetDownloadStopMode(b.stopPrograms, b.deleteProject);
    wrote = true;
  }
  if (wrote) p.SetTimeStamp(now);
  return wrote;
}

bool IsAbsoluteOperand(const std::string& text) {
  int byte = -1, bit = -1;
  if (std::sscanf(text.c_str(), "%d.%d", &byte, &bit) != 2) return false;
  return byte >= 0 && byte <= 255 && bit >= 0 && bit <= 15;
}

void RunModePage::Start(const ControllerSettings& s, const std::string& type) {
  qxwx_ = plat::EqualNoCase(type, "QXWX");
  int mode = s.runMode;
  if (qxwx_) mode &= ~kRunResetOutputs;
  startStop = mode & kRunStartStop;
  resetPrograms = mode & kRunResetPrograms;
  resetOutputs = mode & kRunResetOutputs;
  errorOutput = mode & kRunErrorOutput;
  errorProgramText = std::to_string(s.errorProgram);
  stopProgramText = std::to_string(s.stopProgram);
  runStopInputText = s.runStopInput;
  errorOutputText = s.errorOutput;
  runMode = mode & ~kRunAutostart;
  errorProgram = s.errorProgram;
  stopProgram = s.stopProgram;
  runStopInput = s.runStopInput;
  errorOutputOperand = s.errorOutput;
}

bool RunModePage::Leave() {
  enum { kErrorProgram = 1065, kStopProgram = 1066, kErrorOutputEdit = 1033, kRunStopEdit = 1031 };
  int ep = 0, sp = 0;
  if (!TakeProgram(errorProgramText, ep)) {
    focus_ = kErrorProgram;
    return false;
  }
  if (!TakeProgram(stopProgramText, sp)) {
    focus_ = kStopProgram;
    return false;
  }
  int mode = 0;
  if (startStop) {
    mode |= kRunStartStop;
    if (!IsAbsoluteOperand(runStopInputText)) {
      Refuse("Invalid absolute operand!");
      focus_ = kRunStopEdit;
      return false;
    }
  }
  if (resetPrograms) mode |= kRunResetPrograms;
  if (resetOutputs && !qxwx_) mode |= kRunResetOutputs;
  if (errorOutput) {
    mode |= kRunErrorOutput;
    if (!IsAbsoluteOperand(errorOutputText)) {
      Refuse("Invalid absolute operand!");
      focus_ = kErrorOutputEdit;
      return false;
    }
  }
  errorProgram = ep;
  stopProgram = sp;
  runMode = mode;
  if (startStop) runStopInput = runStopInputText;
  if (errorOutput) errorOutputOperand = errorOutputText;
  focus_ = 0;
  return true;
}

const std::vector<std::string>& DrivesPage::Letters() {
  static const std::vector<std::string> l = {"A", "B", "C", "D"};
  return l;
}

void DrivesPage::Start(const ControllerSettings& s, const std::string& type) {
  enabled = !IsOneOf(type, {"QXW", "QXW2", "QXWX", "TQ0Y"});
  project = s.projectDrive;
  startup = s.startupDrive;
  kernel = s.kernelDrive;
}

void OptionsPage::Start(const ControllerSettings& s, const std::string& type) {
  ports = {"0", "1", "2"};
  portEnabled = !IsOneOf(type, {"QXW", "QXW2", "QXWX"});
  if (IsOneOf(type, {"TQ1Y", "TQ2Y"})) ports.erase(ports.begin());
  port = s.kernelComPort;
  params = s.kernelParams;
}

void DownloadPage::Start(const ControllerSettings& s, int ciMethod) {
  autostart = s.runMode & kRunAutostart;
  stopPrograms = s.stopPrograms;
  deleteProject = s.deleteProject;
  sources = s.downloadSources;
  newDrivers = s.downloadNewDrivers;
  deleteEnabled = ciMethod == 0;
  if (!deleteEnabled) deleteProject = false;
}

void DownloadPage::SetStopPrograms(bool on) {
  stopPrograms = on;
  if (on) deleteProject = false;
}

void DownloadPage::SetDeleteProject(bool on) {
  if (!deleteEnabled) return;
  deleteProject = on;
  if (on) stopPrograms = false;
}

void DownloadPage::Activate(bool runModeStartStop) {
  shown = true;
  autostartEnabled = !runModeStartStop;
  if (runModeStartStop) autostart = false;
}

const char* ControllerSettingsSheet::PageTitle(int page) {
  static const char* titles[] = {"Run Mode", "Drives", "Options", "Password", "Download"};
  return page >= 0 && page < kPages ? titles[page] : "";
}

ControllerSettingsSheet::ControllerSettingsSheet(const ControllerSettings& values, const std::string& type,
                                                 int ciMethod)
    : start_(values), result_(values) {
  runMode.Start(values, type);
  drives.Start(values, type);
  options.Start(values, type);
  password = values.password;
  download.Start(values, ciMethod);
}

bool ControllerSettingsSheet::SetActive(int page) {
  if (page < 0 || page >= kPages || page == active_) return page == active_;
  if (active_ == kRunMode && !runMode.Leave()) return false;
  active_ = page;
  if (page == kDownload) download.Activate(runMode.startStop);
  return true;
}

bool ControllerSettingsSheet::Ok() {
  if (!runMode.Leave()) {
    active_ = kRunMode;
    return false;
  }
  if (download.shown) download.Activate(runMode.startStop);
  ControllerSettings r = start_;
  r.runMode = runMode.runMode | (download.autostart ? kRunAutostart : 0);
  r.errorProgram = runMode.errorProgram;
  r.stopProgram = runMode.stopProgram;
  r.runStopInput = runMode.runStopInput;
  r.errorOutput = runMode.errorOutputOperand;
  r.projectDrive = drives.project;
  r.startupDrive = drives.startup;
  r.kernelDrive = drives.kernel;
  r.kernelComPort = options.port;
  r.kernelParams = options.params;
  r.password = password;
  r.stopPrograms = download.stopPrograms;
  r.deleteProject = download.deleteProject;
  r.downloadSources = download.sources;
  r.downloadNewDrivers = download.newDrivers;
  result_ = r;
  return true;
}

}  // namespace ws
