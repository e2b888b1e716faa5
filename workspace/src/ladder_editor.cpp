/*
 * Connects the ladder library to the workspace's document, view and command system. CLadderDoc
 * loads, saves, compiles and prints through the library's document, while CLadderView owns the
 * list window and the editor that work on the same network list. Edits go through the editor with
 * a layout context from Measure, after which the view brings the scroll bar, the frame title and
 * the viewport up to date. Text is typed in a temporary line edit laid over the element, and most
 * actions close it first so that the typed text is applied before they run. Commands go to the
 * online mode first and reach the editor only if it does not take them.
 */
#include "ladder_editor.h"
#include "ladder_online.h"

#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdio>

#include "app.h"
#include "core/project.h"
#include "core/services.h"
#include "editors/stl_document.h"
#include "ids.h"
#include "jobs/jobs.h"
#include "ladder/edit_text.h"
#include "ladder/metrics.h"
#include "ladder/options.h"
#include "ladder_tooltip.h"
#include "main_frame.h"
#include "message_box.h"
#include "message_window.h"
#include "plat/files.h"
#include "project_print_dlg.h"
#include "rules.h"
#include "plat/resources.h"
#include "qt_painter.h"
#include "ws_strings.h"

namespace ws {

CLadderDoc::CLadderDoc(CZVKApp& app) : CDocument(app, kTplLdr), core_(host_) {}

// Finds the project entry by the file name alone, without its folder. The result is null when no
// project is open or the document has no path yet, so callers have to test it.
core::ModuleEntry* CLadderDoc::Module() const {
  if (!core::IsProjectOpen() || path_.empty()) return nullptr;
  auto slash = path_.find_last_of('/');
  return core::GetProject().FindModuleByFile(slash == std::string::npos ? path_
                                                                        : path_.substr(slash + 1));
}

std::string CLadderDoc::Title() const {
  if (const core::ModuleEntry* m = Module()) return m->shortDisplayName + " - " + m->comment;
  return CDocument::Title();
}

bool CLadderDoc::Load(const std::string& path) {
  core_.Open(path);
  path_ = path;
  // Loading can come before CreateView; a view made later measures the networks in its own
  // constructor.
  if (view_) view_->Reload();
  return true;
}

bool CLadderDoc::Save(const std::string& path) {
  std::string error;
  if (!core_.Save(path, &error)) {
    DoMessageBox(Str(str::kFailedToSaveDocument), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  if (frame_) frame_->UpdateTitle();
  return true;
}

bool CLadderDoc::SaveToPath() { return !path_.empty() && Save(path_); }

// True means the caller may go on: nothing was changed, the user declined to save, or saving
// worked. Cancel and a failed save both return false.
bool CLadderDoc::SaveModified() {
  if (!IsModified()) return true;
  std::string name = "Untitled";
  if (const core::ModuleEntry* m = Module()) name = m->displayName;
  else if (!Title().empty()) name = Title();
  std::string q = Str(str::kSaveChanges);
  if (auto p = q.find("%1"); p != std::string::npos) q.replace(p, 2, name);
  const int a = DoMessageBox(q, plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION);
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) return true;
  return SaveToPath();
}

QWidget* CLadderDoc::CreateView() {
  view_ = new CLadderView(*this);
  InstallLadderTips(view_, host_);
  return view_;
}

bool CLadderDoc::OnCommand(unsigned id) {
  if (id == cmd::kSave) {
    SaveToPath();
    return true;
  }
  if (id == cmd::kCompile) {
    // The compiler reads the saved files.
    if (!SaveToPath()) return true;
    ClearMessageWindow();
    const auto slash = path_.find_last_of('/');
    // The compiler gets the folder and the base name separately; a path without a slash stands for
    // the current folder.
    jobs::StartLdrCompiler(slash == std::string::npos ? std::string(".") : path_.substr(0, slash),
                           editors::StlModuleBaseName(path_));
    return true;
  }
  // Answering No to the save question still prints, but from the file as it was last saved,
  // without the open changes.
  if (id == cmd::kPrint || id == cmd::kPrintDirect) {
    // The project printout of this program alone, from its saved file.
    if (!path_.empty() && SaveModified()) PrintProject(plat::BaseName(path_).c_str());
    return true;
  }
  return CDocument::OnCommand(id);
}

bool CLadderDoc::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id == cmd::kPrint || ui.id == cmd::kPrintDirect) {
    ui.Enable(!path_.empty());
    return true;
  }
  if (ui.id == cmd::kSave) {
    ui.Enable(IsModified());
    return true;
  }
  if (ui.id == cmd::kCompile) {
    ui.Enable(!path_.empty() && RuleBuildIdle(app_.State()));
    return true;
  }
  return CDocument::OnUpdateCommand(ui);
}

// --- view ------------------------------------------------------------------------------------

CLadderView::CLadderView(CLadderDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), editor_(doc.Core(), window_) {
  font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font_.setPixelSize(13);
  ladderview::QtFontMetrics metrics(font_);
  // The metrics are set up from the font first, because the number column and the base unit are
  // read from them just below.
  ladder::LDInitMetrics(metrics);
  numberColumn_ = ladder::LibraryMetrics().numberColumn;
  unit_ = ladder::LDSetScale(ladder::LibraryMetrics().baseUnit, doc.Core().Working().GetZoom());
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  // The comment rows a network shows and the line breaks of long rows, from the settings.
  const ladder::LadderOptions o = ladder::LDReadOptions(core::App().settingsFile());
  window_.Options().minCommentRows = o.minCommentSize;
  window_.Options().maxCommentRows = o.maxCommentSize;
  window_.Options().networkBreaks = o.networkBreaks;
  online_ = std::make_unique<LadderOnlineMode>(*this, doc);
  Reload();
}

CLadderView::~CLadderView() = default;

int CLadderView::LineWidth() const {
  // Width left for a network beside the number column, but at least 20 units. With a unit of 10
  // and a column of 30, a viewport of 800 gives 760, while one of 100 would give 60 and is raised
  // to 200.
  return std::max(viewport()->width() - unit_ - numberColumn_, 20 * unit_);
}

// Runs f with a layout context outside a paint event. The 1 x 1 image only serves to give the
// painter a device; font, unit and line width are those of paintEvent, so the sizes agree with
// what is painted. The context refers to objects local to this call, so f must not keep it.
void CLadderView::Measure(const std::function<void(const ladder::LayoutContext&)>& f) {
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter qp(&scratch);
  qp.setFont(font_);
  ladderview::QtPainter dc(qp);
  f(ladder::LayoutContext{dc, unit_, 1, false, 1, numberColumn_, LineWidth()});
}

void CLadderView::Reload() {
  // A different list means the selected element belonged to the previous one, so the selection is
  // dropped. With the same list, as after a resize, it stays.
  if (window_.List() != &doc_.Core().Working()) {
    window_.SetList(&doc_.Core().Working());
    editor_.ClearElement();
  }
  // The heights come first and the viewport height next, since the scroll range that SyncScrollBar
  // reads depends on both.
  Measure([&](const ladder::LayoutContext& lc) { window_.ResetHeights(lc); });
  window_.SetViewportHeight(viewport()->height());
  SyncScrollBar();
  viewport()->update();
}

// Carries the window's scroll state over to the bar; scrollContentsBy handles the opposite
// direction. It is needed after anything that may change heights or position.
void CLadderView::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, window_.MaxScroll());
  bar->setPageStep(std::max(window_.ViewportHeight(), 1));
  bar->setSingleStep(unit_);
  bar->setValue(window_.ScrollY());
}

void CLadderView::paintEvent(QPaintEvent*) {
  QPainter qp(viewport());
  qp.fillRect(viewport()->rect(), Qt::white);
  qp.setFont(font_);
  ladderview::QtPainter dc(qp);
  ladder::LayoutContext lc{dc, unit_, 1, false, 1, numberColumn_, LineWidth()};
  // Has to come before Paint, which uses the same context.
  online_->Prepare(lc);
  window_.Paint(lc, doc_.Core().host().LabelText());
}

void CLadderView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The line width follows the viewport width, so long rows may break elsewhere and the heights
  // must be measured again.
  Reload();
}

void CLadderView::SetZoom(int percent) {
  const int base = ladder::LibraryMetrics().baseUnit;
  // The request is limited to 10 to 500 percent before rounding, so 5 is treated as 10. The
  // current zoom is passed along as a third input to the rounding.
  const int zoom = ladder::LDRoundZoom(base, std::clamp(percent, 10, 500), Zoom());
  doc_.Core().Working().SetZoom(zoom);
  unit_ = ladder::LDSetScale(base, zoom);
  // The box was placed and sized for the old unit, so it is closed, with its text taken, before
  // the networks are measured at the new one.
  EndEdit(true);
  Reload();
}

void CLadderView::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (e->modifiers() & Qt::ControlModifier) {
    SetZoom(ladder::LDZoomAfterWheel(Zoom(), delta));
  } else {
    // Positive wheel lines move towards the top: 3 lines at a unit of 10 lower the scroll position
    // by 30 pixels.
    window_.ScrollTo(window_.ScrollY() - ladder::LDWheelLines(delta) * unit_);
    SyncScrollBar();
    viewport()->update();
  }
  e->accept();
}

// The offsets are ignored: the bar's value is the new position, and the whole viewport is
// repainted instead of being shifted.
void CLadderView::scrollContentsBy(int, int) {
  window_.ScrollTo(verticalScrollBar()->value());
  viewport()->update();
}

// Opens a line edit over the text of the hit. Callers select the element in the editor beforehand,
// because EndEdit later applies the text without naming an element.
void CLadderView::BeginEdit(const ladder::Hit& hit) {
  EndEdit(true);
  // A hit without text, or with a rectangle of no width, leaves no box open.
  if (!hit.hasText || hit.rect.right <= hit.rect.left) return;
  edit_ = new QLineEdit(viewport());
  edit_->setFont(font_);
  edit_->setFrame(false);
  // The box is wider than the text to leave room for typing: a rectangle 40 wide at a unit of 10
  // gives 40 + 5 + 40 = 85 pixels.
  edit_->setGeometry(hit.rect.left, hit.rect.top, hit.rect.right - hit.rect.left + 5 + 4 * unit_,
                     hit.rect.bottom - hit.rect.top + 2);
  const bool empty = hit.text.empty() || hit.text == "???";
  edit_->setText(empty ? QString() : QString::fromStdString(hit.text));
  edit_->selectAll();
  // A jump coil's text is its label: at most 9 characters, and no number forms.
  jumpLabel_ = false;
  if (hit.element && hit.element->Kind() == ladder::kKindRung && hit.part > 0) {
    // Coil parts count from 1, so part 1 is the coil at position 0.
    const auto& rung = static_cast<const ladder::Rung&>(*hit.element);
    const ladder::Coil* c = rung.coils.At(static_cast<size_t>(hit.part - 1));
    jumpLabel_ = c && c->HasFlags(ladder::Coil::kJump);
  }
  if (jumpLabel_) edit_->setMaxLength(9);
  connect(edit_, &QLineEdit::returnPressed, this, [this] { EndEdit(true); });
  edit_->show();
  edit_->setFocus();
}

// Closes the box, if one is open, and applies its text when take is set. Calling it without an
// open box does nothing, so other actions can call it freely.
void CLadderView::EndEdit(bool take) {
  if (!edit_) return;
  QLineEdit* e = edit_;
  // Cleared before the rest runs, so a nested call made while the text is applied or the focus
  // moves finds no box and returns.
  edit_ = nullptr;
  // Only typing sets the modified mark, since setText clears it. Text left as it was is therefore
  // not applied, and an untouched placeholder stays.
  if (take && e->isModified()) {
    const std::string prefix = doc_.Core().host().Language() == "GB" ? "V" : "K";
    const std::string text = ladder::NormalizeTypedText(e->text().toStdString(), prefix, jumpLabel_);
    Measure([&](const ladder::LayoutContext& lc) { editor_.ApplyText(text, lc); });
    if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  }
  e->hide();
  // Return in the box arrives here through the box's own signal, so it cannot be deleted until
  // control is back in the event loop.
  e->deleteLater();
  setFocus();
  SyncScrollBar();
  viewport()->update();
}

// Opens the text of an element that a command has just inserted, so the user can type its operand
// at once. It builds the hit that a mouse click would have given; an insertion that is neither a
// coil nor a contact gets no box.
void CLadderView::EditInserted() {
  const ladder::Clipboard& clip = editor_.clipboard();
  if (!clip.editSelected) return;
  // An update would merely queue the paint, but the rectangles are read in the lines below.
  viewport()->repaint();  // places the new element
  const int net = window_.Current();
  ladder::Hit hit;
  hit.hasText = true;
  if (clip.selectCoil) {
    hit.element = doc_.Core().Working().GetAt(net)->root.get();
    const auto& rung = static_cast<const ladder::Rung&>(*hit.element);
    for (size_t i = 0; i < rung.coils.Size(); ++i)
      if (rung.coils.At(i) == clip.selectCoil) hit.part = static_cast<int>(i) + 1;
    // The part stored above is the coil's position plus one, the numbering that BeginEdit expects.
    hit.rect = clip.selectCoil->rect;
    hit.text = clip.selectCoil->Operand();
  } else if (clip.select && clip.select->IsContact()) {
    const auto& c = static_cast<const ladder::Contact&>(*clip.select);
    hit.element = &c;
    hit.part = 0;
    hit.rect = c.body;
    hit.text = c.Operand();
  } else {
    return;
  }
  editor_.SelectElement(net, hit);
  BeginEdit(hit);
}

void CLadderView::keyPressEvent(QKeyEvent* e) {
  using ladder::NavKey;
  NavKey key;
  switch (e->key()) {
    case Qt::Key_Up: key = NavKey::kUp; break;
    case Qt::Key_Down: key = NavKey::kDown; break;
    case Qt::Key_PageUp: key = NavKey::kPageUp; break;
    case Qt::Key_PageDown: key = NavKey::kPageDown; break;
    case Qt::Key_Home: key = NavKey::kHome; break;
    case Qt::Key_End: key = NavKey::kEnd; break;
    // Other keys go to the base class, and the return skips the use of key, which has no value in
    // this case.
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  window_.Key(key, e->modifiers() & Qt::ShiftModifier);
  SyncScrollBar();
  viewport()->update();
}

void CLadderView::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  int net = -1;
  ladder::Hit hit;
  bool found = false;
  // The element rectangles are those of the last paint, in viewport coordinates.
  Measure([&](const ladder::LayoutContext& lc) { found = window_.HitTest(lc, p.x(), p.y(), net, hit); });
  EndEdit(true);
  // A plain click on an element selects it and opens its text, if it has one. With Shift, or
  // beside the elements, the network is selected instead and the element selection is dropped.
  if (found && hit.element && !(e->modifiers() & Qt::ShiftModifier)) {
    editor_.SelectElement(net, hit);
    if (hit.hasText) BeginEdit(hit);
  } else if (found) {
    editor_.ClearElement();
    window_.Select(net, e->modifiers() & Qt::ShiftModifier);
  }
  SyncScrollBar();
  viewport()->update();
}

// Carries out one editor command and returns whether it took effect. An open text box is applied
// first, so the command works on what the user has typed.
bool CLadderView::Run(int command) {
  EndEdit(true);
  bool done = false;
  Measure([&](const ladder::LayoutContext& lc) { done = editor_.Execute(command, lc); });
  // The message has no text of its own; the host's fallback names its number.
  if (!done && editor_.TooWide()) DoMessageBox("nMessageId = 34071", plat::MB_OK | plat::MB_ICONSTOP);
  SyncScrollBar();
  viewport()->update();
  if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  return done;
}

namespace {
// The workspace's Edit commands and the editor's numbers for them.
int LadderCommandFor(unsigned id) {
  // 0 stands for a command the ladder editor does not know, and the callers then report it as not
  // handled.
  switch (id) {
    case cmd::kUndo: return ladder::kCmdUndo;
    case cmd::kRedo: return ladder::kCmdRedo;
    case cmd::kCut: return ladder::kCmdCut;
    case cmd::kCopy: return ladder::kCmdCopy;
    case cmd::kPaste: return ladder::kCmdPasteWindow;
    case cmd::kDelete: return ladder::kCmdDeleteWindow;
    // Insert > LDR Element: the view's rung commands, and the element commands as they are.
    case 46630: return ladder::kCmdRungBefore;
    case 46631: return ladder::kCmdRungAfter;
    case ladder::kCmdComment: return ladder::kCmdComment;
    case ladder::kCmdContact: case ladder::kCmdParallelContact: case ladder::kCmdCoil:
    case ladder::kCmdBox: case ladder::kCmdJumpCoil: case ladder::kCmdNegate:
    case ladder::kCmdSetReset:
      return static_cast<int>(id);
    default: return 0;
  }
}
}  // namespace

// Handles the requests of the find dialog. hasFound_ and found_ keep the last hit between calls,
// so repeated searches go on from there.
void CLadderView::OnFindReplace(const FindReplaceRequest& request) {
  if (request.action == FindAction::kTerminate) return;
  EndEdit(true);
  ladder::SearchRequest r;
  r.find = request.findWhat;
  r.replace = request.replaceWith;
  if (request.flags.down) r.flags |= ladder::SearchRequest::kDown;
  if (request.flags.matchCase) r.flags |= ladder::SearchRequest::kMatchCase;
  if (request.flags.wholeWord) r.flags |= ladder::SearchRequest::kWholeWord;
  char text[400];
  if (request.action == FindAction::kReplaceAll) {
    int count = 0;
    Measure([&](const ladder::LayoutContext& lc) { count = editor_.ReplaceAll(r, lc); });
    // The stored hit may no longer match the text after the replacement, so the next search starts
    // from the selected network.
    hasFound_ = false;
    std::snprintf(text, sizeof text, "%d occurrences of '%s' replaced", count, r.find.c_str());
    DoMessageBox(text, plat::MB_OK | plat::MB_ICONINFORMATION);
  } else {
    // Replace changes a field only if an earlier search has found one, then goes on to the next
    // hit. The first press without a hit therefore just searches.
    if (request.action == FindAction::kReplace && hasFound_)
      Measure([&](const ladder::LayoutContext& lc) { editor_.ReplaceField(r, found_, lc); });
    // From the last hit, else from the selected network.
    ladder::TextField at = hasFound_ ? found_ : ladder::TextField{window_.Current(), -1, nullptr, 0, {}};
    // Without an earlier hit a downward search starts at -1, ahead of the first field, so an
    // upward one needs an index beyond the last field of the network.
    if (!(r.flags & ladder::SearchRequest::kDown) && !hasFound_) at.index = 1 << 30;
    // at goes in as the starting point and comes back as the hit.
    hasFound_ = editor_.FindNext(r, at);
    if (hasFound_) {
      found_ = at;
      window_.Select(at.network, false);
      if (at.element) editor_.SelectElement(at.network, ladder::Hit{at.element, at.part, true, at.text, {}, -1});
      else editor_.ClearElement();
    } else {
      // snprintf cuts the message to the buffer, so a very long search text is shortened and does
      // not overflow.
      std::snprintf(text, sizeof text, "'%s' not found", r.find.c_str());
      DoMessageBox(text, plat::MB_OK | plat::MB_ICONINFORMATION);
    }
  }
  if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  SyncScrollBar();
  viewport()->update();
}

bool CLadderView::OnCommand(unsigned id) {
  if (online_->OnCommand(id)) return true;
  if (id == cmd::kFind || id == cmd::kReplace) {
    if (CMainFrame* f = GetApp().Frame()) f->ShowFindReplace(id == cmd::kFind);
    return true;
  }
  const int c = LadderCommandFor(id);
  if (!c) return false;
  // The box for the new element opens only after a successful command. The command counts as
  // handled even when it failed, so it is not passed on.
  if (Run(c)) EditInserted();
  return true;
}

bool CLadderView::OnUpdateCommand(platui::CmdUI& ui) {
  if (online_->OnUpdateCommand(ui)) return true;
  if (ui.id == cmd::kFind || ui.id == cmd::kReplace) {
    ui.Enable(true);
    return true;
  }
  const int c = LadderCommandFor(ui.id);
  if (!c) return false;
  ui.Enable(editor_.CanExecute(c));
  return true;
}

}  // namespace ws
