// The online mode of a ladder view: going online and back, the monitor items of the program's
// networks read by the online ladder model, the rung drawing with its power flow, and the
// "STL Online" commands (menu routing and the context menu while online).
#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "ladder/flow.h"
#include "ladder/layout.h"
#include "ladder/pou.h"
#include "ldonline/ladder_online.h"
#include "platui/commands.h"

class QMenu;

namespace ws {

class CLadderView;
class CLadderDoc;

class LadderOnlineMode : public QObject, public ldonline::Host {
 public:
  LadderOnlineMode(CLadderView& view, CLadderDoc& doc);
  ~LadderOnlineMode() override;

  bool IsOnline() const { return model_ != nullptr; }
  // Online > Online: save question, login, project check, monitor mode; false when it stays
  // (or goes back to) editing.
  bool GoOnline();
  // Online > Editor.
  void GoOffline();
  ldonline::LadderOnline* Model() const { return model_.get(); }
  ladder::WatchList& Items() { return items_; }

  // Before a paint: the flow pens and colours while online, and the items now in view.
  void Prepare(ladder::LayoutContext& lc);
  // The commands of the online mode; true when handled (editing commands are refused online).
  bool OnCommand(unsigned id);
  bool OnUpdateCommand(platui::CmdUI& ui);
  QMenu* ContextMenu();
  // The modify dialogs (none: the screen's), for tests.
  void SetDialogs(onlinedisplay::ModifyDialogs* dialogs) { dialogs_ = dialogs; }

  // The fields of the frame's info line: program state, controller error, breakpoint mode.
  const std::string& StateText() const { return state_; }
  const std::string& ErrorText() const { return error_; }
  const std::string& ModeText() const { return mode_; }

  // ldonline::Host
  int Message(const std::string& text, unsigned flags) override;
  bool Covered() override;
  void Changed() override;
  void SwitchToEditor() override;
  void SetStepText(const std::string&) override {}
  void SetStatusText(const std::string& t) override { state_ = t; Notify(); }
  void SetModeText(const std::string& t) override { mode_ = t; Notify(); }
  void SetErrorText(const std::string& t) override { error_ = t; Notify(); }
  bool EditBreakpoint(panel::BreakpointEditor& editor) override;

 protected:
  // Online a click selects an element's monitor item and opens no editor; a double click
  // toggles a bit or modifies a word; the context menu is the online one.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SelectAt(const QPoint& p);
  // The frame's info line and title follow the texts.
  void Notify();
  onlinedisplay::ModifyDialogs& Dialogs();
  void Goto();

  CLadderView& view_;
  CLadderDoc& doc_;
  ladder::WatchList items_;
  ladder::PenStack pens_;
  std::unique_ptr<ldonline::LadderOnline> model_;
  std::unique_ptr<onlinedisplay::ModifyDialogs> screenDialogs_;
  onlinedisplay::ModifyDialogs* dialogs_ = nullptr;
  QMenu* menu_ = nullptr;
  std::string state_, error_, mode_;
  ladder::Colour flowColour_ = 0xFF0000;
};

}  // namespace ws
