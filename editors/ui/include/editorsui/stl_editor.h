// The statement-list document and its source editor: the module text in the internal notation,
// shown and edited in the display notation, each line converted back when the user leaves it.
#pragma once
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "core/project.h"
#include "wsframe/document.h"
#include "editors/stl_document.h"
#include "wsframe/find_replace.h"
#include "editorsui/stl_editor_frame.h"

namespace ws {

class CSTLDoc;

class CSTLEditor : public QPlainTextEdit,
                   public platui::CommandTarget,
                   public FindReplaceTarget,
                   public StlScrollable {
 public:
  CSTLEditor(CSTLDoc& doc, QWidget* parent);
  // Document text into the editor, and back.
  void LoadFromDocument();
  void SaveToDocument();
  // Reformats a line (the caret line when -1) when it was changed since the last time.
  void ReformatLine(int block = -1);
  bool LineModified() const { return lineModified_; }
  void GoToLine(int line);
  int CaretLine() const { return textCursor().blockNumber() + 1; }
  std::string LineTextForTesting(int block) const;
  bool InsertMode() const { return insertMode_; }

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

  // Find next, replace and replace all, as the main frame's dialog asks.
  void OnFindReplace(const FindReplaceRequest& request) override;
  // A search with the given text and flags: the hit is selected, or the selection is cleared
  // and the view beeps. false when nothing was found.
  bool FindNext(const std::string& what, const editors::FindFlags& flags);
  // The document asked for a refresh; it waits while the caret line is being edited.
  void RefreshFromDocument();
  bool RefreshPendingForTesting() const { return refreshPending_; }
  // The "STL Editor" popup; its commands take the normal command route.
  QMenu* CreateContextMenu();
  // By lines: the first visible one of all.
  int ScrollPos() const override;
  int ScrollRange() const override;
  void ScrollTo(int pos) override;
  // The editor's text with one byte per character, lines separated by LF.
  std::string AnsiText() const;
  editors::TextSpan Selection() const;
  void Select(editors::TextSpan span);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;

 private:
  void OnCursorMoved();
  void NotFound(bool down);
  void Replace(const FindReplaceRequest& r);
  void ReplaceAll(const FindReplaceRequest& r);
  // Replaces the selection, undoable, as an insertion of the user would.
  void ReplaceSelection(const QString& text);
  // Insert Module Call: the dialog's call in place of the selection.
  void InsertModuleCall();
  // The font preference, when it differs from the editor's font.
  void ApplyFont();
  // Moves the caret or selection without the reformat of a line that is left.
  void SetCursorQuietly(const QTextCursor& c);
  CSTLDoc& doc_;
  bool refreshPending_ = false;
  int lastBlock_ = 0;
  bool lineModified_ = false;
  bool busy_ = false;
  bool insertMode_ = true;
};

class CSTLDoc : public CDocument {
 public:
  CSTLDoc(WindowHost& app) : CDocument(app, 3) {}
  editors::CSTLDocument& Core() { return core_; }
  std::string Title() const override;
  bool IsModified() const override;
  bool Load(const std::string& path) override;
  bool Save(const std::string& path) override;
  bool SaveModified() override;
  // The New Program dialog names the module to save to; false when cancelled or failed.
  bool SaveAs();
  QWidget* CreateView() override;
  CChildFrame* CreateFrame(QWidget* view) override;
  void Refresh() override;
  // The source editor; none while the online view is shown.
  CSTLEditor* Editor() const { return editor_; }
  CSTLEditorFrame* EditorFrame() const { return static_cast<CSTLEditorFrame*>(frame_); }
  // The frame put the online view in the editor's place; the editor is on its way out.
  void DropEditor() { editor_ = nullptr; }
  editors::StlOptions Options() const;

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 private:
  core::ModuleEntry* Module() const;
  // To the own path, or through Save As when there is none yet.
  bool SaveToPath();
  editors::CSTLDocument core_;
  QPointer<CSTLEditor> editor_;
};

// The Allocation List Entry dialog of an automatic declaration; a test may replace it.
using StlDeclareHook = std::function<bool(editors::AllocTexts& texts, editors::AllocField focus)>;
void SetStlDeclareHookForTesting(StlDeclareHook hook);
// That dialog, for every editor that declares operands as they are typed (or the hook).
bool AskAllocEntry(editors::AllocTexts& texts, editors::AllocField focus, const editors::AllocCheck* failed);

}  // namespace ws
