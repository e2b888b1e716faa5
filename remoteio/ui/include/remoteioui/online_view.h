// The online view: the terminal's modules with their diagnosis, a thin Qt list over the
// document's records that the frame's periodic refresh keeps current.
#pragma once
#include <QMenu>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "platui/commands.h"
#include "remoteio/online_texts.h"
#include "remoteio/online_view.h"

namespace rioui {

// The configuration's context menus: "QJV Editor" offline, "QJV Online" online. Each entry is
// enabled as asked and runs its command through run; with state its update rule gives it its
// marks too (the mode's radio mark on Editor or Online, the Catalog's check mark), as in the
// main menu.
struct ContextCommands {
  std::function<bool(unsigned id)> enabled;
  std::function<void(unsigned id)> run;
  std::function<platui::CmdUI(unsigned id)> state;  // when given, it stands for enabled
};
QMenu* NewContextMenu(bool online, const ContextCommands& commands, QWidget* parent);

// A state image of a diagnosis: 1 no fault, 2 to 4 by the code's range; null for 0.
QIcon StateIcon(int image);

class CQJVOnlineView : public QTreeWidget, public platui::CommandTarget {
 public:
  static constexpr unsigned kProperties = 32842;

  CQJVOnlineView(rio::CQJVKonfDoc& doc, QWidget* parent = nullptr);
  // An error text the catalogue lacks is asked of the terminal through this, once per code.
  void SetErrorQuery(rio::DiagnosisTexts::Query ask) { texts_ = rio::DiagnosisTexts(std::move(ask)); }
  // The initial update: 48 rows, none selected.
  void Refill();
  // After the diagnosis changed.
  void UpdateTexts();
  int SelectedSlot() const;
  // The width of the list that shows every column whole.
  int WidthForTexts() const;

  // Properties of a slot; the context menu's other commands go to the frame.
  std::function<void(int slot)> onProperties;
  ContextCommands commands;

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The columns as wide as their header and their widest text, never below their start.
  void FitColumns();
  rio::CQJVKonfDoc& doc_;
  std::vector<int> least_;
  rio::DiagnosisTexts texts_;
};

}  // namespace rioui
