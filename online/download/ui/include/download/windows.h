// The entry points of the download and update windows as the workspace calls them. Each runs its
// window modally for the open project; the window logs in on the shared link, hands the work to
// its worker and reports in the message window.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "download/runner.h"
#include "plat/messages.h"

class QWidget;

namespace download {

// What the windows take from the application.
struct WindowContext {
  // Owner of the shared link: the main window's handle, the same for every online window.
  plat::HWND owner = 0;
  // The connection text of the preferences ("COM1 9600", "TCPIP 10.1.1.5").
  std::function<std::string()> connection;
  // The file transfer engine a window uses for its transfers; empty: the program's own.
  std::function<std::unique_ptr<TransferEngine>()> engine;
  QWidget* parent = nullptr;
  // How long a window's end report waits for its worker before it ends regardless.
  unsigned workerWaitMs = 120000;
};
void SetWindowContext(WindowContext context);
const WindowContext& GetWindowContext();

// Run the download or update window modally; the window's end code (IDOK when it closed without
// a report, IDCANCEL after the report, -1 when the update needs a first download; 0 without an
// open project).
int DownloadProject();
int UpdateProject();
// True while the download window is open (a running update does not count).
bool IsDownloadRunning();

}  // namespace download
