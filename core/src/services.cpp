/*
 * Keeps one process-wide registry of replaceable application hooks with working defaults, next to
 * a build service object and a remote I/O service object. The first accessor call creates the
 * registry; later calls return references into it. Code elsewhere, such as the tool functions,
 * reaches settings, language and message output through App(), so replacing a hook changes their
 * behaviour too. Project clean-up and restore send their progress and errors through the same
 * message hooks. ResText and Format supply the message texts.
 */
#include "core/services.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/process.h>
#include <plat/resources.h>
#include <plat/text.h>

#include "core/backup.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/settings.h"
#include "core/util.h"
#include "core/version.h"
#include "core/write_failure.h"

namespace core {

namespace {

// An unset or empty USER falls through to the password entry of the real user id; with neither,
// the name is empty.
std::string DefaultUserName() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return {};
}

// Runs inside the construction of the registry, so it may store lambdas that call App() but must
// not call App() itself: that would re-enter the static's initialisation. The lambdas look hooks
// up when they run, so a settingsFile replaced later is used by language and linkSettings too.
void InstallDefaults(AppServices& a) {
  a.programDir = [] { return ProgramFolder(); };
  a.settingsFile = [] { return ProgramSettingsPath(); };
  a.language = [] { return ProgramSettings(App().settingsFile()).GetLanguage(); };
  a.languageLetter = [] {
    std::string l = plat::LoadString(6003);
    return l.empty() ? std::string("E") : l;
  };
  a.linkSettings = [] {
    ProgramSettings ps(App().settingsFile());
    // The project is looked up when the callback runs, so nothing is captured here; nullopt stands
    // for no open project.
    ps.SetOpenProject([]() -> std::optional<OpenProjectInfo> {
      if (!IsProjectOpen()) return std::nullopt;
      return OpenProjectInfo{GetProject().GetFileName(), GetProject().GetTarget(), GetProject().GetName()};
    });
    LinkSettings s;
    int baud = 0;
    ps.GetCIMethod(s.method);
    ps.GetComCIPort(s.port);
    ps.GetComCIBaudrate(baud);
    s.baud = static_cast<unsigned long>(baud);
    ps.GetControllerAddress(s.address);
    return s;
  };
  a.productVersion = [] { return std::string(ProductVersion()); };
  a.userName = DefaultUserName;
  a.localTimeNow = [] { return static_cast<long>(GetLocalTimeNow()); };
  a.messageBox = [](std::string_view text, unsigned flags) { return plat::MessageBox(text, "ZVK", flags); };
  a.messageWindow = [](std::string_view text) { std::cerr << text; };
  // Forwards to whatever messageWindow holds at that moment, so replacing that one hook redirects
  // bold text as well.
  a.messageWindowBold = [](std::string_view text) { App().messageWindow(text); };
  a.updateProjectViews = [](int, const ModuleEntry*) {};
  a.isDocumentOpen = [](const std::string&) { return false; };
  a.saveDocument = [](const std::string&) {};
  a.closeDocument = [](const std::string&) {};
  a.renameDocument = [](const std::string&, const std::string&) {};
  a.updateEditorViews = [] {};
  a.closeProject = [] {
    GetProject().Close();
    return true;
  };
  a.openProject = [](const std::string& name) { return GetProject().Open(name); };
  a.closeOnlineWindows = [] { return true; };
  a.moduleFileInfo = [](const std::string& path, std::string& text) { return GetModuleFileInfo(path, text); };
  // Hands out a null pointer, not an empty list.
  a.newAllocList = [] { return std::unique_ptr<ProjectAllocList>(); };
}

// The constructor body runs after the members are initialised, so both service objects exist
// before the defaults are installed.
struct Registry {
  AppServices app;
  std::unique_ptr<BuildServices> build = std::make_unique<BuildServices>();
  std::unique_ptr<RemoteIoServices> remoteIo = std::make_unique<RemoteIoServices>();
  Registry() { InstallDefaults(app); }
};

// A function-local static is built on first use, which lets initialisers in other source files
// call App() whatever their order.
Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

AppServices& App() { return Reg().app; }
BuildServices& Build() { return *Reg().build; }
RemoteIoServices& RemoteIo() { return *Reg().remoteIo; }
// Null restores the default object. The previous object is destroyed here, so a reference obtained
// earlier from RemoteIo() must not be used afterwards.
void SetRemoteIoServices(std::unique_ptr<RemoteIoServices> s) {
  Reg().remoteIo = s ? std::move(s) : std::make_unique<RemoteIoServices>();
}
// Reassigns the hooks in place, so references from App() stay valid; the build and remote I/O
// objects are left as they are.
void ResetAppServices() { InstallDefaults(Reg().app); }

// Without a catalogue the bus node has no parameters and the system and trace bytes are 0;
// byte lines keep their first byte, so zeros read "00".
RemoteIoServices::DefaultSection RemoteIoServices::NewProjectSection() {
  DefaultSection d;
  d.haveModule = true;
  d.moduleLine = "208,1,8,1,8,-1,-1,\"\"";
  d.params = "00";
  d.idle = "x";
  d.fail = "x";
  d.sysData = "00";
  d.traceParams = "00";
  return d;
}

// The layout is positional: 512 + 512 + 96 + 8 + 8 puts the slot count at offset 1136, and the 4 +
// 64 bytes of the bus node bring the image to 1205 bytes.
std::string RemoteIoServices::DefaultImage() {
  std::string img;
  img.append(512, '\xff');  // idle mask
  img.append(512, '\0');    // idle values
  img.append(96, '\0');     // IW and OW starts
  img.append(8, '\0');      // system parameters
  img.append(8, '\0');      // trace parameters
  img.push_back(1);         // used slots
  // The bus node: code 208, one 8-bit input (1 byte), no outputs, 64 parameter bytes.
  img.push_back(static_cast<char>(208));
  img.push_back(1);
  img.push_back(0);
  img.push_back(64);
  img.append(64, '\0');
  return img;
}

bool BuildServices::CleanUpProject(const std::string& given) {
  Reg().app.messageWindow("\r\nZVK Project Cleanup\r\n\r\n");
  const std::string name = !given.empty() ? given : (IsProjectOpen() ? GetProject().GetName() : std::string());
  // An invalid name leaves the folder and then the file path empty, so it ends in the same error
  // as having no project.
  const std::string folder = IsValidProjectName(name) ? GetProjectFolder(name) : std::string();
  const std::string projectFile = folder.empty() ? std::string() : GetProjectFilePath(name);
  auto isFile = [](const std::string& p) {
    auto fi = p.empty() ? std::nullopt : plat::StatFile(p);
    return fi && !fi->isDir;
  };
  if (!isFile(projectFile)) {
    Reg().app.messageWindow("ERROR: No project open\r\n");
    return false;
  }
  // The module list names the files to remove: one that cannot be read would leave them, while
  // the line below said they went.
  if (const std::string why = ProjectFileFault(projectFile); !why.empty()) {
    Reg().app.messageWindow(Format("ERROR: The module list of %s cannot be read: %s.\r\nNo intermediate files were "
                                   "removed.\r\n",
                                   plat::PathText(projectFile).c_str(), why.c_str()));
    return false;
  }
  // file-io: BuildServices::CleanUpProject
  const std::vector<std::string> doomed = BuildOutputNames(name, true);
  // A failure from here on clears ok but does not stop the work, so the remaining files are still
  // tried.
  bool ok = true;
  {
    CallerReports mine;
    // Cleared first so that the reason reported below belongs to this write and not to an earlier
    // one.
    plat::ClearLastWriteFailure();
    // file-io: BuildServices::CleanUpProject
    if (!plat::WriteProfileString(projectFile, "DOWNLOAD", std::nullopt, std::nullopt)) {
      const plat::WriteFailure& f = plat::LastWriteFailure();
      Reg().app.messageWindow(Format("ERROR: Could not write %s: %s.\r\n", plat::PathText(projectFile).c_str(),
                                     WriteFailureReason(f).c_str()));
      ok = false;
    }
  }
  for (const std::string& f : doomed) {
    auto path = plat::ResolveInDir(folder, f);
    // file-io: BuildServices::CleanUpProject
    if (!path || ::unlink(path->c_str()) == 0 || errno == ENOENT) continue;
    Reg().app.messageWindow(Format("ERROR: Could not remove %s: %s.\r\n", plat::PathText(*path).c_str(),
                                   plat::SystemErrorText(errno).c_str()));
    ok = false;
  }
  Reg().app.messageWindow(ok ? "\r\nRemoved intermediate files from project.\r\n\r\n\r\n\r\n"
                             : "\r\nNot all intermediate files were removed from the project.\r\n\r\n\r\n\r\n");
  return ok;
}

bool BuildServices::RestoreProjectFromZip(const std::string& name, const std::string& archive) {
  // An archive that cannot be opened is said with why, before the caller's word that it failed.
  std::string why;
  const bool ok = UnpackProjectArchive(name, archive, false, &why);
  if (!ok && !why.empty() && Reg().app.messageWindowBold) Reg().app.messageWindowBold("ERROR: " + why + "\r\n");
  return ok;
}

std::string BuildServices::FormatIOEntry(const std::string& iod, int sw, int iwOffset, int owOffset) {
  return Format("%s,%d,%d,%d", iod.c_str(), sw, iwOffset, owOffset);
}

// Callers such as LoadTool pass the result to Format, so a translated text must keep the
// conversions of the English one.
std::string ResText(unsigned id, std::string_view english) {
  std::string s = plat::LoadString(id);
  return s.empty() ? std::string(english) : s;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring pass consumes ap, so the writing pass needs its own copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    // For "Tool %d" with 7, n is 6: the string gets 6 characters and the seventh byte written is
    // the terminator, which lands on the string's own. An error or an empty result skips this and
    // returns an empty string.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  return out;
}

}  // namespace core
