// The controller strings window: the strings document, whose rows the editor model holds, and
// its list view with the row numbers and the strings, edited in place.
#pragma once
#include <QTableWidget>

#include "core/file_guard.h"
#include "wsframe/document.h"
#include "editors/strings_file.h"
#include "wsframe/find_replace.h"

namespace ws {

class CStringsDoc : public CDocument {
 public:
  explicit CStringsDoc(WindowHost& app);
  editors::CStringsModel& Model() { return model_; }
  bool Oem() const { return oem_; }
  // COUNT empty rows, then the project's strings file when it exists. False when the file is
  // there but cannot be read (said with the reason): no window is to show rows for it.
  bool OpenProjectFile();
  bool IsModified() const override { return model_.Modified(); }
  bool Save(const std::string& path) override;
  bool SaveModified() override;
  QWidget* CreateView() override;
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 private:
  editors::CStringsModel model_;
  bool oem_ = false;
  bool opened_ = false;
  core::FileGuard guard_;
};

class CStringsEditor : public QTableWidget, public platui::CommandTarget, public FindReplaceTarget {
 public:
  explicit CStringsEditor(CStringsDoc& doc);
  void SyncRows();
  // Starts the in-place edit of a row's string.
  void EditRow(int row);
  bool IsEditingForTesting() const { return state() == QAbstractItemView::EditingState; }

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  void OnFindReplace(const FindReplaceRequest& request) override;
  bool FindNext(const std::string& what, bool down);
  QSize sizeHint() const override;

  // Dragging selected rows: the drop row under the mouse (the row count below the last row, -1
  // none), and the cursor it shows.
  enum class DragCursor { kNone, kMove, kCopy, kNoDrop };
  bool Dragging() const { return dragging_; }
  int DropRowForTesting() const { return dropRow_; }
  DragCursor Cursor() const { return dragCursor_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  void SelectionFromView();
  void Changed();
  void Hit(std::ptrdiff_t row);

  void TrackDrag(const QPoint& pos, bool ctrl);
  void ShowDragCursor(bool ctrl);
  void EndDrag(bool drop, bool ctrl);

  CStringsDoc& doc_;
  bool syncing_ = false;
  // A press on a selected row may start a drag; the selection stays until the mouse is released.
  bool pressedOnSelection_ = false;
  QPoint pressPos_;
  bool dragging_ = false;
  int dropRow_ = -1;
  DragCursor dragCursor_ = DragCursor::kNone;
  QWidget* dragImage_ = nullptr;
};

}  // namespace ws
