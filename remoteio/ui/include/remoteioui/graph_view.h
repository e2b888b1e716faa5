// The terminal picture as a thin Qt view over the configuration and the picture layout: the
// body and each slot's module from its catalogue picture, or a grey box with its comment.
#pragma once
#include <QWidget>
#include <functional>

#include "platui/commands.h"
#include "remoteio/graph_layout.h"
#include "remoteio/konf_list.h"
#include "remoteio/online_texts.h"

namespace rioui {

class CQJVCatalogBar;

class CQJVGraphView : public QWidget, public platui::CommandTarget {
 public:
  CQJVGraphView(rio::CQJVKonfDoc& doc, QWidget* parent = nullptr);
  void SetCatalogBar(CQJVCatalogBar* bar) { bar_ = bar; }
  const rio::TerminalLayout& Layout() const { return layout_; }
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

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  QSize sizeHint() const override { return {400, 180}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Changed();
  void FitToPicture();
  // Scrolls the scroll area the view lies in so that the slot shows.
  void EnsureSlotVisible(int slot);
  QRect Qr(const rio::PixRect& r) const { return {r.left, r.top, r.Width(), r.Height()}; }

  rio::CQJVKonfDoc& doc_;
  rio::KonfListModel model_;
  rio::TerminalLayout layout_;
  rio::PixRect bounds_;
  CQJVCatalogBar* bar_ = nullptr;
  rio::DiagnosisTexts texts_;
  int selected_ = 0;
};

}  // namespace rioui
