/*
 * Joins the download and update windows to the current project, the make, the controller link and
 * the worker thread. Most of the calls are thin forwards, and those that need the project look it
 * up through core::GetProject when they run. The path that matters is CheckProjectForDownload,
 * whose results the caller hands back to StartWorker, which adds what the link and the project say
 * and starts the runner on one finished setup. The local run files Project.RUN, Download.RUN and
 * Update.RUN all lie in the project folder.
 */
#include "download/project_services.h"

#include <filesystem>

#include "make/download_check.h"
#include "make/drvcfg.h"
#include "make/make.h"
#include "core/project.h"
#include "core/util.h"
#include "download/ftp_engine.h"
#include "onlineaccess/interface_ci.h"
#include "plat/files.h"
#include "plat/resources.h"
#include "plat/sound.h"

namespace download {

namespace {
// The run files go by their exact names, as the make writes them.
std::string InFolder(const std::string& name) { return plat::JoinPath(core::GetProject().GetFolder(), name); }
}  // namespace

// RegisterWindowMessage gives the same number for the same string, so the window that wants the
// status message must register the identical name. The two names keep the update's status messages
// apart from the download's.
ProjectServices::ProjectServices(bool update, CInterfaceCI& ci, TransferEngine& engine, plat::HWND window,
                                 PrintFn print, AskFn ask)
    : update_(update), ci_(ci), engine_(engine), window_(window), print_(std::move(print)), ask_(std::move(ask)),
      statusMessage_(plat::RegisterWindowMessage(update ? "ZVK4UpdateMsgWhatName" : "ZVK4DownloadMsgWhatName")) {}

// FileTransferEngine returns one engine for the whole process, so objects built this way share it.
ProjectServices::ProjectServices(bool update, CInterfaceCI& ci, plat::HWND window, PrintFn print, AskFn ask)
    : ProjectServices(update, ci, FileTransferEngine(), window, std::move(print), std::move(ask)) {}

// The worker uses the interface and the engine: it ends before either can go.
ProjectServices::~ProjectServices() {
  // The request comes before the join: without it Join would block until the sequence had run to
  // its own end.
  runner_.RequestCancel();
  runner_.Join();
}

// No separator is added here, so whatever must stand between drive and name has to come with the
// prefix.
std::string ProjectServices::ControllerPath(const std::string& driveProject, const std::string& name) {
  return make::DrivePrefix(driveProject) + name;
}

// The results are copied whatever the check returns, so the caller must look at the return value
// before it relies on them.
int ProjectServices::CheckProjectForDownload(CheckResults& out) {
  const core::CProject& p = core::GetProject();
  make::DownloadOptions o;
  const int r = make::CheckProjectForDownload(p.GetFolder(), p.GetTarget(), p.GetName(), InFolder("Project.RUN"), o);
  out.autostart = o.autostart;
  out.kernelComPort = o.kernelComPort;
  out.stopProject = o.stopProject;
  out.stopPrograms = o.stopPrograms;
  out.drives = o.drives;
  out.boot = o.boot != 0;
  out.downloadSize = o.downloadSize;
  return r;
}

int ProjectServices::MakeProject() { return make::MakeProject(0, window_, plat::WM_COMMAND, plat::IDOK); }
int ProjectServices::GetMakeErrorCount() { return make::GetMakeErrorCount(); }
// A missing key reads as "0", and text without a leading number also gives 0.
int ProjectServices::MakeKey() {
  return static_cast<int>(std::strtol(core::GetProject().GetString("DOWNLOAD", "MAKE", "0").c_str(), nullptr, 10));
}
int ProjectServices::BuildUpdateRunFile() { return make::BuildUpdateRunFile(); }
// With the error_code overload a failed query does not throw and counts as "not there".
bool ProjectServices::DownloadRunExists() {
  std::error_code ec;
  return std::filesystem::exists(InFolder("Download.RUN"), ec);
}
bool ProjectServices::CopyRunFileToDownloadRun() {
  // The run file read whole, then its copy put in place whole, with the run file's time.
  const std::string run = InFolder("Project.RUN"), copy = InFolder("Download.RUN");
  // file-io: ProjectServices::CopyRunFileToDownloadRun
  plat::FileContent c = plat::ReadFileContent(run);
  // Content and time must both be had before anything is written, since the copy is to carry the
  // run file's time and not the moment of copying.
  const std::optional<plat::FileInfo> times = plat::StatFile(run);
  // file-io: ProjectServices::CopyRunFileToDownloadRun
  if (c.data && times && plat::WriteFileAtomic(copy, *c.data)) {
    plat::SetFileMTime(copy, times->mtime);
    return true;
  }
  // A part-written or stale copy would be the next update's base: none at all asks for a download.
  std::error_code ec;
  // file-io: ProjectServices::CopyRunFileToDownloadRun
  std::filesystem::remove(copy, ec);
  return false;
}
void ProjectServices::DeleteUpdateFile() {
  // The error is dropped on purpose: a file that is not there is already the wanted state, and
  // nothing may throw here.
  std::error_code ec;
  // file-io: ProjectServices::DeleteUpdateFile
  std::filesystem::remove(InFolder("Update.RUN"), ec);
}
// "download.wav" of the current folder when it is there; no default sound.
void ProjectServices::PlayDownloadSound() { plat::PlaySoundFileAsync("download.wav"); }
bool ProjectServices::ProjectHasTcpIpDriver() { return make::ProjectHasTcpIpDriver(core::GetProject()); }
int ProjectServices::StartLogin() { return ci_.StartLogin(window_, 0, 1); }
std::string ProjectServices::RemoteKernelPlatform() { return ci_.RemoteKernelPlatform(); }
int ProjectServices::IsInIOMode() { return ci_.IsInIOMode(); }
std::string ProjectServices::RemoteKernelProject() { return ci_.RemoteKernelProject(); }
int ProjectServices::UsedCommPlatform() { return ci_.UsedCommPlatform(); }
void ProjectServices::Logout() { ci_.Logout(); }

// Gathers everything the sequence needs on the calling thread, so that the worker owns its setup
// and does not go back to the project. The link is asked for kernel version and platform here, so
// the login has to come first.
bool ProjectServices::StartWorker(const CheckResults& check) {
  const core::CProject& p = core::GetProject();
  SequenceSetup s;
  s.update = update_;
  // This choice shortens the sequence: over this link the steps for unloading and for the port
  // check are left out.
  s.udpLink = ci_.UsedCommPlatform() == 2;
  s.stopProject = check.stopProject;
  s.stopPrograms = check.stopPrograms;
  s.kernelComPort = check.kernelComPort;
  s.checkDrives = check.drives;
  s.boot = check.boot;
  s.autostart = check.autostart;
  s.newDrivers = p.GetDownloadNewDrivers();
  ci_.RemoteKernelVersion(&s.kernelVersion);
  s.platform = ci_.RemoteKernelPlatform();
  s.platformClass = ci_.RemotePlatformClass();
  s.target = p.GetTarget();
  s.projectFolder = p.GetFolder();
  s.controllerRunFile = ControllerPath(p.GetProjectDrive(), "PROJECT.RUN");
  s.controllerUpdateFile = ControllerPath(p.GetProjectDrive(), "Update.RUN");
  s.pcUpdateFile = InFolder("Update.RUN");
  // This total is what the progress percentage is measured against.
  s.downloadSize = check.downloadSize;
  s.list = ReadDownloadList([&p](const std::string& key) { return p.GetString("DOWNLOAD", key, ""); });
  // The print callback holds this object and runs on the worker thread. That holds only because
  // the destructor joins the worker before the members go.
  return runner_.Start(std::move(s), ci_, engine_, window_, statusMessage_,
                       [this](const std::string& t) { print_(t, false); });
}

// Join is called only once the worker has ended, so it cannot stretch the time limit. After a
// time-out the thread is left running and can be waited for again.
bool ProjectServices::WaitForWorker(unsigned timeoutMs) {
  const bool ended = runner_.WaitForEnd(std::chrono::milliseconds(timeoutMs));
  if (ended) runner_.Join();
  return ended;
}

}  // namespace download
