// Kobalink, the controller access library: one command channel per process to one controller
// over a serial line or UDP, login, binary blocks and TFTP file transfer. Plain C exports; the
// programs load the library by absolute path and bind these names.
#pragma once
#include <cstdint>

#include "plat/messages.h"

#define KOBALINK_API extern "C" __attribute__((visibility("default")))

namespace kobalink {
// wParam flags of the reply message (the low 16 bits carry the atom).
inline constexpr std::uint32_t kReplyError = 0x10000;
inline constexpr std::uint32_t kReplyTimeout = 0x20000;
inline constexpr std::uint32_t kReplyDeadLink = 0x40000;
}  // namespace kobalink

KOBALINK_API unsigned ZVK4CIWindowMsg();
KOBALINK_API int Connect(plat::HWND owner, const char* connection);
KOBALINK_API int Disconnect();
KOBALINK_API int StartLogin(plat::HWND window, plat::ThreadId thread, int flags);
KOBALINK_API int LoginResult(char* dst);  // at least 100 bytes
KOBALINK_API void Logout();
KOBALINK_API int CICommand(plat::HWND window, std::uint32_t cookie, const char* command, std::uint32_t timeoutMs,
                           const char* echo);
KOBALINK_API int CICommandThread(plat::ThreadId thread, std::uint32_t cookie, const char* command,
                                 std::uint32_t timeoutMs, const char* echo);
KOBALINK_API int CIBinaryCommand(plat::HWND window, std::uint32_t cookie, const unsigned char* data, int length,
                                 std::uint32_t timeoutMs, const unsigned char* echo, int echoLength);
KOBALINK_API int CIBinaryCommandThread(plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data,
                                       int length, std::uint32_t timeoutMs, const unsigned char* echo,
                                       int echoLength);
KOBALINK_API int GetBinaryReceiveBuffer(int ignored, unsigned char* dst, int* length, std::uint16_t* value);
KOBALINK_API int RemoteKernelVersion(char* dst, int* number);  // dst at least 20 bytes
KOBALINK_API int RemoteKernelProject(char* dst);               // at least 20 bytes
KOBALINK_API int RemoteKernelRunFile(char* dst);               // at least 300 bytes
KOBALINK_API int RemoteKernelPlatform(char* dst);              // at least 20 bytes
KOBALINK_API long RemoteProjectBuildDate();
KOBALINK_API int PasswordUsed();
KOBALINK_API int IsLockedByPassword();
KOBALINK_API int MayUseBinaryFileCommands();
KOBALINK_API int CanTransferFiles();
KOBALINK_API int FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc);
KOBALINK_API int FileTransferCancel();
KOBALINK_API int CanForceOperands();
KOBALINK_API int CanDoBreakPoints();
KOBALINK_API int IsInIOMode();
KOBALINK_API int GetActivityLEDState();
KOBALINK_API int RemoteCIState();
KOBALINK_API int UsedCommPlatform();
KOBALINK_API int IsActive();

// Pointer types for the binders.
namespace kobalink {
using ZVK4CIWindowMsgFn = unsigned (*)();
using ConnectFn = int (*)(plat::HWND, const char*);
using DisconnectFn = int (*)();
using StartLoginFn = int (*)(plat::HWND, plat::ThreadId, int);
using LoginResultFn = int (*)(char*);
using LogoutFn = void (*)();
using CICommandFn = int (*)(plat::HWND, std::uint32_t, const char*, std::uint32_t, const char*);
using CICommandThreadFn = int (*)(plat::ThreadId, std::uint32_t, const char*, std::uint32_t, const char*);
using CIBinaryCommandFn = int (*)(plat::HWND, std::uint32_t, const unsigned char*, int, std::uint32_t,
                                  const unsigned char*, int);
using CIBinaryCommandThreadFn = int (*)(plat::ThreadId, std::uint32_t, const unsigned char*, int, std::uint32_t,
                                        const unsigned char*, int);
using GetBinaryReceiveBufferFn = int (*)(int, unsigned char*, int*, std::uint16_t*);
using RemoteKernelVersionFn = int (*)(char*, int*);
using TextFn = int (*)(char*);
using LongFn = long (*)();
using IntFn = int (*)();
using FileTransferStartFn = int (*)(plat::ThreadId, const char*, const char*, int);

// The library's file name in the program folder.
inline constexpr const char* kLibraryFile = "Kobalink.so";
}  // namespace kobalink
