#include "core/services.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/process.h>
#include <plat/resources.h>

#include "core/backup.h"
#include "core/project.h"
#include "core/version.h"

namespace core {

namespace {

std::string DefaultUserName() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return {};
}

void InstallDefaults(AppServices& a) {
  a.programDir = [] { return plat::ProgramDir(); };
  a.settingsFile = [] { return plat::JoinPath(App().programDir(), "ZVK.INI"); };
  a.language = [] {
    std::string l = plat::GetProfileString(App().settingsFile(), "PREFERENCES", "LANGUAGE", "GB");
    return l.empty() ? std::string("GB") : l;
  };
  a.languageLetter = [] {
    std::string l = plat::LoadString(6003);
    return l.empty() ? std::string("E") : l;
  };
  // The open project's PREFERENCES win over the program's.
  a.linkSettings = [] {
    LinkSettings s;
    const std::string ini = App().settingsFile();
    const bool open = IsProjectOpen();
    const std::string proj = open ? GetProject().GetFileName() : std::string();
    auto projValue = [&](const char* key) {
      return open ? plat::GetProfileString(proj, "PREFERENCES", key, "") : std::string();
    };
    std::string v = projValue("CI_METHOD");
    if (!v.empty() && plat::GetProfileInt(proj, "PREFERENCES", "CI_METHOD", -1) != -1)
      s.method = static_cast<int>(plat::GetProfileInt(proj, "PREFERENCES", "CI_METHOD", 0));
    else
      s.method = static_cast<int>(plat::GetProfileInt(ini, "PREFERENCES", "CI_METHOD", 0));
    v = projValue("COM_CI_PORT");
    s.port = !v.empty() ? v : plat::GetProfileString(ini, "PREFERENCES", "COM_CI_PORT", "COM1");
    long baud = open ? plat::GetProfileInt(proj, "PREFERENCES", "COM_CI_BAUDRATE", 0) : 0;
    if (baud == 0) {
      long def = open && GetProject().GetTarget() == "QXWX" ? 57600 : 9600;
      baud = plat::GetProfileInt(ini, "PREFERENCES", "COM_CI_BAUDRATE", def);
    }
    s.baud = static_cast<unsigned long>(baud);
    v = projValue("IP_CI_ADDRESS");
    s.address = !v.empty() ? v : plat::GetProfileString(ini, "PREFERENCES", "IP_CI_ADDRESS", "0.0.0.0");
    return s;
  };
  a.productVersion = [] { return std::string(ProductVersion()); };
  a.userName = DefaultUserName;
  a.localTimeNow = [] { return static_cast<long>(std::time(nullptr)); };
  a.messageBox = [](std::string_view text, unsigned flags) { return plat::MessageBox(text, "ZVK", flags); };
  a.messageWindow = [](std::string_view text) { std::cerr << text; };
  a.updateProjectViews = [](int, const ModuleEntry*) {};
  a.isDocumentOpen = [](const std::string&) { return false; };
  a.saveDocument = [](const std::string&) {};
  a.closeDocument = [](const std::string&) {};
  a.renameDocument = [](const std::string&, const std::string&) {};
  a.closeProject = [] {
    GetProject().Close();
    return true;
  };
  a.openProject = [](const std::string& name) { return GetProject().Open(name); };
  a.closeOnlineWindows = [] { return true; };
  a.newAllocList = [] { return std::unique_ptr<ProjectAllocList>(); };
}

struct Registry {
  AppServices app;
  std::unique_ptr<BuildServices> build = std::make_unique<BuildServices>();
  std::unique_ptr<RemoteIoServices> remoteIo = std::make_unique<RemoteIoServices>();
  Registry() { InstallDefaults(app); }
};

Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

AppServices& App() { return Reg().app; }
BuildServices& Build() { return *Reg().build; }
RemoteIoServices& RemoteIo() { return *Reg().remoteIo; }
void SetBuildServices(std::unique_ptr<BuildServices> s) {
  Reg().build = s ? std::move(s) : std::make_unique<BuildServices>();
}
void SetRemoteIoServices(std::unique_ptr<RemoteIoServices> s) {
  Reg().remoteIo = s ? std::move(s) : std::make_unique<RemoteIoServices>();
}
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

bool RemoteIoServices::WriteDefaultImage(const std::string& path) {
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
  return plat::WriteFileAtomic(path, img);
}

void BuildServices::CleanUpProject(const std::string&) {}

bool BuildServices::RestoreProjectFromZip(const std::string& name, const std::string& archive) {
  return UnpackProjectArchive(name, archive, false);
}

std::string BuildServices::FormatIOEntry(const std::string& iod, int sw, int iwOffset, int owOffset) {
  return Format("%s,%d,%d,%d", iod.c_str(), sw, iwOffset, owOffset);
}

std::string ResText(unsigned id, std::string_view english) {
  std::string s = plat::LoadString(id);
  return s.empty() ? std::string(english) : s;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  return out;
}

}  // namespace core
