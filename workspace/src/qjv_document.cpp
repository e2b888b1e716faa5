/*
 * Connects a remote I/O configuration model to the workspace's document, window and command
 * handling. Load and Save pass the file to the model, CreateView builds the view on it, and
 * OnCommand runs the dialogs and transfers that alter it. Changed then brings the title and view
 * up to date. Whether the model is online decides much: clearing, checking, comparing and printing
 * need it offline, refreshing needs it online, and OnUpdateCommand mirrors these conditions.
 */
#include "qjv_document.h"

#include <QLabel>

#include "app.h"
#include "ids.h"
#include "main_frame.h"
#include "message_box.h"
#include "plat/resources.h"
#include "project_print_dlg.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/property_sheet.h"
#include "ws_strings.h"

namespace ws {

CQJVDoc::CQJVDoc(CZVKApp& app) : CDocument(app, kTplQjv) {}

bool CQJVDoc::Load(const std::string& path) {
  // The path is kept even if opening fails; later saves from the commands go to it.
  path_ = path;
  return model_.Open(path);
}

bool CQJVDoc::Save(const std::string& path) {
  const bool ok = model_.Save(path);
  // Runs after a failed save too, so the title follows whatever modified state the model now has.
  Changed();
  return ok;
}

// True means the caller may go on: nothing to save, no title, the answer No, or a successful save.
// Cancel and a failed save both return false.
bool CQJVDoc::SaveModified() {
  if (!IsModified()) return true;
  if (Title().empty()) return true;
  std::string q = Str(str::kSaveChanges);
  if (auto p = q.find("%1"); p != std::string::npos) q.replace(p, 2, Title());
  const int a = DoMessageBox(q, plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION);
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) return true;
  return Save(path_);
}

QWidget* CQJVDoc::CreateView() {
  // A view supplied by the application takes precedence and gets none of the wiring below. Refresh
  // does nothing for it unless it is a CQJVKonfView.
  if (QWidget* v = app_.CreateViewFor(*this)) return v;
  auto* view = new rioui::CQJVKonfView(model_);
  auto* bar = dynamic_cast<rioui::CQJVCatalogBar*>(CatalogBar());
  view->SetCatalogBar(bar);
  view->onChanged = [this] {
    if (frame_) frame_->UpdateTitle();
  };
  view->onProperties = [this] { OnCommand(rioui::kPropertiesCommand); };
  return view;
}

CChildFrame* CQJVDoc::CreateFrame(QWidget* view) {
  // The frame is the connection's context object, so the connection ends with it.
  CChildFrame* f = CDocument::CreateFrame(view);
  // The configuration window shows the catalogue when it becomes the active one.
  QObject::connect(f, &QMdiSubWindow::aboutToActivate, f, [this] {
    if (QDockWidget* bar = CatalogBar(); bar && !model_.IsOnline()) bar->show();
  });
  return f;
}

// The bar is found by its object name, the decimal text of its id. The result is null without a
// main frame or such a bar, so callers test it.
QDockWidget* CQJVDoc::CatalogBar() const {
  CMainFrame* f = app_.Frame();
  return f ? f->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)) : nullptr;
}

void CQJVDoc::Refresh() {
  if (auto* v = dynamic_cast<rioui::CQJVKonfView*>(View())) v->Refill();
}

void CQJVDoc::Changed() {
  if (frame_) frame_->UpdateTitle();
  Refresh();
}

// True means the command belongs here, even when the present state makes it do nothing; false
// leaves it to others.
bool CQJVDoc::OnCommand(unsigned id) {
  QWidget* parent = frame_ ? static_cast<QWidget*>(frame_) : static_cast<QWidget*>(app_.Frame());
  rio::CQJVLink& link = rio::CQJVLink::Instance();
  switch (id) {
    case cmd::kClear:
      if (model_.IsOnline()) return true;
      model_.Reset();
      // Set after the reset, so that the emptied configuration counts as unsaved.
      model_.SetModified(true);
      Changed();
      return true;
    case kDefaultSettings:
      if (rioui::DefaultSettings(parent, model_)) Changed();
      return true;
    case kCheck:
      if (!model_.IsOnline()) model_.CheckAndReport();
      return true;
    case kCompare:
      if (!model_.IsOnline() &&
          rioui::Compare(parent, link, app_.MainWindowHandle(), app_.Settings().GetCIConnection(), model_))
        Changed();
      return true;
    case cmd::kOnlineRefresh:
    case cmd::kRefresh:
      if (model_.IsOnline() && rioui::Refresh(parent, link, model_)) Changed();
      return true;
    case cmd::kSave:
      // Online, the actual configuration is saved as the nominal one; offline, the model is
      // written if modified.
      if (model_.IsOnline()) rioui::SaveActualAsNominal(parent, link, model_, path_);
      else if (model_.IsModified()) Save(path_);
      Changed();
      return true;
    case cmd::kPrint:
    case cmd::kPrintDirect:
      // The project printout of this part, which reads the saved file.
      if (!model_.IsOnline() && SaveModified()) PrintProject("QJVConfig");
      return true;
    case rioui::kCatalogCommand:
      if (QDockWidget* bar = CatalogBar(); bar && !model_.IsOnline()) bar->setVisible(!bar->isVisible());
      return true;
    case rioui::kSystemSettingsCommand:
      rioui::OpenSystemSettings(parent, model_, &link);
      Changed();
      return true;
    case rioui::kPropertiesCommand:
      // Needs a selected slot that holds a module; an empty one is passed over silently.
      if (auto* v = dynamic_cast<rioui::CQJVKonfView*>(View()); v && model_.GetModule(v->SelectedSlot())) {
        rioui::OpenModuleProperties(parent, model_, v->SelectedSlot(), &link);
        Changed();
      }
      return true;
    default: return false;
  }
}

bool CQJVDoc::OnUpdateCommand(platui::CmdUI& ui) {
  const bool online = model_.IsOnline();
  switch (ui.id) {
    case cmd::kClear:
    case cmd::kPrint:
    case cmd::kPrintDirect:
    case kCompare:
    case kCheck: ui.Enable(!online); return true;
    case kDefaultSettings:
    case rioui::kSystemSettingsCommand: ui.Enable(true); return true;
    case rioui::kPropertiesCommand: {
      auto* v = dynamic_cast<rioui::CQJVKonfView*>(View());
      ui.Enable(v && model_.GetModule(v->SelectedSlot()));
      return true;
    }
    case cmd::kOnlineRefresh:
    case cmd::kRefresh: ui.Enable(online); return true;
    case cmd::kSave: ui.Enable(online || model_.IsModified()); return true;
    case cmd::kSaveAs: ui.Enable(false); return true;
    case rioui::kCatalogCommand: {
      QDockWidget* bar = CatalogBar();
      ui.Enable(bar && !online);
      // The check mark shows the bar's visibility even while the command is disabled online.
      ui.SetCheck(bar && bar->isVisible());
      return true;
    }
    default: return false;
  }
}

}  // namespace ws
