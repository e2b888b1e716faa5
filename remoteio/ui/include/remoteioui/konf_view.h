// The catalogue bar and the nominal module list as thin Qt views over the catalogue tree and the
// list model. A module goes from the bar into the list by Insert Module or by drag and drop; in
// the list modules move (copy with Ctrl) by drag and drop.
#pragma once
#include <QDockWidget>
#include <QTreeWidget>
#include <functional>
#include <vector>

class QDragMoveEvent;
class QMimeData;

#include "platui/commands.h"
#include "remoteio/konf_list.h"


namespace rioui {

class CCellEdit;
class CQJVKonfView;

// The drag data: a catalogue index from the bar, a slot from the list.
inline constexpr const char* kCatalogMime = "application/x-zvk-qjv-module";
inline constexpr const char* kSlotMime = "application/x-zvk-qjv-slot";
// View > Catalog: shows or hides the bar.
inline constexpr unsigned kCatalogCommand = 40001;

// What the list and the terminal picture share.
// The drag data of the module in a slot.
QMimeData* SlotMimeData(int slot);
// Whether the data is a slot's or a catalogue entry's.
bool IsModuleDrag(const QMimeData* mime);
// A drop on a slot: a slot's module moves there (a copy with copy set), a catalogue entry goes in
// with its default parameters. True when the configuration changed.
bool DropOnSlot(rio::KonfListModel& model, const QMimeData* mime, int target, bool copy);
// A drag over a slot (-1: none) is taken, a slot's module as a move or with Ctrl as a copy.
void AnswerDragOver(QDragMoveEvent& e, int slot);
// Edit Delete, Cut, Copy and Paste on the module of a slot, and their update; false for another
// command. changed: the configuration changed.
bool SlotEditCommand(rio::KonfListModel& model, unsigned id, int slot, bool& changed);
bool SlotEditUpdate(const rio::CQJVKonfDoc& doc, platui::CmdUI& ui, int slot);

class CQJVCatalogBar : public QDockWidget {
 public:
  static constexpr int kBarId = 59412, kIdTree = 1027;
  explicit CQJVCatalogBar(QWidget* parent = nullptr);
  // The catalogue index of the selected item; -1 for the root, a group or none.
  int SelectedIndex() const;
  QTreeWidget* Tree() const { return tree_; }
  // Double click or Enter on a module; Escape.
  std::function<void()> onInsert, onHide;
  // The mark of a bar a configuration hid for the time being: the next configuration that
  // becomes active shows it again. A bar the user hid carries none and stays hidden. A new bar
  // carries it: the first configuration shows it.
  void SetHiddenForNow(bool on) { hiddenForNow_ = on; }
  bool HiddenForNow() const { return hiddenForNow_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QTreeWidget* tree_;
  bool hiddenForNow_ = true;
};

class CQJVKonfView : public QTreeWidget, public platui::CommandTarget {
 public:
  static constexpr unsigned kInsertModule = 40002, kDelete = 57632, kCut = 57635, kCopy = 57634, kPaste = 57637;
  static constexpr int kIdEdit = 1018;

  CQJVKonfView(rio::CQJVKonfDoc& doc, QWidget* parent = nullptr);
  // The bar whose selection Insert Module takes.
  void SetCatalogBar(CQJVCatalogBar* bar) { bar_ = bar; }
  // After the document changed; the columns widen to their texts.
  void Refill();
  // The width of the list that shows every column whole.
  int WidthForTexts() const;
  // Told after every change the view made.
  std::function<void()> onChanged;
  // Enter or a double click on a row holding a module: its properties.
  std::function<void()> onProperties;

  int SelectedSlot() const;
  void SelectSlot(int slot);
  // The in-place edit of a cell of the selected row; false when the cell cannot be edited.
  bool OpenEdit(int slot, int column);
  CCellEdit* Editor() const { return editor_; }
  // The edit's end (focus lost or Enter): a refused value keeps it open and gives false.
  bool CommitEdit();

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Changed();
  int SlotAt(const QPoint& viewportPos) const;

  rio::CQJVKonfDoc& doc_;
  rio::KonfListModel model_;
  CQJVCatalogBar* bar_ = nullptr;
  std::vector<int> least_;
  void CloseEdit();
  CCellEdit* editor_ = nullptr;
  int editSlot_ = -1, editColumn_ = -1;
  bool committing_ = false;
};

}  // namespace rioui
