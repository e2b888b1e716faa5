/*
 * Keeps the context the windows read and runs each window modally as a local object, so it is
 * freed before its end code is returned.
 */
#include "download/windows.h"

#include <atomic>

#include "core/project.h"
#include "download/dialogs.h"

namespace download {

namespace {
WindowContext g_context;
// The download record's window-open flag.
std::atomic<bool> g_downloadOpen{false};
}  // namespace

void SetWindowContext(WindowContext context) { g_context = std::move(context); }
const WindowContext& GetWindowContext() { return g_context; }

int DownloadProject() {
  if (!core::IsProjectOpen()) return 0;
  g_downloadOpen = true;
  int code = 0;
  {
    // The inner block destroys the window, including any wait for its worker, before the open flag
    // drops.
    CDownloadDlg dlg(g_context.parent);
    code = dlg.exec();
  }
  g_downloadOpen = false;
  return code;
}

int UpdateProject() {
  if (!core::IsProjectOpen()) return 0;
  CUpdateDlg dlg(g_context.parent);
  return dlg.exec();
}

bool IsDownloadRunning() { return g_downloadOpen; }

}  // namespace download
