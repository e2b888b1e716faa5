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

#include "app.h"
#include "main_frame.h"
#include "document.h"
#include "download/windows.h"
#include "filewindowui/views.h"
#include "message_window.h"
#include "project_dialogs_model.h"
#include "upload/upload.h"
#include "uploadui/upload_dialog.h"
#include "find_replace.h"
#include "ids.h"
#include "onlineaccess/interface_ci.h"
#include "displayui/online_view.h"
#include "panelui/breakpoints_view.h"
#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/commands.h"
#include "editorsui/stl_editor.h"
#include "editorsui/stl_editor_frame.h"
#include "stlviewui/stl_view.h"
#include "rules.h"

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
    if (id == cmd::kFindNext) {
      QMenu* m = ContextMenu();
      if (QAction* a = m->findChild<QAction*>(QString::number(cmd::kFindNext)); a && a->isEnabled()) a->trigger();
      return true;
    }
    return false;
  }
  bool OnUpdateCommand(platui::CmdUI& ui) override {
    if (ui.id != cmd::kFind && ui.id != cmd::kFindNext) return false;
    QMenu* m = ContextMenu();
    QAction* a = m->findChild<QAction*>(QString::number(ui.id));
    ui.Enable(a && a->isEnabled());
    return true;
  }
};

// The upload's neighbours in the workspace: the message window, its boxes and dialogs.
class UploadHost : public upload::UploadHost {
 public:
  explicit UploadHost(CZVKApp& app) : app_(app) {}
  void ClearMessages() override { ClearMessageWindow(); }
  void Print(const std::string& text, bool bold) override { MessageWindowPrintfBold(bold ? 1 : 0, "%s", text.c_str()); }
  void Error(const std::string& text) override { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }
  void RunFetch(upload::SourceFetch& fetch) override {
    uploadui::CUploadSourceDlg d(fetch, app_.Frame());
    d.exec();
  }
  std::optional<std::string> NewProjectName() override {
    ProjectNewModel dlg;
    dlg.caption = "Upload Project";
    if (!app_.RunProjectNewDialog(dlg)) return std::nullopt;
    return dlg.Name();
  }
  // An old-format archive goes through the packer and Migrel of the program folder.
  bool ConvertV3Project(const std::string& name, const std::string& archive) override {
    return core::ConvertUploadedV3Project(name, archive) == 1;
  }

 private:
  CZVKApp& app_;
};
}  // namespace

void CZVKApp::InstallOnlineWindows() {
  auto context = [this] {
    panelui::OnlineContext c;
    c.owner = onlineOwner_;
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
  // The display names its page and first operand in the frame's title.
  SetViewFactory(kTplOnlineDisplay, [context](CDocument& doc) -> QWidget* {
    context();
    auto* view = new displayui::COnlineView;
    QObject::connect(view, &QWidget::windowTitleChanged, view, [&doc](const QString& t) {
      doc.SetTitle(t.toStdString());
      if (doc.Frame()) doc.Frame()->UpdateTitle();
    });
    return view;
  });
  SetViewFactory(kTplFileTransfer, [this](CDocument&) -> QWidget* {
    filewindowui::SetContext({onlineOwner_, [this] { return settings_.GetCIConnection(); }});
    return new filewindowui::CFileTransferView;
  });
  auto always = [](platui::CmdUI& ui) { ui.Enable(true); };
  commands_.On(cmd::kFileTransfer, [this](unsigned) { OpenDocumentFile("OnlineFileTransfer"); }, always);
  commands_.On(cmd::kUpload,
               [this](unsigned) {
                 UploadHost host(*this);
                 upload::UploadProject(host, onlineOwner_, settings_.GetCIConnection());
               },
               always);
  commands_.On(cmd::kTerminal, [this](unsigned) { OpenDocumentFile("OnlineTerminal"); }, always);
  commands_.On(cmd::kControlPanel, [this](unsigned) { OpenDocumentFile("OnlineControlPanel"); }, always);
  commands_.On(cmd::kLogout, [this](unsigned) { CloseOnlineWindows(false); }, always);
  // The remote-I/O configuration of a QXWX project, switched online.
  commands_.On(cmd::kOnlineIoConfig,
               [this](unsigned) {
                 if (CDocument* d = OpenDocumentFile("IOConfig")) d->OnCommand(cmd::kOnline);
               },
               [](platui::CmdUI& ui) {
                 ui.Enable(core::IsProjectOpen() && plat::EqualNoCase(core::GetProject().GetTarget(), "QXWX"));
               });
  commands_.On(cmd::kWebBrowser, [this](unsigned) { OpenDocumentFile("OnlineBrowser"); },
               [this](platui::CmdUI& ui) { ui.Enable(IsTcpConnection(settings_.GetCIConnection())); });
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
  // The online view of a statement-list program, logged in once it is in its frame.
  SetStlOnlineViewFactory([this](CSTLDoc& doc, CSTLEditorFrame& frame) -> QWidget* {
    stlviewui::StlViewContext c;
    c.owner = onlineOwner_;
    c.connection = settings_.GetCIConnection();
    int interval = core::kDefaultRefreshInterval;
    settings_.GetOnlineRefreshInterval(interval);
    c.settingsInterval = interval;
    c.projectName = core::IsProjectOpen() ? core::GetProject().GetName() : std::string();
    c.sourceTime = core::GetFileLocalTime(doc.Path());
    QPointer<CSTLEditorFrame> f(&frame);
    c.step = [f](const std::string& t) { if (f) f->SetStepText(t); };
    c.status = [f](const std::string& t) { if (f) f->SetStatusText(t); };
    c.mode = [f](const std::string& t) { if (f) f->SetModeText(t); };
    c.error = [f](const std::string& t) { if (f) f->SetErrorText(t); };
    c.switchToEditor = [f] { if (f) f->ShowEditor(); };
    c.updateSpeed = [this](int ms) {
      panelui::CUpdateSpeedDlg dlg(ms, &settings_, frame_.get());
      return dlg.exec() == QDialog::Accepted ? dlg.Interval() : 0;
    };
    c.options = doc.Options();
    c.showFind = [this] {
      if (frame_) frame_->ShowFindReplace(true);
    };
    c.lastFind = [this](bool* down, bool* matchCase) {
      if (!frame_) return std::string();
      *down = frame_->FindState().Flags().down;
      *matchCase = frame_->FindState().Flags().matchCase;
      return frame_->FindState().LastFind();
    };
    auto* view = new CSTLOnlineView(doc.Path(), doc.Core().Text(), std::move(c));
    QTimer::singleShot(0, view, [view] { view->Open(); });
    return view;
  });
  // Open Program: the program of that number (any language, the first version there is) online.
  panelui::CBreakpointsDlg::SetProgramOpener([this](int number) {
    if (!core::IsProjectOpen()) return false;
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

bool CZVKApp::CloseOnlineWindows(bool onlySerial) {
  {
    CInterfaceCI link(onlineOwner_, settings_.GetCIConnection());
    if (onlySerial && link.UsedCommPlatform() != 1) return true;
    if (download::IsDownloadRunning() || link.IsActive()) return false;
  }
  for (CDocument* d : Documents(kTplFileTransfer))
    if (auto* f = dynamic_cast<filewindowui::CFileTransferView*>(d->View()); f && f->IsTransferRunning()) return false;
  for (int tpl : {kTplFileTransfer, kTplOnlineDisplay, kTplTerminal, kTplControlPanel, kTplBrowser})
    for (CDocument* d : Documents(tpl)) CloseDocument(d);
  delete g_breakpoints.data();
  // The editors leave their online mode.
  for (int tpl : {kTplStl, kTplLdr, kTplAlloc, kTplIoCfg, kTplQjv})
    for (CDocument* d : Documents(tpl)) d->OnCommand(cmd::kEditor);
  return true;
}

}  // namespace ws
