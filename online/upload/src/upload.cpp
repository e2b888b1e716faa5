/*
 * Fetches the project archive that lies beside the controller's run file and turns it into a new
 * project. UploadProject logs in, derives the archive name from the run file, lets the host run a
 * SourceFetch into a temporary folder, and passes the result to the converter or the zip restore.
 * SourceFetch learns of progress and completion through messages to its own window target, so
 * somebody has to dispatch messages while it runs. The link must outlive the fetch.
 */
#include "upload/upload.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/services.h"
#include "onlineaccess/interface_ci.h"
#include "transfer/ftp.h"

namespace upload {

namespace {

constexpr const char* kNoSource = "Controller does not store any source files.";
constexpr const char* kFailed = "Uploading source files failed.";

// A private folder for the fetched archive: a name of the current folder could be taken or
// planted by someone else.
struct TempArchive {
  // Both stay empty when the folder could not be made; UploadProject takes an empty `folder` as
  // that failure.
  std::string folder, path;
  explicit TempArchive(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvk-upload-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder = pattern, path = folder + "/" + name;
  }
  ~TempArchive() {
    if (folder.empty()) return;
    std::error_code ec;
    // file-io: TempArchive::~TempArchive
    std::filesystem::remove_all(folder, ec);
  }
};

}  // namespace

// "B:\PROJECT.RUN" with ".ZIP" gives "B:\PROJECT.ZIP". A name of four characters or fewer leaves
// just the extension.
std::string ArchiveName(const std::string& runFile, const char* extension) {
  return (runFile.size() > 4 ? runFile.substr(0, runFile.size() - 4) : std::string()) + extension;
}

SourceFetch::SourceFetch(CInterfaceCI& link, std::string controllerFile, std::string pcFile)
    : link_(link), controllerFile_(std::move(controllerFile)), pcFile_(std::move(pcFile)) {
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
}

SourceFetch::~SourceFetch() {
  // Cancel waits for a message to this window, so the window may go only afterwards.
  Cancel();
  plat::DestroyWindowTarget(window_);
}

void SourceFetch::Start() {
  if (started_) return;
  started_ = true;
  const int r = FtpStartTransfer(&link_, pcFile_, controllerFile_, window_, 0, 1, 0);
  // A transfer that started stays open until its completion message; one that failed to start is
  // finished here.
  if (r != kFtpComplete) done_ = true, result_ = r;
}

void SourceFetch::Cancel() {
  if (!started_ || done_) return;
  FtpStopTransfer();
  // The completion is posted to our window; it is the engine's last word on the link.
  for (int i = 0; i < 1000 && !done_; ++i) {
    plat::Message m;
    // Dispatching is what calls OnMessage and sets done_. Without messages the loop lasts about
    // ten seconds.
    if (plat::GetMessage(m, std::chrono::milliseconds(10))) plat::DispatchMessage(m);
    // An engine that has stopped may still have its completion in the queue, so the first 201
    // rounds do not give up.
    if (!FtpIsRunning() && !done_ && i > 200) break;
  }
  if (!done_) done_ = true, result_ = kFtpCancelled;
}

plat::LRESULT SourceFetch::OnMessage(const plat::Message& m) {
  if (m.msg == FtpProgressMessage()) {
    percent_ = static_cast<int>(m.wParam);
  } else if (m.msg == FtpCompleteMessage()) {
    done_ = true;
    result_ = static_cast<int>(m.wParam);
  }
  return 0;
}

bool UploadProject(UploadHost& host, plat::HWND owner, const std::string& connection) {
  CInterfaceCI link(owner, connection);
  host.ClearMessages();
  host.Print("\r\nZVK Project Upload\r\n\r\n", false);
  if (link.StartLogin(owner, 0, 1) != 1) {
    host.Print(std::string("Cannot access controller.") + "\r\n", true);
    return false;
  }
  const std::string runFile = link.RemoteKernelRunFile();
  if (runFile.empty()) {
    const std::string text = "Cannot upload a project.\nController is empty.";
    host.Print(text + "\r\n", true);
    host.Error(text);
    link.Logout();
    return false;
  }
  // One try: the fetch, its report, and the new project from what came.
  auto attempt = [&](const char* extension, bool firstTry, bool v3, bool& missing) -> std::optional<bool> {
    // Declared before the fetch, so it is destroyed after it: the transfer has ended before the
    // folder is removed.
    TempArchive temp(v3 ? "upload.sav" : "upload.zip");
    SourceFetch fetch(link, ArchiveName(runFile, extension), temp.path);
    if (temp.folder.empty()) {
      host.Print(std::string(kFailed) + "\r\n", true);
      host.Error(kFailed);
      return std::nullopt;
    }
    host.RunFetch(fetch);
    const int result = fetch.Done() ? fetch.Result() : kFtpCancelled;
    // Only a missing file leads on to the second kind. An empty result means no archive came;
    // false means one came but no project was made.
    missing = result == kFtpNoSource;
    if (result != kFtpComplete) {
      if (!(missing && firstTry)) {
        const char* text = missing ? kNoSource : kFailed;
        host.Print(std::string(text) + "\r\n", true);
        host.Error(text);
      }
      return std::nullopt;
    }
    const auto name = host.NewProjectName();
    if (!name) return false;
    const bool made = v3 ? host.ConvertV3Project(*name, temp.path) : core::Build().RestoreProjectFromZip(*name, temp.path);
    if (made)
      host.Print("\r\nNew project " + *name + " has been created\r\n", false);
    else
      host.Error("Could not create new project " + *name);
    return made;
  };
  bool missing = false;
  std::optional<bool> made = attempt(".SAV", true, true, missing);
  if (!made && missing) {
    made = attempt(".ZIP", false, false, missing);
  } else if (!made) {
    host.Print(std::string(kFailed) + "\r\n", true);
    host.Error(kFailed);
  }
  link.Logout();
  return made.value_or(false);
}

}  // namespace upload
