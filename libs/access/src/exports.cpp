// The library's plain exports over the one channel record of the process.
#include <cstring>
#include <string>

#include "access/kobalink.h"
#include "engine.h"
#include "login_view.h"


namespace {
// Exists from library load to unload; the exports may be called only in between.
kobalink::Engine* g_channel = nullptr;

// Library load and unload.
__attribute__((constructor)) void LoadLibrary() {
  // The loader runs this before a caller can reach an export, so no export has to create the
  // channel itself.
  g_channel = new kobalink::Engine();
  // Without a factory, StartLogin falls back to a view that shows nothing and answers each
  // password question with Cancel.
  g_channel->SetLoginViewFactory([] { return kobalink::MakeLibraryLoginView(); });
}
__attribute__((destructor)) void UnloadLibrary() {
  delete g_channel;
  g_channel = nullptr;
}

// Copies at most width characters and adds the terminator, so dst needs width + 1 bytes. Returns
// the number of characters without the terminator: a text of 25 characters with width 19 fills 20
// bytes and returns 19. A null dst gives 0 and writes nothing.
int CopyOut(char* dst, const std::string& s, std::size_t width) {
  if (dst == nullptr) return 0;
  std::size_t n = std::min(s.size(), width);
  std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
  return static_cast<int>(n);
}
}  // namespace

using kobalink::Engine;

KOBALINK_API unsigned ZVK4CIWindowMsg() { return g_channel->ReplyMessage(); }
KOBALINK_API int Connect(plat::HWND owner, const char* connection) { return g_channel->Connect(owner, connection); }
KOBALINK_API int Disconnect() { return g_channel->Disconnect(); }
// Returns only when the dialog has ended. Unless flag 4 is given, the result text is also posted
// to the window or thread.
KOBALINK_API int StartLogin(plat::HWND window, plat::ThreadId thread, int flags) {
  return g_channel->StartLogin(window, thread, flags);
}
// The caller's buffer needs 100 bytes.
KOBALINK_API int LoginResult(char* dst) { return CopyOut(dst, g_channel->LoginResult(), 99); }
KOBALINK_API void Logout() {}
// Replies go to the window; thread 0 marks that no thread is addressed. A nonzero result means
// that no reply will follow.
KOBALINK_API int CICommand(plat::HWND window, std::uint32_t cookie, const char* command, std::uint32_t timeoutMs,
                           const char* echo) {
  return g_channel->Command(window, 0, cookie, command, timeoutMs, echo);
}
// The counterpart for callers without a window: replies arrive as thread messages, so the thread
// needs a message loop.
KOBALINK_API int CICommandThread(plat::ThreadId thread, std::uint32_t cookie, const char* command,
                                 std::uint32_t timeoutMs, const char* echo) {
  return g_channel->Command(0, thread, cookie, command, timeoutMs, echo);
}
KOBALINK_API int CIBinaryCommand(plat::HWND window, std::uint32_t cookie, const unsigned char* data, int length,
                                 std::uint32_t timeoutMs, const unsigned char* echo, int echoLength) {
  return g_channel->BinaryCommand(window, 0, cookie, data, length, timeoutMs, echo, echoLength);
}
KOBALINK_API int CIBinaryCommandThread(plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data,
                                       int length, std::uint32_t timeoutMs, const unsigned char* echo,
                                       int echoLength) {
  return g_channel->BinaryCommand(0, thread, cookie, data, length, timeoutMs, echo, echoLength);
}
// The first argument is accepted but has no effect; there is just one channel to read from.
KOBALINK_API int GetBinaryReceiveBuffer(int, unsigned char* dst, int* length, std::uint16_t* value) {
  return g_channel->GetBinaryReceiveBuffer(dst, length, value);
}
KOBALINK_API int RemoteKernelVersion(char* dst, int* number) {
  // The number goes through a local, so it can be returned even when the caller passes a null
  // pointer for it. A null dst is fine too, which lets a caller ask for the number alone.
  int n = 0;
  CopyOut(dst, g_channel->KernelVersionText(&n), 19);
  if (number != nullptr) *number = n;
  return n;
}
// The caller's buffer needs 20 bytes, as for the version and the platform.
KOBALINK_API int RemoteKernelProject(char* dst) { return CopyOut(dst, g_channel->Project(), 19); }
// A path can be long: the buffer needs 300 bytes here.
KOBALINK_API int RemoteKernelRunFile(char* dst) { return CopyOut(dst, g_channel->RunFile(), 299); }
KOBALINK_API int RemoteKernelPlatform(char* dst) { return CopyOut(dst, g_channel->Platform(), 19); }
KOBALINK_API long RemoteProjectBuildDate() { return g_channel->BuildDate(); }
KOBALINK_API int PasswordUsed() { return g_channel->PasswordUsed(); }
KOBALINK_API int IsLockedByPassword() { return g_channel->IsLockedByPassword(); }
KOBALINK_API int MayUseBinaryFileCommands() { return g_channel->MayUseBinaryFileCommands(); }
KOBALINK_API int CanTransferFiles() { return g_channel->CanTransferFiles(); }
KOBALINK_API int FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc) {
  return g_channel->FileTransferStart(requester, pcFile, remoteFile, toPc);
}
KOBALINK_API int FileTransferCancel() { return g_channel->FileTransferCancel(); }
KOBALINK_API int CanForceOperands() { return g_channel->CanForceOperands(); }
KOBALINK_API int CanDoBreakPoints() { return g_channel->CanDoBreakPoints(); }
KOBALINK_API int IsInIOMode() { return g_channel->IsInIOMode(); }
KOBALINK_API int GetActivityLEDState() { return g_channel->GetActivityLEDState(); }
KOBALINK_API int RemoteCIState() { return g_channel->RemoteCIState(); }
KOBALINK_API int UsedCommPlatform() { return g_channel->UsedCommPlatform(); }
// Nonzero while StartLogin runs; an open connection alone does not count.
KOBALINK_API int IsActive() { return g_channel->IsActive(); }
