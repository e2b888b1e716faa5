// The online windows of the Online menu: the control panel and the terminal as documents of
// their templates, and the closing of every online window before the serial port is freed.
#include <QMdiSubWindow>

#include "app.h"
#include "document.h"
#include "download/windows.h"
#include "ids.h"
#include "onlineaccess/interface_ci.h"
#include "panelui/views.h"
#include "platui/commands.h"

namespace ws {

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
  auto always = [](platui::CmdUI& ui) { ui.Enable(true); };
  commands_.On(cmd::kTerminal, [this](unsigned) { OpenDocumentFile("OnlineTerminal"); }, always);
  commands_.On(cmd::kControlPanel, [this](unsigned) { OpenDocumentFile("OnlineControlPanel"); }, always);
  commands_.On(cmd::kLogout, [this](unsigned) { CloseOnlineWindows(false); }, always);
}

bool CZVKApp::CloseOnlineWindows(bool onlySerial) {
  {
    CInterfaceCI link(onlineOwner_, settings_.GetCIConnection());
    if (onlySerial && link.UsedCommPlatform() != 1) return true;
    if (download::IsDownloadRunning() || link.IsActive()) return false;
  }
  for (int tpl : {kTplFileTransfer, kTplOnlineDisplay, kTplTerminal, kTplControlPanel, kTplBrowser})
    for (CDocument* d : Documents(tpl)) CloseDocument(d);
  // The editors leave their online mode.
  for (int tpl : {kTplStl, kTplLdr, kTplAlloc, kTplIoCfg, kTplQjv})
    for (CDocument* d : Documents(tpl)) d->OnCommand(cmd::kEditor);
  return true;
}

}  // namespace ws
