/*
 * Draws a scrollable list of module lines with live value cells and turns mouse, key and menu
 * input into calls on the model that owns lines, steps, selection and search hit. Control returns
 * through the nested host, whose callbacks repaint the viewport, fill the frame's text panes or
 * ask for a switch to the editor. The scroll bars count whole lines and character columns, so
 * painting, hit testing and the range of lines the model is told to read share the same cell size
 * and scroll position. The constructor must build the host before the model and the model before
 * the first scroll update. One command list, rebuilt from the model's state at each request,
 * serves both the context menu and commands run from elsewhere.
 */
#include "stlviewui/stl_view.h"
#include "platui/ansi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "editors/operand.h"
#include "editors/stl_document.h"
#include "plat/resources.h"
#include "platui/context_menu.h"
#include "displayui/online_view.h"
#include "panelui/breakpoints_view.h"
#include "panelui/goto_dialog.h"

namespace stlviewui {

namespace {

// Character columns: a value cell covers columns 38 to 47, and the horizontal scroll range is
// sized for 86 columns. Painting and LineAt both use the cell columns, so a click lands in the
// cell that was drawn.
constexpr int kCellFirst = 38, kCellChars = 10, kDocChars = 86;

// The module's lines are file texts, in the ANSI code page.
QString Q(const std::string& s) { return platui::AnsiToQString(s); }

}  // namespace

// Carries the model's calls back into the view. It keeps a reference to the view and reads
// context_ through it at each call, so it can be used only while the view's members are alive.
class CSTLView::Host : public stlview::StlOnlineHost {
 public:
  explicit Host(CSTLView& v) : v_(v) {}
  int Message(const std::string& text, unsigned flags) override { return plat::MessageBox(text, "ZVK", flags); }
  // The view counts as covered when its top-level window or an enclosing widget is minimized, or
  // when it is not visible itself. The walk up the parents is needed because an inner frame can be
  // minimized while the top-level window is not.
  bool Covered() override {
    QWidget* top = v_.window();
    if (top && top->isMinimized()) return true;
    for (QWidget* p = v_.parentWidget(); p; p = p->parentWidget())
      if (p->isMinimized()) return true;
    return !v_.isVisible();
  }
  // update() only schedules a paint, so a burst of changes ends in few repaints and the model is
  // not re-entered from paintEvent here.
  void Changed() override { v_.viewport()->update(); }
  void SwitchToEditor() override {
    // The view is the timer's context object, so a pending switch is dropped if the view is
    // destroyed before the event loop reaches it.
    if (v_.context_.switchToEditor) QTimer::singleShot(0, &v_, v_.context_.switchToEditor);
  }
  void SetStepText(const std::string& t) override { Call(v_.context_.step, t); }
  void SetStatusText(const std::string& t) override { Call(v_.context_.status, t); }
  void SetModeText(const std::string& t) override { Call(v_.context_.mode, t); }
  void SetErrorText(const std::string& t) override { Call(v_.context_.error, t); }
  bool EditBreakpoint(panel::BreakpointEditor& editor) override {
    panelui::CBreakpointDlg dlg(editor, &v_);
    return dlg.exec() == QDialog::Accepted;
  }

 private:
  static void Call(const std::function<void(const std::string&)>& f, const std::string& t) {
    // Callbacks the frame left out are skipped; calling an empty std::function would throw.
    if (f) f(t);
  }
  CSTLView& v_;
};

CSTLView::CSTLView(const std::string& fileName, const std::string& text, StlViewContext context, QWidget* parent,
                   onlinedisplay::ModifyDialogs* dialogs)
    : QAbstractScrollArea(parent), context_(std::move(context)) {
  if (!dialogs) screenDialogs_ = displayui::MakeScreenDialogs(this);
  // dialogs_ does not own: it points to the caller's object, which must then outlive the view, or
  // to the one held by screenDialogs_.
  dialogs_ = dialogs ? dialogs : screenDialogs_.get();
  setObjectName("STLOnlineView");
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(font);
  viewport()->setFont(font);
  const QFontMetrics fm(font);
  // Cells sit at character columns: the advance of a fixed font, not its average width.
  charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
  // Used as a divisor for page size and hit testing; the added 2 pixels leave room for the frames
  // drawn round step rows and cells.
  lineHeight_ = fm.height() + fm.leading() + 2;
  host_ = std::make_unique<Host>(*this);
  model_ = std::make_unique<stlview::StlOnlineView>(*host_, context_.owner, context_.connection, fileName, text,
                                                    context_.settingsInterval, nullptr, context_.options);
  setFocusPolicy(Qt::StrongFocus);
  // Reads the model's lines, so it can run only once model_ exists.
  UpdateScroll();
}

CSTLView::~CSTLView() {
  // The model goes first because it was given a reference to the host. Doing this in the body also
  // keeps context_ alive meanwhile: it is declared after model_, so automatic member destruction
  // would end it before the model, and a late host callback would read a dead object.
  model_.reset();
  host_.reset();
}

bool CSTLView::Open() { return model_->Open({context_.projectName, context_.sourceTime}); }

// Sets both scroll ranges from the viewport size. With 100 lines and room for 20 the vertical
// range is 0 to 80; a text shorter than the page gets 0 to 0. Shrinking a range may move the
// scroll value and re-enter this through scrollContentsBy; the nested call finds that range
// already set, so it ends there.
void CSTLView::UpdateScroll() {
  const int lines = static_cast<int>(model_->Lines().size());
  const int pageLines = std::max(1, viewport()->height() / lineHeight_);
  const int pageChars = std::max(1, viewport()->width() / charWidth_);
  verticalScrollBar()->setRange(0, std::max(0, lines - pageLines));
  verticalScrollBar()->setPageStep(pageLines);
  horizontalScrollBar()->setRange(0, std::max(0, kDocChars - pageChars));
  horizontalScrollBar()->setPageStep(pageChars);
  // Only the lines on the screen are read.
  model_->SetVisible(verticalScrollBar()->value(), pageLines + 1);
}

void CSTLView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScroll();
}

// The deltas are ignored and the whole viewport is repainted. UpdateScroll is called for its last
// step, which tells the model the new range of visible lines.
void CSTLView::scrollContentsBy(int, int) {
  UpdateScroll();
  viewport()->update();
}

std::string CSTLView::LinePaneText() const {
  // The editor's own line text, so both windows of a program speak the program's language.
  return editors::StlLineStatus(static_cast<std::size_t>(verticalScrollBar()->value()) + 1, model_->Lines().size());
}

int CSTLView::LineAt(const QPoint& p, bool* inValueCell) const {
  const int line = verticalScrollBar()->value() + p.y() / lineHeight_;
  const int ch = horizontalScrollBar()->value() + p.x() / charWidth_;
  if (inValueCell) *inValueCell = ch >= kCellFirst && ch < kCellFirst + kCellChars;
  return line >= 0 && line < static_cast<int>(model_->Lines().size()) ? line : -1;
}

void CSTLView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette pal = palette();
  const int first = verticalScrollBar()->value();
  const int x0 = -horizontalScrollBar()->value() * charWidth_;
  const int ascent = QFontMetrics(font()).ascent() + 1;
  const auto& lines = model_->Lines();
  const auto& steps = model_->Steps();
  p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
  for (int i = first; i < static_cast<int>(lines.size()); ++i) {
    const int y = (i - first) * lineHeight_;
    if (y > viewport()->height()) break;
    const stlview::OnlineLine& l = lines[i];
    QColor bg = pal.color(QPalette::Base), fg = pal.color(QPalette::Text);
    const int currentStep = model_->CurrentStep();
    // A breakpoint is looked up only on a line that carries a step number, and only in programs,
    // so its colours mark that one line and not the whole step.
    const panel::Breakpoint* bp = l.step > 0 && model_->Module().IsProgram() ? model_->BreakpointOf(l.step) : nullptr;
    const bool inCurrent = currentStep > 0 && currentStep <= static_cast<int>(steps.size()) &&
                           i >= steps[currentStep - 1] &&
                           (currentStep == static_cast<int>(steps.size()) || i < steps[currentStep]);
    // The current step wins over breakpoint colours. Otherwise flags within 0x007 give red and
    // other nonzero flags give yellow.
    if (inCurrent) {
      bg = pal.color(QPalette::Highlight);
      fg = pal.color(QPalette::HighlightedText);
    } else if (bp && (bp->flags & 0x007)) {
      bg = QColor(255, 0, 0);
      fg = Qt::white;
    } else if (bp && bp->flags) {
      bg = QColor(255, 208, 0);
      fg = Qt::white;
    }
    // Swapping last inverts the search hit whatever colours were chosen above, so it stays visible
    // inside the current step too.
    if (i == model_->FindHit()) std::swap(bg, fg);
    const QRect row(x0, y, 120 * charWidth_, lineHeight_);
    p.fillRect(row, bg);
    p.setPen(fg);
    p.drawText(x0 + 2, y + ascent, Q(l.display));
    if (l.step > 0) {
      p.setPen(Qt::black);
      p.drawRect(row.adjusted(0, 0, -1, -1));
    }
    // The marks are tested apart from the row colour, and a breakpoint can show both. Flags 0x002
    // give a red row with a dot, 0x100 a yellow row with a dot, 0x400 a yellow row with the arrow
    // drawn below.
    if (bp && (bp->flags & 0x102)) {
      p.setBrush(QColor(200, 0, 0));
      p.setPen(Qt::black);
      p.drawEllipse(QRect(x0 + 22 * charWidth_, y + 2, lineHeight_ - 4, lineHeight_ - 4));
      p.setBrush(Qt::NoBrush);
    }
    if (bp && (bp->flags & 0x404)) {
      p.setPen(Qt::black);
      const int cx = x0 + 24 * charWidth_;
      p.drawLine(cx, y + 2, cx + lineHeight_ / 2, y + lineHeight_ / 2);
      p.drawLine(cx + lineHeight_ / 2, y + lineHeight_ / 2, cx, y + lineHeight_ - 2);
    }
    // Only lines with a read command have a cell. It is painted after the line's text and covers
    // whatever lies in those columns.
    if (!l.readCommand.empty()) {
      const QRect cell(x0 + kCellFirst * charWidth_, y, kCellChars * charWidth_, lineHeight_ - 1);
      const bool sel = model_->SelectedValueLine() == i;
      p.fillRect(cell, sel ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
      p.setPen(pal.color(QPalette::Text));
      p.drawRect(cell);
      p.setPen(sel ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
      char text[16];
      // Right-aligns to 9 characters, cuts at 10 and adds a space: at most 11 characters plus the
      // terminator, which fits the 16 bytes.
      std::snprintf(text, sizeof text, "%9.10s ", l.valueText.c_str());
      p.drawText(cell.x() + 1, y + ascent, platui::AnsiToQString(text));
    }
  }
}

void CSTLView::mousePressEvent(QMouseEvent* e) {
  bool inCell = false;
  const int line = LineAt(e->position().toPoint(), &inCell);
  // A press outside the cell columns, or below the last line, clears the selection.
  model_->SelectValueLine(inCell ? line : -1);
  int step = -1;
  const auto& steps = model_->Steps();
  for (std::size_t s = 0; s < steps.size(); ++s)
    if (line >= steps[s]) step = static_cast<int>(s + 1);
  model_->SetStepUnderMouse(line >= 0 ? step : -1);
  setFocus();
}

void CSTLView::Activate(int line, bool toggle) {
  // Acts only if the model really holds this line as selected; a double click asks for the
  // selection first, and the model may have kept another. With nothing selected the keyboard
  // passes -1, which ends here too.
  if (line < 0 || model_->SelectedValueLine() != line) return;
  // The kinds Toggle serves (the initial flag only to say it cannot) toggle; the others modify.
  const int kind = model_->Lines()[line].kind;
  if (toggle && (model_->ToggleEnabled() || kind == editors::kInitialFlag)) return model_->Toggle();
  model_->Modify(*dialogs_);
}

void CSTLView::mouseDoubleClickEvent(QMouseEvent* e) {
  bool inCell = false;
  const int line = LineAt(e->position().toPoint(), &inCell);
  if (inCell && line >= 0) {
    model_->SelectValueLine(line);
    // Returning here keeps a double click in a cell from also opening the breakpoint command on a
    // step's line.
    return Activate(line, true);
  }
  if (line >= 0 && model_->Lines()[line].step > 0) {
    // Breakpoint() takes no argument, so the step has to be set before the call.
    model_->SetStepUnderMouse(model_->Lines()[line].step);
    model_->Breakpoint();
  }
}

// Arrow and page keys move the scroll bars, not a line cursor; setValue clamps to the range, so no
// key needs its own bounds check. Enter opens the modify dialog, while Space toggles where the
// kind allows it.
void CSTLView::keyPressEvent(QKeyEvent* e) {
  QScrollBar* v = verticalScrollBar();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Tab:
      return model_->SelectNextValueLine(true);
    case Qt::Key_Backtab:
      return model_->SelectNextValueLine(false);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Activate(model_->SelectedValueLine(), false);
    case Qt::Key_Space:
      return Activate(model_->SelectedValueLine(), true);
    case Qt::Key_Up:
      return v->setValue(v->value() - 1);
    case Qt::Key_Down:
      return v->setValue(v->value() + 1);
    case Qt::Key_PageUp:
      return v->setValue(ctrl ? 0 : v->value() - v->pageStep());
    case Qt::Key_PageDown:
      return v->setValue(ctrl ? v->maximum() : v->value() + v->pageStep());
    case Qt::Key_Home:
      if (ctrl) return v->setValue(0);
      return horizontalScrollBar()->setValue(0);
    case Qt::Key_End:
      if (ctrl) return v->setValue(v->maximum());
      return horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    case Qt::Key_Left:
      return horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 1);
    case Qt::Key_Right:
      return horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 1);
    case Qt::Key_Menu:
      platui::ExecContextMenu(*ContextMenu(), mapToGlobal(QPoint(0, 0)));
      return;
    case Qt::Key_F10:
      // Shift+F10 asks for the menu; it never runs a step.
      if (e->modifiers() & Qt::ShiftModifier) {
        platui::ExecContextMenu(*ContextMenu(), mapToGlobal(QPoint(0, 0)));
        return;
      }
      return model_->RunActiveStep();
    case Qt::Key_F11:
      return model_->RunOneCycle();
    case Qt::Key_F12:
      return model_->RunProgram();
    default:
      QAbstractScrollArea::keyPressEvent(e);
  }
}

bool CSTLView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // Help events handled here carry viewport coordinates, which is what LineAt expects.
    auto* h = static_cast<QHelpEvent*>(e);
    bool inCell = false;
    const int line = LineAt(h->pos(), &inCell);
    if (inCell && line >= 0 && !model_->Lines()[line].readCommand.empty()) {
      const std::string shown = editors::ParseOperandToString(model_->Lines()[line].operand);
      QToolTip::showText(h->globalPos(), Q(shown), viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

bool CSTLView::Find(const std::string& what, bool down, bool matchCase) {
  if (!model_->FindNext(what, down, matchCase)) {
    QApplication::beep();
    return false;
  }
  QScrollBar* v = verticalScrollBar();
  const int hit = model_->FindHit();
  const int page = std::max(1, viewport()->height() / lineHeight_);
  // Above the window: to the top; below it: to the second-to-last line.
  if (hit < v->value()) v->setValue(hit);
  else if (hit >= v->value() + page - 1) v->setValue(hit - std::max(0, page - 2));
  // Needed even without scrolling, since the inverted line has changed.
  viewport()->update();
  return true;
}

void CSTLView::OpenFind() {
  model_->ForgetFindStart();
  if (context_.showFind) context_.showFind();
}

void CSTLView::GotoStep() {
  const int n = static_cast<int>(model_->Steps().size());
  // Without steps the clamp below would get a lower bound above its upper one, which is undefined.
  if (n == 0) return;
  const int preset = std::clamp(model_->CurrentStep(), 1, n);
  panelui::CGotoDlg dlg("Step", preset, 1, n, this);
  // Only scrolls: the step's first line goes to the top, or as near as the scroll range allows,
  // and the model's current step is left alone.
  if (dlg.exec() == QDialog::Accepted) verticalScrollBar()->setValue(model_->Steps()[dlg.Number() - 1]);
}

// Builds the commands with their state at this moment. The run functions hold the view and the
// model by pointer or reference, so an entry must not outlive the view. Check values are 0 or 1
// for checkable commands and stay -1 for the rest.
std::vector<CSTLView::MenuEntry> CSTLView::MenuEntries() {
  std::vector<MenuEntry> e;
  auto add = [&e](const char* text, unsigned id, bool enabled, std::function<void()> run, int checked = -1) {
    e.push_back({text, id, enabled, checked, std::move(run)});
  };
  // An empty entry has a null text, which is how users of the list recognize a separator.
  auto separator = [&e] { e.push_back({}); };
  stlview::StlOnlineView& m = *model_;
  add("Modify Value...", 32866, m.ModifyEnabled(), [this, &m] { m.Modify(*dialogs_); });
  add("Toggle", 32867, m.ToggleEnabled(), [&m] { m.Toggle(); });
  separator();
  add("Clear Force Table", 32873, m.ForcePossible(), [&m] { m.ClearForceTable(); });
  add("Enable Force Table", 34033, m.EnableForceTableEnabled(), [&m] { m.EnableForceTable(); }, m.ForceTable() == 1);
  separator();
  const std::string& st = m.StatusText();
  add("RUN Program\tF12", 34010, m.ProgramCommandsEnabled(), [&m] { m.RunProgram(); }, st == "Active");
  add("STOP Program", 34011, m.ProgramCommandsEnabled(), [&m] { m.StopProgram(); }, st == "Inactive");
  add("BREAK Program", 34012, m.BreakEnabled(), [&m] { m.BreakProgram(); }, st == "Stopped" || st == "Breakpoint");
  separator();
  const bool bp = m.BreakpointsPossible() && m.ProgramCommandsEnabled();
  add("Breakpoint...", 34044, bp, [&m] { m.Breakpoint(); });
  add("Remove Breakpoints", 34042, m.RemoveBreakpointsEnabled(), [&m] { m.RemoveBreakpoints(); });
  add("Run one cycle\tF11", 34039, bp, [&m] { m.RunOneCycle(); });
  add("Run active step\tF10", 34040, m.RunActiveStepEnabled(), [&m] { m.RunActiveStep(); });
  separator();
  add("Find...", 57636, !m.Lines().empty() && static_cast<bool>(context_.showFind), [this] { OpenFind(); });
  bool down = true, matchCase = false;
  // Asked once per build and captured by value, so Find Next repeats the text and direction known
  // when the entries were made.
  const std::string again = context_.lastFind ? context_.lastFind(&down, &matchCase) : std::string();
  add("Find Next", 57640, !m.Lines().empty() && !again.empty(),
      [this, again, down, matchCase] { Find(again, down, matchCase); });
  add("Goto ...", 32868, true, [this] { GotoStep(); });
  add("Signed", 32861, true, [&m] { m.SetFormat(stlview::kSigned); }, m.Format() == stlview::kSigned);
  add("Unsigned", 32862, true, [&m] { m.SetFormat(stlview::kUnsigned); }, m.Format() == stlview::kUnsigned);
  add("Hexadecimal", 32863, true, [&m] { m.SetFormat(stlview::kHex); }, m.Format() == stlview::kHex);
  add("Change Update Speed...", 32860, static_cast<bool>(context_.updateSpeed), [this] {
    // The interval is static in the model class, so a new value is not limited to this view.
    // Cancel returns 0 and changes nothing.
    const int ms = context_.updateSpeed(stlview::StlOnlineView::RefreshInterval());
    if (ms > 0) stlview::StlOnlineView::SetRefreshInterval(ms);
  });
  return e;
}

// The menu object is created once and belongs to the view; each call clears and refills it, so a
// caller must not keep QAction pointers from an earlier call.
QMenu* CSTLView::ContextMenu() {
  if (!menu_) menu_ = new QMenu("STL Online", this);
  menu_->clear();
  for (MenuEntry& entry : MenuEntries()) {
    if (!entry.text) {
      menu_->addSeparator();
      continue;
    }
    QAction* a = menu_->addAction(entry.text);
    // The command id serves as the action's object name, so an action can be found by its number.
    a->setObjectName(QString::number(entry.id));
    a->setEnabled(entry.enabled);
    if (entry.checked >= 0) {
      a->setCheckable(true);
      a->setChecked(entry.checked != 0);
    }
    connect(a, &QAction::triggered, this, std::move(entry.run));
  }
  return menu_;
}

// Works on a fresh list and leaves the QMenu untouched. For an unknown id the output arguments
// keep their old values.
bool CSTLView::CommandState(unsigned id, bool& enabled, int& checked) {
  for (const MenuEntry& entry : MenuEntries())
    if (entry.text && entry.id == id) {
      enabled = entry.enabled;
      checked = entry.checked;
      return true;
    }
  return false;
}

bool CSTLView::RunCommand(unsigned id) {
  for (MenuEntry& entry : MenuEntries())
    if (entry.text && entry.id == id) {
      // The entry is a copy: a dialog the command opens may rebuild the menu meanwhile.
      if (entry.enabled) entry.run();
      // True means the id is known, even if the command was disabled and did not run.
      return true;
    }
  return false;
}

void CSTLView::contextMenuEvent(QContextMenuEvent* e) {
  if (e->reason() == QContextMenuEvent::Mouse) {
    bool inCell = false;
    const int line = LineAt(viewport()->mapFromGlobal(e->globalPos()), &inCell);
    // Must come before ContextMenu() is built, because the enabled state of the value commands is
    // read from the model at that point.
    model_->SelectValueLine(inCell ? line : -1);
  }
  // From the keyboard the menu opens at the top left corner, as the Applications key's does.
  platui::ExecContextMenu(*ContextMenu(),
                          e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : e->globalPos());
}

}  // namespace stlviewui
