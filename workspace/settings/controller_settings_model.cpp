/*
 * Carries the controller settings from the project through the pages of the sheet and back.
 * ReadControllerSettings makes a snapshot, each page's Start takes its part of it, and the sheet's
 * Ok checks the input and puts a new snapshot together. WriteControllerSettings then compares the
 * old and the new snapshot and writes only what differs. The run mode word is shared by two pages:
 * the autostart bit belongs to Download and the other bits to Run Mode.
 */
#include "controller_settings_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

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
  // strtol stops at the first character that is no digit, and the rest may only be spaces: " 12 "
  // gives 12, while "12a" and an empty text are refused. A number too large for long comes back as
  // the largest long and fails the range test. The result is stored only after all tests.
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
  const auto lines = p.UnreadSettings();
  if (lines.empty()) return s;
  std::string why = "These lines of the controller settings are not read whole:\n";
  for (const auto& l : lines) {
    why += "\n" + l.Shown() + ": " + l.why;
    // The keys are kept so that WriteControllerSettings can tell which changes would replace such
    // a line.
    s.unread.push_back(l.key);
  }
  // The section is marked with the reason only when the guard could read the project file.
  if (s.guard.Read(p.GetFileName())) s.guard.SectionNotWhole(p.SettingsSection(), why);
  return s;
}

// Here a holds the values before the edit and b those after it. Returns true when at least one
// change was written.
bool WriteControllerSettings(core::CProject& p, const ControllerSettings& a, const ControllerSettings& b,
                             unsigned long now) {
  // A project file that takes none of the keys says so once.
  core::WriteFailureScope oneReport;
  // The writes are collected first and run later, because the question below may still remove some
  // of them.
  struct Change {
    std::string key, value;
    std::function<void()> write;
  };
  std::vector<Change> changes;
  auto text = [&](const char* key, const std::string& x, const std::string& y,
                  void (core::CProject::*set)(std::string_view)) {
    // Case does not count as a change: a drive going from "c" to "C" is not written.
    if (!plat::EqualNoCase(x, y)) changes.push_back({key, y, [&p, set, y] { (p.*set)(y); }});
  };
  auto number = [&](const char* key, int x, int y, void (core::CProject::*set)(int)) {
    if (x != y) changes.push_back({key, std::to_string(y), [&p, set, y] { (p.*set)(y); }});
  };
  auto flag = [&](const char* key, bool x, bool y, void (core::CProject::*set)(bool)) {
    if (x != y) changes.push_back({key, y ? "1" : "0", [&p, set, y] { (p.*set)(y); }});
  };
  number("RUN_MODE", a.runMode, b.runMode, &core::CProject::SetRunMode);
  number("ERROR_PRGM", a.errorProgram, b.errorProgram, &core::CProject::SetErrorProgram);
  number("STOP_PRGM", a.stopProgram, b.stopProgram, &core::CProject::SetStopProgram);
  text("EXTERNAL_OUTPUT", a.errorOutput, b.errorOutput, &core::CProject::SetErrorOutput);
  text("EXTERNAL_INPUT", a.runStopInput, b.runStopInput, &core::CProject::SetRunStopInput);
  text("DRIVE_PROJECT", a.projectDrive, b.projectDrive, &core::CProject::SetProjectDrive);
  text("DRIVE_STARTUP", a.startupDrive, b.startupDrive, &core::CProject::SetStartupDrive);
  text("DRIVE_KERNEL", a.kernelDrive, b.kernelDrive, &core::CProject::SetKernelDrive);
  text("KERNEL_COM_PORT", a.kernelComPort, b.kernelComPort, &core::CProject::SetKernelComPort);
  text("KERNEL_PARAMS", a.kernelParams, b.kernelParams, &core::CProject::SetKernelParams);
  // The password lives in the credential store, not in the section.
  if (a.password != b.password) changes.push_back({"", "", [&p, &b] { p.SetPassword(b.password); }});
  flag("DOWNLOAD_SRC", a.downloadSources, b.downloadSources, &core::CProject::SetDownloadSources);
  flag("DOWNLOAD_NEWDRIVERS", a.downloadNewDrivers, b.downloadNewDrivers, &core::CProject::SetDownloadNewDrivers);
  // Two flags share one key, so a change in either writes both through one setter. The value is 1
  // for delete, 2 for stop and 0 for neither; delete wins if both are set.
  if (a.stopPrograms != b.stopPrograms || a.deleteProject != b.deleteProject)
    changes.push_back({"DOWNLOAD_STOP_PROGRAMS", b.deleteProject ? "1" : b.stopPrograms ? "2" : "0",
                       [&p, &b] { p.SetDownloadStopMode(b.stopPrograms, b.deleteProject); }});

  // A line not read whole is replaced only after one question for all of them.
  const auto unread = [&](const Change& c) {
    return std::any_of(a.unread.begin(), a.unread.end(), [&](const std::string& k) { return k == c.key; });
  };
  // Lists the affected lines for the question, for example "RUN_MODE=5, ERROR_PRGM=3".
  std::string replacing;
  for (const Change& c : changes)
    if (unread(c)) replacing += (replacing.empty() ? "" : ", ") + c.key + "=" + c.value;
  if (!replacing.empty()) {
    // MayReplace works on a copy, as the snapshot is const.
    core::FileGuard guard = a.guard;
    // A refusal drops only the changes to lines not read whole; the others are still written.
    if (!guard.MayReplace(p.GetFileName(), "the settings shown (" + replacing + ")"))
      changes.erase(std::remove_if(changes.begin(), changes.end(), unread), changes.end());
  }
  for (const Change& c : changes) c.write();
  // If the refusal removed the last change, the time stamp stays as it was and the result is
  // false.
  if (!changes.empty()) p.SetTimeStamp(now);
  return !changes.empty();
}

// Needs both numbers: "3.7" passes, "3" gives only one and fails, "256.0" and "3.16" are out of
// range.
bool IsAbsoluteOperand(const std::string& text) {
  int byte = -1, bit = -1;
  if (std::sscanf(text.c_str(), "%d.%d", &byte, &bit) != 2) return false;
  return byte >= 0 && byte <= 255 && bit >= 0 && bit <= 15;
}

// Fills two sets of fields: the texts the user edits, and the accepted values that Leave replaces
// once the input is valid.
void RunModePage::Start(const ControllerSettings& s, const std::string& type) {
  qxwx_ = plat::EqualNoCase(type, "QXWX");
  int mode = s.runMode;
  // This type has no use of the reset outputs bit here, so it is dropped on loading and Leave does
  // not set it again.
  if (qxwx_) mode &= ~kRunResetOutputs;
  startStop = mode & kRunStartStop;
  resetPrograms = mode & kRunResetPrograms;
  resetOutputs = mode & kRunResetOutputs;
  errorOutput = mode & kRunErrorOutput;
  errorProgramText = std::to_string(s.errorProgram);
  stopProgramText = std::to_string(s.stopProgram);
  runStopInputText = s.runStopInput;
  errorOutputText = s.errorOutput;
  // The Download page holds the autostart bit, and Ok adds it back.
  runMode = mode & ~kRunAutostart;
  errorProgram = s.errorProgram;
  stopProgram = s.stopProgram;
  runStopInput = s.runStopInput;
  errorOutputOperand = s.errorOutput;
}

// Checks everything before it stores anything, so a refusal leaves the last accepted values in
// place and only sets focus_ to the field at fault. The constants are the ids of the edit fields
// in the window.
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
  // An operand is checked only while its box is on, so a wrong text in a field not in use does not
  // hold the user on the page.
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
  // With the box off the earlier operand is kept, and text typed into the field is not taken.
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
  // Only the choice is closed for these types; the stored drives are still loaded, so Ok returns
  // them as they were.
  enabled = !IsOneOf(type, {"QXW", "QXW2", "QXWX", "TQ0Y"});
  project = s.projectDrive;
  startup = s.startupDrive;
  kernel = s.kernelDrive;
}

void OptionsPage::Start(const ControllerSettings& s, const std::string& type) {
  ports = {"0", "1", "2"};
  portEnabled = !IsOneOf(type, {"QXW", "QXW2", "QXWX"});
  // These types are offered only ports 1 and 2.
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
  // With another method a stored delete flag is cleared at once, so Ok returns it as false even if
  // the page is never opened.
  if (!deleteEnabled) deleteProject = false;
}

// Turning this on turns delete off. Turning it off leaves delete alone, so both can be off but not
// both on through these setters.
void DownloadPage::SetStopPrograms(bool on) {
  stopPrograms = on;
  if (on) deleteProject = false;
}

void DownloadPage::SetDeleteProject(bool on) {
  if (!deleteEnabled) return;
  deleteProject = on;
  if (on) stopPrograms = false;
}

// A start/stop input rules out autostart, which is cleared and locked. Removing the input later
// unlocks the box but does not bring the old value back.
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

// The active page is accepted again without a check, and an index out of range is refused. Only
// Run Mode can refuse to be left. Download is activated on entry, after Leave, so that it follows
// the current start/stop choice.
bool ControllerSettingsSheet::SetActive(int page) {
  if (page < 0 || page >= kPages || page == active_) return page == active_;
  if (active_ == kRunMode && !runMode.Leave()) return false;
  active_ = page;
  if (page == kDownload) download.Activate(runMode.startStop);
  return true;
}

bool ControllerSettingsSheet::Ok() {
  // Runs even when another page is in front, since Run Mode may never have been left and its texts
  // not yet taken.
  if (!runMode.Leave()) {
    active_ = kRunMode;
    return false;
  }
  // The start/stop choice may have changed since Download was last entered. If the page was never
  // shown, autostart keeps its loaded value.
  if (download.shown) download.Activate(runMode.startStop);
  // Starting from the original snapshot carries along what no page edits, such as the unread keys
  // and the guard that the write needs.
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
  // Set only on success; after a refusal the previous result remains.
  result_ = r;
  return true;
}

}  // namespace ws
