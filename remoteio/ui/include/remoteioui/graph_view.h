// The terminal picture as a thin Qt view over the configuration and the picture layout: the
// body and each slot's module from its catalogue picture, or a grey box with its comment.
#pragma once
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "platui/commands.h"
#include "remoteio/graph_layout.h"
#include "remoteio/konf_list.h"
#include "remoteio/online_texts.h"

class QScrollArea;

namespace rioui {

class CQJVCatalogBar;

class CQJVGraphView : public QWidget, public platui::CommandTarget {
 public:
  CQJVGraphView(rio::CQJVKonfDoc& doc, QWidget* parent = nullptr);
  void SetCatalogBar(CQJVCatalogBar* bar) { bar_ = bar; }
  const rio::TerminalLayout& LayoutForTesting() const { return layout_; }
  int SelectedSlot() const { return selected_; }
  void SelectSlot(int slot);
  std::function<void()> onChanged;
  // Enter and a double click on a slot with a module: its property sheet.
  std::function<void(int slot)> onProperties;
  // Online, an error text the catalogue lacks is asked of the terminal through this.
  void SetErrorQuery(rio::DiagnosisTexts::Query ask) { texts_ = rio::DiagnosisTexts(std::move(ask)); }
  // The tip of a slot, at most 79 characters: online its module's diagnosis, offline its
  // catalogue text; empty for an empty slot.
  std::string ToolTipText(int slot);

  // The slot highlighted under a drag, -1 for none.
  int DropTargetForTesting() const { return dropTarget_; }
  // The picture a drag of the slot's module shows: the whole module for the codes 64 to 79, else
  // its part across the slot; topLeft is where it lies in the view. Null for an empty slot.
  QPixmap DragImage(int slot, QPoint& topLeft) const;

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  QSize sizeHint() const override { return {400, 180}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Changed();
  void FitToPicture();
  // Scrolls the scroll area the view lies in so that the slot shows.
  void EnsureSlotVisible(int slot);
  QScrollArea* ScrollArea() const;
  // Whole slots in the window along the layout axis.
  int PageSlots() const;
  void SetDropTarget(int slot);
  QRect Qr(const rio::PixRect& r) const { return {r.left, r.top, r.Width(), r.Height()}; }

  rio::CQJVKonfDoc& doc_;
  rio::KonfListModel model_;
  rio::TerminalLayout layout_;
  rio::PixRect bounds_;
  CQJVCatalogBar* bar_ = nullptr;
  rio::DiagnosisTexts texts_;
  int selected_ = 0;
  int dropTarget_ = -1;
  // A left press on a slot arms a drag of its module.
  int dragSource_ = -1;
  QPoint pressAt_;
};

}  // namespace rioui
