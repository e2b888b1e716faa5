// The editable tree list as a thin Qt view over the node tree: the visible nodes are the rows,
// one column of the selected row is edited in place by an editor of the node's cell type, and
// the owner fills the editor and takes the checked value through its callbacks.
#pragma once
#include <QTreeWidget>
#include <optional>
#include <string>

#include "remoteio/edit_list.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QAbstractButton;

namespace rioui {

class CellSpinButton;

class CEditListOwner {
 public:
  virtual ~CEditListOwner() = default;
  // The label of a node asked by callback (column 0) or the text of another column; the owner
  // may set the node's cell type here.
  virtual std::string CellText(rio::EditListNode& node, int column) = 0;
  // An editor opens (for "...": the button was pressed and the owner runs its dialog now): the
  // owner fills the values; false leaves the editor hidden.
  virtual bool BeginEdit(rio::EditListNode& node, rio::CellValues& values) { return false; }
  // An edit ends with the checked values; text is nothing when nothing was entered or the edit
  // was cancelled. false refuses: the editor keeps its content.
  virtual bool EndEdit(rio::EditListNode& node, const std::optional<std::string>& text,
                       const rio::CellValues& values) {
    return true;
  }
  // A click on a row (nullptr: below the rows); onStateImage: on its state picture.
  virtual void Clicked(rio::EditListNode* node, bool onStateImage) {}
  // The state picture of a row: 0 none, 1 plus box, 2 minus box.
  virtual int StateImage(const rio::EditListNode& node) { return 0; }
};

class CEditListCtrl : public QTreeWidget {
 public:
  static constexpr int kIdEdit = 1018, kIdCombo = 1016, kIdButton = 1012, kIdListBox = 2018, kIdCheck = 1000,
                       kIdSpin = 1001, kIdIp = 2027;
  static constexpr int kEditorHeight = 21;

  explicit CEditListCtrl(QWidget* parent = nullptr);
  ~CEditListCtrl() override;
  void SetOwner(CEditListOwner* owner) { owner_ = owner; }

  rio::EditListNode* InsertNode(const rio::EditListItem& item, rio::EditListNode* parent, rio::EditTree::At at);
  rio::EditListNode* InsertNode(const rio::EditListItem& item, rio::EditListNode* after);
  void DeleteNode(rio::EditListNode* node);
  void DeleteAllNodes();
  int Expand(rio::EditListNode* node, int code);

  int RowCount() const { return tree_.RowCount(); }
  rio::EditListNode* GetSelectedNode() const;
  rio::EditListNode* GetNodeOfRowForTesting(int row) const { return tree_.NodeOfRow(row); }
  int FindRow(const rio::EditListNode* node) const { return tree_.FindRow(node); }
  // The node under a point of the viewport; onStateImage tells whether it is on its state picture.
  rio::EditListNode* HitTestNode(const QPoint& pos, bool* onStateImage = nullptr) const;
  // Where a row's state picture lies in the viewport; empty for a row without one.
  QRect StateImageRect(int row) const;
  // Selects and focuses a row (-1: none); the editor follows the selection.
  void SelectRow(int row);
  // Closes the open editor and, with open, opens the one of the selected row. false when there is
  // no selected row or its cell is not fully visible.
  bool ShowCellEditor(bool open);
  // The texts of a row asked again (all rows for nullptr).
  void RedrawRow(rio::EditListNode* node = nullptr);
  // Ends the open edit as when its editor loses the focus; false when its value was refused.
  bool EndEdit();
  int EditingRowForTesting() const { return editingRow_; }
  // Drawn centred below the header while the list has no rows.
  void SetEmptyText(const QString& text);
  // The column edited in place.
  int editColumn = 1;
  // The values of the open cell (the owner fills and reads them in its callbacks).
  rio::CellValues values;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  friend class CellSpinButton;
  void Sync();
  void FillItem(QTreeWidgetItem* item, rio::EditListNode& node);
  void CloseEditor();
  // Writes the values into the open editor.
  void LoadEditor();
  int CellType() const;
  void Refused(const std::string& message, QWidget* editor);
  bool EndLineEdit();
  bool EndIp();
  void EndCheck();
  void EndCombo(bool confirmed);
  bool EndPick();
  void PressButton();
  void ActivateEditor();
  void BackToList();

  rio::EditTree tree_;
  CEditListOwner* owner_ = nullptr;
  rio::EditListNode* selected_ = nullptr;
  int editingRow_ = -1;
  bool syncing_ = false;
  bool ending_ = false;
  bool dragging_ = false;  // a column divider is being dragged
  QString emptyText_;
  QLineEdit* edit_ = nullptr;
  CellSpinButton* spin_ = nullptr;
  QComboBox* combo_ = nullptr;
  QAbstractButton* button_ = nullptr;
  QListWidget* listBox_ = nullptr;
  QCheckBox* check_ = nullptr;
  QLineEdit* ip_ = nullptr;  // kept between edits
  QRect cell_;
};

}  // namespace rioui
