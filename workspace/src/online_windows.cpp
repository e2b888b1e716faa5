// The online windows of the Online menu: the control panel and the terminal as documents of
// their templates, and the closing of every online window before the serial port is freed.
#include <QMdiSubWindow>
#include <QPointer>

#include "core/project.h"
#include "core/projects.h"

#include "app.h"
#include "main_frame.h"
#include "document.h"
#include "download/windows.h"
#include "filewindowui/views.h"
#include "message_window.h"
#include "project_dialogs_model.h"
#include "upload/upload.h"
#include "uploadui/upload_dialog.h"
#include "ids.h"
#include "onlineaccess/interface_ci.h"
#include "panelui/breakpoints_view.h"
#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/commands.h"

namespace ws {

namespace {
// The pointer turns null by itself when the dialog is destroyed, so testing it tells whether a
// window exists.
QPointer<panelui::CBreakpointsDlg> g_breakpoints;

// The upload's neighbours in the workspace: the message window, its boxes and dialogs.
class UploadHost : public upload::UploadHost {
 public:
  explicit UploadHost(CZVKApp& app) : app_(app) {}
  void ClearMessages() override { ClearMessageWindow(); }
  // The text goes in as an argument, not as the format, so percent signs in it are printed as they
  // are.
  void Print(const std::string& text, bool bold) override { MessageWindowPrintfBold(bold ? 1 : 0, "%s", text.c_str()); }
  void Error(const std::string& text) override { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }
  // exec blocks until the dialog closes, so the fetch stays valid for as long as the dialog uses
  // it.
  void RunFetch(upload::SourceFetch& fetch) override {
    uploadui::CUploadSourceDlg d(fetch, app_.Frame());
    d.exec();
  }
  std::optional<std::string> NewProjectName() override {
    ProjectNewModel dlg;
    dlg.caption = "Upload Project";
    // A cancelled dialog is reported as no name, which differs from an empty one.
    if (!app_.RunProjectNewDialog(dlg)) return std::nullopt;
    return dlg.Name();
  }
  // The conversion of old-format archives is not part of this program.
  bool ConvertV3Project(const std::string&, const std::string&) override { return false; }

 private:
  CZVKApp& app_;
};
}  // namespace

// Registers the view factories and the menu commands of the online windows. The stored functions
// capture the application itself, so it has to outlive them.
void CZVKApp::InstallOnlineWindows() {
  // Sets the shared context of the panels and has to run before a panel window is created. The
  // factories and the breakpoints command hold copies of this function, because the local variable
  // is gone when they run.
  auto context = [this] {
    panelui::OnlineContext c;
    c.owner = onlineOwner_;
    // The connection is read at the time of the call, so settings changed while a window is open
    // take effect on the next request.
    c.connection = [this] { return settings_.GetCIConnection(); };
    c.settings = [this] { return &settings_; };
    panelui::SetOnlineContext(std::move(c));
  };
  SetViewFactory(kTplTerminal, [context](CDocument&) -> QWidget* {
    context();
    return new panelui::CTerminal;
  });
  SetViewFactory(kTplControlPanel, [context](CDocument&) -> QWidget* {
    context();
    return new panelui::CControlPanel;
  });
  // The file transfer view has a context of its own, set in the same way just before the view is
  // made.
  SetViewFactory(kTplFileTransfer, [this](CDocument&) -> QWidget* {
    filewindowui::SetContext({onlineOwner_, [this] { return settings_.GetCIConnection(); }});
    return new filewindowui::CFileTransferView;
  });
  auto always = [](platui::CmdUI& ui) { ui.Enable(true); };
  commands_.On(cmd::kFileTransfer, [this](unsigned) { OpenDocumentFile("OnlineFileTransfer"); }, always);
  commands_.On(cmd::kUpload,
               [this](unsigned) {
                 // The host lives on the stack for this one upload.
                 UploadHost host(*this);
                 upload::UploadProject(host, onlineOwner_, settings_.GetCIConnection());
               },
               always);
  commands_.On(cmd::kTerminal, [this](unsigned) { OpenDocumentFile("OnlineTerminal"); }, always);
  commands_.On(cmd::kControlPanel, [this](unsigned) { OpenDocumentFile("OnlineControlPanel"); }, always);
  // With false the kind of connection does not matter: Logout also closes the windows of a
  // connection that is not serial.
  commands_.On(cmd::kLogout, [this](unsigned) { CloseOnlineWindows(false); }, always);
  // One breakpoints window; a second use brings it to the top.
  commands_.On(cmd::kBreakpoints,
               [this, context](unsigned) {
                 if (g_breakpoints) {
                   g_breakpoints->raise();
                   g_breakpoints->activateWindow();
                   return;
                 }
                 context();
                 g_breakpoints = new panelui::CBreakpointsDlg(frame_.get());
                 g_breakpoints->show();
               },
               always);
  // Open Program: the program of that number (any language, the first version there is) online.
  panelui::CBreakpointsDlg::SetProgramOpener([this](int number) {
    if (!core::IsProjectOpen()) return false;
    // Versions are tried upwards, so with versions 2 and 5 present number 2 is opened. A failure
    // to open it ends the search without trying 5.
    for (int version = 0; version <= 9; ++version) {
      core::ModuleEntry* m = core::GetProject().FindModule(-1, core::kKindProgram, number, version);
      if (!m) continue;
      CDocument* d = OpenDocumentFile(m->fileName);
      if (!d) return false;
      d->OnCommand(cmd::kOnline);
      return true;
    }
    return false;
  });
}

// Returns false if a download, an active link or a file transfer is in the way. These tests come
// before the first window is closed, so a refusal leaves them all open. True means the caller may
// go on.
bool CZVKApp::CloseOnlineWindows(bool onlySerial) {
  {
    // The block ends the life of this link before the windows are closed.
    CInterfaceCI link(onlineOwner_, settings_.GetCIConnection());
    // A caller concerned only with the serial port is done here if the connection uses another
    // platform; the windows then stay open.
    if (onlySerial && link.UsedCommPlatform() != 1) return true;
    if (download::IsDownloadRunning() || link.IsActive()) return false;
  }
  // A running transfer belongs to its view and is not covered by the tests above, so each view is
  // asked.
  for (CDocument* d : Documents(kTplFileTransfer))
    if (auto* f = dynamic_cast<filewindowui::CFileTransferView*>(d->View()); f && f->IsTransferRunning()) return false;
  for (int tpl : {kTplFileTransfer, kTplOnlineDisplay, kTplTerminal, kTplControlPanel, kTplBrowser})
    for (CDocument* d : Documents(tpl)) CloseDocument(d);
  // Deleting a null pointer does nothing, and the QPointer clears itself, so the next Breakpoints
  // command creates a new dialog.
  delete g_breakpoints.data();
  // The editors leave their online mode.
  for (int tpl : {kTplStl, kTplLdr, kTplAlloc, kTplIoCfg, kTplQjv})
    for (CDocument* d : Documents(tpl)) d->OnCommand(cmd::kEditor);
  return true;
}

}  // namespace ws
