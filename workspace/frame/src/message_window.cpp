#include "wsframe/message_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdarg>

#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "plat/sync.h"
#include "platui/widgets.h"
#include "wsframe/ws_strings.h"

namespace ws {

namespace {

std::atomic<CMessageWindowBar*> g_bar{nullptr};
// The UI thread's queue target of the bar, for posts from workers.
std::atomic<plat::HWND> g_target{0};

plat::NamedMutex& OutputMutex() {
  static plat::NamedMutex m("ZVK_4_00_MSG_MUTEX");
  return m;
}

// Held for one append; never waited for without an end: a stuck holder costs a late line, not
// a frozen window.
class OutputLock {
 public:
  OutputLock() : held_(OutputMutex().Lock(std::chrono::milliseconds(2000))) {}
  ~OutputLock() {
    if (held_) OutputMutex().Unlock();
  }

 private:
  bool held_;
};

bool OnUiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

int Post(int bold, const std::string& formatted) {
  if (!g_bar.load() || formatted.empty()) return 0;
  const std::string text = PostedText(formatted);
  plat::Atom atom = plat::AddAtom(text);
  if (!atom) return 0;
  plat::HWND t = g_target.load();
  if (!t || !plat::IsWindow(t) ||
      !plat::PostMessage(t, MessageWindowMsgId(), atom, static_cast<plat::LPARAM>(bold)))
    plat::DeleteAtom(atom);
  return static_cast<int>(text.size());
}

int Direct(int bold, const std::string& text) {
  CMessageWindowBar* bar = g_bar.load();
  if (!bar) return 0;
  if (!OnUiThread()) return Post(bold, text);
  bar->Append(text, bold > 0);
  return static_cast<int>(text.size());
}

}  // namespace

unsigned MessageWindowMsgId() {
  static const unsigned id = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
  return id;
}

CMessageWindowBar* GetMessageWindowBarForTesting() { return g_bar.load(); }

CMessageWindowEdit::CMessageWindowEdit(CMessageWindowBar* bar) : QTextEdit(bar), bar_(bar) {
  platui::SetControlId(this, bar::kMessageEdit);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setAcceptRichText(false);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
}

void CMessageWindowEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QTextEdit::mouseDoubleClickEvent(e);
  bar_->OnCommand(cmd::kGoToError);
}

void CMessageWindowEdit::contextMenuEvent(QContextMenuEvent* e) {
  QTextCursor at = cursorForPosition(e->pos());
  QTextCursor sel = textCursor();
  if (at.position() < sel.selectionStart() || at.position() > sel.selectionEnd()) setTextCursor(at);
  QMenu menu(QStringLiteral("Message Window"), this);
  struct Item {
    unsigned id;
    const char* text;
  };
  const Item items[] = {{cmd::kGoToError, "Go to Error/Tag"}, {0, nullptr}, {cmd::kClear, "Clear"},
                        {0, nullptr}, {cmd::kCopy, "Copy"}, {cmd::kSelectAll, "Select All"}};
  for (const Item& it : items) {
    if (!it.text) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromUtf8(it.text));  // not text: a literal of the source, only for the window
    platui::CmdUI ui;
    ui.id = it.id;
    bar_->OnUpdateCommand(ui);
    a->setEnabled(ui.enabled);
    const unsigned id = it.id;
    connect(a, &QAction::triggered, this, [this, id] { bar_->OnCommand(id); });
  }
  menu.exec(e->globalPos());
}

void CMessageWindowEdit::keyPressEvent(QKeyEvent* e) {
  // Enter and Esc stay in the bar; they never reach the main window's keys.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QTextEdit::keyPressEvent(e);
}

CMessageWindowBar::CMessageWindowBar(QWidget* parent, MessageWindowHost* host)
    : QDockWidget(QStringLiteral("Message Window"), parent), host_(host) {
  setObjectName(QString::number(bar::kMessageWindow));
  setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  edit_ = new CMessageWindowEdit(this);
  // The edit shows the log's document: the text is kept once.
  edit_->setDocument(log_.Document());
  edit_->setFont(platui::GetDefaultGuiFont());
  setWidget(edit_);
  // The window follows its last line while the user has not scrolled away from it. The document
  // is laid out after the append and the bar may show only afterwards, so the range grows later:
  // the end is taken again whenever it does.
  QScrollBar* rows = edit_->verticalScrollBar();
  connect(rows, &QScrollBar::valueChanged, this, [this, rows](int v) { followEnd_ = v >= rows->maximum(); });
  connect(rows, &QScrollBar::rangeChanged, this, [this, rows](int, int max) {
    if (followEnd_) rows->setValue(max);
  });
  Append(Str(str::kGreeting), false);
  msgId_ = MessageWindowMsgId();
  target_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessageWindowMsg(m); });
  g_target = target_;
  g_bar = this;
  // The compile jobs post their lines to this window.
  jobs::SetMessageWindowTarget(target_);
}

CMessageWindowBar::~CMessageWindowBar() {
  // The edit goes before the log whose document it shows.
  delete edit_;
  edit_ = nullptr;
  g_bar = nullptr;
  g_target = 0;
  jobs::SetMessageWindowTarget(0);
  plat::DestroyWindowTarget(target_);
}

plat::LRESULT CMessageWindowBar::OnMessageWindowMsg(const plat::Message& m) {
  if (m.msg != msgId_) return 0;
  const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
  if (auto text = plat::GetAtomName(atom)) Append(*text, m.lParam > 0);
  if (atom) plat::DeleteAtom(atom);
  return 0;
}

void CMessageWindowBar::Append(std::string_view text, bool bold) {
  OutputLock lock;
  if (!text.empty()) {
    // Scrolled up, the user reads an earlier line: the caret and the view stay with it.
    const bool follow = followEnd_;
    log_.Append(text, bold);
    if (follow) {
      QTextCursor c(edit_->document());
      c.movePosition(QTextCursor::End);
      edit_->setTextCursor(c);
      edit_->ensureCursorVisible();
      QScrollBar* rows = edit_->verticalScrollBar();
      rows->setValue(rows->maximum());
      followEnd_ = true;
    }
  }
  show();
}

void CMessageWindowBar::ClearText() {
  OutputLock lock;
  log_.Clear();
  if (host_) host_->SetStatusText({});
}

long CMessageWindowBar::SelectionLine() const { return edit_->document()->findBlock(edit_->textCursor().selectionStart()).blockNumber(); }

void CMessageWindowBar::GoToErrorLine(long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= log_.LineCount()) return;
  auto target = ParseErrorLine(log_.Line(static_cast<std::size_t>(index)), [this](std::string_view n) { return Known(n); });
  if (!target) return;
  log_.SetCurrentError(index);
  QTextBlock b = edit_->document()->findBlockByNumber(static_cast<int>(index));
  // The selection runs from the line's end back to its start, so that the caret, which the
  // window keeps in view, lies on the line and not at the start of the next one.
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock);
  if (b.next().isValid()) c.movePosition(QTextCursor::NextCharacter);
  c.setPosition(b.position(), QTextCursor::KeepAnchor);
  edit_->setTextCursor(c);
  edit_->ensureCursorVisible();
  if (host_) {
    host_->SetStatusText(target->rest);
    host_->OpenModuleAt(target->moduleFile, target->line);
  }
}

void CMessageWindowBar::GoToNextError() {
  if (log_.Document()->isEmpty()) return;
  auto next = log_.NextError([this](std::string_view n) { return Known(n); });
  if (next) {
    GoToErrorLine(static_cast<long>(*next));
    return;
  }
  if (host_) host_->Beep();
  QTextCursor c = edit_->textCursor();
  c.clearSelection();
  edit_->setTextCursor(c);
  if (host_) host_->SetStatusText({});
}

bool CMessageWindowBar::OnCommand(unsigned id) {
  switch (id) {
    case cmd::kGoToError:
      GoToErrorLine(SelectionLine());
      return true;
    case cmd::kClear:
      ClearText();
      return true;
    case cmd::kCopy:
      edit_->copy();
      return true;
    case cmd::kSelectAll:
      edit_->selectAll();
      return true;
    default:
      return false;
  }
}

bool CMessageWindowBar::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case cmd::kGoToError: {
      long line = SelectionLine();
      ui.Enable(line >= 0 && static_cast<std::size_t>(line) < log_.LineCount() &&
                ParseErrorLine(log_.Line(static_cast<std::size_t>(line)), [this](std::string_view n) { return Known(n); }));
      return true;
    }
    case cmd::kClear:
    case cmd::kSelectAll:
      ui.Enable(true);
      return true;
    case cmd::kCopy:
      ui.Enable(edit_->textCursor().hasSelection());
      return true;
    default:
      return false;
  }
}

int MessageWindowPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatBounded(4000, fmt, ap);
  va_end(ap);
  return Direct(0, s);
}

int MessageWindowPrintfBold(int bold, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatBounded(4000, fmt, ap);
  va_end(ap);
  return Direct(bold, s);
}

int ClearMessageWindow() {
  CMessageWindowBar* bar = g_bar.load();
  if (!bar) return 0;
  bar->ClearText();
  return 1;
}

}  // namespace ws
