// The remote-I/O configuration's window: the picture and the list (or the online view) in one
// splitter, the online mark in the title, and the online mode left before the window closes.
#pragma once
#include <QToolBar>

#include "wsframe/document.h"
#include "remoteioui/frame.h"

namespace ws {

class CQJVDoc;

class CQJVChildFrame : public CChildFrame {
 public:
  CQJVChildFrame(CQJVDoc* doc, rioui::CQJVFrameView* view);
  rioui::CQJVFrameView* FrameView() const { return view_; }
  // Tool bar 141: Refresh, System Settings, Diagnosis-Trace, Actual-Nominal-Comparison.
  QToolBar* ToolBar() const { return bar_; }
  // The lower pane: the nominal list or the online view.
  QWidget* ActiveView() const override;
  // Whether this window is the minimised, active or one of maximised children.
  rio::FrameState::WindowState WindowState() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  std::string FrameTitle() const override;

 private:
  static QWidget* Wrap(rioui::CQJVFrameView* view);
  // Wider for the list's texts, inside the workspace; a maximised or minimised window stays.
  void FitToView();

  rioui::CQJVFrameView* view_;
  QToolBar* bar_ = nullptr;
};

}  // namespace ws
