// The online windows of the Online menu: the control panel and the terminal as documents of
// their templates, and the closing of every online window before the serial port is freed.
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "core/backup.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/settings.h"
#include "core/util.h"
#include "plat/text.h"

#include "online_windows.h"
#include "wsframe/document.h"
#include "download/windows.h"
#include "filewindowui/views.h"
#include "wsframe/message_window.h"
#include "project_dialogs_model.h"
#include "upload/upload.h"
#include "uploadui/upload_dialog.h"
#include "wsframe/find_replace.h"
#include "wsframe/ids.h"
#include "onlineaccess/interface_ci.h"
#include "displayui/online_view.h"
#include "panelui/breakpoints_view.h"
#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/commands.h"
#include "editorsui/stl_editor.h"
#include "editorsui/stl_editor_frame.h"
#include "stlviewui/stl_view.h"
#include "wsframe/rules.h"
#include "platui/ansi.h"

namespace ws {

namespace {
QPointer<panelui::CBreakpointsDlg> g_breakpoints;

// The online view of a program as the main frame's find dialog and the Edit menu reach it.
class CSTLOnlineView : public stlviewui::CSTLView, public FindReplaceTarget, public platui::CommandTarget {
 public:
  using CSTLView::CSTLView;
  void OnFindReplace(const FindReplaceRequest& r) override {
    if (r.action == FindAction::kFindNext) Find(r.findWhat, r.flags.down, r.flags.matchCase);
  }
  bool OnCommand(unsigned id) override {
    if (id == cmd::kFind) {
      OpenFind();
      return true;
    }
    return SharedWithMenu(id) && RunCommand(id);
  }
  bool OnUpdateCommand(platui::CmdUI& ui) override {
    // The online view shows the program as the controller runs it: nothing to save, compile,
    // print or describe here.
    switch (ui.id) {
      case cmd::kSave: case cmd::kSaveAs: case cmd::kCompile: case cmd::kPrint: case cmd::kPrintDirect:
      case cmd::kViewProperties:
        ui.Enable(false);
        return true;
      default: break;
    }
    if (ui.id != cmd::kFind && !SharedWithMenu(ui.id)) return false;
    bool enabled = false;
    int checked = -1;
    if (!CommandState(ui.id, enabled, checked)) return false;
    ui.Enable(enabled);
    // The display formats are one choice.
    if (ui.id == cmd::kSigned || ui.id == cmd::kUnsigned || ui.id == cmd::kHex) ui.SetRadio(checked == 1);
    else if (checked >= 0) ui.SetCheck(checked != 0);
    return true;
  }

 private:
  // The main menu's commands that the view's context menu carries too: they act the same
  // from either, and from their keys.
  static bool SharedWithMenu(unsigned id) {
    switch (id) {
      case cmd::kFindNext: case cmd::kSigned: case cmd::kUnsigned: case cmd::kHex: case cmd::kGoto:
      case cmd::kUpdateSpeed:
        return true;
      default:
        return false;
    }
  }
};

// The upload's neighbours in the workspace: the message window, its boxes and dialogs.
class UploadHost : public upload::UploadHost {
 public:
  UploadHost(OnlineWindowsHost& docs, WindowHost& app) : docs_(docs), app_(app) {}
  void ClearMessages() override { ClearMessageWindow(); }
  void Print(const std::string& text, bool bold) override { MessageWindowPrintfBold(bold ? 1 : 0, "%s", text.c_str()); }
  void Error(const std::string& text) override { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }
  void RunFetch(upload::SourceFetch& fetch) override {
    uploadui::CUploadSourceDlg d(fetch, app_.MainFrame() ? app_.MainFrame()->Widget() : nullptr);
    d.exec();
  }
  std::optional<std::string> NewProjectName() override {
    ProjectNewModel dlg;
    dlg.caption = "Upload Project";
    if (!docs_.RunProjectNewDialog(dlg)) return std::nullopt;
    return dlg.Name();
  }
  // An old-format archive goes through the packer and Migrel of the program folder.
  bool ConvertV3Project(const std::string& name, const std::string& archive) override {
    return core::ConvertUploadedV3Project(name, archive) == 1;
  }

 private:
  OnlineWindowsHost& docs_;
  WindowHost& app_;
};

QWidget* FrameWidget(WindowHost& app) { return app.MainFrame() ? app.MainFrame()->Widget() : nullptr; }
}  // namespace

void InstallOnlineWindows(OnlineWindowsHost& docs, WindowHost& app, platui::CommandMap& commands) {
  auto context = [&app] {
    panelui::OnlineContext c;
    c.owner = app.MainWindowHandle();
    c.connection = [&app] { return app.Settings().GetCIConnection(); };
    c.settings = [&app] { return &app.Settings(); };
    panelui::SetOnlineContext(std::move(c));
  };
  docs.SetViewFactory(kTplTerminal, [context](CDocument&) -> QWidget* {
    context();
    return new panelui::CTerminal;
  });
  docs.SetViewFactory(kTplControlPanel, [context](CDocument&) -> QWidget* {
    context();
    return new panelui::CControlPanel;
  });
  // The display names its page and first operand in the frame's title.
  docs.SetViewFactory(kTplOnlineDisplay, [context](CDocument& doc) -> QWidget* {
    context();
    auto* view = new displayui::COnlineView;
    QObject::connect(view, &QWidget::windowTitleChanged, view, [&doc](const QString& t) {
      doc.SetTitle(platui::QStringToAnsi(t));
      if (doc.Frame()) doc.Frame()->UpdateTitle();
    });
    return view;
  });
  // The frame shows the view's title, which carries the online mark.
  docs.SetViewFactory(kTplFileTransfer, [&app](CDocument& doc) -> QWidget* {
    filewindowui::SetContext({app.MainWindowHandle(), [&app] { return app.Settings().GetCIConnection(); }});
    auto* view = new filewindowui::CFileTransferView;
    doc.SetTitle(platui::QStringToAnsi(view->windowTitle()));
    return view;
  });
  auto always = [](platui::CmdUI& ui) { ui.Enable(true); };
  commands.On(cmd::kFileTransfer, [&docs](unsigned) { docs.OpenDocumentFile("OnlineFileTransfer"); }, always);
  commands.On(cmd::kUpload,
              [&docs, &app](unsigned) {
                UploadHost host(docs, app);
                upload::UploadProject(host, app.MainWindowHandle(), app.Settings().GetCIConnection());
              },
              always);
  commands.On(cmd::kTerminal, [&docs](unsigned) { docs.OpenDocumentFile("OnlineTerminal"); }, always);
  commands.On(cmd::kControlPanel, [&docs](unsigned) { docs.OpenDocumentFile("OnlineControlPanel"); }, always);
  commands.On(cmd::kLogout, [&docs, &app](unsigned) { CloseOnlineWindows(docs, app, false); }, always);
  // The remote-I/O configuration of a QXWX project, switched online.
  commands.On(cmd::kOnlineIoConfig,
              [&docs](unsigned) {
                if (CDocument* d = docs.OpenDocumentFile("IOConfig")) d->OnCommand(cmd::kOnline);
              },
              [](platui::CmdUI& ui) {
                ui.Enable(core::IsProjectOpen() && plat::EqualNoCase(core::GetProject().GetTarget(), "QXWX"));
              });
  commands.On(cmd::kWebBrowser, [&docs](unsigned) { docs.OpenDocumentFile("OnlineBrowser"); },
              [&app](platui::CmdUI& ui) { ui.Enable(IsTcpConnection(app.Settings().GetCIConnection())); });
  // One breakpoints window; a second use brings it to the top.
  commands.On(cmd::kBreakpoints,
              [&app, context](unsigned) {
                if (g_breakpoints) {
                  g_breakpoints->raise();
                  g_breakpoints->activateWindow();
                  return;
                }
                context();
                g_breakpoints = new panelui::CBreakpointsDlg(FrameWidget(app));
                g_breakpoints->show();
              },
              always);
  // The online view of a statement-list program, logged in once it is in its frame.
  SetStlOnlineViewFactory([&app](CSTLDoc& doc, CSTLEditorFrame& frame) -> QWidget* {
    stlviewui::StlViewContext c;
    c.owner = app.MainWindowHandle();
    c.connection = app.Settings().GetCIConnection();
    int interval = core::kDefaultRefreshInterval;
    app.Settings().GetOnlineRefreshInterval(interval);
    c.settingsInterval = interval;
    c.projectName = core::IsProjectOpen() ? core::GetProject().GetName() : std::string();
    c.sourceTime = core::GetFileLocalTime(doc.Path());
    QPointer<CSTLEditorFrame> f(&frame);
    c.step = [f](const std::string& t) { if (f) f->SetStepText(t); };
    c.status = [f](const std::string& t) { if (f) f->SetStatusText(t); };
    c.mode = [f](const std::string& t) { if (f) f->SetModeText(t); };
    c.error = [f](const std::string& t) { if (f) f->SetErrorText(t); };
    c.switchToEditor = [f] { if (f) f->ShowEditor(); };
    c.updateSpeed = [&app](int ms) {
      panelui::CUpdateSpeedDlg dlg(ms, &app.Settings(), FrameWidget(app));
      return dlg.exec() == QDialog::Accepted ? dlg.Interval() : 0;
    };
    c.options = doc.Options();
    c.showFind = [&app] {
      if (WindowFrame* f = app.MainFrame()) f->ShowFindReplace(true);
    };
    c.lastFind = [&app](bool* down, bool* matchCase) {
      WindowFrame* f = app.MainFrame();
      if (!f) return std::string();
      *down = f->FindState().Flags().down;
      *matchCase = f->FindState().Flags().matchCase;
      return f->FindState().LastFind();
    };
    auto* view = new CSTLOnlineView(doc.Path(), doc.Core().Text(), std::move(c));
    QTimer::singleShot(0, view, [view] { view->Open(); });
    return view;
  });
  // Open Program: the program of that number (any language, the first version there is) online.
  panelui::CBreakpointsDlg::SetProgramOpener([&docs](int number) {
    if (!core::IsProjectOpen()) return false;
    for (int version = 0; version <= 9; ++version) {
      core::ModuleEntry* m = core::GetProject().FindModule(-1, core::kKindProgram, number, version);
      if (!m) continue;
      CDocument* d = docs.OpenDocumentFile(m->fileName);
      if (!d) return false;
      d->OnCommand(cmd::kOnline);
      return true;
    }
    return false;
  });
}

bool CloseOnlineWindows(OnlineWindowsHost& docs, WindowHost& app, bool onlySerial) {
  // The held link is asked as it is: the settings may name another one by now.
  if (onlySerial && CInterfaceCI::HeldCommPlatform() != 1) return true;
  if (download::IsDownloadRunning() || CInterfaceCI::HeldLinkIsActive()) return false;
  for (CDocument* d : docs.Documents(kTplFileTransfer))
    if (auto* f = dynamic_cast<filewindowui::CFileTransferView*>(d->View()); f && f->IsTransferRunning()) return false;
  for (int tpl : {kTplFileTransfer, kTplOnlineDisplay, kTplTerminal, kTplControlPanel, kTplBrowser})
    for (CDocument* d : docs.Documents(tpl)) docs.CloseDocument(d);
  delete g_breakpoints.data();
  // The editors leave their online mode.
  for (int tpl : {kTplStl, kTplLdr, kTplAlloc, kTplIoCfg, kTplQjv})
    for (CDocument* d : docs.Documents(tpl)) d->OnCommand(cmd::kEditor);
  return true;
}

}  // namespace ws
