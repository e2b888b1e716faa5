/*
 * Ties the configuration model to a workspace document. Load reads the file through a guard that
 * records doubts about its completeness, then lets the model open it; Save asks that guard before
 * the model may write. CreateView hands the view callbacks that run commands, reloads and close
 * questions back through the document, so they hold a plain pointer to it and may not run after it
 * is gone. Commands act on the model, mostly depending on whether it is online, and Changed then
 * brings the title and the views up to date.
 */
#include "riowindow/qjv_document.h"

#include <QLabel>

#include <algorithm>

#include "core/file_guard.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "wsframe/window_host.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "wsframe/print_entry.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/graph_view.h"
#include "panelui/views.h"
#include "riowindow/qjv_frame.h"
#include "remoteio/frame_state.h"
#include "remoteioui/frame.h"
#include "remoteioui/graph_view.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/online_view.h"
#include "remoteioui/property_sheet.h"
#include "editorsui/stl_frame_model.h"
#include "wsframe/ws_strings.h"

namespace ws {

CQJVDoc::CQJVDoc(WindowHost& app) : CDocument(app, kTplQjv) {}

bool CQJVDoc::Load(const std::string& path) {
  path_ = path;
  // The configuration is a section of the file: a file not read whole is said here, once, and
  // kept from every write until the user agrees to replace it.
  guard_ = core::FileGuard();
  // The guard's read serves only to judge the bytes; the model opens the path by itself below. If
  // the guard returns nothing, both checks are skipped.
  if (const std::optional<std::string> bytes = guard_.Read(path)) {
    if (!plat::IsProfileText(*bytes))
      guard_.NotWhole("The file holds bytes that are no settings text; the configuration shown is empty");
    else if (!plat::EndsWithLineEnd(*bytes) || (!bytes->empty() && bytes->back() == '\r'))  // cut inside CR LF too
      guard_.NotWhole("The file ends inside a line: it may have been cut short");
  }
  const bool opened = model_.Open(path);
  // Lines of the section that are no records are not shown; the section keeps them until the
  // user agrees to replace it.
  if (const std::vector<std::string>& lines = model_.LinesNotTaken(); !lines.empty()) {
    std::string why = "The section [" + std::string(rio::kSection) + "] holds lines that are no records of the " +
                      "configuration; they are not shown:";
    // At most eight lines are quoted to keep the message short: 11 lines give eight and "... and 3
    // more", exactly eight give no tail.
    const std::size_t shown = std::min<std::size_t>(lines.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) why += "\n" + lines[i];
    if (lines.size() > shown) why += core::Format("\n... and %u more", static_cast<unsigned>(lines.size() - shown));
    guard_.SectionNotWhole(rio::kSection, why);
  }
  // The result is the model's alone: doubts noted in the guard do not make the load fail, they
  // come into play in Save.
  return opened;
}

bool CQJVDoc::Save(const std::string& path) {
  // A refusal returns before anything is written, and through SaveModified it also stops the close
  // or the printout that asked for the save.
  if (!guard_.MayReplace(path, "the configuration shown")) return false;
  // Bytes that are no settings text were kept beside: the configuration starts a file anew.
  if (!guard_.KeptAs().empty()) {
    // file-io: CQJVDoc::Save
    const plat::FileContent now = plat::ReadFileContent(path);
    // file-io: CQJVDoc::Save
    if (now.data && !plat::IsProfileText(*now.data) && !core::WriteReported([&] { return plat::WriteFileAtomic(path, ""); }))
      return false;
  }
  const bool ok = model_.Save(path);
  // Only a successful write settles the guard; after a failed one its doubts remain for the next
  // attempt. Changed runs in both cases, so the title follows whatever modified state the model is
  // left with.
  if (ok) guard_.Written();
  Changed();
  return ok;
}

// True means "go on", not "saved": an unmodified or untitled document and the answer No all give
// true. False comes from Cancel or from a save that was refused or failed.
bool CQJVDoc::SaveModified() {
  if (!IsModified()) return true;
  if (Title().empty()) return true;
  const int a = AskSaveChanges(Title());
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) return true;
  return Save(path_);
}

QWidget* CQJVDoc::CreateView() {
  // The host may supply a view of its own; the environment below is built only when it returns
  // none.
  if (QWidget* v = app_.CreateViewFor(*this)) return v;
  rioui::FrameEnvironment env;
  env.link = &rio::CQJVLink::Instance();
  env.mainWindow = app_.MainWindowHandle();
  env.connection = [this] { return app_.Settings().GetCIConnection(); };
  env.onlineTitle = [this](const std::string& t) {
    return StlOnlineTitle(t, Str(str::kOnlineTitle), app_.Settings().GetCIConnection());
  };
  env.canClose = [this] { return SaveModified(); };
  // This goes to the model directly and not through Load, so the guard keeps what it found when
  // the document was loaded.
  env.reload = [this] {
    if (path_.empty()) model_.Reset();
    else model_.Open(path_);
  };
  env.refresh = [this] { OnCommand(cmd::kRefresh); };
  // The frame is looked up at each call because it is created after the view; until then a default
  // state is returned.
  env.windowState = [this] {
    auto* f = dynamic_cast<CQJVChildFrame*>(frame_);
    return f ? f->WindowState() : rio::FrameState::WindowState{};
  };
  env.modeChanged = [this] {
    if (frame_) frame_->UpdateTitle();
  };
  env.commands.enabled = [this](unsigned id) { return app_.Router().Query(id).enabled; };
  env.commands.state = [this](unsigned id) { return app_.Router().Query(id); };
  env.commands.run = [this](unsigned id) { app_.Router().Execute(id); };
  // Enter or a double click in the list, the online view or the picture: that slot's sheet.
  env.properties = [this](int slot) { Properties(slot); };
  // A missing, zero or negative setting falls back to 1000: a stored 250 is used as it is, a
  // stored -5 becomes 1000.
  int interval = 0;
  rio::FrameState::InitRefreshInterval(app_.Settings().GetOnlineRefreshInterval(interval) && interval > 0
                                           ? static_cast<unsigned>(interval)
                                           : 1000u);
  auto* view = new rioui::CQJVFrameView(model_, dynamic_cast<rioui::CQJVCatalogBar*>(CatalogBar()), std::move(env));
  return view;
}

CChildFrame* CQJVDoc::CreateFrame(QWidget* view) {
  auto* fv = dynamic_cast<rioui::CQJVFrameView*>(view);
  // A view of another type gets the ordinary frame. FrameView() is then null, and the online,
  // offline and trace commands do nothing.
  if (!fv) return CDocument::CreateFrame(view);
  return new CQJVChildFrame(this, fv);
}

// Which pane is active decides the cast that succeeds. The -1 is passed on to GetModule untested,
// so the model has to take it as "no module".
int CQJVDoc::SelectedSlot() const {
  if (auto* v = dynamic_cast<rioui::CQJVKonfView*>(View())) return v->SelectedSlot();
  if (auto* v = dynamic_cast<rioui::CQJVOnlineView*>(View())) return v->SelectedSlot();
  if (auto* v = dynamic_cast<rioui::CQJVGraphView*>(View())) return v->SelectedSlot();
  return -1;
}

rioui::CQJVFrameView* CQJVDoc::FrameView() const {
  auto* f = dynamic_cast<CQJVChildFrame*>(frame_);
  return f ? f->FrameView() : nullptr;
}

// Searched by object name at every call rather than kept, so callers must expect null when there
// is no main frame or no such bar.
QDockWidget* CQJVDoc::CatalogBar() const {
  WindowFrame* f = app_.MainFrame();
  return f ? f->Widget()->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)) : nullptr;
}

void CQJVDoc::Refresh() {
  if (rioui::CQJVFrameView* fv = FrameView()) fv->UpdateViews();
  else if (auto* v = dynamic_cast<rioui::CQJVKonfView*>(View())) v->Refill();
}

// This does not set the modified mark; whoever changes the model has to do that first, or the
// title is updated from the old state.
void CQJVDoc::Changed() {
  if (frame_) frame_->UpdateTitle();
  Refresh();
}

// A known id returns true even when its condition keeps it from acting; false is only for ids not
// handled here. The online tests are repeated here so that a command arriving without a prior
// OnUpdateCommand still respects them.
bool CQJVDoc::OnCommand(unsigned id) {
  QWidget* parent = DialogParent();
  rio::CQJVLink& link = rio::CQJVLink::Instance();
  switch (id) {
    case cmd::kClear:
      if (model_.IsOnline()) return true;
      model_.Reset();
      // Set after the reset, so that emptying the configuration counts as a change and closing
      // asks about it.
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
    // Online, the save goes through the link and gets Save as a callback, so the guard is asked on
    // that path too. Offline, an unmodified document is not written.
    case cmd::kSave:
      if (model_.IsOnline()) rioui::SaveActualAsNominal(parent, link, model_, path_, [this] { return Save(path_); });
      else if (model_.IsModified()) Save(path_);
      Changed();
      return true;
    case cmd::kPrint:
    case cmd::kPrintDirect:
      // The project printout of this part, which reads the saved file.
      if (!model_.IsOnline() && SaveModified()) PrintProject("QJVConfig");
      return true;
    case rioui::kCatalogCommand:
      if (model_.IsOnline()) return true;
      if (rioui::CQJVFrameView* fv = FrameView()) fv->ToggleCatalog();
      else if (QDockWidget* bar = CatalogBar()) bar->setVisible(!bar->isVisible());
      return true;
    case cmd::kOnline:
      if (rioui::CQJVFrameView* fv = FrameView()) fv->GoOnline();
      return true;
    case cmd::kEditor:
      // The argument is true only if this document has a frame and is the main frame's active one.
      if (rioui::CQJVFrameView* fv = FrameView())
        fv->GoOffline(app_.MainFrame() && frame_ && app_.MainFrame()->ActiveDocument() == this);
      return true;
    case kTrace:
      if (rioui::CQJVFrameView* fv = FrameView()) fv->OpenTrace();
      return true;
    case kUpdateSpeed: {
      if (!model_.IsOnline()) return true;
      panelui::CUpdateSpeedDlg d(static_cast<int>(rio::FrameState::RefreshInterval()), &app_.Settings(), parent);
      // Cancel or an interval that is not positive leaves the old value. The interval belongs to
      // FrameState, not to this document.
      if (d.exec() == QDialog::Accepted && d.Interval() > 0)
        rio::FrameState::SetRefreshInterval(static_cast<unsigned>(d.Interval()));
      return true;
    }
    case rioui::kSystemSettingsCommand:
      rioui::OpenSystemSettings(parent, model_, &link);
      // The dialog's outcome is not looked at, so the views are refreshed even if nothing was
      // altered.
      Changed();
      return true;
    case rioui::kPropertiesCommand:
      Properties(SelectedSlot());
      return true;
    default: return false;
  }
}

QWidget* CQJVDoc::DialogParent() const {
  // Still null when there is neither a frame nor a main frame; the dialogs then open without a
  // parent.
  return frame_ ? static_cast<QWidget*>(frame_) : (app_.MainFrame() ? app_.MainFrame()->Widget() : nullptr);
}

void CQJVDoc::Properties(int slot) {
  // Tested before the sheet opens, so an empty slot causes neither a dialog nor a refresh.
  if (!model_.GetModule(slot)) return;
  rioui::OpenModuleProperties(DialogParent(), model_, slot, &rio::CQJVLink::Instance());
  Changed();
}

// These states mirror the conditions in OnCommand; a change to one needs the same change in the
// other.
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
    case rioui::kPropertiesCommand: ui.Enable(model_.GetModule(SelectedSlot()) != nullptr); return true;
    case cmd::kOnlineRefresh:
    case cmd::kRefresh: ui.Enable(online); return true;
    // Online it is enabled even without modifications, because OnCommand then saves by way of the
    // link whatever the modified mark says.
    case cmd::kSave: ui.Enable(online || model_.IsModified()); return true;
    // Handled here only to keep it disabled; OnCommand has no case for it.
    case cmd::kSaveAs: ui.Enable(false); return true;
    case rioui::kCatalogCommand: {
      QDockWidget* bar = CatalogBar();
      ui.Enable(bar && !online);
      ui.SetCheck(bar && bar->isVisible());
      return true;
    }
    // This and the editor command form a radio pair set from the same flag, so exactly one of the
    // two is marked.
    case cmd::kOnline:
      ui.Enable(FrameView() != nullptr);
      ui.SetRadio(online);
      return true;
    case cmd::kEditor:
      ui.Enable(FrameView() != nullptr);
      ui.SetRadio(!online);
      return true;
    case kTrace:
    case kUpdateSpeed: ui.Enable(online && FrameView() != nullptr); return true;
    default: return false;
  }
}

}  // namespace ws
