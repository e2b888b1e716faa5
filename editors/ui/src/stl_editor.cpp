/*
 * Shows an STL program as laid-out text, one statement line per text block, and carries the edits
 * back to the document. LoadFromDocument fills the widget from the core's text and SaveToDocument
 * turns the blocks back into it; in between, the widget holds the newer state. A typed line is run
 * through the encoder when the caret leaves it, on Enter, and before a search or a save. The flags
 * lineModified_, busy_ and refreshPending_ with lastBlock_ tie this together: they say whether a
 * line waits for its reformat, whether a change comes from the code itself, whether a reload was
 * put off, and which line the caret was last on. CSTLDoc owns the path and the file work, and
 * pulls the editor's text in before it writes.
 */
#include "editorsui/stl_editor.h"

#include <QApplication>
#include <algorithm>
#include <utility>
#include <QDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

#include "editorsui/alloc_operand_dlg.h"
#include "editorsui/alloc_view.h"
#include "wsframe/ansi_text.h"
#include "wsframe/editor_font.h"
#include "wsframe/window_host.h"
#include "core/project.h"
#include "core/write_failure.h"
#include "editors/project_glue.h"
#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "wsframe/message_box.h"
#include "wsframe/message_window.h"
#include "wsframe/module_save_as.h"
#include "plat/resources.h"
#include "plat/sound.h"
#include "platui/widgets.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"
#include "platui/type_ahead.h"

namespace ws {

namespace {

// The hook is a static inside the function, created at the first call. It comes back by reference,
// so the setter and the dialog code work on the same object.
StlDeclareHook& DeclareHook() {
  static StlDeclareHook hook;
  return hook;
}

// The entry dialog of a declaration: operand, symbol and comment, the focus on the asked field.
bool AskEntry(editors::AllocTexts& t, editors::AllocField focus, const editors::AllocCheck* failed) {
  // A check result passed in means the last texts were refused: its message is shown before the
  // user is asked again. This also happens when a hook answers in place of the dialog.
  if (failed && !failed->Message().empty())
    DoMessageBox(failed->Message(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
  if (DeclareHook()) return DeclareHook()(t, focus);
  // The allocation list's own entry dialog; the caller checks the texts and asks again.
  CAllocEntryDlg dlg(QApplication::activeWindow(), t, focus, {});
  // On cancel the caller's texts stay as they were; they are overwritten just after an accepted
  // dialog.
  if (platui::ExecBox(dlg) != QDialog::Accepted) return false;
  t = dlg.Texts();
  return true;
}

// The sound of a line with one of the sound words, before anything else happens to the line.
void PlayLineSound(editors::StlSound sound) {
  switch (sound) {
    case editors::StlSound::kWave253:
      plat::PlaySoundFileAsync(Host().ProgramFolder() + "/253.wav");
      break;
    case editors::StlSound::kWave252:
      plat::PlaySoundFileAsync(Host().ProgramFolder() + "/252.wav");
      break;
    case editors::StlSound::kAsterisk:
      plat::MessageBeep(plat::Beep::kAsterisk);
      break;
    case editors::StlSound::kNone:
      break;
  }
}

// A line the decoder could not read whole: the file's text of it and the text it was shown with.
struct UnreadLine : QTextBlockUserData {
  UnreadLine(std::string o, QString s) : original(std::move(o)), shown(std::move(s)) {}
  // SaveToDocument hands this text back in place of the block's own while the block still reads as
  // shown, so a line that could not be decoded survives a save unchanged.
  std::string original;
  QString shown;
};

// Drops every carriage return, so "A\r\nB" becomes "A\nB". A line end then counts as one
// character, as it does in the positions of the text document.
QString FromCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out += c;
  return AnsiToQString(out);
}

}  // namespace

// Gives callers outside this unit the same question, including the hook when one is set.
bool AskAllocEntry(editors::AllocTexts& texts, editors::AllocField focus, const editors::AllocCheck* failed) {
  return AskEntry(texts, focus, failed);
}

// An empty hook brings the real dialog back.
void SetStlDeclareHookForTesting(StlDeclareHook hook) { DeclareHook() = std::move(hook); }

CSTLEditor::CSTLEditor(CSTLDoc& doc, QWidget* parent) : QPlainTextEdit(parent), doc_(doc) {
  setFont(StlEditorFont());
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Each caret move is checked for a change of line, which is what starts the reformat of the line
  // left behind.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { OnCursorMoved(); });
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    // Changes made under busy_ are the editor's own and must not count as typing. A signal with
    // nothing removed and nothing added is no edit of the text either.
    if (!busy_ && (removed || added)) lineModified_ = true;
  });
}

std::string CSTLEditor::LineTextForTesting(int block) const {
  return QStringToAnsi(document()->findBlockByNumber(block).text());
}

// Replaces the whole widget text with the core's, so edits not yet passed to SaveToDocument are
// lost. RefreshFromDocument therefore saves first.
void CSTLEditor::LoadFromDocument() {
  std::vector<std::size_t> bad;
  std::vector<editors::StlShownLine> lines = editors::StlTextToLines(doc_.Core().Text(), doc_.Options(), &bad);
  // One message for the file, however many lines it holds that are no statements.
  doc_.Core().CheckDecoded(bad);
  busy_ = true;
  std::string display;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line feed goes between lines, not behind the last: three lines give two feeds and three
    // blocks. A trailing one would add an empty block.
    if (i) display += '\n';
    display += lines[i].display;
  }
  // Setting the whole text also clears the undo history, so an undo cannot reach back past a load.
  setPlainText(AnsiToQString(display));
  // A line not read keeps the file's text of it, for as long as it stays as shown.
  QTextBlock b = document()->firstBlock();
  // Lines and blocks are walked side by side, which relies on each display text filling exactly
  // one block. The block takes ownership of the UnreadLine. The shown text is read back from the
  // block, so that the comparison on saving is with the text after its conversion.
  for (std::size_t i = 0; i < lines.size() && b.isValid(); ++i, b = b.next())
    if (lines[i].original) b.setUserData(new UnreadLine{std::move(*lines[i].original), b.text()});
  busy_ = false;
  lineModified_ = false;
  // The caret moved while busy_ was set, so OnCursorMoved did not record its line.
  lastBlock_ = textCursor().blockNumber();
}

// Passes the widget's text to the core but writes no file. The line under the caret is reformatted
// first, as it may hold typing that has not been through the encoder.
void CSTLEditor::SaveToDocument() {
  ReformatLine();
  // Without a change the core keeps its text as loaded, rather than one rebuilt from the display.
  // ReformatLine has just set this flag if a typed line was waiting.
  if (!doc_.Core().Modified()) return;
  std::vector<editors::StlEditedLine> lines;
  lines.reserve(static_cast<std::size_t>(document()->blockCount()));
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
    // The cast relies on UnreadLine being the one kind of user data put on these blocks.
    const auto* unread = static_cast<const UnreadLine*>(b.userData());
    const QString text = b.text();
    // The entry points into the block's user data, so the list must be used before the document
    // changes. Once the line is edited the texts differ, and what was typed counts.
    if (unread && text == unread->shown) lines.push_back({{}, &unread->original});
    else lines.push_back({QStringToAnsi(text), nullptr});
  }
  doc_.Core().SetText(editors::StlLinesToText(lines, doc_.Options()));
  // The new text is in memory but not yet in the file, so the document still counts as modified.
  doc_.Core().SetModified(true);
}

// Encodes one line and puts the laid-out result in its place; a negative number means the caret's
// line. Nothing happens unless something was typed since the last reformat. The flag belongs to
// the whole editor, so the caller must name the line that was typed in.
void CSTLEditor::ReformatLine(int block) {
  if (!lineModified_ || busy_) return;
  if (block < 0) block = textCursor().blockNumber();
  QTextBlock b = document()->findBlockByNumber(block);
  // A line that has gone meanwhile is skipped with lineModified_ still set, so a later call still
  // has work to do.
  if (!b.isValid()) return;
  // What the user types on while the line is re-formed, or while a box it opens is coming up,
  // is the editor's: it is held and typed in after.
  platui::TypeAheadScope typeAhead(this);
  // Held through the boxes and the insertion below: caret moves must not start a second reformat,
  // and the new text must not count as typing.
  busy_ = true;
  const std::string line = QStringToAnsi(b.text());
  bool listChanged = false;
  // An empty line has nothing to encode, but emptying it was a change, so the flags below are
  // handled all the same.
  if (!line.empty()) {
    editors::CAllocList* list = editors::GetAllocList(core::IsProjectOpen() ? &core::GetProject() : nullptr);
    const bool autoAlloc = Host().Settings().GetAutoAllocList() != 0;
    PlayLineSound(editors::StlLineSound(line));
    editors::StlReformat r = editors::ReformatStlLine(line, doc_.Options(), autoAlloc, list, AskEntry);
    // A refused line is reported, and the display text that came back still goes into the block.
    if (!r.ok) DoMessageBox(r.error, plat::MB_OK | plat::MB_ICONSTOP);
    QString shown = FromCrLf(r.display);
    // A line feed left at the end would open an extra empty block behind the line.
    if (shown.endsWith('\n')) shown.chop(1);
    // Text that comes back the same is left alone, which spares an undo step and leaves the caret
    // where it is.
    if (shown != b.text()) {
      const int firstVisible = verticalScrollBar() ? verticalScrollBar()->value() : 0;
      const QTextCursor old = textCursor();
      const int lineStart = b.position();
      // A block's length counts its separator, hence the + 1. If "L 5" grows to 13 characters, its
      // length is 4 and the delta is 13 - 4 + 1 = 10.
      const int delta = static_cast<int>(shown.size()) - b.length() + 1;
      // Both ends of the selection move with the change when they lay behind the line start.
      auto shifted = [&](int p) { return p > lineStart ? std::max(lineStart, p + delta) : p; };
      // Read before the insertion, because Qt moves existing cursors along with the text. With the
      // line start at 20 and a delta of 10, a caret at 23 goes to 33 and one at 20 stays. With a
      // delta of -5, a caret at 22 stops at 20.
      const int anchor = shifted(old.anchor()), position = shifted(old.position());
      QTextCursor c(b);
      c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      c.insertText(shown);
      QTextCursor keep(document());
      keep.setPosition(anchor);
      keep.setPosition(position, QTextCursor::KeepAnchor);
      setTextCursor(keep);
      // Setting the cursor may scroll to make the caret visible, so the old scroll position is put
      // back.
      if (verticalScrollBar()) verticalScrollBar()->setValue(firstVisible);
    }
    listChanged = r.listChanged;
  }
  doc_.Core().SetModified(true);
  // Both flags go down before the refreshes below, because RefreshFromDocument puts itself off
  // while a line counts as modified.
  lineModified_ = false;
  busy_ = false;
  if (listChanged) {
    // The update of the views takes the place of the refresh that was put off.
    refreshPending_ = false;
    Host().UpdateEditorViews();
  } else if (refreshPending_) {
    // Runs the refresh that came in while the line was being typed. Its own save calls
    // ReformatLine again, which returns at once now that lineModified_ is down.
    refreshPending_ = false;
    RefreshFromDocument();
  }
}

// Puts a composed module call in place of the selection. The call is encoded before it goes in,
// and the lines it touches are encoded again afterwards, because its first and last lines may join
// text already there.
void CSTLEditor::InsertModuleCall() {
  std::string call;
  if (!Host().ComposeModuleCallText(call)) return;
  // The call goes through the encoder and back, as a typed line would, declaring what is new.
  editors::CAllocList* list = editors::GetAllocList(core::IsProjectOpen() ? &core::GetProject() : nullptr);
  const bool autoAlloc = Host().Settings().GetAutoAllocList() != 0;
  editors::StlReformat r = editors::ReformatStlLine(call, doc_.Options(), autoAlloc, list, AskEntry);
  if (!r.ok) DoMessageBox(r.error, plat::MB_OKCANCEL | plat::MB_ICONSTOP);
  // Inside the automatic comment of a line (at the end of a line with a symbol, say) the call's
  // first line would become comment, which the reformat drops: the comment goes first, as on Enter.
  QTextCursor sel = textCursor();
  const QTextBlock first = document()->findBlock(sel.selectionStart());
  const std::size_t comment = editors::AutoCommentStart(QStringToAnsi(first.text()));
  if (comment != std::string::npos &&
      static_cast<std::size_t>(sel.selectionStart() - first.position()) >= comment) {
    // The length includes the separator, so this is the position behind the last character. For a
    // line at 100 with 30 characters and its comment at column 20, the caret at the end, the
    // selection becomes 120 to 130.
    const int lineEnd = first.position() + first.length() - 1;
    // A selection that reaches into later lines keeps its own end.
    const int end = std::max(sel.selectionEnd(), lineEnd);
    sel.setPosition(first.position() + static_cast<int>(comment));
    sel.setPosition(end, QTextCursor::KeepAnchor);
    SetCursorQuietly(sel);
  }
  const int firstBlock = first.blockNumber();
  // Read from the editor's cursor again, since the comment step may have moved the selection
  // start.
  const bool behindText = textCursor().selectionStart() > first.position();
  ReplaceSelection(FromCrLf(r.display));
  // ReformatLine does nothing without this flag, and a caret move during the insertion may already
  // have used it up.
  lineModified_ = true;
  // The caret stands behind the inserted text, so this reformats the call's last line together
  // with whatever followed the insertion point.
  ReformatLine();
  // Behind the text of a line, the call's first line joined it: that line is reformatted too,
  // into its own statements.
  if (behindText && textCursor().blockNumber() != firstBlock) {
    lineModified_ = true;
    ReformatLine(firstBlock);
  }
  // Announces the declarations made by the first encoding. The reformats above announce their own.
  if (r.listChanged) Host().UpdateEditorViews();
}

void CSTLEditor::ApplyFont() {
  const QFont f = StlEditorFont();
  // An equal font is not set again, which spares a new layout on every refresh.
  if (f != font()) setFont(f);
}

// Writes the edits to the core and lays the whole program out again with the current options and
// allocation list. While a line is being typed the reload waits, and ReformatLine catches up on
// it.
void CSTLEditor::RefreshFromDocument() {
  // A changed font preference reaches open editors with the refresh after the preferences.
  ApplyFont();
  if (lineModified_) {
    refreshPending_ = true;
    return;
  }
  // The caret keeps its line and column: a reload may lay other lines out longer or shorter
  // (a symbol or comment the list now gives them).
  const QTextCursor old = textCursor();
  auto place = [this](int pos) {
    const QTextBlock b = document()->findBlock(pos);
    return std::pair{b.blockNumber(), pos - b.position()};
  };
  const auto anchor = place(old.anchor()), position = place(old.position());
  const int firstVisible = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  // The stored text ends every line, so an empty last line (Enter at the end) is not in it:
  // it comes back by hand, or the line Enter made is lost.
  const bool emptyLastLine = toPlainText().endsWith('\n');
  // The order matters: loading first would replace the edits with the core's older text.
  SaveToDocument();
  LoadFromDocument();
  if (emptyLastLine && !toPlainText().endsWith('\n')) {
    // Putting the empty line back is not an edit by the user, so it must not set lineModified_.
    busy_ = true;
    QTextCursor tail(document());
    tail.movePosition(QTextCursor::End);
    tail.insertText(QStringLiteral("\n"));
    busy_ = false;
    lineModified_ = false;
  }
  auto at = [this](std::pair<int, int> p) {
    // Limits the place to what is there now: a line past the end becomes the last one, and a
    // column past the end the line's end. Column 12 on a line now 8 characters long gives min(12,
    // 9 - 1) = 8.
    QTextBlock b = document()->findBlockByNumber(std::min(p.first, document()->blockCount() - 1));
    return b.position() + std::min(p.second, b.length() - 1);
  };
  QTextCursor c(document());
  c.setPosition(at(anchor));
  c.setPosition(at(position), QTextCursor::KeepAnchor);
  SetCursorQuietly(c);
  if (verticalScrollBar()) verticalScrollBar()->setValue(firstVisible);
}

int CSTLEditor::ScrollPos() const { return verticalScrollBar() ? verticalScrollBar()->value() : 0; }

// Lines do not wrap, so the number of blocks is the number of lines on screen that can be scrolled
// through.
int CSTLEditor::ScrollRange() const { return document()->blockCount(); }

void CSTLEditor::ScrollTo(int pos) {
  if (verticalScrollBar()) verticalScrollBar()->setValue(pos);
}

// Search offsets in this text are used directly as cursor positions. That relies on one byte for
// each character and one line feed for each block end.
std::string CSTLEditor::AnsiText() const { return QStringToAnsi(toPlainText()); }

editors::TextSpan CSTLEditor::Selection() const {
  const QTextCursor c = textCursor();
  return {static_cast<std::size_t>(c.selectionStart()), static_cast<std::size_t>(c.selectionEnd())};
}

// The span must lie within the text. The caret ends up at its end, with the anchor at its start.
void CSTLEditor::Select(editors::TextSpan span) {
  QTextCursor c(document());
  c.setPosition(static_cast<int>(span.start));
  c.setPosition(static_cast<int>(span.end), QTextCursor::KeepAnchor);
  SetCursorQuietly(c);
  ensureCursorVisible();
}

// Moves the caret without reformatting the line it leaves. Callers that need that line encoded
// call ReformatLine beforehand.
void CSTLEditor::SetCursorQuietly(const QTextCursor& c) {
  const bool was = busy_;
  busy_ = true;
  setTextCursor(c);
  // Restored rather than cleared, so a caller that was already busy stays so.
  busy_ = was;
  lastBlock_ = textCursor().blockNumber();
}

// Without a selection the text goes in at the caret. The caret ends behind the new text, and its
// line is recorded as the current one.
void CSTLEditor::ReplaceSelection(const QString& text) {
  QTextCursor c = textCursor();
  c.insertText(text);
  setTextCursor(c);
  lastBlock_ = textCursor().blockNumber();
  doc_.Core().SetModified(true);
}

// Not found: the selection goes and the caret waits at the start of the text (or its end when
// searching up), so that the next search runs over the whole text again.
void CSTLEditor::NotFound(bool down) {
  QTextCursor c(document());
  c.movePosition(down ? QTextCursor::Start : QTextCursor::End);
  SetCursorQuietly(c);
  plat::ErrorBeep();
}

bool CSTLEditor::FindNext(const std::string& what, const editors::FindFlags& flags) {
  // Comes before the text and the selection are read, because a reformat can change the line's
  // length and shift every offset behind it.
  ReformatLine();
  if (auto hit = editors::FindTextHit(AnsiText(), Selection(), what, flags)) {
    Select(*hit);
    return true;
  }
  NotFound(flags.down);
  return false;
}

void CSTLEditor::Replace(const FindReplaceRequest& r) {
  ReformatLine();
  std::string text = AnsiText();
  editors::TextSpan sel = Selection();
  // The selection is replaced if it is itself a hit. Otherwise this request just finds and selects
  // the next one, so the user sees a hit before it changes.
  if (editors::IsTextHit(text, sel, r.findWhat, r.flags)) {
    ReplaceSelection(AnsiToQString(r.replaceWith));
    text = AnsiText();
    // The search goes on beside the replacement, never into it.
    const std::size_t at = r.flags.down ? sel.start + r.replaceWith.size() : sel.start;
    // For a hit at 10 to 13 and a replacement of five characters, a downward search goes on at 15
    // and an upward one at 10.
    sel = {at, at};
  }
  if (auto hit = editors::FindTextHit(text, sel, r.findWhat, r.flags)) Select(*hit);
  else NotFound(r.flags.down);
}

void CSTLEditor::ReplaceAll(const FindReplaceRequest& r) {
  ReformatLine();
  // Every hit of the whole program once, wherever the caret is.
  editors::FindFlags whole = r.flags;
  whole.down = true;
  // All hits are collected before the first change, so a replacement that contains the search text
  // is not searched again.
  const std::vector<editors::TextSpan> spans = editors::ReplaceAllSpans(AnsiText(), {0, 0}, r.findWhat, whole);
  if (spans.empty()) {
    plat::ErrorBeep();
    return;
  }
  const QString with = AnsiToQString(r.replaceWith);
  // Signed, since a replacement may be shorter: three characters replaced by one give -2. Every
  // hit is taken to be as long as the search text.
  const long grow = static_cast<long>(r.replaceWith.size()) - static_cast<long>(r.findWhat.size());
  // The caret stays where it was in the text around it; inside a hit it goes to the hit's start.
  const long caret = textCursor().position();
  long moved = caret;
  // With hits at 5 to 8 and 20 to 23, a growth of 2 and the caret at 21, the first hit moves it to
  // 23. The second encloses it and takes off 1, which gives 22, the new start of that hit.
  for (const editors::TextSpan& sp : spans) {
    if (static_cast<long>(sp.end) <= caret) moved += grow;
    else if (static_cast<long>(sp.start) < caret) moved -= caret - static_cast<long>(sp.start);
  }
  QTextCursor c(document());
  // The edit block makes all replacements one step for undo.
  c.beginEditBlock();
  // From the last hit to the first, so that the offsets of those still to come stay valid.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    c.setPosition(static_cast<int>(it->start));
    c.setPosition(static_cast<int>(it->end), QTextCursor::KeepAnchor);
    c.insertText(with);
  }
  c.endEditBlock();
  QTextCursor keep(document());
  // The character count includes the final separator, so the last valid position is one less.
  keep.setPosition(static_cast<int>(std::clamp<long>(moved, 0, document()->characterCount() - 1)));
  SetCursorQuietly(keep);
  doc_.Core().SetModified(true);
}

void CSTLEditor::OnFindReplace(const FindReplaceRequest& r) {
  switch (r.action) {
    case FindAction::kFindNext:
      FindNext(r.findWhat, r.flags);
      break;
    case FindAction::kReplace:
      Replace(r);
      break;
    case FindAction::kReplaceAll:
      ReplaceAll(r);
      break;
    case FindAction::kTerminate:
      break;
  }
}

void CSTLEditor::OnCursorMoved() {
  // Moves made by the code itself are left out; those places set lastBlock_ on their own.
  if (busy_) return;
  const int now = textCursor().blockNumber();
  if (now != lastBlock_) {
    const int left = lastBlock_;
    lastBlock_ = now;
    ReformatLine(left);
    lastBlock_ = textCursor().blockNumber();
  }
}

// Lines count from 1 here and from 0 in the document. Zero or less means the start of the caret's
// line, and a number past the end leaves the caret in place.
void CSTLEditor::GoToLine(int line) {
  if (line > 0) {
    QTextBlock b = document()->findBlockByNumber(line - 1);
    if (b.isValid()) {
      QTextCursor c(b);
      // Not done quietly: the move goes through OnCursorMoved, so a line typed in before the jump
      // is still reformatted.
      setTextCursor(c);
    }
  } else {
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(c);
  }
  lastBlock_ = textCursor().blockNumber();
  centerCursor();
  setFocus();
}

void CSTLEditor::keyPressEvent(QKeyEvent* e) {
  // Requires that no modifier is down, so that key combinations with Insert still reach the base
  // class.
  if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
    insertMode_ = !insertMode_;
    setOverwriteMode(!insertMode_);
    return;
  }
  const bool lineKey = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // A line feed, as input tools send for a new line, ends the line as Return does; the text
  // control drops it, and with it the line.
  if (!lineKey && (e->text() == QStringLiteral("\n") || e->text() == QStringLiteral("\r"))) {
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, e->modifiers() & ~Qt::KeypadModifier, QStringLiteral("\r"));
    // Calls itself once at most, since the new event carries the Return key and takes the branch
    // below.
    keyPressEvent(&ret);
    e->setAccepted(ret.isAccepted());
    return;
  }
  if (lineKey) {
    const int block = textCursor().blockNumber();
    QTextBlock b = textCursor().block();
    // The automatic comment goes before the line is split, or a caret in front of it would carry
    // it down to the new line as text.
    const std::string stripped = editors::StripAutoComment(QStringToAnsi(b.text()));
    if (stripped != QStringToAnsi(b.text())) {
      const int col = textCursor().positionInBlock();
      QTextCursor c(b);
      c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      c.insertText(AnsiToQString(stripped));
      QTextCursor back(b);
      // A caret inside the removed comment goes to the end of what is left: column 20 on a line
      // cut to 12 characters becomes 12.
      back.setPosition(b.position() + std::min<int>(col, static_cast<int>(stripped.size())));
      setTextCursor(back);
      lineModified_ = true;
    }
    // Keeps the caret's step to the new line from starting a reformat. It follows below, for the
    // block number noted before the split.
    busy_ = true;
    QPlainTextEdit::keyPressEvent(e);
    busy_ = false;
    // The split ran under busy_ and so did not set the flag that ReformatLine asks for.
    lineModified_ = true;
    ReformatLine(block);
    lastBlock_ = textCursor().blockNumber();
    // The reformat cleared the flag, but the new line may hold the text that stood behind the
    // caret. It is encoded when the caret leaves it.
    lineModified_ = true;
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

QMenu* CSTLEditor::CreateContextMenu() {
  struct Item {
    unsigned id;
    const char* text;
  };
  // An entry without text stands for a separator.
  static constexpr Item kItems[] = {
      {cmd::kInsertOperand, "Insert Operand..."}, {cmd::kModuleCall, "Insert Module Call..."}, {0, nullptr},
      {cmd::kCut, "Cut"}, {cmd::kCopy, "Copy"}, {cmd::kPaste, "Paste"}, {cmd::kDelete, "Delete"}, {0, nullptr},
      {cmd::kEditor, "Editor"}, {cmd::kOnline, "Online"}, {0, nullptr},
      {cmd::kCompile, "Compile"}, {cmd::kProjectMake, "Make"}, {0, nullptr},
      {cmd::kViewShortcuts, "Shortcuts"}, {cmd::kViewProperties, "Properties"}};
  auto* menu = new QMenu(QStringLiteral("STL Editor"), this);
  platui::CommandRouter& router = Host().Router();
  for (const Item& it : kItems) {
    if (!it.text) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromUtf8(it.text));  // not text: a literal of the source, only for the window
    // The state is asked once, while the menu is built, so each opening needs a new menu.
    const platui::CmdUI ui = router.Query(it.id);
    a->setEnabled(ui.enabled);
    a->setCheckable(ui.checkable);
    if (ui.radio) platui::ShowAsRadio(a);
    a->setChecked(ui.checked);
    a->setData(it.id);
    const unsigned id = it.id;
    // The menu is the context of the connection, which therefore ends with it. The command goes
    // through the router, so entries handled by the document or the frame work here as well.
    connect(a, &QAction::triggered, menu, [id] { Host().Router().Execute(id); });
  }
  return menu;
}

void CSTLEditor::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = CreateContextMenu();
  // The popup call returns while the menu is still open, so the menu must delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void CSTLEditor::mousePressEvent(QMouseEvent* e) { QPlainTextEdit::mousePressEvent(e); }

void CSTLEditor::focusOutEvent(QFocusEvent* e) { QPlainTextEdit::focusOutEvent(e); }

bool CSTLEditor::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void CSTLEditor::insertFromMimeData(const QMimeData* source) {
  // Takes just the plain text, so no formatting from the clipboard gets into the program.
  if (source->hasText()) insertPlainText(source->text());
}

// True means the command was dealt with here, even when it had nothing to do.
bool CSTLEditor::OnCommand(unsigned id) {
  if (id >= cmd::kStlFirst && id <= cmd::kStlLast) {
    const auto& o = doc_.Options();
    // The inserted text depends on the notation and on the chosen form of the else word. An id in
    // the range without a text is reported as not handled.
    if (auto text = editors::StlShortcutText(static_cast<int>(id), o.notation, o.elseOthrw)) {
      insertPlainText(platui::AnsiToQString(*text));
      return true;
    }
    return false;
  }
  switch (id) {
    case cmd::kCut:
      cut();
      return true;
    case cmd::kCopy:
      copy();
      return true;
    case cmd::kPaste:
      paste();
      return true;
    case cmd::kDelete:
      textCursor().removeSelectedText();
      return true;
    case cmd::kUndo:
      undo();
      return true;
    case cmd::kRedo:
      redo();
      return true;
    case cmd::kSelectAll:
      selectAll();
      return true;
    case cmd::kFind:
    case cmd::kReplace:
      if (WindowFrame* f = Host().MainFrame()) f->ShowFindReplace(id == cmd::kFind);
      return true;
    case cmd::kFindNext:
      if (WindowFrame* f = Host().MainFrame()) FindNext(f->FindState().LastFind(), f->FindState().Flags());
      return true;
    case cmd::kInsertOperand: {
      std::string text = QStringToAnsi(textCursor().selectedText());
      // The selected text is what the picker starts from, and its result replaces the selection.
      // If nothing is picked, the text stays as it is.
      if (PickOperand(this, text)) insertPlainText(AnsiToQString(editors::StlInsertionText(text)));
      return true;
    }
    case cmd::kModuleCall:
      InsertModuleCall();
      return true;
    default:
      return false;
  }
}

bool CSTLEditor::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id >= cmd::kStlFirst && ui.id <= cmd::kStlLast) {
    ui.Enable(true);
    return true;
  }
  switch (ui.id) {
    case cmd::kCut:
    case cmd::kCopy:
    case cmd::kDelete:
      ui.Enable(textCursor().hasSelection());
      return true;
    case cmd::kPaste: {
      std::string t;
      ui.Enable(platui::GetClipboardText(t));
      return true;
    }
    case cmd::kUndo:
      ui.Enable(document()->isUndoAvailable());
      return true;
    case cmd::kRedo:
      ui.Enable(document()->isRedoAvailable());
      return true;
    case cmd::kSelectAll:
    case cmd::kFind:
    case cmd::kReplace:
    case cmd::kInsertOperand:
      ui.Enable(true);
      return true;
    case cmd::kModuleCall:
      ui.Enable(core::IsProjectOpen());
      return true;
    case cmd::kFindNext: {
      WindowFrame* f = Host().MainFrame();
      // Searching on needs a text to search and a search text from an earlier find.
      ui.Enable(!document()->isEmpty() && f && !f->FindState().LastFind().empty());
      return true;
    }
    default:
      return false;
  }
}

// Looks the module up by file name alone, without the folder. The result is null when no project
// is open or the document has no path yet, so callers must check it.
core::ModuleEntry* CSTLDoc::Module() const {
  if (!core::IsProjectOpen() || path_.empty()) return nullptr;
  auto slash = path_.find_last_of('/');
  return core::GetProject().FindModuleByFile(slash == std::string::npos ? path_ : path_.substr(slash + 1));
}

// Built anew on each call, so a changed setting or another open project counts from the next use
// on.
editors::StlOptions CSTLDoc::Options() const {
  editors::StlOptions o;
  o.notation = app_.Notation();
  o.elseOthrw = app_.Settings().GetStlElseOtherwise() != 0;
  o.autoHwComment = app_.Settings().GetAutoHwComment() != 0;
  const core::CProject* p = core::IsProjectOpen() ? &core::GetProject() : nullptr;
  o.allocList = editors::GetAllocList(p);
  o.findModule = editors::ModuleFinderFor(p);
  return o;
}

std::string CSTLDoc::Title() const {
  if (const core::ModuleEntry* m = Module()) return m->shortDisplayName + " - " + m->comment;
  return CDocument::Title();
}

// While a line is being typed, just the editor knows of the change; the core's flag follows with
// the reformat.
bool CSTLDoc::IsModified() const { return core_.Modified() || (editor_ && editor_->LineModified()); }

bool CSTLDoc::Load(const std::string& path) {
  // A failed load leaves the path and the editor's text untouched.
  if (!core_.Load(path)) return false;
  path_ = path;
  core_.SetModified(false);
  if (editor_) editor_->LoadFromDocument();
  return true;
}

bool CSTLDoc::Save(const std::string& path) {
  const core::ModuleEntry* m = Module();
  // The source path of the module as it stands before saving; empty when the document belongs to
  // none.
  const std::string current = m ? core::GetProject().GetModuleSourcePath(*m) : std::string();
  // The core writes its own text, so the editor's has to be in it first.
  if (editor_) editor_->SaveToDocument();
  const core::ModuleEntry* target = nullptr;
  if (core::IsProjectOpen()) {
    auto slash = path.find_last_of('/');
    target = core::GetProject().FindModuleByFile(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  // Cleared beforehand, so that a failure read below comes from this save and not from an earlier
  // one.
  plat::ClearLastWriteFailure();
  // The last argument says that the new name already belongs to a different module. On a save in
  // place both lookups give the same module, and it is false.
  if (!core_.SaveModule(current, path, target && target != m)) {
    // The program and the files saved with it: the one that refused, and that none changed.
    const plat::WriteFailure& failed = plat::LastWriteFailure();
    // A failure the core has already reported is not reported a second time.
    if (!core_.FailureSaid())
      DoMessageBox(Str(str::kFailedToSaveDocument) + (failed.err ? "\n" + core::SaveSetFailureText(failed) : std::string()),
                   plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  // The document takes the new path after success, so a failed save under another name leaves it
  // with its old file.
  path_ = path;
  return true;
}

// Tells the caller whether it may go on: true when there is nothing to save, when the user
// declines, or after a successful save; false on cancel or when the save fails.
bool CSTLDoc::SaveModified() {
  if (!IsModified()) return true;
  std::string name = Str(str::kUntitled);
  if (const core::ModuleEntry* m = Module()) name = m->displayName;
  else if (!Title().empty()) name = Title();
  const int a = AskSaveChanges(name);
  if (a == plat::IDCANCEL) return false;
  if (a == plat::IDNO) return true;
  return SaveToPath();
}

bool CSTLDoc::SaveToPath() { return path_.empty() ? SaveAs() : Save(path_); }

bool CSTLDoc::SaveAs() {
  return SaveModuleAs(Module(), core::kLangStl, app_.ModuleDialogs(),
                      [this](const std::string& path) { return Save(path); }) != nullptr;
}

CChildFrame* CSTLDoc::CreateFrame(QWidget* view) { return new CSTLEditorFrame(this, view); }

QWidget* CSTLDoc::CreateView() {
  editor_ = new CSTLEditor(*this, nullptr);
  // The file may have been loaded before there was a view, when Load had no editor to fill.
  editor_->LoadFromDocument();
  return editor_;
}

void CSTLDoc::Refresh() {
  if (editor_) editor_->RefreshFromDocument();
}

bool CSTLDoc::OnCommand(unsigned id) {
  switch (id) {
    case cmd::kSave:
      SaveToPath();
      return true;
    case cmd::kSaveAs:
      SaveAs();
      return true;
    case cmd::kRefresh: {
      if (path_.empty()) return true;
      // Reading the file again drops the unsaved edits, so the user is asked first. Any answer but
      // Yes keeps them.
      if (IsModified() && DoMessageBox(Str(str::kDocModified),
                                           plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return true;
      core_.SetModified(false);
      Load(path_);
      return true;
    }
    case cmd::kEditor:
      if (CSTLEditorFrame* f = EditorFrame(); f && !f->EditorActive()) f->ShowEditor();
      if (editor_) editor_->setFocus();
      return true;
    case cmd::kOnline:
      if (CSTLEditorFrame* f = EditorFrame()) f->ShowOnline();
      return true;
    case cmd::kCompile: {
      // The compiler is given a folder and a name, not the text, so the program must be in its
      // file first. A cancelled or failed save ends the command.
      if (!SaveToPath()) return true;
      ClearMessageWindow();
      const auto slash = path_.find_last_of('/');
      // A path without a slash stands for the current folder, ".".
      jobs::StartStlCompiler(slash == std::string::npos ? std::string(".") : path_.substr(0, slash),
                             editors::StlModuleBaseName(path_));
      return true;
    }
    default:
      return false;
  }
}

bool CSTLDoc::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case cmd::kSave:
      // Includes the line being typed, so saving is offered from the first changed character.
      ui.Enable(IsModified());
      return true;
    case cmd::kSaveAs:
      // It changes the module list, which a running make reads.
      ui.Enable(RuleProjectOpen(app_.State()) && RuleNoMake(app_.State()));
      return true;
    case cmd::kRefresh:
      ui.Enable(true);
      return true;
    case cmd::kCompile:
      // A program never saved has no file to compile, and a build under way has to end first.
      ui.Enable(!path_.empty() && RuleBuildIdle(app_.State()));
      return true;
    case cmd::kEditor:
      ui.Enable(true);
      // Editor and online view form a radio pair. Without a frame the editor counts as the active
      // one.
      ui.SetRadio(!EditorFrame() || EditorFrame()->EditorActive());
      return true;
    case cmd::kOnline:
      // The online view of a program is not part of every build.
      ui.Enable(EditorFrame() && HasStlOnlineView());
      ui.SetRadio(EditorFrame() && !EditorFrame()->EditorActive());
      return true;
    default:
      return false;
  }
}

}  // namespace ws
