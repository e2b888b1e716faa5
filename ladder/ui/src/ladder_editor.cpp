#include "ladderui/ladder_editor.h"
#include "platui/ansi.h"
#include "ladderui/ladder_online.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdio>

#include "wsframe/window_host.h"
#include "core/project.h"
#include "core/services.h"
#include "editors/stl_document.h"
#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "core/util.h"
#include "core/module_commands.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "ladder/completion.h"
#include "ladder/edit_support.h"
#include "ladder/flow.h"
#include "ladder/edit_text.h"
#include "ladder/metrics.h"
#include "ladder/options.h"
#include "editorsui/alloc_operand_dlg.h"
#include "ladderui/ladder_frame.h"
#include "ladderui/ladder_tooltip.h"
#include "wsframe/menu_data.h"
#include "wsframe/module_open.h"
#include "wsframe/module_save_as.h"
#include "wsframe/message_box.h"
#include "wsframe/message_window.h"
#include "plat/files.h"
#include "plat/text.h"
#include "wsframe/print_entry.h"
#include "wsframe/rules.h"
#include "editorsui/stl_editor.h"
#include "plat/resources.h"
#include "qt_painter.h"
#include "wsframe/ws_strings.h"

namespace ws {

CLadderDoc::CLadderDoc(WindowHost& app) : CDocument(app, kTplLdr), core_(host_) {}

void CLadderDoc::Refresh() {
  // A pin the refit removes may be the selected one: an open edit is taken over first and the
  // element selection let go (the network stays selected).
  if (view_) {
    view_->EndEdit(true);
    view_->Editor().ClearElement();
  }
  // A box that follows its module's changed parameters changes the program: it wants a save.
  auto image = [this] {
    ladder::MemoryStream kop, out;
    core_.Working().Write(kop, out, host_);
    return kop.Bytes();
  };
  const std::vector<uint8_t> before = image();
  host_.Descriptions().Refresh();
  core_.Working().Refresh(host_);
  host_.Descriptions().DropPrevious();
  if (image() != before) {
    core_.SetModified(true);
    if (frame_) frame_->UpdateTitle();
  }
  if (view_) view_->Reload();
}

core::ModuleEntry* CLadderDoc::Module() const {
  if (!core::IsProjectOpen() || path_.empty()) return nullptr;
  auto slash = path_.find_last_of('/');
  return core::GetProject().FindModuleByFile(slash == std::string::npos ? path_
                                                                        : path_.substr(slash + 1));
}

bool CLadderDoc::IsModified() const { return core_.IsModified() || (view_ && view_->EditChanged()); }

std::string CLadderDoc::Title() const {
  if (const core::ModuleEntry* m = Module()) return m->shortDisplayName + " - " + m->comment;
  return CDocument::Title();
}

bool CLadderDoc::Load(const std::string& path) {
  // A damaged file opens with what could be read; the document has said what could not, once.
  core_.Open(path);
  path_ = path;
  if (view_) view_->Reload();
  return true;
}

bool CLadderDoc::Save(const std::string& path) {
  std::string error;
  if (view_) view_->EndEdit(true);
  // Save As to another module takes the old module's side files along (not its .OUT, which
  // the save writes, nor its objects), each read whole first and written with the program.
  std::vector<core::SideFileCopy> sides;
  if (const core::ModuleEntry* m = Module(); m && core::IsProjectOpen()) {
    const auto slash = path.find_last_of('/');
    const core::ModuleEntry* target =
        core::GetProject().FindModuleByFile(slash == std::string::npos ? path : path.substr(slash + 1));
    if (target && target != m) {
      const std::string source = plat::ResolvePathCase(core::GetProject().GetModuleSourcePath(*m));
      std::string why;
      std::optional<std::vector<core::SideFileCopy>> read = core::ReadSideFiles(source, path, why);
      if (!read) {
        DoMessageBox(Str(str::kFailedToSaveDocument) + "\n" + why, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
      }
      sides = std::move(*read);
    }
  }
  std::vector<std::pair<std::string, std::string>> along;
  for (const core::SideFileCopy& c : sides) along.emplace_back(c.path, c.data);
  // The document asks before it replaces what it did not read whole; an empty error is a No.
  if (!core_.Save(path, &error, along)) {
    if (!error.empty()) DoMessageBox(Str(str::kFailedToSaveDocument) + "\n" + error, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    if (frame_) frame_->UpdateTitle();
    return false;
  }
  core::KeepSideFileTimes(sides);
  path_ = path;
  if (frame_) frame_->UpdateTitle();
  return true;
}

bool CLadderDoc::SaveToPath() { return path_.empty() ? SaveAs() : Save(path_); }

bool CLadderDoc::SaveAs() {
  return SaveModuleAs(Module(), core::kLangLdr, app_.ModuleDialogs(),
                      [this](const std::string& path) { return Save(path); }) != nullptr;
}

CChildFrame* CLadderDoc::CreateFrame(QWidget* view) { return new CLDREditorFrame(this, view); }

bool CLadderDoc::SaveModified() {
  if (!IsModified()) return true;
  std::string name = Str(str::kUntitled);
  if (const core::ModuleEntry* m = Module()) name = m->displayName;
  else if (!Title().empty()) name = Title();
  const int a = AskSaveChanges(name);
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
  if (id == cmd::kSaveAs) {
    SaveAs();
    return true;
  }
  if (id == cmd::kViewProperties) {
    if (core::ModuleEntry* m = Module()) core::ShowModuleProperties(m, app_.ModuleDialogs());
    return true;
  }
  if (id == cmd::kRefresh) {
    if (path_.empty()) return true;
    if (IsModified() &&
        DoMessageBox(Str(str::kDocModified), plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
      return true;
    if (view_) view_->EndEdit(false);
    core_.SetModified(false);
    // Read as a reopen reads it: against the modules' descriptions as they are now, so that a
    // box saved for other parameters is refitted and the program marked changed.
    host_.Descriptions().Refresh();
    host_.Descriptions().DropPrevious();
    Load(path_);
    if (frame_) frame_->UpdateTitle();
    return true;
  }
  if (id == cmd::kCompile) {
    // The compiler reads the saved files.
    if (!SaveToPath()) return true;
    ClearMessageWindow();
    const auto slash = path_.find_last_of('/');
    jobs::StartLdrCompiler(slash == std::string::npos ? std::string(".") : path_.substr(0, slash),
                           editors::StlModuleBaseName(path_));
    return true;
  }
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
  if (ui.id == cmd::kSaveAs) {
    // It changes the module list, which a running make reads.
    ui.Enable(RuleProjectOpen(app_.State()) && RuleNoMake(app_.State()));
    return true;
  }
  if (ui.id == cmd::kViewProperties) {
    ui.Enable(Module() != nullptr);
    return true;
  }
  if (ui.id == cmd::kRefresh) {
    ui.Enable(!path_.empty());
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
  baseFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  baseFont_.setPixelSize(13);
  ladderview::QtFontMetrics metrics(baseFont_);
  ladder::LDInitMetrics(metrics);
  numberColumn_ = ladder::LibraryMetrics().numberColumn;
  UpdateFont();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  online_ = std::make_unique<LadderOnlineMode>(*this, doc);
  setMouseTracking(false);
  // Line and page steps are the scroller's own; the bar only shows where the list stands.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(a); });
  Reload();
}

CLadderView::~CLadderView() = default;

bool CLadderView::ShowsOnline() const { return online_ && online_->IsOnline(); }

int CLadderView::LineWidth() const {
  return std::max(viewport()->width() - unit_ - numberColumn_, 20 * unit_);
}

namespace {
// The options of the library, as the preferences last left them; rows kept within what a
// network can show.
ladder::LadderOptions WindowLadderOptions() {
  ladder::LadderOptions o = ladder::Library().started ? ladder::Library().options
                                                      : ladder::LDReadOptions(core::App().settingsFile());
  o.varSize = std::clamp(o.varSize, 1, 16);
  o.commentSize = std::clamp(o.commentSize, 0, 16);
  o.minCommentSize = std::clamp(o.minCommentSize, 0, 64);
  o.maxCommentSize = std::clamp(o.maxCommentSize, 0, 64);
  return o;
}
}  // namespace


ladder::LayoutContext CLadderView::Context(ladder::Painter& dc) const {
  const ladder::LadderOptions o = WindowLadderOptions();
  ladder::LayoutContext lc{dc, unit_, o.RowsPerContact(), o.contactsWithComments, o.varSize, numberColumn_,
                           LineWidth()};
  lc.flowColour = ladder::Library().colorMonitor;
  lc.unknownColour = ladder::Library().colorNumbers;
  lc.host = &doc_.Core().host();
  return lc;
}

void CLadderView::UpdateFont() {
  ladder::NetworkList& list = doc_.Core().Working();
  int zoom = list.GetZoom();
  // A face of fixed sizes offers only those; a scalable one any.
  std::vector<int> sizes;
  const QFontInfo info(baseFont_);
  const QString style = QFontDatabase::styleString(baseFont_);
  if (!QFontDatabase::isSmoothlyScalable(info.family(), style)) {
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    for (int points : QFontDatabase::pointSizes(info.family(), style))
      sizes.push_back(static_cast<int>(points * dpi / 72.0 + 0.5));
  }
  const int base = ladder::LibraryMetrics().baseUnit;
  // The font and the grid unit land on whole pixels; the zoom stays as chosen, so that the box
  // shows "50 %" where 50 % was chosen.
  const int height = ladder::LDCreateZoomFont(base, baseFont_.pixelSize(), sizes, zoom);
  font_ = baseFont_;
  font_.setPixelSize(std::max(height, 1));
  // The number cells hold their numbers in the zoom font too.
  numberColumn_ = ladderview::QtFontMetrics(font_).TextWidth(" 0000") + 2;
  unit_ = ladder::LDSetScale(base, zoom);
}

void CLadderView::Measure(const std::function<void(const ladder::LayoutContext&)>& f) {
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter qp(&scratch);
  qp.setFont(font_);
  ladderview::QtPainter dc(qp);
  f(Context(dc));
}

void CLadderView::Reload() {
  // The comment rows a network shows, the line breaks of long rows and the number cells'
  // colour, from the options.
  const ladder::LadderOptions o = WindowLadderOptions();
  window_.Options().minCommentRows = o.minCommentSize;
  window_.Options().maxCommentRows = o.maxCommentSize;
  window_.Options().networkBreaks = o.networkBreaks;
  window_.Options().numberBack = ladder::Library().colorNumbers;
  if (window_.List() != &doc_.Core().Working()) {
    window_.SetList(&doc_.Core().Working());
    editor_.ClearElement();
  }
  Measure([&](const ladder::LayoutContext& lc) { window_.ResetHeights(lc); });
  measuredWidth_ = LineWidth();
  window_.SetViewportHeight(viewport()->height());
  window_.SetViewportWidth(viewport()->width());
  SyncScrollBar();
  viewport()->update();
}

void CLadderView::ShowNetwork(int index) {
  if (window_.Count() == 0) return;
  EndEdit(true);
  window_.SetViewportHeight(viewport()->height());
  window_.Select(index, false);
  SyncScrollBar();
  viewport()->update();
}

void CLadderView::SyncScrollBar() {
  // The list may be far taller than a bar's range: the bar runs 0 to 1024 over it.
  scroller_.SetRange(0, std::max(window_.MaxScroll(), window_.ScrollY()));
  scroller_.SetPos(window_.ScrollY());
  // The bars' signals stay on: the scroll area shows and hides a bar as its range changes. The
  // moves set here follow the list and are not scrolls of their own.
  const bool wasSyncing = syncingBars_;
  syncingBars_ = true;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, scroller_.BarMax());
  bar->setPageStep(64);
  bar->setSingleStep(1);
  bar->setValue(scroller_.BarPos());
  // The horizontal bar shows only while a network is wider than the window: a wide box in a
  // narrow window, or rungs that do not wrap.
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, window_.MaxScrollX());
  across->setPageStep(std::max(viewport()->width(), 1));
  across->setSingleStep(std::max(unit_, 1));
  across->setValue(window_.ScrollX());
  syncingBars_ = wasSyncing;
}

void CLadderView::OnScrollAction(int action) {
  int code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = ladder::Scroller::kLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = ladder::Scroller::kLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ladder::Scroller::kPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ladder::Scroller::kPageUp; break;
    default: return;  // the thumb: its position maps onto the list
  }
  EndEdit(true);
  scroller_.Scroll(code, 0, unit_, false, viewport()->height());
  window_.ScrollTo(scroller_.Pos());
  // The bar's move that follows is this step, not a thumb position to map.
  if (scroller_.BarPos() != verticalScrollBar()->value()) pendingScroll_ = scroller_.Pos();
  verticalScrollBar()->setSliderPosition(scroller_.BarPos());
  viewport()->update();
}

void CLadderView::paintEvent(QPaintEvent*) {
  QPainter qp(viewport());
  qp.fillRect(viewport()->rect(), Qt::white);
  qp.setFont(font_);
  ladderview::QtPainter dc(qp);
  ladder::LayoutContext lc = Context(dc);
  if (drag_ == 2) lc.drag = &dragState_;
  online_->Prepare(lc);
  // The placeholder invites typing a label: online nothing can be typed.
  window_.Paint(lc, ShowsOnline() ? std::string() : doc_.Core().host().LabelText());
  if (!edit_ && !comment_) DrawElementSelection(lc, qp);
  // The in-place editor in a frame of its own, so that an empty field (a new timer's
  // instance) shows where the typing goes.
  if (QWidget* open = edit_ ? static_cast<QWidget*>(edit_) : comment_) {
    qp.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    qp.setBrush(Qt::NoBrush);
    qp.drawRect(open->geometry().adjusted(-1, -1, 0, 0));
  }
  if (DropAccepted()) {
    // The place a release would drop the element at.
    const ladder::Rect& r = dropHit_.rect;
    qp.setPen(QPen(QColor(0x00, 0xFF, 0x00), 2));
    qp.setBrush(Qt::NoBrush);
    qp.drawRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
  }
}

void CLadderView::DrawElementSelection(const ladder::LayoutContext& lc, QPainter& qp) {
  const ladder::Element* e = editor_.SelectedElement();
  const int net = window_.Current();
  if (!e || net < 0 || net >= window_.Count()) return;
  const ladder::Hit& sel = editor_.SelectedHit();
  if (e->Kind() == ladder::kKindSerial || e->Kind() == ladder::kKindParallel) {
    // A range: the frame around its children, where this paint put them.
    const auto& g = static_cast<const ladder::Group&>(*e);
    const ladder::Rect r = ladder::RangeRect(g, sel.part % 128, sel.part / 128, unit_);
    hasSelectionRect_ = r.right > r.left;
    if (!hasSelectionRect_) return;
    selectionRect_ = r;
    qp.setPen(QPen(Qt::black, 1, Qt::DotLine));
    qp.setBrush(Qt::NoBrush);
    qp.drawRect(r.left - 1, r.top - 1, r.right - r.left + 1, r.bottom - r.top + 1);
    return;
  }
  auto same = [&](const ladder::Hit& h) {
    return h.element == e && h.part == sel.part && h.hasText == sel.hasText && h.slot == sel.slot;
  };
  // The element's place comes from this paint: look where it was last, then over its network.
  auto at = [&](int x, int y, ladder::Hit& h) {
    int n = -1;
    return window_.HitTest(lc, x, y, n, h) && n == net && same(h);
  };
  ladder::Hit h;
  const ladder::Rect& last = hasSelectionRect_ ? selectionRect_ : sel.rect;
  bool found = at((last.left + last.right) / 2, (last.top + last.bottom) / 2, h);
  const int top = std::max(window_.Top(net) - window_.ScrollY(), 0);
  const int bottom = std::min(window_.Top(net + 1) - window_.ScrollY(), viewport()->height());
  const int step = std::max(2, unit_ / 2);
  for (int y = top; !found && y < bottom; y += step)
    for (int x = numberColumn_ - window_.ScrollX(); !found && x < window_.Width() - window_.ScrollX(); x += step)
      found = at(x, y, h);
  hasSelectionRect_ = found;
  if (!found) return;
  selectionRect_ = h.rect;
  qp.setPen(QPen(Qt::black, 1, Qt::DotLine));
  qp.setBrush(Qt::NoBrush);
  qp.drawRect(h.rect.left, h.rect.top, h.rect.right - h.rect.left - 1, h.rect.bottom - h.rect.top - 1);
}

void CLadderView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The heights depend on the line width only: a change of height alone needs no measuring,
  // which in a long program is most of the cost of opening and resizing the window.
  if (LineWidth() == measuredWidth_ && window_.List() == &doc_.Core().Working()) {
    window_.SetViewportHeight(viewport()->height());
    window_.SetViewportWidth(viewport()->width());
    SyncScrollBar();
    viewport()->update();
    return;
  }
  Reload();
}

void CLadderView::SetZoom(int percent) {
  EndEdit(true);
  doc_.Core().Working().SetZoom(std::clamp(percent, 10, 500));
  UpdateFont();
  Reload();
  ShowZoom();
}

void CLadderView::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (e->modifiers() & Qt::ControlModifier) {
    SetZoom(ladder::LDZoomAfterWheel(Zoom(), delta));
  } else {
    window_.ScrollTo(window_.ScrollY() - ladder::LDWheelLines(delta) * unit_);
    SyncScrollBar();
    viewport()->update();
  }
  e->accept();
}

void CLadderView::scrollContentsBy(int dx, int dy) {
  if (syncingBars_) return;
  if (dx != 0) {
    EndEdit(true);
    window_.ScrollXTo(horizontalScrollBar()->value());
    if (dy == 0) {
      viewport()->update();
      return;
    }
  }
  if (pendingScroll_ >= 0) {
    window_.ScrollTo(pendingScroll_);
    pendingScroll_ = -1;
  } else {
    scroller_.Scroll(ladder::Scroller::kThumb, verticalScrollBar()->value(), unit_, false, viewport()->height());
    window_.ScrollTo(scroller_.Pos());
  }
  viewport()->update();
}

void CLadderView::PlaceElements() {
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter qp(&scratch);
  qp.setFont(font_);
  ladderview::QtPainter dc(qp);
  ladder::LayoutContext lc = Context(dc);
  online_->Prepare(lc);
  window_.Paint(lc, ShowsOnline() ? std::string() : doc_.Core().host().LabelText());
}

bool CLadderView::ScrollIntoView(ladder::Rect& r) {
  const int height = viewport()->height(), width = viewport()->width();
  int dy = 0, dx = 0;
  if (r.top < 0) dy = r.top;
  else if (r.bottom > height) dy = std::min(r.bottom - height, r.top);
  // A comment runs on to the window's edge: only its start needs to be in view.
  const int right = std::min(r.right, r.left + width);
  if (r.left < 0) dx = r.left;
  else if (right > width) dx = std::min(right - width, r.left);
  const int before = window_.ScrollY(), beforeX = window_.ScrollX();
  if (dy != 0) window_.ScrollTo(before + dy);
  if (dx != 0) window_.ScrollXTo(beforeX + dx);
  dy = window_.ScrollY() - before;
  dx = window_.ScrollX() - beforeX;
  if (dy == 0 && dx == 0) return false;
  r.top -= dy;
  r.bottom -= dy;
  r.left -= dx;
  r.right -= dx;
  SyncScrollBar();
  PlaceElements();
  viewport()->update();
  return true;
}

void CLadderView::BeginEdit(const ladder::Hit& field) {
  EndEdit(true);
  if (!ladder::IsEditableField(field, doc_.Core().host()) || field.rect.right <= field.rect.left) return;
  // The field is scrolled into view first, and the editor sits where it then stands.
  ladder::Hit hit = field;
  ScrollIntoView(hit.rect);
  edit_ = new QLineEdit(viewport());
  edit_->setFont(font_);
  edit_->setFrame(false);
  // The field itself, a little wider: a longer text scrolls inside it rather than cover the
  // neighbouring operands.
  edit_->setGeometry(hit.rect.left, hit.rect.top, hit.rect.right - hit.rect.left + 5,
                     hit.rect.bottom - hit.rect.top + 2);
  // A jump coil's text is its label: at most 9 characters, and no number forms. The limit
  // comes before the text, since setting it drops the selection.
  jumpLabel_ = false;
  if (hit.element && hit.element->Kind() == ladder::kKindRung && hit.part > 0) {
    const auto& rung = static_cast<const ladder::Rung&>(*hit.element);
    const ladder::Coil* c = rung.coils.At(static_cast<size_t>(hit.part - 1));
    jumpLabel_ = c && c->HasFlags(ladder::Coil::kJump);
  }
  if (jumpLabel_) edit_->setMaxLength(9);
  const bool empty = hit.text.empty() || hit.text == "???";
  edit_->setText(empty ? QString() : platui::AnsiToQString(hit.text));
  edit_->selectAll();
  connect(edit_, &QLineEdit::returnPressed, this, [this] { EndEdit(true); });
  WatchEdit(edit_);
  limitSaid_ = false;
  connect(edit_, &QLineEdit::textEdited, this, [this] { LimitTyped(); });
  editColoured_ = false;
  connect(edit_, &QLineEdit::textChanged, this, [this] { ColourEditText(); });
  connect(edit_, &QLineEdit::cursorPositionChanged, this, [this] { ColourEditText(); });
  ColourEditText();
  edit_->installEventFilter(this);
  // What is edited, for whoever asks the edit (Insert > Operand takes an operand into it).
  ladder::EditWindows().Register(edit_, 0x50C00, -1);
  edit_->show();
  edit_->setFocus();
  viewport()->update();  // its frame
}

void CLadderView::ColourEditText() {
  if (!edit_) return;
  // The line edit takes formats as an input method's, placed relative to the caret.
  QList<QInputMethodEvent::Attribute> formats;
  const int caret = edit_->cursorPosition();
  int at = 0;
  for (const ladder::ColouredRun& run : ladder::ColourIecText(platui::QStringToAnsi(edit_->text()))) {
    const int length = static_cast<int>(platui::AnsiToQString(run.text).size());
    if (run.colour != ladder::kBlack) {
      QTextCharFormat f;
      f.setForeground(QColor(run.colour & 0xFF, (run.colour >> 8) & 0xFF, (run.colour >> 16) & 0xFF));
      formats.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, at - caret, length, f));
    }
    at += length;
  }
  if ((formats.isEmpty() && !editColoured_) || colouring_) return;
  editColoured_ = !formats.isEmpty();
  QInputMethodEvent e(QString(), formats);
  colouring_ = true;
  QCoreApplication::sendEvent(edit_, &e);
  colouring_ = false;
}

void CLadderView::BeginNetworkEdit(int network, const ladder::Hit& field) {
  EndEdit(true);
  editor_.ClearElement();
  window_.Select(network, false, false);
  ladder::Hit hit = field;
  ScrollIntoView(hit.rect);
  editNetwork_ = network;
  editPart_ = hit.part;
  editRect_ = hit.rect;
  const int width = std::max(viewport()->width() - hit.rect.left, 4 * unit_);
  if (hit.part == 1) {
    // The comment keeps Return for its lines and scrolls both ways.
    comment_ = new QPlainTextEdit(viewport());
    comment_->setFont(font_);
    comment_->setFrameShape(QFrame::NoFrame);
    comment_->setLineWrapMode(QPlainTextEdit::NoWrap);
    comment_->setTabStopDistance(4 * comment_->fontMetrics().averageCharWidth());
    QPalette pal = comment_->palette();
    pal.setColor(QPalette::Text, QColor(0x7F, 0x7F, 0x7F));
    pal.setColor(QPalette::Base, Qt::white);
    comment_->setPalette(pal);
    // Over the comment's own rows, a line a row, so that the rung below stays in view; more
    // lines than rows scroll until the edit ends and the network grows.
    comment_->document()->setDocumentMargin(0);
    comment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    comment_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rows = std::max(hit.rect.bottom - hit.rect.top, unit_);
    comment_->setGeometry(hit.rect.left, hit.rect.top, width, std::max(rows, comment_->fontMetrics().height()));
    QString text = platui::AnsiToQString(hit.text);
    text.replace("\r\n", "\n");
    comment_->setPlainText(text);
    comment_->selectAll();  // a placeholder is typed over
    connect(comment_->document(), &QTextDocument::modificationChanged, this, [this](bool on) {
      if (on) EditChangedFirst();
    });
    comment_->installEventFilter(this);
    comment_->show();
    comment_->setFocus();
    viewport()->update();  // its frame
    return;
  }
  edit_ = new QLineEdit(viewport());
  edit_->setFont(font_);
  edit_->setFrame(false);
  edit_->setMaxLength(9);  // a label
  edit_->setGeometry(hit.rect.left, hit.rect.top, hit.rect.right - hit.rect.left, hit.rect.bottom - hit.rect.top + 2);
  edit_->setText(platui::AnsiToQString(hit.text));
  edit_->selectAll();
  WatchEdit(edit_);
  jumpLabel_ = true;
  connect(edit_, &QLineEdit::returnPressed, this, [this] { EndEdit(true); });
  edit_->installEventFilter(this);
  ladder::EditWindows().Register(edit_, 0x50C00, -1);
  edit_->show();
  edit_->setFocus();
  viewport()->update();  // its frame
}

void CLadderView::LimitTyped() {
  if (!edit_ || editNetwork_ >= 0) return;
  const std::string typed = platui::QStringToAnsi(edit_->text());
  const size_t fits = editor_.Fitting(typed);
  if (fits >= typed.size()) return;
  // What was just typed or pasted beyond what the file holds goes again, before the caret, so
  // that the text after it stays.
  const int excess = static_cast<int>(typed.size() - fits);
  const int caret = edit_->cursorPosition();
  const int from = caret >= excess ? caret - excess : static_cast<int>(edit_->text().size()) - excess;
  edit_->setSelection(from, excess);
  edit_->del();
  if (limitSaid_) return;
  // Said once an edit, when it happens; the rest of the text stays to be taken.
  limitSaid_ = true;
  DoMessageBox(editor_.TooLong(typed), plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void CLadderView::EditChangedFirst() {
  // The title's change mark and Save follow at once, before the next idle update.
  if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  if (WindowFrame* main = Host().MainFrame()) main->Actions().Update();
}

void CLadderView::WatchEdit(QLineEdit* edit) {
  connect(edit, &QLineEdit::textEdited, this, [this, first = true]() mutable {
    if (first) EditChangedFirst();
    first = false;
  });
}

bool CLadderView::EditChanged() const {
  return (edit_ && edit_->isModified()) || (comment_ && comment_->document()->isModified());
}

void CLadderView::EndEdit(bool take) {
  if (comment_) {
    QPlainTextEdit* c = comment_;
    comment_ = nullptr;
    const int net = editNetwork_;
    editNetwork_ = -1;
    if (take && c->document()->isModified()) {
      // Lines are stored with carriage return and line feed.
      std::string text = platui::QStringToAnsi(c->toPlainText());
      std::string stored;
      for (char ch : text) stored += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      Measure([&](const ladder::LayoutContext& lc) { editor_.ApplyNetworkText(net, 1, stored, lc); });
      if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
    }
    c->hide();
    c->deleteLater();
    setFocus();
    SyncScrollBar();
    viewport()->update();
    return;
  }
  if (!edit_) return;
  QLineEdit* e = edit_;
  edit_ = nullptr;
  ladder::EditWindows().Unregister(e);
  const int net = editNetwork_;
  editNetwork_ = -1;
  if (take && e->isModified()) {
    if (net >= 0) {
      // A network's label, as typed.
      Measure([&](const ladder::LayoutContext& lc) { editor_.ApplyNetworkText(net, 0, platui::QStringToAnsi(e->text()), lc); });
    } else {
      const ladder::Host& host = doc_.Core().host();
      const std::string prefix = host.Language() == "GB" ? "V" : "K";
      // A comment is taken as typed; an operand in its constant and time forms.
      const bool comment = ladder::IsCommentField(editor_.SelectedHit());
      const std::string typed = platui::QStringToAnsi(e->text());
      std::string text = comment ? typed : ladder::NormalizeTypedText(typed, prefix, jumpLabel_);
      // An operand takes the allocation list's form; a new one may be declared on the way.
      bool listChanged = false;
      // A contact's "NOP" is no operand: nothing to complete or declare.
      const ladder::Hit& hit = editor_.SelectedHit();
      const bool nop = text == "NOP" && hit.element && hit.element->IsContact();
      if (!jumpLabel_ && !nop && ladder::IsOperandField(hit) && ladder::IsStorableOperandText(text) &&
          editor_.TooLong(text).empty()) {
        editors::CAllocList* list = editors::GetAllocList(core::IsProjectOpen() ? &core::GetProject() : nullptr);
        const bool autoAlloc = Host().Settings().GetAutoAllocList() != 0;
        ladder::Completion c = ladder::CompleteOperand(text, host, list, autoAlloc, AskAllocEntry);
        text = c.text;
        // A list that could not be saved has said so itself (c.saveFailed), naming the file and why.
        listChanged = c.listChanged;
      }
      Measure([&](const ladder::LayoutContext& lc) { editor_.ApplyText(text, lc); });
      // A text the files cannot hold is refused with the reason; the old text stays.
      if (!editor_.Refusal().empty()) DoMessageBox(editor_.Refusal(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
      if (listChanged) Host().UpdateEditorViews();
    }
    if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  }
  e->hide();
  e->deleteLater();
  setFocus();
  SyncScrollBar();
  viewport()->update();
}

bool CLadderView::EditorKey(QObject* editor, QKeyEvent* k) {
  const bool shift = k->modifiers() & Qt::ShiftModifier;
  const bool ctrl = k->modifiers() & Qt::ControlModifier;
  auto* line = qobject_cast<QLineEdit*>(editor);
  auto* comment = qobject_cast<QPlainTextEdit*>(editor);
  switch (k->key()) {
    case Qt::Key_Tab: return CellCommand(shift ? ladder::kCmdCellLeft : ladder::kCmdCellRight, false), true;
    case Qt::Key_Backtab: return CellCommand(ladder::kCmdCellLeft, false), true;
    case Qt::Key_Escape: return CellCommand(ladder::kCmdLeaveElement, false), true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (comment) {
        // The comment keeps Return for its lines.
        if (ctrl) comment->insertPlainText("\n");
        return ctrl;
      }
      if (ctrl) return false;  // the line edit ends the edit
      return CellCommand(ladder::kCmdCellDown, false), true;
    case Qt::Key_Left: {
      const int caret = line ? line->cursorPosition() : comment->textCursor().position();
      if (caret != 0) return false;
      return CellCommand(ladder::kCmdCellLeft, shift), true;
    }
    case Qt::Key_Right: {
      int end, length;
      if (line) {
        end = line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
        length = static_cast<int>(line->text().size());
      } else {
        end = comment->textCursor().selectionEnd();
        length = comment->document()->characterCount() - 1;
      }
      if (end != length) return false;
      return CellCommand(ladder::kCmdCellRight, shift), true;
    }
    case Qt::Key_Up:
      if (comment && comment->textCursor().blockNumber() != 0) return false;
      return CellCommand(ladder::kCmdCellUp, shift), true;
    case Qt::Key_Down:
      if (comment && comment->textCursor().blockNumber() != comment->document()->blockCount() - 1) return false;
      return CellCommand(ladder::kCmdCellDown, shift), true;
    default:
      return false;
  }
}

bool CLadderView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && watched && (watched == edit_ || watched == comment_))
    if (EditorKey(watched, static_cast<QKeyEvent*>(e))) return true;
  return QAbstractScrollArea::eventFilter(watched, e);
}

void CLadderView::EditInserted() {
  const ladder::Clipboard& clip = editor_.clipboard();
  if (!clip.editSelected) return;
  // A box with outputs stands in an assignment: the box is what is typed into.
  const ladder::Element* inserted = clip.select;
  if (inserted && inserted->IsAssign()) inserted = static_cast<const ladder::Assign&>(*inserted).inner.get();
  if (inserted && inserted->IsBox()) {
    // A call's instance (a timer's, a counter's, a module's) is typed first; a plain box
    // already has its name.
    const auto& box = static_cast<const ladder::Box&>(*inserted);
    // Compare boxes and module calls show no instance: nothing is typed there.
    if (!box.ShowsInstance(doc_.Core().host())) return;
    viewport()->repaint();  // places the new box
    const int net = window_.Current();
    ladder::Hit hit;
    if (!LocatePart(net, &box, -1, hit)) {
      hit.element = &box;
      hit.hasText = true;
      hit.part = -1;
      hit.text = box.Instance();
      hit.rect = {box.body.left, box.body.top - unit_, box.body.right, box.body.top};
    }
    editor_.SelectElement(net, hit);
    BeginEdit(hit);
    return;
  }
  viewport()->repaint();  // places the new element
  const int net = window_.Current();
  ladder::Hit hit;
  hit.hasText = true;
  if (clip.selectCoil) {
    hit.element = doc_.Core().Working().GetAt(net)->root.get();
    const auto& rung = static_cast<const ladder::Rung&>(*hit.element);
    for (size_t i = 0; i < rung.coils.Size(); ++i)
      if (rung.coils.At(i) == clip.selectCoil) hit.part = static_cast<int>(i) + 1;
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
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  // A network alone, or a rung as a whole, is selected at the network level.
  const ladder::Element* el = editor_.SelectedElement();
  const ladder::Hit& sel = editor_.SelectedHit();
  const bool elementLevel = el && (sel.hasText || el->Kind() != ladder::kKindRung || sel.part != 0);
  int cell = 0;
  NavKey key;
  switch (e->key()) {
    case Qt::Key_Tab: cell = shift ? ladder::kCmdCellLeft : ladder::kCmdCellRight; break;
    case Qt::Key_Backtab: cell = ladder::kCmdCellLeft; break;
    case Qt::Key_Left: cell = ladder::kCmdCellLeft; break;
    case Qt::Key_Right: cell = ladder::kCmdCellRight; break;
    case Qt::Key_Escape:
      if (online_->IsOnline()) return;
      CellCommand(ladder::kCmdLeaveElement, false);
      window_.MakeVisible(window_.Current());
      SyncScrollBar();
      viewport()->update();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl and the arrows scroll by a line.
        OnScrollAction(e->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                              : QAbstractSlider::SliderSingleStepAdd);
        return;
      }
      if (elementLevel) cell = e->key() == Qt::Key_Up ? ladder::kCmdCellUp : ladder::kCmdCellDown;
      key = e->key() == Qt::Key_Up ? NavKey::kUp : NavKey::kDown;
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // With Ctrl they page left and right while a network is wider than the window; where all
      // fit, they page up and down as without.
      if ((e->modifiers() & Qt::ControlModifier) && window_.MaxScrollX() > 0) {
        EndEdit(true);
        const int page = std::max(viewport()->width(), 1);
        window_.ScrollXTo(window_.ScrollX() + (e->key() == Qt::Key_PageUp ? -page : page));
        SyncScrollBar();
        viewport()->update();
        return;
      }
      // The page keys scroll; the selection stays where it is.
      OnScrollAction(e->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                : QAbstractSlider::SliderPageStepAdd);
      return;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl+Home and Ctrl+End scroll to the top and the end of the list.
        window_.ScrollTo(e->key() == Qt::Key_Home ? 0 : window_.MaxScroll());
      } else {
        // End leaves the element. Home then takes the first cell of the element's row: the
        // element's rectangle collapsed to the network's left edge is the reference.
        const bool row = editor_.SelectedElement() != nullptr;
        ladder::Rect at = hasSelectionRect_ ? selectionRect_ : editor_.SelectedHit().rect;
        const int scrolled = window_.ScrollY();
        CellCommand(ladder::kCmdLeaveElement, false);
        window_.MakeVisible(window_.Current());
        if (e->key() == Qt::Key_Home) {
          const int dy = scrolled - window_.ScrollY();
          at = {0, at.top + dy, 1, at.bottom + dy};
          CellCommand(ladder::kCmdCellRight, false, row ? &at : nullptr);
        }
      }
      SyncScrollBar();
      viewport()->update();
      return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  if (cell) {
    // Shift+Tab is the move to the left, not a range.
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    CellCommand(cell, shift && !tab);
    return;
  }
  window_.Key(key, shift);
  SyncScrollBar();
  viewport()->update();
}

void CLadderView::mousePressEvent(QMouseEvent* e) {
  Press(e->position().toPoint(), e->modifiers(), e->button() == Qt::LeftButton, true);
}

void CLadderView::Press(QPoint p, Qt::KeyboardModifiers mods, bool left, bool arm) {
  int net = -1;
  ladder::Hit hit;
  bool found = false;
  // The element rectangles are those of the last paint, in viewport coordinates: placed again
  // for where the list stands now, which a scroll by the keys may have changed since.
  PlaceElements();
  Measure([&](const ladder::LayoutContext& lc) { found = window_.HitTest(lc, p.x(), p.y(), net, hit); });
  // An empty rung is its wire: a click anywhere along it between the rails selects the rung.
  if (found && !hit.element && !hit.hasText)
    if (const ladder::Network* n = doc_.Core().Working().GetAt(net); n && n->root && n->root->Kind() == ladder::kKindRung) {
      const auto& rung = static_cast<const ladder::Rung&>(*n->root);
      if (!rung.input && rung.coils.Size() == 0 && rung.further.empty() && p.y() >= rung.body.top &&
          p.y() < rung.body.bottom && p.x() >= numberColumn_ + unit_ - window_.ScrollX() && p.x() < rung.body.right)
        hit = {&rung, 0, false, {}, rung.body, -1};
    }
  EndEdit(true);
  drag_ = 0;
  // A timer's or counter's name is not typed over: a click there selects the box.
  if (found && hit.element && hit.hasText && !ladder::IsEditableField(hit, doc_.Core().host())) {
    hit = {hit.element, 0, false, {}, static_cast<const ladder::Box&>(*hit.element).body, hit.slot};
  }
  const bool shift = mods & Qt::ShiftModifier;
  if (found && hit.element) {
    // The current cell, where Shift and an arrow go on from; in list coordinates.
    currentCell_ = hit.rect;
    currentCell_.top += window_.ScrollY();
    currentCell_.bottom += window_.ScrollY();
  }
  if (found && hit.element && shift && net == rangeNetwork_) {
    // A range of elements from the anchor to here; where no group holds both, the element
    // alone, and the anchor stays.
    if (!SelectRange(net, hit)) {
      editor_.SelectElement(net, hit, false);
      ScrollIntoView(hit.rect);
      if (hit.hasText && left) BeginEdit(hit);
    }
  } else if (found && hit.element && !shift) {
    // A plain click: the anchor; the element is a range of one child of its group. What was
    // hit is scrolled into view, not its whole network.
    editor_.SelectElement(net, hit, false);
    ScrollIntoView(hit.rect);
    rangeAnchor_ = hit.element;
    rangeNetwork_ = net;
    if (hit.hasText && left) BeginEdit(hit);
    // An element (not a text, not the rung itself) may be dragged off.
    const bool rungBody = hit.element->Kind() == ladder::kKindRung && hit.part == 0;
    if (arm && left && !hit.hasText && !rungBody) {
      drag_ = 1;
      pressAt_ = p;
      dragNetwork_ = net;
      dragHit_ = hit;
    }
  } else if (found && hit.hasText && left && !shift) {
    BeginNetworkEdit(net, hit);
  } else if (found) {
    editor_.ClearElement();
    window_.Select(net, shift);
  }
  SyncScrollBar();
  viewport()->update();
}


bool CLadderView::SelectRange(int network, const ladder::Hit& to) {
  if (network != rangeNetwork_ || !rangeAnchor_) return false;
  if (!editor_.SelectRange(network, rangeAnchor_, to.element, to, unit_)) return false;
  window_.Select(network, false);
  return true;
}

bool CLadderView::CellCommand(int command, bool shift, const ladder::Rect* reference) {
  if (online_->IsOnline()) return false;
  const int net = window_.Current();
  if (net < 0 || net >= window_.Count()) return false;
  const bool networkText = editNetwork_ >= 0;
  ladder::Rect ref = editRect_;
  // The typed text is taken first; the paint then puts the cells where they now are.
  EndEdit(true);
  viewport()->repaint();
  if (!networkText) {
    const int top = window_.Top(net) - window_.ScrollY();
    if (editor_.SelectedElement() && shift) {
      // A range grows or shrinks from its current cell.
      ref = currentCell_;
      ref.top -= window_.ScrollY();
      ref.bottom -= window_.ScrollY();
    } else if (editor_.SelectedElement()) {
      ref = hasSelectionRect_ ? selectionRect_ : editor_.SelectedHit().rect;
    }
    else ref = {-window_.ScrollX(), top, numberColumn_ - window_.ScrollX(), top + window_.Height(net)};
  }
  if (reference) ref = *reference;
  ref.right = std::min(ref.right, std::max(viewport()->width(), ref.left + 1));
  ladder::RectList cells;
  Measure([&](const ladder::LayoutContext& lc) { window_.CellRects(lc, net, cells, false); });
  int x = 0, y = 0;
  if (!ladder::CellMovePoint(cells, ref, command, x, y)) return false;
  // A click made by a key starts no drag.
  Press(QPoint(x, y), shift ? Qt::ShiftModifier : Qt::NoModifier, true, false);
  return true;
}

void CLadderView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint d = e->position().toPoint() - pressAt_;
  if (drag_ == 1 && d.x() * d.x() + d.y() * d.y() > 16) {
    drag_ = 2;
    viewport()->setCursor(Qt::DragMoveCursor);
  }
  if (drag_ == 2) TrackDrop(e->position().toPoint(), e->modifiers() & Qt::ControlModifier);
  QAbstractScrollArea::mouseMoveEvent(e);
}

void CLadderView::TrackDrop(QPoint p, bool copy) {
  int net = -1;
  ladder::Hit hit;
  bool found = false;
  Measure([&](const ladder::LayoutContext& lc) { found = window_.HitTest(lc, p.x(), p.y(), net, hit); });
  const int before = dropNetwork_;
  const ladder::Rect was = dropHit_.rect;
  const bool wasOk = dropOk_;
  dropNetwork_ = found ? net : -1;
  dropHit_ = found ? hit : ladder::Hit{};
  dropOk_ = false;
  // The insert marks of the network under the mouse follow it.
  const ladder::Network* under = found ? doc_.Core().Working().GetAt(net) : nullptr;
  const bool marksMove = under || dragState_.network;
  dragState_ = {dragHit_.element, dragHit_.part, 2, under, p.x(), p.y(), copy};
  if (found && hit.element && !hit.hasText) {
    const ladder::NetworkList& list = doc_.Core().Working();
    ladder::DragState state{dragHit_.element, dragHit_.part, 2, list.GetAt(dragNetwork_),
                            p.x(), p.y(), copy};
    dropOk_ = ladder::LDMayDropAt(state, *hit.element, list.GetAt(net), hit.part);
  }
  if (marksMove || before != dropNetwork_ || wasOk != dropOk_ || !(was == dropHit_.rect)) viewport()->update();
}

bool CLadderView::MarkedTarget(int net, ladder::Hit& to, int& paste) {
  const ladder::Network* n = doc_.Core().Working().GetAt(net);
  if (!n || !n->root || n->root->Kind() != ladder::kKindRung) return false;
  const auto& rung = static_cast<const ladder::Rung&>(*n->root);
  // The place is what a click there selects.
  auto clickAt = [&](const ladder::Rect& r) {
    int at = -1;
    bool found = false;
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Measure([&](const ladder::LayoutContext& lc) { found = window_.HitTest(lc, x, y, at, to); });
    return found && at == net && to.element && !to.hasText;
  };
  const ladder::Contact* marked = nullptr;
  std::function<void(const ladder::Element*)> walk = [&](const ladder::Element* e) {
    if (!e || marked) return;
    if (e->IsContact() && (e->marks & (ladder::kMarkLeft | ladder::kMarkRight)))
      marked = static_cast<const ladder::Contact*>(e);
    else if (e->Kind() == ladder::kKindSerial || e->Kind() == ladder::kKindParallel)
      for (const ladder::ElementPtr& c : static_cast<const ladder::Group&>(*e).children) walk(c.get());
  };
  walk(rung.input.get());
  if (marked) {
    paste = (marked->marks & ladder::kMarkLeft) ? static_cast<int>(ladder::kCmdPasteWindow) : static_cast<int>(ladder::kCmdPasteAfter);
    return clickAt(ladder::SymbolRect(marked->body, unit_, false));
  }
  paste = ladder::kCmdPasteWindow;
  if (rung.marks & (ladder::kMarkLeft | ladder::kMarkCoils)) {
    to = {&rung, 0, false, {}, rung.body, -1};
    return true;
  }
  for (size_t i = 0; i < rung.coils.Size(); ++i)
    if (const ladder::Coil* c = rung.coils.At(i); c && (c->transient & ladder::kMarkBelowCoil))
      return clickAt(ladder::SymbolRect(c->rect, unit_, false));
  return false;
}

void CLadderView::mouseReleaseEvent(QMouseEvent* e) {
  const int state = drag_;
  drag_ = 0;
  dropNetwork_ = -1;
  dropOk_ = false;
  viewport()->unsetCursor();
  if (state != 2 || e->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(e);
    return;
  }
  const QPoint p = e->position().toPoint();
  int net = -1;
  ladder::Hit target;
  bool found = false;
  Measure([&](const ladder::LayoutContext& lc) { found = window_.HitTest(lc, p.x(), p.y(), net, target); });
  // A hovered insert mark decides the place; else the element under the mouse.
  int paste = ladder::kCmdPasteWindow;
  if (found) {
    ladder::Hit marked;
    if (MarkedTarget(net, marked, paste)) target = marked;
  }
  bool moved = false;
  // Ctrl copies, else the element moves.
  if (found && target.element) {
    const bool copy = e->modifiers() & Qt::ControlModifier;
    Measure([&](const ladder::LayoutContext& lc) {
      moved = editor_.DragDrop(dragNetwork_, dragHit_, net, target, copy, lc, paste);
    });
    // Like any other change that makes the rung too wide: undone, and said so.
    if (!moved && editor_.TooWide()) DoMessageBox("nMessageId = 34071", plat::MB_OK | plat::MB_ICONSTOP);
  }
  if (moved)
    if (CChildFrame* f = doc_.Frame()) f->UpdateTitle();
  SyncScrollBar();
  viewport()->update();
}

QMenu* CLadderView::ContextMenu() {
  if (online_->IsOnline()) return online_->ContextMenu();
  if (!menu_) {
    // The editing commands of the window, through the normal command road.
    menu_ = new QMenu(this);
    WindowFrame* main = Host().MainFrame();
    auto add = [&](unsigned id, const char* text) {
      QAction* a = main ? main->Actions().Action(id, text) : new QAction(text, menu_);
      menu_->addAction(a);
    };
    add(cmd::kCut, "Cu&t");
    add(cmd::kCopy, "&Copy");
    add(cmd::kPaste, "&Paste");
    add(cmd::kDelete, "&Delete");
    menu_->addSeparator();
    add(46560, "Contact");
    add(46561, "Parallel Contact");
    add(46562, "Coil");
    add(46569, "Jump");
    add(cmd::kLdrReturn, "Return");
    add(46645, "Negate");
    add(46568, "Set/Reset/Dec/Inc");
    menu_->addSeparator();
    add(46630, "Rung (before)");
    add(46631, "Rung (after)");
    add(46643, "Comment");
    menu_->addSeparator();
    add(cmd::kLdrElementHelp, "Help");
  }
  if (WindowFrame* main = Host().MainFrame()) main->Actions().Update();
  return menu_;
}

void CLadderView::contextMenuEvent(QContextMenuEvent* e) {
  if (online_->IsOnline()) return;  // the online mode shows its own
  ContextMenu()->popup(e->globalPos());
}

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
    case ladder::kCmdSetReset: case ladder::kCmdPasteAfter: case ladder::kCmdPasteBelow:
    case ladder::kCmdPasteAbove:
      return static_cast<int>(id);
    case cmd::kLdrReturn: return ladder::kCmdReturnCoil;
    case cmd::kLdrElementHelp: return ladder::kCmdElementHelp;
    default: return 0;
  }
}
// The compare boxes of Insert > LDR Element > Compare Box.
const char* CompareName(unsigned id) {
  switch (id) {
    case 32951: return "<";
    case 32952: return ">";
    case 32953: return "=";
    case 32954: return "<>";
    case 32955: return "<=";
    case 32956: return ">=";
    default: return nullptr;
  }
}

// The multi-bit operations offered: the statement-list operations and the four arithmetic ones.
bool IsMultiBit(unsigned id) {
  return (id >= 32924 && id <= 32927) || (id >= 32935 && id <= 32943) || (id >= 32947 && id <= 32950);
}

std::string MultiBitName(unsigned id, int notation) {
  switch (id) {
    case 32947: return "*";
    case 32948: return "/";
    case 32949: return "+";
    case 32950: return "-";
    default: return StlCommandText(id, notation, false);
  }
}
}  // namespace

bool CLadderView::InsertBox(const std::string& name, int command) {
  editor_.clipboard().SetInsertName(name);
  if (!Run(command)) return false;
  EditInserted();
  return true;
}

bool CLadderView::EditCommand(unsigned id) {
  // The in-place editor's own text: undo, clipboard and delete as the edit window does them.
  QLineEdit* e = edit_;
  if (!e) return false;
  int c;
  switch (id) {
    case cmd::kUndo: c = ladder::kEditUndo; break;
    case cmd::kRedo: c = ladder::kEditRedo; break;
    case cmd::kCut: c = ladder::kEditCut; break;
    case cmd::kCopy: c = ladder::kEditCopy; break;
    case cmd::kPaste: c = ladder::kEditPaste; break;
    case cmd::kDelete: c = ladder::kEditDelete; break;
    default: return false;
  }
  if (c == ladder::kEditUndo || c == ladder::kEditRedo) {
    e->undo();
    return true;
  }
  ladder::EditText text(platui::QStringToAnsi(e->text()));
  const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  const int end = e->hasSelectedText() ? start + static_cast<int>(e->selectedText().size()) : start;
  text.SetSel(static_cast<size_t>(start), static_cast<size_t>(end));
  std::string clip = platui::QStringToAnsi(QGuiApplication::clipboard()->text());
  ladder::EditCommandContext ctx;
  ctx.clipboard = &clip;
  ctx.window = e;
  ladder::EditCommand(text, c, nullptr, ctx);
  if (c == ladder::kEditCut || c == ladder::kEditCopy) QGuiApplication::clipboard()->setText(platui::AnsiToQString(clip));
  if (c != ladder::kEditCopy) {
    e->setText(platui::AnsiToQString(text.Text()));
    e->setModified(true);
    e->setSelection(static_cast<int>(text.SelStart()), static_cast<int>(text.SelEnd() - text.SelStart()));
    if (text.SelStart() == text.SelEnd()) e->setCursorPosition(static_cast<int>(text.SelStart()));
  }
  return true;
}

bool CLadderView::ReplaceInEditor(const ladder::SearchRequest& r) {
  if (!edit_ && !comment_) return false;
  ladder::EditText text;
  if (edit_) {
    text = ladder::EditText(platui::QStringToAnsi(edit_->text()));
    const int start = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    text.SetSel(static_cast<size_t>(start), static_cast<size_t>(start + edit_->selectedText().size()));
  } else {
    const QTextCursor c = comment_->textCursor();
    text = ladder::EditText(platui::QStringToAnsi(comment_->toPlainText()));
    text.SetSel(static_cast<size_t>(c.selectionStart()), static_cast<size_t>(c.selectionEnd()));
  }
  if (!ladder::SelectionMatches(text, r)) return false;
  text.ReplaceSel(r.replace);
  if (edit_) {
    edit_->setText(platui::AnsiToQString(text.Text()));
    edit_->setModified(true);
  } else {
    comment_->setPlainText(platui::AnsiToQString(text.Text()));
    comment_->document()->setModified(true);
  }
  return true;
}

void CLadderView::ReplaceAllInEditor(const ladder::SearchRequest& request) {
  ladder::SearchRequest r = request;
  r.flags |= ladder::SearchRequest::kReplaceAll;
  // Over the whole text: after typing the caret stands at its end.
  ladder::EditText text(platui::QStringToAnsi(edit_ ? edit_->text() : comment_->toPlainText()));
  ladder::EditCommandContext ctx;
  ctx.window = edit_ ? static_cast<const void*>(edit_) : comment_;
  // Said once the edit shows the replaced text.
  std::string said;
  ctx.info = [&said](const std::string& text) { said = text; };
  const int count = ladder::EditCommand(text, ladder::kEditFindReplace, &r, ctx);
  const QString replaced = platui::AnsiToQString(text.Text());
  if (count > 0 && edit_) {
    edit_->setText(replaced);
    edit_->setModified(true);
    edit_->setFocus();
    EditChangedFirst();
  } else if (count > 0) {
    // One step of the edit's own undo.
    QTextCursor c(comment_->document());
    c.select(QTextCursor::Document);
    c.insertText(replaced);
    comment_->setTextCursor(c);
    comment_->setFocus();
  }
  if (!said.empty()) DoMessageBox(said, plat::MB_OK | plat::MB_ICONINFORMATION);
}

bool CLadderView::LocatePart(int network, const ladder::Element* e, int part, ladder::Hit& hit) {
  bool found = false;
  Measure([&](const ladder::LayoutContext& lc) {
    ladder::RectList cells;
    window_.CellRects(lc, network, cells, false);
    for (int i = 0; i < cells.GetSize() && !found; ++i) {
      const ladder::Rect& r = *cells.GetRect(i);
      int net = -1;
      ladder::Hit h;
      if (window_.HitTest(lc, (r.left + r.right) / 2, (r.top + r.bottom) / 2, net, h) && net == network &&
          h.element == e && h.part == part && h.hasText) {
        hit = h;
        found = true;
      }
    }
  });
  return found;
}

void CLadderView::ShowFound(const ladder::TextField& at, const ladder::SearchRequest& r) {
  window_.Select(at.network, false);
  window_.MakeVisible(at.network);
  SyncScrollBar();
  viewport()->repaint();  // the cells where the network now stands
  ladder::Hit hit;
  if (!LocatePart(at.network, at.element, at.part, hit)) {
    // A place that cannot be opened is still shown as the selection.
    if (at.element) editor_.SelectElement(at.network, ladder::Hit{at.element, at.part, true, at.text, {}, -1});
    else editor_.ClearElement();
    return;
  }
  if (at.element) {
    editor_.SelectElement(at.network, hit);
    BeginEdit(hit);
  } else {
    BeginNetworkEdit(at.network, hit);
  }
  // The occurrence: the edit's own search from the start of its text.
  ladder::SearchRequest first = r;
  first.flags = (r.flags & (ladder::SearchRequest::kMatchCase | ladder::SearchRequest::kWholeWord)) |
                ladder::SearchRequest::kDown;
  ladder::EditCommandContext ctx;
  if (edit_) {
    ladder::EditText text(platui::QStringToAnsi(edit_->text()));
    if (ladder::EditCommand(text, ladder::kEditFind, &first, ctx) == 1)
      edit_->setSelection(static_cast<int>(text.SelStart()), static_cast<int>(text.SelEnd() - text.SelStart()));
  } else if (comment_) {
    ladder::EditText text(platui::QStringToAnsi(comment_->toPlainText()));
    if (ladder::EditCommand(text, ladder::kEditFind, &first, ctx) == 1) {
      QTextCursor c = comment_->textCursor();
      c.setPosition(static_cast<int>(text.SelStart()));
      c.setPosition(static_cast<int>(text.SelEnd()), QTextCursor::KeepAnchor);
      comment_->setTextCursor(c);
    }
  }
}

void CLadderView::OnFindReplace(const FindReplaceRequest& request) {
  if (request.action == FindAction::kTerminate) return;
  ladder::SearchRequest r;
  r.find = request.findWhat;
  r.replace = request.replaceWith;
  if (request.flags.down) r.flags |= ladder::SearchRequest::kDown;
  if (request.flags.matchCase) r.flags |= ladder::SearchRequest::kMatchCase;
  if (request.flags.wholeWord) r.flags |= ladder::SearchRequest::kWholeWord;
  // Replace All while a text is edited in place works on that edit's text alone.
  if (request.action == FindAction::kReplaceAll && (edit_ || comment_)) {
    ReplaceAllInEditor(r);
    return;
  }
  // A replace takes the occurrence the open editor shows; with none shown it finds one first.
  const bool editorOpen = edit_ || comment_;
  const bool replaced = request.action == FindAction::kReplace && ReplaceInEditor(r);
  EndEdit(true);
  char text[400];
  if (request.action == FindAction::kReplaceAll) {
    int count = 0;
    // From the selected network forward.
    const int from = window_.Current();
    Measure([&](const ladder::LayoutContext& lc) { count = editor_.ReplaceAll(r, lc, from); });
    hasFound_ = false;
    std::snprintf(text, sizeof text, "%d occurrences of '%s' replaced", count, r.find.c_str());
    DoMessageBox(text, plat::MB_OK | plat::MB_ICONINFORMATION);
  } else {
    // A field found earlier that could not be opened in place is replaced as a whole.
    if (request.action == FindAction::kReplace && !replaced && !editorOpen && hasFound_)
      Measure([&](const ladder::LayoutContext& lc) { editor_.ReplaceField(r, found_, lc); });
    // From the last hit, else from the selected network.
    ladder::TextField at = hasFound_ ? found_ : ladder::TextField{window_.Current(), -1, nullptr, 0, {}};
    if (!(r.flags & ladder::SearchRequest::kDown) && !hasFound_) at.index = 1 << 30;
    hasFound_ = editor_.FindNext(r, at);
    if (hasFound_) {
      found_ = at;
      ShowFound(at, r);
    } else {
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
    WindowFrame* f = Host().MainFrame();
    if (!f) return true;
    // Find starts with the operand being edited, when it is one line.
    if (id == cmd::kFind && edit_ && editNetwork_ < 0) {
      const std::string text = platui::QStringToAnsi(edit_->text().left(127));
      if (!text.empty() && text.find_first_of("\r\n") == std::string::npos) f->PresetFindText(text);
    }
    f->ShowFindReplace(id == cmd::kFind);
    return true;
  }
  if (id == cmd::kFindNext) {
    // The find dialog's text and options, searching on.
    if (WindowFrame* f = Host().MainFrame(); f && !f->FindState().LastFind().empty()) {
      FindReplaceRequest r;
      r.action = FindAction::kFindNext;
      r.findWhat = f->FindState().LastFind();
      r.flags = f->FindState().Flags();
      OnFindReplace(r);
    }
    return true;
  }
  if (EditCommand(id)) return true;
  if (id == cmd::kZoom) {
    // The zoom box's text, "150 %" or a number; any other keeps the zoom, which it shows again.
    if (WindowFrame* f = Host().MainFrame(); f && f->ZoomBox()) {
      QComboBox* box = f->ZoomBox();
      const bool chosen = box->hasFocus() || box->isAncestorOf(QApplication::focusWidget());
      SetZoom(ladder::LDZoomFromText(platui::QStringToAnsi(box->currentText()), Zoom()));
      // A zoom chosen in the box gives the keys back to the program.
      if (chosen) setFocus(Qt::OtherFocusReason);
    }
    ShowZoom();
    return true;
  }
  // F1 on an element that has help is the element's help, as its context menu gives it.
  if (id == cmd::kHelp && !ShowsOnline() && editor_.CanExecute(ladder::kCmdElementHelp)) id = cmd::kLdrElementHelp;
  if (id == cmd::kLdrElementHelp) {
    // A box's help: the module it calls opens in its editor, when it has a source. ZVK has no
    // help file for the other boxes.
    ladder::Clipboard& clip = editor_.clipboard();
    clip.help.clear();
    if (Run(ladder::kCmdElementHelp) && !clip.help.empty()) {
      const core::ModuleEntry* m = doc_.Core().host().FindModuleOf(clip.help);
      if (m && (m->language == core::kLangStl || m->language == core::kLangLdr)) Host().OpenDocumentFile(m->fileName);
    }
    clip.help.clear();
    return true;
  }
  if (id == 34021 || id == 34022) return InsertBox(id == 34021 ? "Counter" : "Timer", ladder::kCmdOutputBox), true;
  if (const char* name = CompareName(id)) return InsertBox(name, ladder::kCmdBox), true;
  if (IsMultiBit(id)) return InsertBox(MultiBitName(id, Host().Notation()), ladder::kCmdOutputBox), true;
  if (id == 32825) {
    // Insert > Module Call: a CMP or CFM of the project, by its operand.
    core::ModuleEntry* m = nullptr;
    if (!Host().PickModule(SelectModuleConfig(), m) || !m || m->kind == core::kKindProgram) return true;
    const int notation = Host().Notation() == 2 ? 2 : 1;
    const std::string prefix(editors::OperandPrefix(notation, m->kind == core::kKindCmp ? editors::kCmpCall
                                                                                           : editors::kCfmCall));
    InsertBox(prefix + std::to_string(m->number), ladder::kCmdOutputBox);
    return true;
  }
  if (id == 32826) {
    // Insert > Operand: the allocation list's operand into the open edit.
    if (!edit_ || !(ladder::EditWindows().Flags(edit_) & ladder::kEditOperandInsert)) return true;
    std::string op = platui::QStringToAnsi(edit_->text().left(127));
    if (PickOperand(this, op)) {
      edit_->setText(platui::AnsiToQString(op));
      edit_->setModified(true);
      edit_->setFocus();
    }
    return true;
  }
  const int c = LadderCommandFor(id);
  if (!c) return false;
  if (Run(c)) {
    EditInserted();
    if (c == ladder::kCmdComment) {
      // The comment, placeholder or not, is typed at once.
      viewport()->repaint();
      const int net = window_.Anchor();
      if (const ladder::Network* n = doc_.Core().Working().GetAt(net)) {
        ladder::Hit hit;
        hit.part = 1;
        hit.hasText = true;
        hit.text = n->comment;
        const int top = window_.Top(net) - window_.ScrollY();
        hit.rect = {numberColumn_ + unit_ + 1 - window_.ScrollX(), top + unit_, viewport()->width(), top + 2 * unit_};
        BeginNetworkEdit(net, hit);
      }
    }
  }
  return true;
}

void CLadderView::OnlineChanged() {
  if (auto* f = dynamic_cast<CLDREditorFrame*>(doc_.Frame())) f->SyncOnline();
}

void CLadderView::ShowZoom() {
  WindowFrame* f = Host().MainFrame();
  if (!f || !f->ZoomBox()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%u %%", static_cast<unsigned>(Zoom()));
  f->ZoomBox()->setEditText(platui::AnsiToQString(text));
}

bool CLadderView::OnUpdateCommand(platui::CmdUI& ui) {
  if (online_->OnUpdateCommand(ui)) return true;
  if (ui.id == cmd::kFind || ui.id == cmd::kReplace) {
    ui.Enable(true);
    return true;
  }
  if (ui.id == cmd::kHelp && !ShowsOnline() && editor_.CanExecute(ladder::kCmdElementHelp)) {
    ui.Enable(true);
    return true;
  }
  if (ui.id == cmd::kFindNext) {
    WindowFrame* f = Host().MainFrame();
    ui.Enable(f && !f->FindState().LastFind().empty());
    return true;
  }
  if (edit_ && (ui.id == cmd::kUndo || ui.id == cmd::kCut || ui.id == cmd::kCopy || ui.id == cmd::kPaste ||
                ui.id == cmd::kDelete || ui.id == cmd::kRedo)) {
    ui.Enable(ui.id != cmd::kRedo);
    return true;
  }
  if (ui.id == 34021 || ui.id == 34022 || IsMultiBit(ui.id) || ui.id == 32825) {
    ui.Enable(editor_.CanExecute(ladder::kCmdOutputBox));
    return true;
  }
  if (CompareName(ui.id)) {
    ui.Enable(editor_.CanExecute(ladder::kCmdBox));
    return true;
  }
  if (ui.id >= 32916 && ui.id <= 32946) {
    // Statement-list instructions without a box form.
    ui.Enable(false);
    return true;
  }
  if (ui.id == 32826) {
    ui.Enable(edit_ && (ladder::EditWindows().Flags(edit_) & ladder::kEditOperandInsert));
    return true;
  }
  const int c = LadderCommandFor(ui.id);
  if (!c) return false;
  ui.Enable(editor_.CanExecute(c));
  return true;
}

}  // namespace ws
