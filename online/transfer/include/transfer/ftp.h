// The file transfer engine: one file at a time between the PC and a drive of the logged-in
// controller, on a worker thread of its own that drives the controller through the caller's
// CInterfaceCI. Progress (wParam percent) and completion (wParam result code) are posted to the
// owner window, or to the owner thread when no window is given; lParam is the caller's cookie.
#pragma once
#include <cstdint>
#include <string>

#include "plat/messages.h"

class CInterfaceCI;

// Result codes: wParam of the completion message and result of FtpStartTransfer.
enum FtpResult : int {
  kFtpComplete = 0,
  kFtpNoSource = 1,
  kFtpNoDestination = 2,
  kFtpBusy = 3,
  kFtpNoLink = 4,
  kFtpCancelled = 5,
  kFtpNoThread = 6,
  kFtpCommFailed = 7,
  kFtpNoRoom = 8,
};

// Ids of ZVK4FTPWindowMsgComplete and ZVK4FTPWindowMsgProgress.
unsigned FtpCompleteMessage();
unsigned FtpProgressMessage();

// True from the thread's creation until its worker has left, just after posting its completion.
bool FtpIsRunning();

// Waits for the worker to leave, at most limitMs; true when no transfer runs.
bool FtpWaitIdle(unsigned limitMs);

// direction 0: download (source the PC file, destination the controller file); nonzero: upload.
// 0: the worker runs and the completion message follows; any other code: nothing follows.
int FtpStartTransfer(CInterfaceCI* ci, const std::string& destination, const std::string& source, plat::HWND owner,
                     std::uint32_t cookie, int direction, plat::ThreadId ownerThread);

// Asks the running transfer to end (it completes with code 5); true when none runs now.
bool FtpStopTransfer();
