/*
 * Ties a document to the MDI child window that shows it and settles how the two end. The link runs
 * both ways, doc_ in the frame and frame_ in the document, and whichever side goes first cuts it
 * before the other is closed, so neither calls into a dead object. A user's close goes through
 * closeEvent, which asks the document and may be refused; a document's destructor detaches the
 * frame and closes it. CDummyDoc has no text of its own: its modified state, saving and dropping
 * of changes are asked of the view through platui::UnsavedChanges.
 */
#include "wsframe/document.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "wsframe/dummy_view.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "plat/shell.h"
#include "platui/doctemplates.h"
#include "wsframe/window_icons.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"
#include "platui/unsaved_changes.h"

namespace ws {

CChildFrame::CChildFrame(CDocument* doc, QWidget* view) : doc_(doc) {
  setWidget(view);
  // The icon of the window's kind, shown on its tab.
  if (doc_) setWindowIcon(TemplateIcon(doc_->Template()));
  setAttribute(Qt::WA_DeleteOnClose);
  // Ctrl+F4 closes a document window, whatever other keys the platform gives its Close.
  if (QMenu* system = systemMenu())
    for (QAction* a : system->actions())
      if (a->text() == QMdiSubWindow::tr("&Close")) {
        QList<QKeySequence> keys = a->shortcuts();
        // Qt takes the first shortcut of an action as its primary one, so Ctrl+F4 goes in front
        // and the platform's own keys stay behind it.
        if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) keys.prepend(QKeySequence(Qt::CTRL | Qt::Key_F4));
        a->setShortcuts(keys);
      }
  UpdateTitle();
}

// normal_ keeps the last geometry from before the window was maximized or minimized; the sizes of
// those two states must not overwrite it.
void CChildFrame::KeepNormal() {
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) normal_ = geometry();
}

void CChildFrame::moveEvent(QMoveEvent* e) {
  QMdiSubWindow::moveEvent(e);
  KeepNormal();
}

void CChildFrame::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  KeepNormal();
}

// The title is set only when the mark or the text differs from what is shown, so repeated calls
// cost no title events. A document titled "Main" shows as "Main*" while modified.
void CChildFrame::UpdateTitle() {
  if (!doc_) return;
  const int modified = doc_->IsModified() ? 1 : 0;
  std::string t = FrameTitle();
  if (modified) t += "*";
  if (seenModified_ != modified || platui::QStringToAnsi(windowTitle()) != t) {
    seenModified_ = modified;
    setWindowTitle(platui::AnsiToQString(t));
  }
}

std::string CChildFrame::FrameTitle() const { return doc_ ? doc_->Title() : std::string(); }

void CChildFrame::closeEvent(QCloseEvent* e) {
  if (doc_ && !doc_->SaveModified()) {
    e->ignore();
    return;
  }
  // doc_ is cleared before the base class closes the window, so that an UpdateTitle on the way
  // does nothing; the document is still needed afterwards and lives on in d. SetFrame(nullptr)
  // comes before CloseDocument, because a document destroyed with frame_ set would close this
  // frame again.
  CDocument* d = doc_;
  doc_ = nullptr;
  // The window's text leaves the status bar with it; the window that comes up next shows its own.
  if (auto* main = dynamic_cast<WindowFrame*>(window())) main->SetMessageText(Str(str::kIdleMessage));
  QMdiSubWindow::closeEvent(e);
  if (d) {
    d->SetFrame(nullptr);
    Host().CloseDocument(d);
  }
}

CDocument::~CDocument() {
  if (frame_) {
    // With doc_ still set, closeEvent would ask to save through a document already in its
    // destructor and then hand it to CloseDocument.
    frame_->Detach();
    frame_->close();
  }
}

std::string CDocument::Title() const {
  if (!title_.empty()) return title_;
  if (const platui::DocTemplate* t = app_.Templates().ByOrder(tpl_)) return t->WindowTitle();
  return {};
}

// Returns the view in place afterwards: the old one when the document refuses, when it already is
// of this class or when no new one could be made.
QWidget* CChildFrame::ReplaceView(const ViewClass& cls, bool makeVisible) {
  QWidget* old = ActiveView();
  // The document may refuse to let its view go (it asks to save first).
  if (doc_ && !doc_->SaveModified()) return old;
  if (old && cls.is(old)) return old;
  QWidget* view = cls.create(doc_);
  if (!view) return old;
  const QRect place = old ? old->geometry() : QRect();
  SetActiveView(view);
  if (old) {
    // The old view may be the one whose event led here, so it is only hidden now and deleted once
    // control is back in the event loop.
    old->hide();
    old->deleteLater();
    view->setGeometry(place);
  }
  if (makeVisible) view->show();
  return view;
}

bool CDocument::Load(const std::string& path) {
  path_ = path;
  return true;
}

bool CDocument::Save(const std::string&) { return true; }

bool CDocument::SaveModified() { return true; }

int AskSaveChanges(const std::string& name) {
  std::string q = Str(str::kSaveChanges);
  if (auto p = q.find("%1"); p != std::string::npos) q.replace(p, 2, name);
  return DoMessageBox(q, plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION);
}

QWidget* CDocument::View() const { return frame_ ? frame_->ActiveView() : nullptr; }

CChildFrame* CDocument::CreateFrame(QWidget* view) { return new CChildFrame(this, view); }

platui::CommandTarget* CDocument::ViewTarget() const { return dynamic_cast<platui::CommandTarget*>(View()); }

bool CDocument::OnCommand(unsigned) { return false; }

bool CDocument::OnUpdateCommand(platui::CmdUI&) { return false; }

bool CDocument::SendMail() {
  if (path_.empty()) return false;
  if (plat::SendMailWithAttachment(path_).error == plat::ShellError::kNone) return true;
  DoMessageBox("Failed to send mail.", plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

namespace {

// Null when there is no frame, no view, or a view that keeps no changes of its own; callers take
// null as nothing to save.
platui::UnsavedChanges* UnsavedOf(const CDocument& d) { return dynamic_cast<platui::UnsavedChanges*>(d.View()); }

}  // namespace

bool CDummyDoc::IsModified() const {
  const platui::UnsavedChanges* u = UnsavedOf(*this);
  return u && u->HasUnsavedChanges();
}

// True means the caller may go on and close or replace the view. Yes passes on the result of the
// save, so a failed save keeps the window open just as Cancel does.
bool CDummyDoc::SaveModified() {
  platui::UnsavedChanges* u = UnsavedOf(*this);
  if (!u || !u->HasUnsavedChanges()) return true;
  const int a = AskSaveChanges(Title());
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) {
    u->DropChanges();
    return true;
  }
  return u->SaveChanges();
}

// The application's own view comes first, then the picture for two templates, then a label with
// the title, so the result is never null.
QWidget* CDummyDoc::CreateView() {
  if (QWidget* v = app_.CreateViewFor(*this)) return v;
  if (tpl_ == kTplDummy || tpl_ == kTplZwq) return new CDummyView;
  auto* l = new QLabel(platui::AnsiToQString(Title()));
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumSize(105, 130);
  return l;
}

bool CDummyDoc::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id == cmd::kSave || ui.id == cmd::kSaveAs) {
    // Save As is answered here too, but stays disabled; returning true ends the search for another
    // handler.
    ui.Enable(ui.id == cmd::kSave && IsModified());
    return true;
  }
  if (ui.id == cmd::kSendMail) {
    ui.Enable(!path_.empty() && plat::MailAvailable());
    return true;
  }
  return false;
}

void CDummyDoc::Refresh() {
  app_.RefreshViewFor(*this);
}

bool CDummyDoc::OnCommand(unsigned id) {
  // Save is taken only if the view can hold changes; otherwise u is null and the command falls
  // through to return false. The title loses its "*" only after a save that succeeded.
  if (platui::UnsavedChanges* u = id == cmd::kSave ? UnsavedOf(*this) : nullptr) {
    if (u->HasUnsavedChanges() && u->SaveChanges() && frame_) frame_->UpdateTitle();
    return true;
  }
  if (id != cmd::kSendMail) return false;
  SendMail();
  return true;
}

}  // namespace ws
