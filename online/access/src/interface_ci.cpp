/*
 * Keeps one loaded copy of the access library for the whole process and shares it among the window
 * objects. The first constructor loads the file; each constructor that finds it loaded binds the
 * exports into one global table and asks for a connection. Later calls go through that table, with
 * a fixed fallback where a slot is null. A count of live objects decides when the table is cleared
 * and the library unloaded. The static queries read the same globals under the lock, without
 * counting as users.
 */
#include "onlineaccess/interface_ci.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "access/kobalink.h"
#include "core/settings.h"
#include "plat/process.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace {

// Construction and destruction belong to the UI thread; the lock only keeps tests that make
// instances on several threads honest.
std::recursive_mutex g_lock;
// Counts live objects, including those that failed to load, bind or connect, because their
// destructors run too and count down again.
int g_users = 0;
plat::DynamicLibrary* g_library = nullptr;
std::string g_libraryPath;

// A null slot means not bound; the forwarders test theirs and return a fixed value instead. A new
// export needs a slot here, a line in BindAll and a fallback in its forwarder.
struct Exports {
  kobalink::ZVK4CIWindowMsgFn ZVK4CIWindowMsg = nullptr;
  kobalink::ConnectFn Connect = nullptr;
  kobalink::DisconnectFn Disconnect = nullptr;
  kobalink::StartLoginFn StartLogin = nullptr;
  kobalink::LogoutFn Logout = nullptr;
  kobalink::CICommandFn CICommand = nullptr;
  kobalink::CICommandThreadFn CICommandThread = nullptr;
  kobalink::CIBinaryCommandFn CIBinaryCommand = nullptr;
  kobalink::CIBinaryCommandThreadFn CIBinaryCommandThread = nullptr;
  kobalink::LoginResultFn LoginResult = nullptr;
  kobalink::RemoteKernelVersionFn RemoteKernelVersion = nullptr;
  kobalink::TextFn RemoteKernelProject = nullptr;
  kobalink::TextFn RemoteKernelRunFile = nullptr;
  kobalink::TextFn RemoteKernelPlatform = nullptr;
  kobalink::IntFn PasswordUsed = nullptr;
  kobalink::IntFn IsLockedByPassword = nullptr;
  kobalink::IntFn MayUseBinaryFileCommands = nullptr;
  kobalink::IntFn GetActivityLEDState = nullptr;
  kobalink::IntFn RemoteCIState = nullptr;
  kobalink::GetBinaryReceiveBufferFn GetBinaryReceiveBuffer = nullptr;
  kobalink::IntFn CanTransferFiles = nullptr;
  kobalink::IntFn CanForceOperands = nullptr;
  kobalink::IntFn CanDoBreakPoints = nullptr;
  kobalink::IntFn IsInIOMode = nullptr;
  kobalink::FileTransferStartFn FileTransferStart = nullptr;
  kobalink::IntFn FileTransferCancel = nullptr;
  kobalink::IntFn UsedCommPlatform = nullptr;
  kobalink::IntFn IsActive = nullptr;
  kobalink::LongFn RemoteProjectBuildDate = nullptr;
};
Exports g_fn;
int g_bound = 0;

constexpr unsigned kMsgIncomplete = 5181, kMsgBusy = 5182, kMsgBadParameter = 5183, kMsgNoPort = 5184,
                   kMsgUnexpected = 5185, kMsgNoLibrary = 5186, kMsgNoLinkMethod = 5188;

void RegisterTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The text of kMsgUnexpected serves later as a printf format with one unsigned argument, so it
    // must keep exactly one %u.
    plat::RegisterStrings(plat::Language::English,
                          {{kMsgIncomplete, "Incomplete communication library\n  (Kobalink.DLL)."},
                           {kMsgBusy, "Kobalink library is busy."},
                           {kMsgBadParameter, "Invalid parameter passed to Kobalink library."},
                           {kMsgNoPort, "Kobalink library could not open communication port."},
                           {kMsgUnexpected, "Kobalink library: unexpected error %u."},
                           {kMsgNoLibrary, "Cannot load communication library\n  (Kobalink.DLL)."},
                           {kMsgNoLinkMethod,
                            "The link of the preferences is neither RS232 nor TCP/IP. A modem cannot be used: "
                            "there is no telephony service on this PC.\nChoose \"use RS232\" or \"use TCP/IP\" "
                            "under Extras > Preferences > Communication."}});
  });
}

void ShowError(const std::string& text) { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }

// Keeps the first candidate that loads and hands the object over to g_library; with none it is
// deleted. Folder and suffix are read anew on each call, so a changed setting takes effect once
// the last window has gone and a new one loads.
bool LoadLibrary() {
  std::string folder = core::ProgramFolder();
  std::string suffix = core::ProgramSettings().GetResourceDll();
  auto lib = new plat::DynamicLibrary;
  std::vector<std::string> tries;
  // With the suffix DEU this tries KobalinkDEU.so first; the plain file is the fallback.
  if (!suffix.empty()) tries.push_back(folder + "/Kobalink" + suffix + ".so");
  tries.push_back(folder + "/" + kobalink::kLibraryFile);
  for (const auto& path : tries) {
    // A suffix carrying a separator would leave the program folder.
    if (path.find("..") != std::string::npos) continue;
    if (lib->Load(path)) {
      g_library = lib;
      g_libraryPath = path;
      return true;
    }
  }
  delete lib;
  return false;
}

template <class F>
bool Bind(F& slot, const char* name) {
  // Written even when the name is missing, so a failed lookup leaves null and not an older
  // pointer.
  slot = g_library->Get<F>(name);
  if (slot == nullptr) return false;
  ++g_bound;
  return true;
}

// Binds in the library's order; the first missing name stops, the ones before it stay bound.
bool BindAll() {
  // Restarting at zero keeps the count right when a second window binds the same library: 29
  // again, not 58. The chain stops at the first false, so with StartLogin, the fourth name,
  // missing it ends at 3.
  g_bound = 0;
  return Bind(g_fn.ZVK4CIWindowMsg, "ZVK4CIWindowMsg") && Bind(g_fn.Connect, "Connect") &&
         Bind(g_fn.Disconnect, "Disconnect") && Bind(g_fn.StartLogin, "StartLogin") &&
         Bind(g_fn.Logout, "Logout") && Bind(g_fn.CICommand, "CICommand") &&
         Bind(g_fn.CICommandThread, "CICommandThread") && Bind(g_fn.CIBinaryCommand, "CIBinaryCommand") &&
         Bind(g_fn.CIBinaryCommandThread, "CIBinaryCommandThread") && Bind(g_fn.LoginResult, "LoginResult") &&
         Bind(g_fn.RemoteKernelVersion, "RemoteKernelVersion") &&
         Bind(g_fn.RemoteKernelProject, "RemoteKernelProject") &&
         Bind(g_fn.RemoteKernelRunFile, "RemoteKernelRunFile") &&
         Bind(g_fn.RemoteKernelPlatform, "RemoteKernelPlatform") && Bind(g_fn.PasswordUsed, "PasswordUsed") &&
         Bind(g_fn.IsLockedByPassword, "IsLockedByPassword") &&
         Bind(g_fn.MayUseBinaryFileCommands, "MayUseBinaryFileCommands") &&
         Bind(g_fn.GetActivityLEDState, "GetActivityLEDState") && Bind(g_fn.RemoteCIState, "RemoteCIState") &&
         Bind(g_fn.GetBinaryReceiveBuffer, "GetBinaryReceiveBuffer") &&
         Bind(g_fn.CanTransferFiles, "CanTransferFiles") && Bind(g_fn.CanForceOperands, "CanForceOperands") &&
         Bind(g_fn.CanDoBreakPoints, "CanDoBreakPoints") && Bind(g_fn.IsInIOMode, "IsInIOMode") &&
         Bind(g_fn.FileTransferStart, "FileTransferStart") &&
         Bind(g_fn.FileTransferCancel, "FileTransferCancel") && Bind(g_fn.UsedCommPlatform, "UsedCommPlatform") &&
         Bind(g_fn.IsActive, "IsActive") && Bind(g_fn.RemoteProjectBuildDate, "RemoteProjectBuildDate");
}

// The export receives only the pointer, so width has to cover the longest text it writes. The
// extra last byte is set to zero after the call, which ends the string even if the text fills the
// whole width.
std::string ReadText(kobalink::TextFn fn, std::size_t width) {
  if (fn == nullptr) return {};
  std::vector<char> buf(width + 1, '\0');
  fn(buf.data());
  buf[width] = '\0';
  return std::string(buf.data());
}

}  // namespace

CInterfaceCI::CInterfaceCI(plat::HWND owner, const std::string& connection) : owner_(owner) {
  RegisterTexts();
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Counted before anything can fail: the early returns below still leave a finished object whose
  // destructor counts down.
  bool others = g_users++ > 0;
  // Only the first window searches for the file. If that failed, later ones repeat the message
  // without another try, until the count has gone back to zero.
  if (others && g_library == nullptr) {
    ShowError(plat::LoadString(kMsgNoLibrary));
    return;
  }
  if (!others && !LoadLibrary()) {
    ShowError(plat::LoadString(kMsgNoLibrary));
    return;
  }
  // Every window binds again, so an incomplete library is reported by each and none connects.
  if (!BindAll()) {
    // The library stays loaded and connectResult_ keeps its initial 2, so the destructor unloads
    // it in turn but does not call Disconnect.
    ShowError(plat::LoadString(kMsgIncomplete));
    return;
  }
  // Called for each window, also when the link is already up, so that each success is matched by
  // one Disconnect. A result of 2 equals the initial value, so ConnectResult alone does not tell a
  // refused text from a Connect that never ran.
  connectResult_ = g_fn.Connect(owner, connection.c_str());
  switch (connectResult_) {
    case 0:
      break;
    case 1:
      ShowError(plat::LoadString(kMsgBusy));
      break;
    case 2:
      // No connection text: the method is the modem (or none), which says more than the parameter.
      ShowError(connection.empty() ? plat::LoadString(kMsgBadParameter) + "\n\n" + plat::LoadString(kMsgNoLinkMethod)
                                   : plat::LoadString(kMsgBadParameter));
      break;
    case 3:
      ShowError(plat::LoadString(kMsgNoPort));
      break;
    default: {
      // A negative code shows up as a large number through the cast: -1 becomes 4294967295 with a
      // 32-bit unsigned. snprintf cuts the text off at 199 characters.
      char text[200];
      std::snprintf(text, sizeof text, plat::LoadString(kMsgUnexpected).c_str(),
                    static_cast<unsigned>(connectResult_));
      ShowError(text);
    }
  }
}

CInterfaceCI::~CInterfaceCI() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // A window whose Connect was refused holds no reference, so disconnecting for it would drop one
  // that belongs to another window. It calls into the library and so has to come before the
  // unloading.
  if (connectResult_ == 0 && g_fn.Disconnect != nullptr) g_fn.Disconnect();
  if (--g_users == 0) {
    // The slots point into the library, so they are cleared before it is deleted; the held-link
    // queries then see null and not a stale address.
    g_fn = Exports{};
    g_bound = 0;
    delete g_library;
    g_library = nullptr;
    g_libraryPath.clear();
  }
}

// This and the forwarders below take no lock. They rely on their own object being counted, since
// the table is cleared only when the count reaches zero.
int CInterfaceCI::StartLogin(plat::HWND window, plat::ThreadId thread, int flags) {
  return g_fn.StartLogin ? g_fn.StartLogin(window, thread, flags) : -1;
}
void CInterfaceCI::Logout() {
  if (g_fn.Logout) g_fn.Logout();
}
int CInterfaceCI::IsActive() { return g_fn.IsActive ? g_fn.IsActive() : 0; }
long CInterfaceCI::RemoteProjectBuildDate() { return g_fn.RemoteProjectBuildDate ? g_fn.RemoteProjectBuildDate() : 0; }
unsigned CInterfaceCI::CIWindowMsg() {
  return g_fn.ZVK4CIWindowMsg ? g_fn.ZVK4CIWindowMsg() : static_cast<unsigned>(-1);
}
int CInterfaceCI::UsedCommPlatform() { return g_fn.UsedCommPlatform ? g_fn.UsedCommPlatform() : 0; }
std::string CInterfaceCI::RemoteKernelPlatform() { return ReadText(g_fn.RemoteKernelPlatform, 100); }
std::string CInterfaceCI::RemoteKernelVersion(int* number) {
  // With the export unbound the caller's number is left as it was, not set to 0.
  if (g_fn.RemoteKernelVersion == nullptr) return {};
  char buf[101] = {};
  int n = 0;
  g_fn.RemoteKernelVersion(buf, &n);
  if (number != nullptr) *number = n;
  buf[100] = '\0';
  return buf;
}
std::string CInterfaceCI::RemoteKernelProject() { return ReadText(g_fn.RemoteKernelProject, 100); }
std::string CInterfaceCI::RemoteKernelRunFile() { return ReadText(g_fn.RemoteKernelRunFile, 300); }
// Unlike its neighbours this falls back to 1: without an answer the controller counts as locked.
int CInterfaceCI::IsLockedByPassword() { return g_fn.IsLockedByPassword ? g_fn.IsLockedByPassword() : 1; }
int CInterfaceCI::MayUseBinaryFileCommands() {
  return g_fn.MayUseBinaryFileCommands ? g_fn.MayUseBinaryFileCommands() : 0;
}
int CInterfaceCI::GetActivityLEDState() { return g_fn.GetActivityLEDState ? g_fn.GetActivityLEDState() : 0; }
int CInterfaceCI::GetBinaryReceiveBuffer(int ignored, unsigned char* dst, int* length, std::uint16_t* value) {
  return g_fn.GetBinaryReceiveBuffer ? g_fn.GetBinaryReceiveBuffer(ignored, dst, length, value) : 0;
}
int CInterfaceCI::CICommand(plat::HWND window, std::uint32_t cookie, const char* command, std::uint32_t timeoutMs,
                            const char* echo) {
  if (g_fn.CICommand == nullptr) return 2;
  // Only a null echo is replaced by the command; an empty string is passed on as given.
  return g_fn.CICommand(window, cookie, command, timeoutMs, echo != nullptr ? echo : command);
}
int CInterfaceCI::CICommandThread(plat::ThreadId thread, std::uint32_t cookie, const char* command,
                                  std::uint32_t timeoutMs, const char* echo) {
  if (g_fn.CICommandThread == nullptr) return 2;
  return g_fn.CICommandThread(thread, cookie, command, timeoutMs, echo != nullptr ? echo : command);
}
int CInterfaceCI::CIBinaryCommandThread(plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data,
                                        int length, std::uint32_t timeoutMs, const unsigned char* echo,
                                        int echoLength) {
  if (g_fn.CIBinaryCommandThread == nullptr) return 2;
  return g_fn.CIBinaryCommandThread(thread, cookie, data, length, timeoutMs, echo, echoLength);
}
int CInterfaceCI::CanTransferFiles() { return g_fn.CanTransferFiles ? g_fn.CanTransferFiles() : 0; }
int CInterfaceCI::CanForceOperands() { return g_fn.CanForceOperands ? g_fn.CanForceOperands() : 0; }
int CInterfaceCI::CanDoBreakPoints() { return g_fn.CanDoBreakPoints ? g_fn.CanDoBreakPoints() : 0; }
int CInterfaceCI::IsInIOMode() { return g_fn.IsInIOMode ? g_fn.IsInIOMode() : 0; }
int CInterfaceCI::FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc) {
  return g_fn.FileTransferStart ? g_fn.FileTransferStart(requester, pcFile, remoteFile, toPc) : 4;
}
void CInterfaceCI::FileTransferCancel() {
  if (g_fn.FileTransferCancel) g_fn.FileTransferCancel();
}

// Sends through the same export as CICommand, with a fixed limit of 9000 ms and the command itself
// as echo.
int CInterfaceCI::TerminalCommand(plat::HWND window, std::uint32_t cookie, const char* command) {
  if (g_fn.CICommand == nullptr) return 2;
  return g_fn.CICommand(window, cookie, command, 9000, command);
}

// Compares whole words without regard to case: qxw2 gives 0, but QXW3 matches no entry and falls
// through to 1.
int PlatformClassOf(const std::string& platform) {
  if (plat::EqualNoCase(platform, "TQ1Y") || plat::EqualNoCase(platform, "TQ2Y")) return 1;
  for (const char* w : {"TQ0Y", "QXW", "QXW2", "QXWX"})
    if (plat::EqualNoCase(platform, w)) return 0;
  return 1;
}

// An unbound export yields an empty word and so class 1.
int CInterfaceCI::RemotePlatformClass() { return PlatformClassOf(RemoteKernelPlatform()); }

// Asks only what is already loaded and leaves g_users alone, so a query neither loads the library
// nor keeps it longer. The lock prevents its deletion between the test and the call.
int CInterfaceCI::HeldCommPlatform() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_library != nullptr && g_fn.UsedCommPlatform != nullptr ? g_fn.UsedCommPlatform() : 0;
}
int CInterfaceCI::HeldLinkIsActive() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_library != nullptr && g_fn.IsActive != nullptr ? g_fn.IsActive() : 0;
}

bool CInterfaceCI::LibraryLoaded() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_library != nullptr;
}
int CInterfaceCI::UserCountForTesting() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_users;
}
int CInterfaceCI::BoundExportsForTesting() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_bound;
}
std::string CInterfaceCI::LoadedLibraryPathForTesting() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_libraryPath;
}
