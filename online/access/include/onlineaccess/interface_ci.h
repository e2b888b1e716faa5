// ZVK's binding of the access library Kobalink. The library is loaded by absolute path from the
// program folder by the first instance and freed by the last; every instance holds one reference
// of the shared link. Forwarders return safe values when the library or an export is missing, so
// a window works without a library and simply sees no controller.
#pragma once
#include <cstdint>
#include <string>

#include "plat/messages.h"

class CInterfaceCI {
 public:
  // Loads and binds (first instance), then connects the owner with the connection text
  // ("COM1 9600", "TCPIP 10.1.1.5"). Failures are shown as message boxes and leave a working
  // object whose commands report 2.
  CInterfaceCI(plat::HWND owner, const std::string& connection);
  ~CInterfaceCI();
  CInterfaceCI(const CInterfaceCI&) = delete;
  CInterfaceCI& operator=(const CInterfaceCI&) = delete;

  int ConnectResult() const { return connectResult_; }
  plat::HWND Owner() const { return owner_; }

  int StartLogin(plat::HWND window, plat::ThreadId thread, int flags);
  void Logout();
  int IsActive();
  long RemoteProjectBuildDate();
  unsigned CIWindowMsg();
  int UsedCommPlatform();
  std::string RemoteKernelPlatform();
  std::string RemoteKernelVersion(int* number);
  std::string RemoteKernelProject();
  std::string RemoteKernelRunFile();
  int IsLockedByPassword();
  int MayUseBinaryFileCommands();
  int GetActivityLEDState();
  int GetBinaryReceiveBuffer(int ignored, unsigned char* dst, int* length, std::uint16_t* value);
  int CICommand(plat::HWND window, std::uint32_t cookie, const char* command, std::uint32_t timeoutMs,
                const char* echo = nullptr);
  int CICommandThread(plat::ThreadId thread, std::uint32_t cookie, const char* command, std::uint32_t timeoutMs,
                      const char* echo = nullptr);
  int CIBinaryCommandThread(plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data, int length,
                            std::uint32_t timeoutMs, const unsigned char* echo, int echoLength);
  int CanTransferFiles();
  int CanForceOperands();
  int CanDoBreakPoints();
  int IsInIOMode();
  int FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc);
  void FileTransferCancel();

  int TerminalCommand(plat::HWND window, std::uint32_t cookie, const char* command);
  // 1 for TQ1Y, TQ2Y and any other word (the empty one included), 0 for TQ0Y, QXW, QXW2, QXWX.
  int RemotePlatformClass();

  // The link the open windows hold, asked without joining it: a Connect with a connection text
  // that changed meanwhile is refused while the old link is held. 0 when no window holds one.
  static int HeldCommPlatform();
  static int HeldLinkIsActive();

  // Process-wide state, for the application and for tests.
  static bool LibraryLoaded();
  // The load count.
  static int UserCountForTesting();
  // Number of exports bound now (29 for a complete library).
  static int BoundExportsForTesting();
  // The file that was loaded, empty when none.
  static std::string LoadedLibraryPathForTesting();

 private:
  plat::HWND owner_ = 0;
  int connectResult_ = 2;
};

// The class the platform word belongs to, as RemotePlatformClass gives it.
int PlatformClassOf(const std::string& platform);
